// The control surface of the platform layer, for tests and tools only; the engine never
// calls it. It injects user actions and faults and lets a test observe what happened.
#pragma once

#include <string>
#include <vector>

#include "../QzpTypes.h"

namespace qzp {
namespace control {

// ---- Back-end ----------------------------------------------------------------------
// Ask for a back-end by name ("headless" or "sdl") before the platform first needs one.
void UseBackend(const char* name);
const char* BackendName();

// ---- Faults -------------------------------------------------------------------------
// A module that LoadLibraryA does not find, or a function GetProcAddress does not find.
void HideModule(const char* moduleName);
void HideFunction(const char* moduleName, const char* functionName);
// Make the named platform call fail `times` times (a negative count: every time).
// Call names are the platform's own, for example "CreateWindowExA", "RegisterClassExA",
// "CoInitializeEx", "CreateThread".
void FailCall(const char* callName, int times = -1);
// Forget every armed fault.
void ClearFaults();

// ---- User actions (delivered to the engine's window as the system would) -----------
void Activate();
void Deactivate();
void Minimise();
void Restore();
void Close();
// Post a message to a window's thread queue (hwnd may be null: a thread message to the
// thread that created the first window).
void PostToEngine(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Observation --------------------------------------------------------------------
struct DispatchRecord {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Messages handed to window procedures through DispatchMessageA, oldest first.
std::vector<DispatchRecord> DispatchedMessages();
void ClearDispatchedMessages();

// ---- Clocks -------------------------------------------------------------------------
// Added to the system millisecond counter, so tests can place it near 2^31 or 2^32.
void SetTickOffset(DWORD offsetMs);
// Replace the performance counter's frequency (0: no high-resolution counter) and how many
// counts each of its readings advances by at most (a coarse counter), or restore (-1).
void SetPerformanceCounter(LONGLONG frequency, LONGLONG granularityCounts);

}  // namespace control
}  // namespace qzp
