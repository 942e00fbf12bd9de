// Modules loaded by name and their functions looked up by name.
//
// The engine never links against system libraries; it loads them by name at run time and
// looks every function up by name. Each area of the platform layer describes the modules it
// serves as a table of named functions; LoadLibraryA finds the table by name
// (case-insensitively, as the system loader does) and hands out a counted module handle.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

struct ModuleExport {
    const char* name;
    FARPROC proc;
};

struct ModuleDefinition {
    const char* name;           // file name, for example "winmm.dll"
    const ModuleExport* exports;
    size_t exportCount;
};

template <typename F>
inline FARPROC AsProc(F f) { return reinterpret_cast<FARPROC>(f); }

// A system module by its file name, or a module image file by its path (QzpModuleImage.h).
HMODULE LoadLibraryA(const char* fileName);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, const char* procName);
// The module of the program itself when name is null, else a loaded module or null.
HMODULE GetModuleHandleA(const char* name);

// Number of LoadLibraryA references currently held on a module (0 when not loaded); image
// modules go by the name inside the image.
int ModuleReferenceCount(const char* fileName);

}  // namespace qzp
