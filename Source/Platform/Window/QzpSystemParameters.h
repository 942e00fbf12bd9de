// System-wide settings and metrics: the desktop's size, the screen saver, the foreground
// lock time-out.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr UINT SPI_SETSCREENSAVERRUNNING = 0x0061;
constexpr UINT SPI_GETSCREENSAVERRUNNING = 0x0072;
constexpr UINT SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;
constexpr UINT SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;
constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
constexpr UINT SPIF_SENDCHANGE = 0x0002;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;

// SPI_SETSCREENSAVEACTIVE: uiParam 1 on, 0 off. SPI_GETSCREENSAVEACTIVE: *(BOOL*)pvParam.
// SPI_GETFOREGROUNDLOCKTIMEOUT: *(DWORD*)pvParam; SPI_SETFOREGROUNDLOCKTIMEOUT: the value
// in pvParam itself. SPI_SETSCREENSAVERRUNNING: uiParam, previous state in *(BOOL*)pvParam.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT winIni);
int GetSystemMetrics(int index);

// ---- Inside the platform ------------------------------------------------------------
// The desktop's size and colour depth in bits per pixel (32 on every back-end).
void DesktopSize(int* width, int* height, int* bitsPerPixel);

// ---- For the control surface ----------------------------------------------------------
// Whether the screen saver is switched on (SPI_SETSCREENSAVEACTIVE).
bool ScreenSaverActiveSetting();

}  // namespace qzp
