// Code pages: the system's OEM and ANSI code pages. The stand-in is a Japanese system, so
// both are 932 (Shift-JIS), the code page of every narrow text the engine handles.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

UINT GetOEMCP();
UINT GetACP();

// ---- For the control surface ----------------------------------------------------------
// The OEM code page GetOEMCP reports (0: back to 932).
void SetOemCodePageSetting(UINT codePage);

}  // namespace qzp
