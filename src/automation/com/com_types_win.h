#pragma once

// Owning wrappers for the COM types that cross the dispatch edge, and the one place where text
// changes between UTF-8 (the rest of the program) and UTF-16 (COM).

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tavrelle::host {

// UTF-8 to UTF-16; throws HostError on text that is not valid UTF-8.
std::wstring utf8_to_wide(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string wide_to_utf8(std::wstring_view text);

// A counted reference to a COM interface; releases it on destruction.
template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    // Takes over a reference that the caller already owns.
    static ComPtr adopt(T* pointer) {
        ComPtr result;
        result.pointer_ = pointer;
        return result;
    }
    // Adds a reference of its own.
    static ComPtr share(T* pointer) {
        if (pointer != nullptr) pointer->AddRef();
        return adopt(pointer);
    }
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    void reset() {
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }
    // For out parameters: drops the current reference and hands out the slot.
    T** put() {
        reset();
        return &pointer_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

  private:
    T* pointer_ = nullptr;
};

// An owned BSTR.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text);  // throws std::bad_alloc
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept;
    ~Bstr() { SysFreeString(value_); }

    BSTR get() const { return value_; }
    BSTR release() { return std::exchange(value_, nullptr); }

  private:
    BSTR value_ = nullptr;
};

// The characters of a BSTR (which may hold NULs), empty for a null BSTR.
std::wstring_view view_of(BSTR text);

// A one-dimensional SAFEARRAY of VARIANTs that this object owns.
class SafeArray {
  public:
    explicit SafeArray(std::size_t size);  // throws std::bad_alloc
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    SafeArray(SafeArray&& other) noexcept : array_(std::exchange(other.array_, nullptr)) {}
    SafeArray& operator=(SafeArray&&) = delete;
    ~SafeArray();

    // Stores a copy of value at index (from 0).
    void set(std::size_t index, const VARIANT& value);
    SAFEARRAY* release() { return std::exchange(array_, nullptr); }

  private:
    SAFEARRAY* array_ = nullptr;
};

// An owned VARIANT, cleared on destruction.
class Variant {
  public:
    Variant() { VariantInit(&value_); }
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant other) noexcept;
    ~Variant() { VariantClear(&value_); }

    static Variant from_bool(bool value);
    static Variant from_i4(LONG value);
    static Variant from_i8(LONGLONG value);
    static Variant from_double(double value);
    static Variant from_string(std::wstring_view text);
    static Variant from_dispatch(IDispatch* object);  // adds a reference
    static Variant from_array(SafeArray array);       // VT_ARRAY | VT_VARIANT

    const VARIANT& get() const { return value_; }
    VARTYPE type() const { return value_.vt; }
    // For out parameters: clears the value and hands out the slot.
    VARIANT* put();
    // Hands the value over to the caller, who must clear it; this one is left empty.
    VARIANT release() noexcept;

  private:
    VARIANT value_;
};

}  // namespace tavrelle::host
