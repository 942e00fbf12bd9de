// Display modes: the modes the primary display offers, the mode it shows, and switching it
// for a full-screen program (and back to the desktop).
//
// The modes are the back-end's (the SDL display's, or the headless list a test may set),
// largest first. The platform shows 16-bit pictures by converting them, so every 32-bit
// mode is offered at 16 bits as well, and a switch asks for 16 or 32 bits a pixel; other
// depths are refused as modes the display does not have.
//
// ChangeDisplaySettingsA can be refused through control::RefuseDisplayModeChange (or
// control::FailCall("ChangeDisplaySettingsA")): it then answers DISP_CHANGE_FAILED.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

struct DisplayMode;

// dmFields: which of the display fields of a DEVMODEA hold a value.
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFLAGS = 0x00200000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

// A display mode as the program describes it. dmSize is 156; only the display fields are
// read and written here, the rest stays as the program left it.
struct DEVMODEA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    BYTE dmOtherFields[60];  // printer settings and display position: not used here
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;  // Hz; 0 or 1: the display's own choice
    DWORD dmReserved[8];
};
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA is 156 bytes");

// ChangeDisplaySettingsA flags and results.
constexpr DWORD CDS_UPDATEREGISTRY = 0x1;  // accepted; nothing is stored beyond this run
constexpr DWORD CDS_TEST = 0x2;            // only check that the mode could be set
constexpr DWORD CDS_FULLSCREEN = 0x4;      // a temporary mode for a full-screen program
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;
constexpr LONG DISP_CHANGE_BADPARAM = -5;

// EnumDisplaySettingsA: the mode shown now, and the desktop's own mode.
constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;

// Switches the primary display to `mode` (the fields named by dmFields; the others keep
// the mode shown now), or with a null mode back to the desktop's own mode.
// DISP_CHANGE_BADPARAM for a dmSize other than 156, DISP_CHANGE_BADFLAGS for flags other
// than those above, DISP_CHANGE_BADMODE for a mode the display does not offer (a refresh
// rate of 0 or 1 matches any), DISP_CHANGE_FAILED when the display refuses.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
// Fills the display fields of `mode` (dmFields names them) with mode number `modeNum` of
// the primary display (from 0 until FALSE), ENUM_CURRENT_SETTINGS or
// ENUM_REGISTRY_SETTINGS. `deviceName` null or "\\.\DISPLAY1" (the primary display).
BOOL EnumDisplaySettingsA(const char* deviceName, DWORD modeNum, DEVMODEA* mode);

// ---- Inside the platform ------------------------------------------------------------
// The mode the display shows: the one switched to, else the back-end's; its refresh rate
// is the one set through the control surface when set, else the display's, else 60 Hz.
DisplayMode DisplayModeInForce();
// The desktop's own mode (what a null ChangeDisplaySettingsA goes back to), same rates.
DisplayMode DesktopDisplayMode();

// ---- For the control surface ----------------------------------------------------------
// Overrides the display's refresh rate (0 or less: the display's own again).
void SetRefreshRateOverride(int hertz);
// Whether a switched mode is in force, and how many switches succeeded so far.
bool DisplaySwitched();
int DisplaySwitchCount();

}  // namespace qzp
