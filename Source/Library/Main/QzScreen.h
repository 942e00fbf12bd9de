// Screens: the screen's size, depth and background colour, the draw target and its area,
// and the software screen image. Internal to the graphics units; the window and system
// units go through QzGraphics.h.
#pragma once

#include "../../Platform/Direct3D/QzpD3D9.h"
#include "../../Platform/QzpTypes.h"
#include "QzMemImg.h"

struct ScreenSettings {
    int width, height;              // the back buffer (0 until set)
    int drawWidth, drawHeight;      // what the program is told
    int colorDepth;                 // 0 until set
    int refreshRate;
    int clearRed, clearGreen, clearBlue;
    int clearColorSet;
    int autoEmulation320;           // set by start-up for a 320x240 screen in full screen
};
extern ScreenSettings g_screen;

constexpr int kRenderTargetCount = 16;
constexpr int kFrontScreenTimerMs = 32;

struct DrawTargetState {
    int target[kRenderTargetCount];  // index 0: the draw target (-2 once graphics start)
    int targetWidth, targetHeight;
    int requestedArea[4];
    int area[4];
    float areaF[4];
    int areaEmpty;
    qzp::RECT lastPresentSource, lastPresentDest;
    int inFlip;
    int graphicsStarted;
    MEMIMG screenImage;              // software drawing mode: the screen
    int screenImageValid;
};
extern DrawTargetState g_draw;

// 320x240 emulation is in force: a flag and a 640x480 screen.
int Emulating320();
// The screen's width and height (the back buffer), 640x480 when unset.
void ScreenPixelSize(int* width, int* height);
// Sets the screen size and the draw size that goes with it.
void SetScreenSizeInternal(int width, int height);

// The render surface of the current target (the sub back buffer or the back buffer);
// null without a device.
qzp::IDirect3DSurface9* CurrentTargetSurface();
// Sets render target 0 to the surface of the current target and picks its depth surface.
int BindCurrentTarget();
// Copies what was drawn into a drawable graphic's multisample surface into its texture (nothing
// for any other target).
void ResolveMultiSampleTarget(int target);
// Makes and frees the software screen image.
int MakeSoftwareScreen();
int FreeSoftwareScreen();
// Presents the frame: Direct3D or software mode, no in-flip bookkeeping.
int PresentFrame();
// The clear colour as Direct3D wants it (0x00RRGGBB).
uint32_t ClearColorValue();
