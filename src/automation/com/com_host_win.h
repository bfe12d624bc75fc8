#pragma once

// The host object model over late-bound COM dispatch.

#include <memory>

#include "automation/com/com_types_win.h"
#include "automation/host.h"

namespace tavrelle::host {

// The application object that application (the host's "InDesign.Application" dispatch) stands
// for; null when application is null. make_com_application (com_application.h) finds the dispatch.
std::shared_ptr<Application> com_application_of(ComPtr<IDispatch> application);

// How a setting's VARIANT becomes a Value: VT_EMPTY -> monostate, VT_BOOL -> bool, VT_I4 and VT_I8
// (and the smaller integer types) -> int64, VT_R8 and VT_R4 -> double, VT_BSTR -> string; any other
// type throws HostError.
Value value_from_variant(const VARIANT& value);

// And back: monostate -> VT_EMPTY, bool -> VT_BOOL, int64 -> VT_I4 when it fits in 32 bits, else
// VT_I8, double -> VT_R8, string -> VT_BSTR. The view preferences go further and put back the very
// VARIANT they last read when the value is unchanged, so that every type round-trips.
Variant variant_from_value(const Value& value);

}  // namespace tavrelle::host
