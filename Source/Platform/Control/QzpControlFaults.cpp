// The control surface's faults: arming and clearing them in the platform's fault registry.
#include "../QzpFaults.h"
#include "QzpControl.h"

namespace qzp {
namespace control {

void HideModule(const char* moduleName) { faults::ArmHiddenModule(moduleName); }

void HideFunction(const char* moduleName, const char* functionName)
{
    faults::ArmHiddenFunction(moduleName, functionName);
}

void FailCall(const char* callName, int times) { faults::ArmFailingCall(callName, times); }

void ClearFaults() { faults::DisarmAll(); }

int ArmedFaultCount() { return faults::ArmedCount(); }

}  // namespace control
}  // namespace qzp
