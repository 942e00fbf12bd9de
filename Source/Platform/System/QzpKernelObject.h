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

// False for the values that stand for no object: null, the invalid-handle value (-1) and
// the current-thread pseudo handle (-2).
inline bool IsObjectHandle(HANDLE handle)
{
    const intptr_t value = reinterpret_cast<intptr_t>(handle);
    return value != 0 && value != -1 && value != -2;
}

// The object behind a handle when it is of type T, else null (also for the values above).
template <typename T>
T* KernelObjectAs(HANDLE handle)
{
    return IsObjectHandle(handle) ? dynamic_cast<T*>(static_cast<KernelObjectBase*>(handle)) : nullptr;
}

}  // namespace qzp
