// Resources of a module: the data a Windows program carries in its resource section
// (icons, binary data). A program links its resources in as a table and registers it for
// its own module (a static ResourceRegistration object does this before main runs).
#pragma once

#include <cstddef>

#include "../QzpTypes.h"

namespace qzp {

using HRSRC = void*;
inline const char* RT_ICON() { return reinterpret_cast<const char*>(static_cast<uintptr_t>(3)); }
inline const char* RT_RCDATA() { return reinterpret_cast<const char*>(static_cast<uintptr_t>(10)); }

// A resource is named and typed either by a number (MAKEINTRESOURCEA) or by text; text
// is matched without regard to case, as the system does.
struct ResourceEntry {
    const char* type;  // number or text
    const char* name;  // number or text
    const void* data;
    size_t size;
};

// Adds resources to a module (null: the program's own module). The table must outlive
// its use; later registrations of the same type and name replace earlier ones.
void RegisterModuleResources(HMODULE module, const ResourceEntry* entries, size_t count);

struct ResourceRegistration {
    ResourceRegistration(const ResourceEntry* entries, size_t count)
    {
        RegisterModuleResources(nullptr, entries, count);
    }
};

// Null module: the program. Returns null when the module has no such resource.
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
using HRESOURCEDATA = void*;
HRESOURCEDATA LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HRESOURCEDATA data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

}  // namespace qzp
