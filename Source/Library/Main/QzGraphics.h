// Graphics: device, screens, graphic handles and drawing. Internal entry points.
#pragma once

int SetupGraphicsSystem();
int TerminateGraphicsSystem();
int InstallDefaultRestoreCallback();
int IsGraphicsRestoreCallbackSet();
int RecoverLostDevice();
int ReleaseGraphicsResources();
int IsGraphicsDeviceCreated();
// The device's cooperative-level test: 1 when the device was lost and must be recovered.
int IsGraphicsDeviceLost();
// Puts the desktop's own display mode back after full screen.
int RestoreDesktopDisplayMode();
// Switches desktop composition back on if the engine had switched it off.
int ReenableDesktopComposition();
int FlushDrawBatch();
int PresentBackScreenAgain();
int IsPresenting();
// Screen settings read by start-up and window layout.
int GetScreenSize(int* width, int* height);
int GetScreenColorDepth();
int CountDisplayModes();
int GetDisplayModeEntry(int index, int* width, int* height, int* colorDepth);
int IsScreenEmulation320();
int SetScreenEmulation320(int flag);
int IsUsingDirect3D();
int SetScreenSize(int width, int height);
// Window support: the screen mode as a whole, re-applied after a window mode change (the
// device is rebuilt for the new mode), the selected draw target, and the background
// colour when one was set (returns 1 then, else 0).
int SetScreenMode(int width, int height, int colorDepth, int refreshRate);
int ReapplyScreenMode();
int GetDrawTargetValue();
int GetScreenBackgroundColor(int* red, int* green, int* blue);
