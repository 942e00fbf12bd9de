// The control surface's part of the display: its modes, its refresh rate (which sets the
// vertical blank's period), refusing mode switches, the mode in force, and the
// DirectDraw-style object's figures. For tests and tools only; the engine never calls it.
#pragma once

#include <vector>

#include "../Backend/QzpBackend.h"
#include "../QzpTypes.h"

namespace qzp {
namespace control {

// The headless display's modes (an empty list: back to its own list of common sizes at 32
// and 16 bits, 60 Hz). EnumDisplaySettingsA lists them largest first, each 32-bit mode
// also at 16 bits. A mode switched to stays in force.
void SetDisplayModes(const std::vector<DisplayMode>& modes);
// The display's refresh rate in Hz on any back-end (0: the display's own again, 60 Hz
// where the host does not say). It sets the vertical blank's period and the rate every
// mode is listed and reported at.
void SetRefreshRate(int hertz);
// ChangeDisplaySettingsA answers DISP_CHANGE_FAILED for the next `times` switches
// (negative: until ClearFaults). Switching back to the desktop is refused as well.
void RefuseDisplayModeChange(int times = -1);

struct DisplayState {
    DisplayMode mode;  // what the display shows now
    bool switched;     // a full-screen mode is in force (not the desktop's own)
    int switches;      // switches that succeeded so far in this process
};
DisplayState CurrentDisplay();

// The vertical blank's period and length in microseconds (fractions dropped).
LONGLONG VerticalBlankPeriodMicroseconds();
LONGLONG VerticalBlankLengthMicroseconds();

// What IDirectDraw7::GetAvailableVidMem reports for video memory, in bytes (total < 0:
// back to 256 MiB, all free); the cooperative level last set on a DirectDraw object (0
// before any); DirectDraw objects alive now.
void SetVideoMemory(LONGLONG total, LONGLONG free);
DWORD DirectDrawCooperativeLevel();
int DirectDrawObjectsAlive();

}  // namespace control
}  // namespace qzp
