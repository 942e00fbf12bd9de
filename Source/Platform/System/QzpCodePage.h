// Code pages: the system's OEM and ANSI code pages. The stand-in is a Japanese system, so
// both are 932 (Shift-JIS), the code page of every narrow text the engine handles.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

UINT GetOEMCP();
UINT GetACP();

// Whether `c` starts a two-byte character of code page 932: a lead byte and its trail byte
// (which may be 0x5C, a backslash) always go together.
inline bool IsShiftJisLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// ---- For the control surface ----------------------------------------------------------
// The OEM code page GetOEMCP reports (0: back to 932).
void SetOemCodePageSetting(UINT codePage);

}  // namespace qzp
