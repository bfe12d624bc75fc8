/*
 * Builds COM objects out of plain tables of named members. A caller's name is looked up to a
 * DISPID, which is the member's place in the table, and Invoke runs that entry's handler and turns
 * what it throws into an HRESULT. An object starts with one reference, which make_object passes to
 * the ComPtr it returns, and deletes itself at the last Release. A module-wide count of existing
 * objects decides when the all-released hook runs. The hooks are plain globals without a lock, so
 * set them before calls can arrive.
 */
#include "dispatch_object_win.h"

#include <atomic>

namespace tavrelle::test_server {

namespace {

// {a79d5e16-942a-4079-83f4-22d4933fa5d6}: asks a dispatch whether it is one of ours.
constexpr IID IID_SERVER_OBJECT = {
    0xa79d5e16, 0x942a, 0x4079, {0x83, 0xf4, 0x22, 0xd4, 0x93, 0x3f, 0xa5, 0xd6}};

// Counts objects, not references: up in the constructor, down in the destructor. It is atomic
// because a Release may come on a different thread from the creation.
std::atomic<int> live_count{0};
FailureReporter failure_reporter = nullptr;
void (*all_released)() = nullptr;
bool (*refusal)() = nullptr;

class DispatchObject final : public IDispatch {
  public:
    DispatchObject(std::vector<Member> members, std::shared_ptr<host::Object> identity)
        : members_(std::move(members)), identity_(std::move(identity)) {
        ++live_count;
    }
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    const std::shared_ptr<host::Object>& identity() const { return identity_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // The private IID is answered with the same IDispatch pointer, which is what lets
        // identity_of cast the result back to this class.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_SERVER_OBJECT) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because after the delete no member may be read.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        // One name per lookup: further names would be argument names, and Invoke takes no named
        // arguments except the one of a property put.
        if (count != 1) return DISP_E_UNKNOWNNAME;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (CompareStringOrdinal(names[0], -1, members_[i].name.c_str(), -1, TRUE) ==
                CSTR_EQUAL) {
                // DISPIDs start at 1 because 0 is DISPID_VALUE, the default member. The third
                // entry (i = 2) gets 3, and Invoke turns 3 back into members_[2].
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT*) override {
        // Asked before anything is looked up or run, so a refused call leaves no trace and can
        // simply be repeated.
        if (refusal != nullptr && refusal()) return RPC_E_CALL_REJECTED;
        if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
        const Member& member = members_[static_cast<std::size_t>(id) - 1];
        Arguments arguments;
        // rgvarg holds the arguments last first: for f(a, b, c) it is c, b, a, and counting i from
        // 3 down to 1 yields a, b, c. The pointers are valid only during this call.
        for (UINT i = params->cArgs; i > 0; --i) arguments.push_back(&params->rgvarg[i - 1]);
        try {
            if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0 && member.put) {
                // Automation passes the new value as the one named argument DISPID_PROPERTYPUT.
                if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
                    return DISP_E_PARAMNOTFOUND;
                }
                if (arguments.size() != 1) return DISP_E_BADPARAMCOUNT;
                member.put(*arguments[0]);
                return S_OK;
            }
            if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
            Variant value;
            // Callers may set the method and get flags together; a member with a call handler is
            // then treated as a method.
            if ((flags & DISPATCH_METHOD) != 0 && member.call) {
                value = member.call(arguments);
            } else if ((flags & DISPATCH_PROPERTYGET) != 0 && member.get) {
                if (!arguments.empty()) return DISP_E_BADPARAMCOUNT;
                value = member.get();
            } else {
                return DISP_E_MEMBERNOTFOUND;
            }
            if (result != nullptr) *result = value.release();
            return S_OK;
        } catch (const BadArgument&) {
            return DISP_E_TYPEMISMATCH;
        } catch (const host::HostError& error) {
            if (exception == nullptr) return E_FAIL;
            *exception = {};
            exception->scode = E_FAIL;
            if (failure_reporter != nullptr) failure_reporter(error.what(), exception);
            return DISP_E_EXCEPTION;
        } catch (...) {
            return E_FAIL;
        }
    }

  private:
    ~DispatchObject() {
        // The decrement's own result is tested, so just one thread can see the count reach 0.
        if (--live_count == 0 && all_released != nullptr) all_released();
    }

    std::atomic<ULONG> references_{1};
    std::vector<Member> members_;
    std::shared_ptr<host::Object> identity_;
};

}  // namespace

void set_failure_reporter(FailureReporter reporter) {
    failure_reporter = reporter;
}

ComPtr<IDispatch> make_object(std::vector<Member> members, std::shared_ptr<host::Object> identity) {
    // adopt takes over the reference the object is born with; an extra AddRef here would keep it
    // alive for good.
    return ComPtr<IDispatch>::adopt(new DispatchObject(std::move(members), std::move(identity)));
}

std::shared_ptr<host::Object> identity_of(IDispatch* object) {
    if (object == nullptr) return nullptr;
    ComPtr<IDispatch> ours;
    if (FAILED(object->QueryInterface(IID_SERVER_OBJECT, ours.put_void()))) return nullptr;
    return static_cast<DispatchObject*>(ours.get())->identity();
}

void set_refusal(bool (*refusing)()) {
    refusal = refusing;
}

void set_all_released(void (*on_all_released)()) {
    all_released = on_all_released;
}

int live_objects() {
    return live_count;
}

}  // namespace tavrelle::test_server
