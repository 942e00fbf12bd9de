// Kernel objects: what a HANDLE from the platform points at. Events, threads and files
// derive from one base so that CloseHandle serves them all.
#pragma once

#include <atomic>

#include "../QzpTypes.h"

namespace qzp {

struct KernelObjectBase {
    std::atomic<int> references{1};
    virtual ~KernelObjectBase() = default;
};

// Drops one reference; the object is deleted with the last one.
void ReleaseKernelObject(KernelObjectBase* object);

// The object behind a handle when it is of type T, else null.
template <typename T>
T* KernelObjectAs(HANDLE handle)
{
    return dynamic_cast<T*>(static_cast<KernelObjectBase*>(handle));
}

}  // namespace qzp
