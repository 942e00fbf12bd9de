/*
 * Keeps one process-wide table of resource entries, each tied to a module. RegisterModuleResources
 * fills it, often from static ResourceRegistration objects, and FindResourceA searches it newest
 * first. The handle FindResourceA returns is the entry pointer itself. LoadResource passes that
 * handle through unchanged, and LockResource and SizeofResource read the entry's data and size
 * from it. One mutex guards the table for both registration and lookup.
 */
#include "QzpResource.h"

#include <strings.h>

#include <mutex>
#include <vector>

#include "QzpModule.h"

namespace qzp {
namespace {

struct ModuleResource {
    HMODULE module;
    const ResourceEntry* entry;
};

std::mutex g_lock;
// A function-local list: registrations run during static initialisation, in any order.
std::vector<ModuleResource>& Table()
{
    static std::vector<ModuleResource> table;
    return table;
}

bool SameId(const char* a, const char* b)
{
    // A pointer value below 0x10000 is a numeric id. Two numbers match only when they are equal,
    // and a number never matches text, so RT_RCDATA() (10) does not match the text "10". Text is
    // compared without regard to case.
    const bool aNumber = (reinterpret_cast<uintptr_t>(a) >> 16) == 0;
    const bool bNumber = (reinterpret_cast<uintptr_t>(b) >> 16) == 0;
    if (aNumber || bNumber) return aNumber && bNumber && a == b;
    return strcasecmp(a, b) == 0;
}

HMODULE ProgramIfNull(HMODULE module) { return module != nullptr ? module : GetModuleHandleA(nullptr); }

}  // namespace

void RegisterModuleResources(HMODULE module, const ResourceEntry* entries, size_t count)
{
    module = ProgramIfNull(module);
    std::lock_guard<std::mutex> hold(g_lock);
    // Only pointers to the caller's entries are stored, so that array must stay alive for every
    // later lookup.
    for (size_t i = 0; i < count; ++i) Table().push_back({module, &entries[i]});
}

HRSRC FindResourceA(HMODULE module, const char* name, const char* type)
{
    if (name == nullptr || type == nullptr) return nullptr;
    module = ProgramIfNull(module);
    std::lock_guard<std::mutex> hold(g_lock);
    auto& table = Table();
    // The latest registration wins.
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        if (it->module == module && SameId(it->entry->type, type) && SameId(it->entry->name, name)) {
            // HRSRC is a plain void*, so constness is dropped here; the functions below only read
            // through it.
            return const_cast<ResourceEntry*>(it->entry);
        }
    }
    return nullptr;
}

HRESOURCEDATA LoadResource(HMODULE, HRSRC resource) { return resource; }

const void* LockResource(HRESOURCEDATA data)
{
    return data != nullptr ? static_cast<const ResourceEntry*>(data)->data : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource != nullptr ? static_cast<DWORD>(static_cast<const ResourceEntry*>(resource)->size) : 0;
}

}  // namespace qzp
