// Graphics: device, screens, graphic handles and drawing. Internal entry points.
#pragma once

int SetupGraphicsSystem();
int TerminateGraphicsSystem();
int InstallDefaultRestoreCallback();
int IsGraphicsRestoreCallbackSet();
int RecoverLostDevice();
int ReleaseGraphicsResources();
int IsGraphicsDeviceCreated();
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
