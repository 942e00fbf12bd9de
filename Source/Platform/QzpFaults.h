// Fault injection, as seen from inside the platform layer: every platform call that can be
// made to fail asks here first. Tests arm faults through the control surface
// (Control/QzpControl.h: HideModule, HideFunction, FailCall, ClearFaults).
//
// The question is asked on hot paths (every file read and write), so while nothing is armed
// it costs one atomic load of the armed count: no lock, no string, no lookup. Only when
// something is armed does the check take the registry's lock and compare names.
//
// Any area may include this header; it depends on nothing but the standard library.
#pragma once

#include <atomic>

namespace qzp {
namespace faults {

namespace detail {
// Number of armed entries (hidden modules, hidden functions, failing calls). Written under
// the registry's lock, read without it.
extern std::atomic<int> g_armed;
bool IsModuleHiddenArmed(const char* moduleName);
bool IsFunctionHiddenArmed(const char* moduleName, const char* functionName);
bool ShouldFailArmed(const char* callName);
}  // namespace detail

// True while at least one fault of any kind is armed.
inline bool AnyArmed() { return detail::g_armed.load(std::memory_order_acquire) != 0; }

// A module that LoadLibraryA must not find. Names compare without case and without a
// trailing ".dll" ("Imm32.dll" hides "imm32").
inline bool IsModuleHidden(const char* moduleName)
{
    return AnyArmed() && detail::IsModuleHiddenArmed(moduleName);
}

// A function GetProcAddress must not find: the module as above, the function by exact name.
inline bool IsFunctionHidden(const char* moduleName, const char* functionName)
{
    return AnyArmed() && detail::IsFunctionHiddenArmed(moduleName, functionName);
}

// True when the named call is armed to fail; each armed failure is used up once (or never,
// when armed with a negative count). Call names compare exactly.
inline bool ShouldFail(const char* callName)
{
    return AnyArmed() && detail::ShouldFailArmed(callName);
}

// ---- For the control surface ---------------------------------------------------------
// Arming and disarming; Control/QzpControlFaults.cpp turns the control:: calls into these.
void ArmHiddenModule(const char* moduleName);
void ArmHiddenFunction(const char* moduleName, const char* functionName);
// Arms `callName` to fail `times` times (negative: every time); 0 leaves the registry as it
// is. Arming a call again replaces its count.
void ArmFailingCall(const char* callName, int times);
void DisarmAll();
// Number of armed entries; a used-up failure no longer counts.
int ArmedCount();

}  // namespace faults
}  // namespace qzp
