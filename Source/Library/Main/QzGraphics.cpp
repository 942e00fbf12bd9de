// Graphics start-up and shut-down: the screen's defaults, the device (or software drawing
// when no device can be made), the handle tables of graphics, shaders and buffers, the
// software surfaces and the draw state.
#include "QzFont.h"
#include "QzGraphics.h"

#include <cstring>

#include "QzDrawState.h"
#include "QzGraph.h"
#include "QzGraphicsDevice.h"
#include "QzHandle.h"
#include "QzLib.h"
#include "QzMemImg.h"
#include "QzScreen.h"
#include "QzSystem.h"
#include "../../Platform/Window/QzpWindowTimer.h"
#include "Windows/QzWindowAccess.h"

namespace {

constexpr int kSmallRecordBytes = 64;
constexpr int kShaderHandleMax = 4096;
constexpr int kBufferHandleMax = 16384;

void CreateHandleTables()
{
    InitGraphHandleTable();
    InitHandleTable(HandleTypeShader, kSmallRecordBytes, kShaderHandleMax, nullptr, nullptr, "シェーダー");
    InitHandleTable(HandleTypeVertexBuffer, kSmallRecordBytes, kBufferHandleMax, nullptr, nullptr, "頂点バッファ");
    InitHandleTable(HandleTypeIndexBuffer, kSmallRecordBytes, kBufferHandleMax, nullptr, nullptr,
                    "インデックスバッファ");
}

}  // namespace

// Returns 0 at once when a screen image already exists, so repeated calls make only one. The size
// comes from ScreenPixelSize, and the last argument to MakeScreenMemImg is 1 only at a colour
// depth of 32. On failure it returns -1 with screenImageValid still 0, so a later call tries
// again. On success the new image is filled once through FillMemImg.
int MakeSoftwareScreen()
{
    if (g_draw.screenImageValid != 0) return 0;
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);
    // The image struct is zeroed before it is made, so a failed make leaves no stale fields
    // behind.
    std::memset(&g_draw.screenImage, 0, sizeof(g_draw.screenImage));
    if (MakeScreenMemImg(&g_draw.screenImage, width, height, GetScreenColorDepth() == 32 ? 1 : 0) != 0) return -1;
    g_draw.screenImageValid = 1;
    FillMemImg(&g_draw.screenImage, nullptr, 0);
    return 0;
}

// Does nothing when no image exists, so every shut-down path can call it whatever the drawing mode
// was.
int FreeSoftwareScreen()
{
    if (g_draw.screenImageValid == 0) return 0;
    ReleaseMemImg(&g_draw.screenImage);
    g_draw.screenImageValid = 0;
    return 0;
}

// Returns 0 when graphics already started. The steps run in a fixed order: screen defaults, then
// the device, then the handle tables and the started flag, then the targets and draw state, then
// memory images, the software screen and fonts.
int SetupGraphicsSystem()
{
    if (g_draw.graphicsStarted != 0) return 0;
    // An unset size becomes 640x480, and a colour depth of 0 becomes 16 along with the default
    // memory-image type.
    if (g_screen.width == 0 || g_screen.height == 0) SetScreenSizeInternal(640, 480);
    if (g_screen.colorDepth == 0) {
        g_screen.colorDepth = 16;
        SetMemImgDefaultType(0);
    }
    // Outside window mode, a 320x240 screen sets autoEmulation320 and actually runs at 640x480.
    if (g_screen.width == 320 && g_screen.height == 240 && GetWindowModeFlag() == 0) {
        g_screen.autoEmulation320 = 1;
        SetScreenSizeInternal(640, 480);
    }
    SetScreenSizeInternal(g_screen.width, g_screen.height);

    // A failed device start is stopped here and graphicsStarted stays 0, so nothing else needs
    // undoing.
    if (StartGraphicsDevice() < 0) {
        StopGraphicsDevice();
        return -1;
    }
    CreateHandleTables();
    g_draw.graphicsStarted = 1;
    for (int i = 1; i < kRenderTargetCount; ++i) g_draw.target[i] = -1;
    g_draw.target[0] = -2;
    g_draw.targetWidth = g_draw.targetHeight = 0;
    if (g_device.hardwareActive != 0) {
        SetupDeviceDrawState();
    } else {
        SetupSoftwareDrawState();
    }
    ResetDrawState();
    InitMemImgSystem();
    // graphicsStarted is already 1 here, so TerminateGraphicsSystem really runs and frees the
    // tables and the device made above.
    if (g_device.hardwareActive == 0 && MakeSoftwareScreen() < 0) {
        TerminateGraphicsSystem();
        return -1;
    }
    ApplyDrawState();
    InitFontSystem();
    return 0;
}

// Returns 0 when graphics never started. Handles of each type are deleted before the device stops,
// and their tables are terminated only after the memory image system ends.
int TerminateGraphicsSystem()
{
    if (g_draw.graphicsStarted == 0) return 0;
    TerminateFontSystem();
    DeleteAllHandlesOfType(HandleTypeGraph, nullptr);
    DeleteAllHandlesOfType(HandleTypeVertexBuffer, nullptr);
    DeleteAllHandlesOfType(HandleTypeIndexBuffer, nullptr);
    DeleteAllHandlesOfType(HandleTypeShader, nullptr);
    // The front screen timer is killed only when target[0] holds -4 and a main window exists.
    if (g_draw.target[0] == -4 && GetMainWindowHandle() != nullptr) {
        qzp::KillTimer(GetMainWindowHandle(), kFrontScreenTimerId);
    }
    StopGraphicsDevice();
    FreeSoftwareScreen();
    EndMemImgSystem();
    TerminateHandleTable(HandleTypeVertexBuffer);
    TerminateHandleTable(HandleTypeIndexBuffer);
    TerminateHandleTable(HandleTypeShader);
    TerminateHandleTable(HandleTypeGraph);
    g_draw.graphicsStarted = 0;
    return 0;
}

// Reads the setting only; IsDirect3DActive tells whether a device is running.
int IsUsingDirect3D() { return g_deviceSettings.notUseDirect3D == 0 ? 1 : 0; }

int IsDirect3DActive() { return g_device.hardwareActive; }
