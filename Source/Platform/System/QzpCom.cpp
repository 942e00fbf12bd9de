/*
 * Tracks COM start and stop per thread with a nesting depth and keeps a process-wide count of
 * started threads. It also keeps a table of class factories keyed by class id. RegisterComClass
 * fills the table and CoCreateInstance reads it, with one mutex guarding both the count and the
 * table. CoCreateInstance copies the factory out under the lock and calls it after releasing the
 * lock.
 */
#include "QzpCom.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "../QzpFaults.h"

namespace qzp {
namespace {

struct ClassEntry {
    CLSID clsid;
    ClassFactory factory;
};

std::mutex g_lock;
int g_startedThreads = 0;
// Nesting depth of CoInitializeEx calls on this thread, so only the outermost start and stop
// change the shared count.
thread_local int t_comDepth = 0;

// Areas register their classes from static initialisers, which may run before this unit's
// own: the list is made on first use.
std::vector<ClassEntry>& Classes()
{
    static std::vector<ClassEntry> classes;
    return classes;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD)
{
    if (faults::ShouldFail("CoInitializeEx")) return E_FAIL;
    // A nested start returns S_FALSE and leaves the count alone. For example, a second call finds
    // depth 1 and returns S_FALSE.
    if (t_comDepth++ > 0) return S_FALSE;
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_startedThreads;
    return S_OK;
}

void CoUninitialize()
{
    // A stop without a matching start is ignored, so the depth never goes negative.
    if (t_comDepth == 0) return;
    if (--t_comDepth == 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        --g_startedThreads;
    }
}

int ComStartedThreadCount()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_startedThreads;
}

void RegisterComClass(const CLSID& clsid, ClassFactory factory)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Registering a class id twice replaces its factory, so the table holds at most one entry per
    // id.
    for (ClassEntry& entry : Classes()) {
        if (IsEqualGUID(entry.clsid, clsid)) {
            entry.factory = factory;
            return;
        }
    }
    Classes().push_back({clsid, factory});
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown*, DWORD, const IID& iid, void** object)
{
    // The out pointer is cleared before any failure, so a caller sees null whenever no object is
    // returned.
    if (object == nullptr) return E_FAIL;
    *object = nullptr;
    if (faults::ShouldFail("CoCreateInstance")) return REGDB_E_CLASSNOTREG;
    ClassFactory factory = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (const ClassEntry& entry : Classes()) {
            if (IsEqualGUID(entry.clsid, clsid)) factory = entry.factory;
        }
    }
    if (factory == nullptr) return REGDB_E_CLASSNOTREG;
    return factory(iid, object);
}

// A zero-byte request still returns a distinct block, since zero is raised to one byte.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void CoTaskMemFree(void* memory) { std::free(memory); }
void CoFreeUnusedLibraries() {}

}  // namespace qzp
