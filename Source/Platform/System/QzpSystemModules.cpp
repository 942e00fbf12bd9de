// The system libraries the engine loads by name, with the functions it looks up in them.
// Clocks, COM and the joysticks are served for real; the socket, IME and MCI services that no
// part of this program uses yet answer as a system without that service would.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>

#include "../Input/QzpJoystick.h"
#include "QzpClock.h"
#include "QzpCom.h"
#include "QzpModuleTable.h"
#include "QzpSystemInfo.h"

namespace qzp {
namespace {

// ---- ws2_32 -------------------------------------------------------------------------
constexpr int kWsaSysNotReady = 10091;
// Declared as intptr_t so one value can serve both the socket-returning calls and the
// int-returning ones that report failure with -1.
constexpr intptr_t kSocketError = -1;
// Always the not-ready code, the same one WSAStartup returns, so any later query after a failed
// call gives the same reason.
int WsaGetLastError() { return kWsaSysNotReady; }
// Returns the error code directly and never fills the caller's data block, so the socket layer
// never starts.
int WsaStartup(WORD, void*) { return kWsaSysNotReady; }
int WsaCleanup() { return static_cast<int>(kSocketError); }
int WsaAsyncSelect(uintptr_t, HWND, UINT, long) { return static_cast<int>(kSocketError); }
// Variadic, so this one function can stand for every socket call in the table whatever its
// parameters; each one answers -1.
intptr_t SocketFails(...) { return kSocketError; }
// gethostbyname and gethostbyaddr both answer null, meaning no host was found.
void* NoHost(...) { return nullptr; }
// Byte-order conversion and address parsing need no network, so they are real. On a little-endian
// host htons(0x1234) gives 0x3412.
uint16_t Ntohs(uint16_t v) { return ntohs(v); }
uint16_t Htons(uint16_t v) { return htons(v); }
uint32_t InetAddr(const char* text) { return inet_addr(text); }
// The host's real name; the int size is passed on as size_t.
int GetHostName(char* name, int size) { return gethostname(name, static_cast<size_t>(size)); }

// Each entry pairs the name the engine looks up with the function served for it.
const ModuleExport kWs2Exports[] = {
    {"WSAGetLastError", AsProc(WsaGetLastError)}, {"WSAStartup", AsProc(WsaStartup)},
    {"WSACleanup", AsProc(WsaCleanup)},           {"WSAAsyncSelect", AsProc(WsaAsyncSelect)},
    {"getaddrinfo", AsProc(SocketFails)},         {"gethostbyaddr", AsProc(NoHost)},
    {"gethostbyname", AsProc(NoHost)},            {"gethostname", AsProc(GetHostName)},
    {"ntohs", AsProc(Ntohs)},                     {"htons", AsProc(Htons)},
    {"connect", AsProc(SocketFails)},             {"socket", AsProc(SocketFails)},
    {"send", AsProc(SocketFails)},                {"sendto", AsProc(SocketFails)},
    {"recvfrom", AsProc(SocketFails)},            {"accept", AsProc(SocketFails)},
    {"closesocket", AsProc(SocketFails)},         {"shutdown", AsProc(SocketFails)},
    {"listen", AsProc(SocketFails)},              {"bind", AsProc(SocketFails)},
    {"inet_addr", AsProc(InetAddr)},              {"recv", AsProc(SocketFails)},
};

// ---- Imm32: no input method is installed --------------------------------------------
void* ImmNoContext(HWND) { return nullptr; }
// Stands for every Imm32 call whose failure value is FALSE.
BOOL ImmFalse(...) { return FALSE; }
// Answers 0 for the calls that return a count or length of data.
long ImmNoData(...) { return 0; }

// ImmGetContext returns null, so the engine never holds an input context to pass to the other
// calls.
const ModuleExport kImm32Exports[] = {
    {"ImmGetContext", AsProc(ImmNoContext)},         {"ImmReleaseContext", AsProc(ImmFalse)},
    {"ImmGetOpenStatus", AsProc(ImmFalse)},          {"ImmGetConversionStatus", AsProc(ImmFalse)},
    {"ImmNotifyIME", AsProc(ImmFalse)},              {"ImmSetOpenStatus", AsProc(ImmFalse)},
    {"ImmGetCandidateListA", AsProc(ImmNoData)},     {"ImmGetCompositionStringA", AsProc(ImmNoData)},
    {"ImmSetCompositionStringA", AsProc(ImmFalse)},
};

// ---- winmm --------------------------------------------------------------------------
constexpr UINT kMciErrDeviceNotInstalled = 306;
// Returns 0, a failed timer id; no timer runs and no callback is ever made.
UINT TimeSetEvent(UINT, UINT, void*, uintptr_t, UINT) { return 0; }
// No timer is ever created, so there is never one to kill.
UINT TimeKillEvent(UINT) { return TIMERR_NOCANDO; }
// Every MCI command fails with device-not-installed, whatever the device or message.
UINT MciNoDevice(UINT, UINT, uintptr_t, uintptr_t) { return kMciErrDeviceNotInstalled; }

// The timing and joystick entries point at real implementations; only timeSetEvent, timeKillEvent
// and mciSendCommandA are refusals.
const ModuleExport kWinmmExports[] = {
    {"timeSetEvent", AsProc(TimeSetEvent)},       {"timeKillEvent", AsProc(TimeKillEvent)},
    {"timeBeginPeriod", AsProc(timeBeginPeriod)}, {"timeEndPeriod", AsProc(timeEndPeriod)},
    {"timeGetTime", AsProc(timeGetTime)},         {"timeGetDevCaps", AsProc(timeGetDevCaps)},
    {"joyGetPosEx", AsProc(joyGetPosEx)},         {"joyGetDevCapsA", AsProc(joyGetDevCapsA)},
    {"joyGetNumDevs", AsProc(joyGetNumDevs)},
    {"mciSendCommandA", AsProc(MciNoDevice)},
};

// ---- ole32 --------------------------------------------------------------------------
const ModuleExport kOle32Exports[] = {
    {"CoCreateInstance", AsProc(CoCreateInstance)}, {"CoTaskMemAlloc", AsProc(CoTaskMemAlloc)},
    {"CoTaskMemFree", AsProc(CoTaskMemFree)},       {"CoInitializeEx", AsProc(CoInitializeEx)},
    {"CoFreeUnusedLibraries", AsProc(CoFreeUnusedLibraries)},
    {"CoUninitialize", AsProc(CoUninitialize)},
};

// ---- comctl32, dwmapi, User32 -------------------------------------------------------
void InitCommonControls() {}
// The composition request is accepted with S_OK and nothing is done.
HRESULT DwmEnableComposition(UINT) { return S_OK; }
BOOL g_imeEnabled = TRUE;
// Only remembers the flag and returns the previous one; the first call returns TRUE, the initial
// value.
BOOL WinnlsEnableIme(HWND, BOOL enable)
{
    BOOL previous = g_imeEnabled;
    g_imeEnabled = enable;
    return previous;
}

const ModuleExport kComctl32Exports[] = {{"InitCommonControls", AsProc(InitCommonControls)}};
const ModuleExport kDwmapiExports[] = {{"DwmEnableComposition", AsProc(DwmEnableComposition)}};
const ModuleExport kUser32Exports[] = {{"WINNLSEnableIME", AsProc(WinnlsEnableIme)}};

// ---- Kernel32 -----------------------------------------------------------------------
const ModuleExport kKernel32Exports[] = {
    {"QueryPerformanceCounter", AsProc(QueryPerformanceCounter)},
    {"QueryPerformanceFrequency", AsProc(QueryPerformanceFrequency)},
    {"GlobalMemoryStatusEx", AsProc(GlobalMemoryStatusEx)},
};

// Takes the array by reference so N is its length, which keeps each module's count in step with
// its entries when entries are added.
template <size_t N>
constexpr ModuleDefinition Define(const char* name, const ModuleExport (&exports)[N])
{
    return ModuleDefinition{name, exports, N};
}

}  // namespace

// Module names are written as the engine asks for them, mixed case included.
const ModuleDefinition kWs2Module = Define("ws2_32.dll", kWs2Exports);
const ModuleDefinition kImm32Module = Define("Imm32.dll", kImm32Exports);
const ModuleDefinition kWinmmModule = Define("winmm.dll", kWinmmExports);
const ModuleDefinition kOle32Module = Define("ole32.dll", kOle32Exports);
const ModuleDefinition kComctl32Module = Define("comctl32.dll", kComctl32Exports);
const ModuleDefinition kDwmapiModule = Define("dwmapi.dll", kDwmapiExports);
const ModuleDefinition kUser32Module = Define("User32.dll", kUser32Exports);
const ModuleDefinition kKernel32Module = Define("Kernel32.dll", kKernel32Exports);

}  // namespace qzp
