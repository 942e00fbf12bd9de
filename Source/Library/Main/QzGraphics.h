// Graphics: device, screens, graphic handles and drawing. Internal entry points that the
// system, window and log units call; the engine calls of the area are in QzLib.h.
#pragma once

#include "QzLib.h"

int SetupGraphicsSystem();
int TerminateGraphicsSystem();
int InstallDefaultRestoreCallback();
int IsGraphicsRestoreCallbackSet();
int RecoverLostDevice();
int ReleaseGraphicsResources();
// The graphics system runs (with a device or in software drawing mode).
int IsGraphicsDeviceCreated();
// The device's cooperative-level test: 1 when the device was lost and must be recovered.
int IsGraphicsDeviceLost();
// Puts the desktop's own display mode back after full screen.
int RestoreDesktopDisplayMode();
// Switches desktop composition back on if the engine had switched it off.
int ReenableDesktopComposition();
int FlushDrawBatch();
// Shows the last frame again (the window was uncovered).
int PresentBackScreenAgain();
int IsPresenting();
// The front screen's refresh timer on the main window, and what it does when it fires.
constexpr int kFrontScreenTimerId = 0x7FFF;
int FrontScreenTimerFired();
// Screen settings read by start-up and window layout.
int IsScreenEmulation320();
int SetScreenEmulation320(int flag);
// Direct3D may be used (the setting; IsDirect3DActive tells whether a device runs).
int IsUsingDirect3D();
int SetScreenSize(int width, int height);
// Window support: re-applies the screen mode after a window mode change (the device is
// rebuilt for the new mode), the selected draw target, and the background colour when one
// was set (returns 1 then, else 0).
int ReapplyScreenMode();
int GetDrawTargetValue();
int GetScreenBackgroundColor(int* red, int* green, int* blue);
// The pixel format of a Direct3D format code; null for a code without colour data.
const PixelFormat* D3DPixelFormat(uint32_t formatCode);
// The draw area as clipped (x2, y2 exclusive); 1 when it is empty.
int GetDrawArea(int* x1, int* y1, int* x2, int* y2);
