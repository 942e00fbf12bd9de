// COM-style start and stop, and object creation by class id.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using CLSID = GUID;
using IID = GUID;
inline bool IsEqualGUID(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

constexpr DWORD COINIT_MULTITHREADED = 0;
constexpr DWORD CLSCTX_INPROC_SERVER = 1;

// Every object handed out by CoCreateInstance starts with these three entries.
struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

HRESULT CoInitializeEx(void* reserved, DWORD concurrencyModel);
void CoUninitialize();
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                         void** object);
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* memory);
void CoFreeUnusedLibraries();

// Areas of the platform register the classes they serve. The factory returns S_OK and an
// object with one reference, or a failure code.
using ClassFactory = HRESULT (*)(const IID& iid, void** object);
void RegisterComClass(const CLSID& clsid, ClassFactory factory);

// Number of threads on which COM is currently started.
int ComStartedThreadCount();

}  // namespace qzp
