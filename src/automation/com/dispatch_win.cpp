/*
 * Turns a member name and a list of VARIANTs into late-bound IDispatch calls, and turns failures
 * into HostError. Property gets, puts and method calls all go through invoke, which looks up the
 * member's id, builds the DISPPARAMS and repeats calls that a busy host refuses. Failed HRESULTs
 * end in fail, which throws the text com_error_text builds. The readers at the end unpack a result
 * into an object, a number or a list, and take the member name only to put it in their error text.
 */
#include "automation/com/dispatch_win.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>

#include "automation/com/message_filter_win.h"
#include "automation/host.h"

namespace tavrelle::host {

namespace {

// Whatever the callee left in an EXCEPINFO is freed on every way out.
struct ExcepInfo {
    EXCEPINFO info{};
    ExcepInfo() = default;
    ExcepInfo(const ExcepInfo&) = delete;
    ExcepInfo& operator=(const ExcepInfo&) = delete;
    ~ExcepInfo() { clear(info); }
    // Each pointer is nulled as it is freed, so clearing twice is harmless. That happens on a
    // failed call: com_error_text clears the strings, then the destructor clears them again.
    static void clear(EXCEPINFO& info) {
        SysFreeString(std::exchange(info.bstrSource, nullptr));
        SysFreeString(std::exchange(info.bstrDescription, nullptr));
        SysFreeString(std::exchange(info.bstrHelpFile, nullptr));
    }
};

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so the buffer argument is
// really the address of a pointer and the result goes back through LocalFree. Inserts are ignored
// because there are no arguments to fill a %1 with. The trailing line break is trimmed so that the
// text can end an error line; a code the system has no message for gives an empty string.
std::string system_message(HRESULT result) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return {};
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return wide_to_utf8(text);
}

[[noreturn]] void fail(HRESULT result, EXCEPINFO* info, std::wstring_view member) {
    // The host's own code for an exception it raised, as com_error_text reads it.
    HRESULT code = result;
    // The code is picked before com_error_text runs. The deferred fill-in has to come first, since
    // scode may be set only by it, and nulling the pointer keeps com_error_text from running it a
    // second time.
    if (info != nullptr && result == DISP_E_EXCEPTION) {
        if (info->pfnDeferredFillIn != nullptr) {
            info->pfnDeferredFillIn(info);
            info->pfnDeferredFillIn = nullptr;
        }
        if (FAILED(info->scode)) code = info->scode;
    }
    throw HostError(com_error_text(result, info, member), static_cast<std::uint32_t>(code));
}

Variant invoke(IDispatch* object, std::wstring_view member, WORD flags,
               std::initializer_list<const Variant*> arguments) {
    if (object == nullptr) throw HostError(wide_to_utf8(member) + ": オブジェクトがありません。");
    // A busy host refuses either call of the two; each is tried again while the rule allows.
    const auto started = std::chrono::steady_clock::now();
    // Both calls measure from the same start, so time spent waiting in GetIDsOfNames is taken off
    // what Invoke may still wait. A refusal past the limit is returned like other failures.
    const auto with_retries = [&started](auto&& call) {
        for (;;) {
            const HRESULT result = call();
            if (!refused_as_busy(result) || !retry_refused_call(started)) return result;
            wait_before_retry();
        }
    };
    // GetIDsOfNames wants a writable, NUL-terminated name, and a string_view promises neither.
    std::wstring name(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT result = with_retries(
        [&] { return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); });
    if (FAILED(result)) fail(result, nullptr, member);

    // DISPPARAMS takes the arguments last to first; these are borrowed copies of the caller's
    // VARIANTs, which the callee must not change or free.
    std::vector<VARIANTARG> reversed;
    reversed.reserve(arguments.size());
    for (auto it = std::rbegin(arguments); it != std::rend(arguments); ++it) {
        reversed.push_back((*it)->get());
    }
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    const bool is_put = (flags & DISPATCH_PROPERTYPUT) != 0;
    // A put must name its value argument DISPID_PROPERTYPUT. Named arguments come first in the
    // array, so with one argument the new value is at index 0. A put has no result, so Invoke gets
    // a null result slot and the caller an empty Variant.
    if (is_put) {
        params.rgdispidNamedArgs = &put_id;
        params.cNamedArgs = 1;
    }
    Variant value;
    ExcepInfo exception;
    UINT bad_argument = 0;
    result = with_retries([&] {
        // A refused attempt may have left strings behind, which the next one would overwrite
        // unfreed.
        ExcepInfo::clear(exception.info);
        return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                              is_put ? nullptr : value.put(), &exception.info, &bad_argument);
    });
    if (FAILED(result)) fail(result, &exception.info, member);
    return value;
}

}  // namespace

std::string com_error_text(HRESULT result, EXCEPINFO* info, std::wstring_view member) {
    if (info != nullptr && result == DISP_E_EXCEPTION) {
        if (info->pfnDeferredFillIn != nullptr) {
            info->pfnDeferredFillIn(info);
            info->pfnDeferredFillIn = nullptr;
        }
        std::string description = wide_to_utf8(view_of(info->bstrDescription));
        // DISP_E_EXCEPTION says only that the host raised something, so a failing scode replaces
        // it in the fallback text. With no description and scode 0x80004005, the text shows
        // 0x80004005 and not 0x80020009. The description was copied to UTF-8 above, before its
        // BSTR is freed.
        if (FAILED(info->scode)) result = info->scode;
        ExcepInfo::clear(*info);
        if (!description.empty()) return description;
    } else if (info != nullptr) {
        ExcepInfo::clear(*info);
    }
    char code[32];
    std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(result));
    std::string text = wide_to_utf8(member) + ": " + code;
    if (const std::string message = system_message(result); !message.empty()) {
        text += " " + message;
    }
    return text;
}

Variant get_property(IDispatch* object, std::wstring_view member) {
    return invoke(object, member, DISPATCH_PROPERTYGET, {});
}

void put_property(IDispatch* object, std::wstring_view member, const Variant& value) {
    invoke(object, member, DISPATCH_PROPERTYPUT, {&value});
}

Variant call_method(IDispatch* object, std::wstring_view member,
                    std::initializer_list<const Variant*> arguments) {
    // With both flags set, a member answers whether the host exposes it as a method or as a
    // property that takes arguments.
    return invoke(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments);
}

ComPtr<IDispatch> dispatch_of(const Variant& value, std::wstring_view member) {
    const VARIANT& raw = value.get();
    switch (raw.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_DISPATCH:
            // The Variant keeps its own reference, so one is added here and the returned pointer
            // can outlive it. QueryInterface below already returns a counted reference.
            return ComPtr<IDispatch>::share(raw.pdispVal);
        case VT_UNKNOWN: {
            ComPtr<IDispatch> object;
            if (raw.punkVal == nullptr) return object;
            const HRESULT result = raw.punkVal->QueryInterface(IID_IDispatch, object.put_void());
            if (FAILED(result)) fail(result, nullptr, member);
            return object;
        }
        default:
            throw HostError(wide_to_utf8(member) + ": オブジェクトではありません。");
    }
}

double number_of(const VARIANT& value, std::wstring_view member) {
    switch (value.vt) {
        case VT_R8:
            return value.dblVal;
        case VT_R4:
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_INT:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_UINT:
        case VT_DECIMAL: {
            // Conversion goes into a separate Variant, so the source stays unchanged despite the
            // const_cast. The case list is the real filter: VariantChangeType would also turn the
            // string "12" or a VT_BOOL into a number, and those must throw instead.
            Variant converted;
            if (SUCCEEDED(
                    VariantChangeType(converted.put(), const_cast<VARIANT*>(&value), 0, VT_R8))) {
                return converted.get().dblVal;
            }
            break;
        }
        default:
            break;
    }
    throw HostError(wide_to_utf8(member) + ": 数値ではありません。");
}

std::vector<Variant> elements_of(const Variant& value, std::wstring_view member) {
    const VARIANT& raw = value.get();
    const VARTYPE element_type = raw.vt & VT_TYPEMASK;
    SAFEARRAY* array = nullptr;
    if ((raw.vt & VT_ARRAY) != 0) {
        array = (raw.vt & VT_BYREF) != 0 ? (raw.pparray ? *raw.pparray : nullptr) : raw.parray;
    }
    if (array == nullptr || SafeArrayGetDim(array) != 1) {
        throw HostError(wide_to_utf8(member) + ": リストではありません。");
    }
    // Bounds come from the array, since a SAFEARRAY need not start at 0: bounds 1 to 3 give three
    // elements, read at indexes 1, 2 and 3. An empty array has its upper bound one below its lower
    // and gives an empty vector.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    std::vector<Variant> elements;
    for (LONG index = lower; index <= upper; ++index) {
        Variant element;
        HRESULT result = S_OK;
        if (element_type == VT_VARIANT) {
            result = SafeArrayGetElement(array, &index, element.put());
        } else if (element_type == VT_R8) {
            VARIANT* slot = element.put();
            // For a plain number array SafeArrayGetElement writes only the bare value, so the type
            // tag has to be set by hand. An array of VARIANTs delivers the tag along with each
            // element.
            slot->vt = VT_R8;
            result = SafeArrayGetElement(array, &index, &slot->dblVal);
        } else if (element_type == VT_I4) {
            VARIANT* slot = element.put();
            slot->vt = VT_I4;
            result = SafeArrayGetElement(array, &index, &slot->lVal);
        } else {
            throw HostError(wide_to_utf8(member) + ": 対応していない型のリストです。");
        }
        if (FAILED(result)) fail(result, nullptr, member);
        elements.push_back(std::move(element));
    }
    return elements;
}

}  // namespace tavrelle::host
