// Fault injection, as seen from inside the platform layer. Tests arm faults through the
// control surface (QzpControl.h); the platform's calls ask here whether to fail.
#pragma once

namespace qzp {
namespace faults {

bool IsModuleHidden(const char* moduleName);
bool IsFunctionHidden(const char* moduleName, const char* functionName);
// True when the named call is armed to fail; each armed failure is used up once
// (or never, when armed with a negative count).
bool ShouldFail(const char* callName);

}  // namespace faults
}  // namespace qzp
