/*
 * Converts text with the Windows conversion functions and moves COM values between owners. Each
 * wrapper holds one raw resource, and handing it on always empties the giver, so exactly one
 * destructor frees it. Text and arrays travel into a Variant this way: a Bstr or SafeArray is
 * built first and then released into the result. Failed allocations surface as std::bad_alloc,
 * while text that cannot be converted and array elements that cannot be stored raise HostError.
 */
#include "automation/com/com_types_win.h"

#include <climits>
#include <cstring>
#include <new>

#include "automation/host.h"

namespace tavrelle::host {

namespace {

// The conversion functions take an int length in which -1 means NUL-terminated, so a wrapped size
// such as 4294967295 would change the meaning of the call.
int checked_length(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX))
        throw HostError("テキストが長すぎて COM に渡せません。");
    return static_cast<int>(size);
}

}  // namespace

std::wstring utf8_to_wide(std::string_view text) {
    if (text.empty()) return {};
    const int length = checked_length(text.size());
    // The first call only measures, the second fills. With an explicit length no terminator is
    // counted: the three bytes of "あ" give a wide_length of 1. Empty text has already returned,
    // because the function reports a zero length as a failure.
    const int wide_length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wide_length <= 0) throw HostError("テキストが UTF-8 として正しくありません。");
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                        wide_length);
    return wide;
}

std::string wide_to_utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = checked_length(text.size());
    const int narrow_length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (narrow_length <= 0) return {};
    std::string narrow(static_cast<std::size_t>(narrow_length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), narrow_length, nullptr,
                        nullptr);
    return narrow;
}

Bstr::Bstr(std::wstring_view text) {
    // A BSTR stores its length in bytes in 32 bits, two per character, so the limit is half of
    // UINT_MAX less some room for the terminator.
    if (text.size() > UINT_MAX / 2 - 2) throw std::bad_alloc();
    value_ = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (value_ == nullptr) throw std::bad_alloc();
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
    if (this != &other) {
        SysFreeString(value_);
        value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
}

std::wstring_view view_of(BSTR text) {
    if (text == nullptr) return {};
    return {text, SysStringLen(text)};
}

SafeArray::SafeArray(std::size_t size) {
    if (size > ULONG_MAX) throw std::bad_alloc();
    // The lower bound is 0, which lets set use its index unchanged. Elements start out as
    // VT_EMPTY.
    array_ = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(size));
    if (array_ == nullptr) throw std::bad_alloc();
}

SafeArray::~SafeArray() {
    if (array_ != nullptr) SafeArrayDestroy(array_);
}

void SafeArray::set(std::size_t index, const VARIANT& value) {
    LONG position = static_cast<LONG>(index);
    // SafeArrayPutElement copies a VARIANT element (VariantCopy), so the caller keeps its own.
    if (FAILED(SafeArrayPutElement(array_, &position, const_cast<VARIANT*>(&value)))) {
        throw HostError("COM の配列に値を入れられませんでした。");
    }
}

Variant::Variant(const Variant& other) {
    VariantInit(&value_);
    if (FAILED(VariantCopy(&value_, const_cast<VARIANT*>(&other.value_)))) throw std::bad_alloc();
}

Variant::Variant(Variant&& other) noexcept {
    // A bitwise copy takes over any string, interface or array inside; resetting the source to
    // VT_EMPTY keeps its destructor from freeing it too.
    std::memcpy(&value_, &other.value_, sizeof value_);
    VariantInit(&other.value_);
}

// The parameter is already a copy or a moved value, so swapping the bytes is enough: the old
// content leaves with other and is cleared by its destructor. Self-assignment needs no check.
Variant& Variant::operator=(Variant other) noexcept {
    VARIANT swapped;
    std::memcpy(&swapped, &value_, sizeof value_);
    std::memcpy(&value_, &other.value_, sizeof value_);
    std::memcpy(&other.value_, &swapped, sizeof value_);
    return *this;
}

VARIANT* Variant::put() {
    VariantClear(&value_);
    return &value_;
}

VARIANT Variant::release() noexcept {
    // VariantInit only resets the type and frees nothing, so the resources stay alive in the
    // returned copy.
    VARIANT value = value_;
    VariantInit(&value_);
    return value;
}

Variant Variant::from_bool(bool value) {
    Variant result;
    result.value_.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool is mapped rather than cast.
    result.value_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return result;
}

Variant Variant::from_i4(LONG value) {
    Variant result;
    result.value_.vt = VT_I4;
    result.value_.lVal = value;
    return result;
}

Variant Variant::from_i8(LONGLONG value) {
    Variant result;
    result.value_.vt = VT_I8;
    result.value_.llVal = value;
    return result;
}

Variant Variant::from_double(double value) {
    Variant result;
    result.value_.vt = VT_R8;
    result.value_.dblVal = value;
    return result;
}

Variant Variant::from_string(std::wstring_view text) {
    Bstr owned(text);
    Variant result;
    result.value_.vt = VT_BSTR;
    result.value_.bstrVal = owned.release();
    return result;
}

Variant Variant::from_dispatch(IDispatch* object) {
    Variant result;
    result.value_.vt = VT_DISPATCH;
    result.value_.pdispVal = object;
    // Balances the Release that VariantClear makes when the result is destroyed.
    if (object != nullptr) object->AddRef();
    return result;
}

Variant Variant::from_array(SafeArray array) {
    Variant result;
    result.value_.vt = VT_ARRAY | VT_VARIANT;
    result.value_.parray = array.release();
    return result;
}

}  // namespace tavrelle::host
