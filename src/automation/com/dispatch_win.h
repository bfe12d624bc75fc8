#pragma once

// Late-bound calls on an IDispatch by member name. Every failure throws host::HostError: the
// host's own description when it gave one, otherwise the HRESULT in hexadecimal with the system's
// message for it.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "automation/com/com_types_win.h"

namespace tavrelle::host {

// The value of property member.
Variant get_property(IDispatch* object, std::wstring_view member);

// Puts value into property member.
void put_property(IDispatch* object, std::wstring_view member, const Variant& value);

// Calls method member with arguments in their natural order and returns its result.
Variant call_method(IDispatch* object, std::wstring_view member,
                    std::initializer_list<const Variant*> arguments = {});

// The text of a failed COM call: the EXCEPINFO description (after deferred fill-in) when there is
// one, else "<member>: HRESULT 0x........ <system message>". Frees the EXCEPINFO's strings.
std::string com_error_text(HRESULT result, EXCEPINFO* info, std::wstring_view member);

// The object a result holds; null for VT_EMPTY, VT_NULL and a null interface. Throws HostError
// when the result is something else.
ComPtr<IDispatch> dispatch_of(const Variant& value, std::wstring_view member);

// The number a result holds (any integer or floating-point type); throws HostError otherwise.
double number_of(const VARIANT& value, std::wstring_view member);

// The elements of a one-dimensional array result, of VARIANTs or of plain numbers.
std::vector<Variant> elements_of(const Variant& value, std::wstring_view member);

}  // namespace tavrelle::host
