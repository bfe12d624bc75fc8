#pragma once

// The generic IDispatch of the COM test server: a table of named members, each answering a property
// get, a property put or a method call. Names match without regard to case, as in Automation. A
// handler fails by throwing host::HostError (reported through EXCEPINFO) or BadArgument.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/com/com_types_win.h"
#include "automation/host.h"

namespace tavrelle::test_server {

using host::ComPtr;
using host::Variant;
using Arguments = std::vector<const VARIANT*>;  // in their natural order

// An argument of the wrong type or count: the call answers DISP_E_TYPEMISMATCH.
struct BadArgument {};

struct Member {
    std::wstring name;
    std::function<Variant()> get;
    std::function<void(const VARIANT&)> put;
    std::function<Variant(const Arguments&)> call;
};

// How a failed call fills in its EXCEPINFO: the module decides (at once, or deferred).
using FailureReporter = void (*)(const std::string& description, EXCEPINFO* info);
void set_failure_reporter(FailureReporter reporter);

// A new object answering members; identity is the model object it stands for, handed back when
// the object comes back as an argument.
ComPtr<IDispatch> make_object(std::vector<Member> members,
                              std::shared_ptr<host::Object> identity = nullptr);

// The model object behind one of this server's dispatches; null for any other dispatch.
std::shared_ptr<host::Object> identity_of(IDispatch* object);

// How many objects of this server are still referenced by someone.
int live_objects();

// Called on the thread of the release that leaves no object referenced (the server process then
// ends, as a host's does when nobody holds it any more).
void set_all_released(void (*on_all_released)());

// Asked before every member call: true makes the call answer RPC_E_CALL_REJECTED, as a busy host's
// calls do.
void set_refusal(bool (*refusing)());

}  // namespace tavrelle::test_server
