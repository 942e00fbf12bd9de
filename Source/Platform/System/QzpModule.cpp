/*
 * Hands out module handles as pointers to ModuleObject records, each pairing a module definition
 * with a LoadLibraryA reference count. System modules live in a fixed array indexed like kModules.
 * Image modules, found by reading a file, live in a map keyed by definition, so loading the same
 * image twice shares one record. The program's own handle is a separate record with no definition.
 * Loading only raises a count and FreeLibrary only lowers it, so records are never destroyed. One
 * mutex guards all the counts.
 */
#include "QzpModule.h"

#include <strings.h>

#include <map>
#include <mutex>
#include <vector>

#include "../Files/QzpFile.h"
#include "../QzpFaults.h"
#include "QzpModuleImage.h"
#include "QzpModuleTable.h"
#include "QzpThread.h"

namespace qzp {

// What an HMODULE points at; references counts the LoadLibraryA calls not yet matched by a
// FreeLibrary.
struct ModuleObject {
    const ModuleDefinition* definition;
    int references;
};

namespace {

// The position of a module here is its index into g_objects, so both arrays must stay in the same
// order and length.
const ModuleDefinition* const kModules[] = {
    &kWs2Module, &kImm32Module, &kWinmmModule, &kOle32Module,
    &kComctl32Module, &kDwmapiModule, &kUser32Module, &kKernel32Module,
    &kXInput13Module, &kXInput910Module,
    &kDSoundModule, &kMsAcm32Module,
    &kD3D9Module,
};
constexpr size_t kModuleCount = sizeof(kModules) / sizeof(kModules[0]);

ModuleObject g_objects[kModuleCount];
std::map<const ModuleDefinition*, ModuleObject> g_imageObjects;  // nodes never move
// The program's handle has no definition, so GetProcAddress finds nothing in it and FreeLibrary
// refuses it.
ModuleObject g_program{nullptr, 1};
std::mutex g_lock;

// Windows matches module names without regard to case and with or without ".dll".
bool SameModuleName(const char* wanted, const char* known)
{
    // Example: "winmm" against "winmm.dll" gives n = 5 and k = 9 = n + 4. The first five
    // characters match and the rest is ".dll", so the names match.
    size_t n = 0;
    while (wanted[n] != '\0') ++n;
    if (strcasecmp(wanted, known) == 0) return true;
    size_t k = 0;
    while (known[k] != '\0') ++k;
    return k == n + 4 && strncasecmp(wanted, known, n) == 0 && strcasecmp(known + n, ".dll") == 0;
}

int FindModule(const char* name)
{
    for (size_t i = 0; i < kModuleCount; ++i) {
        if (SameModuleName(name, kModules[i]->name)) return static_cast<int>(i);
    }
    return -1;
}

// Image files are small; anything larger is no module image.
constexpr DWORD kMaxImageBytes = 64 * 1024;

// The module whose image the file holds, or null.
const ModuleDefinition* ModuleFromImageFile(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // Only the first 64 KiB of the file are read, which is enough for an image to name its module.
    std::vector<char> bytes(kMaxImageBytes);
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), kMaxImageBytes, &read, nullptr);
    CloseHandle(file);
    return ok ? ModuleFromImage(bytes.data(), read) : nullptr;
}

HMODULE LoadImageModule(const char* path)
{
    const ModuleDefinition* definition = ModuleFromImageFile(path);
    if (definition == nullptr || faults::IsModuleHidden(definition->name)) return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    // The first load of an image makes a zero-initialised record through operator[]; the increment
    // then gives it one reference.
    ModuleObject& object = g_imageObjects[definition];
    object.definition = definition;
    ++object.references;
    return &object;
}

}  // namespace

HMODULE LoadLibraryA(const char* fileName)
{
    if (fileName == nullptr) return nullptr;
    int index = FindModule(fileName);
    // A name the system does not know may be the path of a module image file.
    if (index < 0) return LoadImageModule(fileName);
    // A hidden module fails to load even though it is in the table.
    if (faults::IsModuleHidden(kModules[index]->name)) return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    ModuleObject& object = g_objects[index];
    object.definition = kModules[index];
    ++object.references;
    return &object;
}

BOOL FreeLibrary(HMODULE module)
{
    if (module == nullptr || module == &g_program) return FALSE;
    std::lock_guard<std::mutex> hold(g_lock);
    // A count that is already zero stays at zero, so extra FreeLibrary calls return FALSE.
    if (module->references <= 0) return FALSE;
    --module->references;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    // A system handle gets its definition only once it has been loaded or fetched, so a handle
    // without one exports nothing.
    if (module == nullptr || module->definition == nullptr || procName == nullptr) return nullptr;
    const ModuleDefinition* def = module->definition;
    if (faults::IsFunctionHidden(def->name, procName)) return nullptr;
    for (size_t i = 0; i < def->exportCount; ++i) {
        // Function names are matched exactly, as the system loader does.
        const char* a = def->exports[i].name;
        const char* b = procName;
        while (*a != '\0' && *a == *b) { ++a; ++b; }
        if (*a == '\0' && *b == '\0') return def->exports[i].proc;
    }
    return nullptr;
}

HMODULE GetModuleHandleA(const char* name)
{
    if (name == nullptr) return &g_program;
    int index = FindModule(name);
    if (index < 0) return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    ModuleObject& object = g_objects[index];
    // Kernel32 is mapped into every process, loaded or not.
    if (kModules[index] == &kKernel32Module && !faults::IsModuleHidden(kKernel32Module.name)) {
        object.definition = &kKernel32Module;
        return &object;
    }
    // Other modules have a handle only while at least one LoadLibraryA reference is held.
    return object.references > 0 ? &object : nullptr;
}

int ModuleReferenceCount(const char* fileName)
{
    int index = FindModule(fileName);
    std::lock_guard<std::mutex> hold(g_lock);
    // System names are checked first, then image modules by the name they declare, not by their
    // file path.
    if (index >= 0) return g_objects[index].references;
    for (const auto& image : g_imageObjects) {
        if (SameModuleName(fileName, image.first->name)) return image.second.references;
    }
    return 0;
}

}  // namespace qzp
