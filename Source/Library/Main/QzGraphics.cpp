// Graphics. The device, screens, textures and the drawing pipeline come with the graphics
// subsystem; until then there is no device, nothing is drawn, and presenting succeeds while
// the engine runs so that a program's frame loop keeps going.
#include "QzGraphics.h"

#include "QzLib.h"
#include "QzSystem.h"

namespace {

struct ScreenState {
    int width, height;
    int colorDepth;
    int emulation320;
    int presenting;
    int drawTarget;
};
ScreenState g_screen;

}  // namespace

int SetupGraphicsSystem() { return 0; }
int TerminateGraphicsSystem() { return 0; }
int InstallDefaultRestoreCallback() { return 0; }
int IsGraphicsRestoreCallbackSet() { return 1; }
int RecoverLostDevice() { return 0; }
int ReleaseGraphicsResources() { return 0; }
int IsGraphicsDeviceCreated() { return 0; }
int IsGraphicsDeviceLost() { return 0; }
int RestoreDesktopDisplayMode() { return 0; }
int ReenableDesktopComposition() { return 0; }
int FlushDrawBatch() { return 0; }
int PresentBackScreenAgain() { return 0; }
int IsPresenting() { return g_screen.presenting; }

int GetScreenSize(int* width, int* height)
{
    if (width) *width = g_screen.width != 0 ? g_screen.width : 640;
    if (height) *height = g_screen.height != 0 ? g_screen.height : 480;
    return 0;
}

int SetScreenSize(int width, int height)
{
    g_screen.width = width;
    g_screen.height = height;
    return 0;
}

int GetScreenColorDepth() { return g_screen.colorDepth != 0 ? g_screen.colorDepth : 16; }

// A desktop that offers the common modes at 32 bits.
int CountDisplayModes() { return 3; }
int GetDisplayModeEntry(int index, int* width, int* height, int* colorDepth)
{
    static const int kModes[3][2] = {{640, 480}, {800, 600}, {1920, 1080}};
    if (index < 0 || index >= 3) return -1;
    if (width) *width = kModes[index][0];
    if (height) *height = kModes[index][1];
    if (colorDepth) *colorDepth = 32;
    return 0;
}

int IsScreenEmulation320() { return g_screen.emulation320; }
int SetScreenEmulation320(int flag)
{
    g_screen.emulation320 = flag;
    return 0;
}
int IsUsingDirect3D() { return 1; }

int SelectDrawTarget(int target)
{
    if (g_engine.engineInitialised == 0) return -1;
    g_screen.drawTarget = target;
    return 0;
}

int GetDrawTargetValue() { return g_screen.drawTarget != 0 ? g_screen.drawTarget : -2; }

int SetScreenMode(int width, int height, int colorDepth, int)
{
    g_screen.width = width;
    g_screen.height = height;
    g_screen.colorDepth = colorDepth;
    return 0;
}

int ReapplyScreenMode() { return 0; }

int GetScreenBackgroundColor(int*, int*, int*) { return 0; }
int ClearDrawTarget(const int*) { return 0; }

int PresentScreen()
{
    if (g_engine.engineInitialised == 0 || g_engine.endRequested != 0) return -1;
    return 0;
}

unsigned int MakeScreenColor(int red, int green, int blue)
{
    return 0xFF000000u | (static_cast<unsigned>(red & 0xFF) << 16) |
           (static_cast<unsigned>(green & 0xFF) << 8) | static_cast<unsigned>(blue & 0xFF);
}

int LoadImageGraph(const char*, int) { return -1; }
int DrawGraphRotated(int, int, double, double, int, int, int) { return -1; }
