// The table of system functions the engine loads by name at start-up.
#include "QzSystemFunctions.h"

#include <cstring>

#include "../../Platform/System/QzpModule.h"

SystemFunctionTable g_sys;

namespace {

// One lookup: the exported name and the table field that receives its address.
struct FunctionSlot {
    const char* name;
    qzp::FARPROC* slot;
};

// Views a typed function-pointer field as a FARPROC slot, so that fields of any signature fit one
// table. GetProcAddress's result is written through this slot.
template <typename F>
qzp::FARPROC* Slot(F* pointer)
{
    return reinterpret_cast<qzp::FARPROC*>(pointer);
}

// The modules in loading order, each with the functions looked up in it.
struct ModuleSlots {
    const char* fileName;
    qzp::HMODULE* module;
    // 22 is the longest list (ws2_32.dll). Shorter lists are zero-filled, and their first null
    // name ends the scan.
    FunctionSlot functions[22];
};

const ModuleSlots kModules[] = {
    {"ws2_32.dll", &g_sys.ws2Module,
     {{"WSAGetLastError", Slot(&g_sys.WSAGetLastError)}, {"WSAStartup", Slot(&g_sys.WSAStartup)},
      {"WSACleanup", Slot(&g_sys.WSACleanup)}, {"WSAAsyncSelect", Slot(&g_sys.WSAAsyncSelect)},
      {"getaddrinfo", &g_sys.getaddrinfo}, {"gethostbyaddr", &g_sys.gethostbyaddr},
      {"gethostbyname", &g_sys.gethostbyname}, {"gethostname", &g_sys.gethostname},
      {"ntohs", &g_sys.ntohs}, {"htons", &g_sys.htons}, {"connect", &g_sys.connect},
      {"socket", &g_sys.socket}, {"send", &g_sys.send}, {"sendto", &g_sys.sendto},
      {"recvfrom", &g_sys.recvfrom}, {"accept", &g_sys.accept},
      {"closesocket", &g_sys.closesocket}, {"shutdown", &g_sys.shutdown},
      {"listen", &g_sys.listen}, {"bind", &g_sys.bind}, {"inet_addr", &g_sys.inet_addr},
      {"recv", &g_sys.recv}}},
    {"Imm32.dll", &g_sys.imm32Module,
     {{"ImmGetContext", &g_sys.ImmGetContext}, {"ImmReleaseContext", &g_sys.ImmReleaseContext},
      {"ImmGetOpenStatus", &g_sys.ImmGetOpenStatus},
      {"ImmGetConversionStatus", &g_sys.ImmGetConversionStatus},
      {"ImmNotifyIME", &g_sys.ImmNotifyIME}, {"ImmSetOpenStatus", &g_sys.ImmSetOpenStatus},
      {"ImmGetCandidateListA", &g_sys.ImmGetCandidateListA},
      {"ImmGetCompositionStringA", &g_sys.ImmGetCompositionStringA},
      {"ImmSetCompositionStringA", &g_sys.ImmSetCompositionStringA}}},
    {"winmm.dll", &g_sys.winmmModule,
     {{"timeSetEvent", &g_sys.timeSetEvent}, {"timeKillEvent", &g_sys.timeKillEvent},
      {"timeBeginPeriod", Slot(&g_sys.timeBeginPeriod)},
      {"timeEndPeriod", Slot(&g_sys.timeEndPeriod)}, {"timeGetTime", Slot(&g_sys.timeGetTime)},
      {"timeGetDevCaps", Slot(&g_sys.timeGetDevCaps)}, {"joyGetPosEx", &g_sys.joyGetPosEx},
      {"joyGetDevCapsA", &g_sys.joyGetDevCapsA}, {"mciSendCommandA", &g_sys.mciSendCommandA}}},
    {"ole32.dll", &g_sys.ole32Module,
     {{"CoCreateInstance", Slot(&g_sys.CoCreateInstance)},
      {"CoTaskMemAlloc", Slot(&g_sys.CoTaskMemAlloc)},
      {"CoTaskMemFree", Slot(&g_sys.CoTaskMemFree)},
      {"CoInitializeEx", Slot(&g_sys.CoInitializeEx)},
      {"CoFreeUnusedLibraries", Slot(&g_sys.CoFreeUnusedLibraries)},
      {"CoUninitialize", Slot(&g_sys.CoUninitialize)}}},
    {"comctl32.dll", &g_sys.comctl32Module,
     {{"InitCommonControls", Slot(&g_sys.InitCommonControls)}}},
    {"dwmapi.dll", &g_sys.dwmapiModule,
     {{"DwmEnableComposition", Slot(&g_sys.DwmEnableComposition)}}},
    {"User32.dll", &g_sys.user32Module, {{"WINNLSEnableIME", Slot(&g_sys.WINNLSEnableIME)}}},
};

// Linear search by exact, case-sensitive file name, returning null for a name not in kModules.
// Every name in kReleaseOrder is in kModules, so the release loop always gets a module.
const ModuleSlots* FindModuleSlots(const char* fileName)
{
    for (const ModuleSlots& module : kModules) {
        if (std::strcmp(module.fileName, fileName) == 0) return &module;
    }
    return nullptr;
}

// The order in which the modules are given back to the system.
const char* const kReleaseOrder[] = {"dwmapi.dll", "User32.dll", "ws2_32.dll", "Imm32.dll",
                                     "winmm.dll",  "ole32.dll",  "comctl32.dll"};

}  // namespace

int LoadSystemFunctionTable()
{
    // A module already loaded is skipped, and its earlier addresses are kept rather than looked up
    // again. A module that fails to load is also skipped; its fields stay as they were (null in a
    // fresh table), which is why users test each pointer.
    for (const ModuleSlots& module : kModules) {
        // Loading twice is harmless: a module already loaded keeps its handle.
        if (*module.module != nullptr) continue;
        *module.module = qzp::LoadLibraryA(module.fileName);
        if (*module.module == nullptr) continue;
        // For ws2_32.dll all 22 entries are used, so the loop ends at the array end rather than at
        // a null name.
        for (const FunctionSlot& function : module.functions) {
            if (function.name == nullptr) break;
            *function.slot = qzp::GetProcAddress(*module.module, function.name);
        }
    }
    return 0;
}

// Only loaded modules are freed. Each freed module's handle and all its function fields are set to
// null, so a later LoadSystemFunctionTable loads it and looks its functions up again.
int ReleaseSystemFunctionTable()
{
    for (const char* fileName : kReleaseOrder) {
        const ModuleSlots* module = FindModuleSlots(fileName);
        if (*module->module == nullptr) continue;
        qzp::FreeLibrary(*module->module);
        *module->module = nullptr;
        for (const FunctionSlot& function : module->functions) {
            if (function.name == nullptr) break;
            *function.slot = nullptr;
        }
    }
    return 0;
}
