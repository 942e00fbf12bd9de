// The IUnknown part shared by the platform's COM objects: one interface id answered (or two,
// for an object that stands for an interface and its newer version), a reference count that starts at one, and the object deleted by its last Release.
#pragma once

#include <atomic>

#include "QzpCom.h"

namespace qzp {

template <typename Interface>
class ComObject : public Interface {
public:
    explicit ComObject(const IID& iid) : iid_(iid), alias_(iid) {}
    ComObject(const IID& iid, const IID& alias) : iid_(iid), alias_(alias) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr) return E_FAIL;
        if (IsEqualGUID(iid, iid_) || IsEqualGUID(iid, alias_)) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override
    {
        uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    const IID iid_;
    const IID alias_;
    std::atomic<uint32_t> references_{1};
};

}  // namespace qzp
