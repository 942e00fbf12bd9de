// Code pages: the system's OEM and ANSI code pages. The stand-in is a Japanese system, so
// both are 932 (Shift-JIS), the code page of every narrow text the engine handles.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

UINT GetOEMCP();
UINT GetACP();

namespace control {
// Makes the system report another OEM code page (0: back to 932), for tests of the
// character-set choice.
void SetOemCodePage(UINT codePage);
}  // namespace control

}  // namespace qzp
