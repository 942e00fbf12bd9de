// Lost devices and rebuilding: releasing the device when a full-screen program loses the
// focus, and making it again (after a loss, or in a new screen mode) with everything drawn
// by the program restored through the callbacks it registered.
#include "QzASyncLoad.h"
#include "QzDrawState.h"
#include "QzFont.h"
#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzScreen.h"
#include "QzSystemReport.h"
#include "Windows/QzWindowAccess.h"

namespace {

struct RestoreCallbacks {
    void (*deviceLost)(void* data);
    void* deviceLostData;
    void (*restored)(void* data);
    void* restoredData;
    int (*graphicsRestore)();
    int defaultInstalled;
};
RestoreCallbacks g_callbacks;

}  // namespace

int InstallDefaultRestoreCallback()
{
    g_callbacks.defaultInstalled = 1;
    return 0;
}

int IsGraphicsRestoreCallbackSet()
{
    return g_callbacks.graphicsRestore != nullptr || g_callbacks.defaultInstalled != 0 ? 1 : 0;
}

int SetGraphicsRestoreFunction(int (*restore)())
{
    g_callbacks.graphicsRestore = restore;
    return 0;
}

int SetDeviceLostCallback(void (*callback)(void* data), void* data)
{
    g_callbacks.deviceLost = callback;
    g_callbacks.deviceLostData = data;
    return 0;
}

int SetDeviceRestoredCallback(void (*callback)(void* data), void* data)
{
    g_callbacks.restored = callback;
    g_callbacks.restoredData = data;
    return 0;
}

namespace {

// Before the device goes: what is queued is drawn, and the graphics let go of their textures.
void ReleaseDrawingDeviceObjects()
{
    if (g_device.hardwareActive == 0) return;
    FlushDrawBatch();
    ForgetBoundTexture();
    ReleaseGraphDeviceObjects();
}

}  // namespace

int RestoreGraphicsSystem(int colorDepth, int modeChange, int width, int height, int refreshRate)
{
    while (GetQueuedLoadJobCount() > 0) {
        ServiceAsyncLoad();
        qzp::Sleep(g_processorCount == 1 ? 2 : 0);
    }
    if (g_callbacks.deviceLost != nullptr) g_callbacks.deviceLost(g_callbacks.deviceLostData);
    ReleaseDrawingDeviceObjects();
    StopGraphicsDevice();
    if (modeChange != 0) {
        if (width > 0 && height > 0) SetScreenSizeInternal(width, height);
        if (colorDepth > 0) g_screen.colorDepth = colorDepth;
        if (refreshRate >= 0) g_screen.refreshRate = refreshRate;
        SetMemImgDefaultType(GetScreenColorDepth() == 32 ? 1 : 0);
    } else {
        ReapplyWindowLayout();
    }
    StartGraphicsDevice();
    if (g_device.hardwareActive == 0) {
        // The software screen follows the new size.
        FreeSoftwareScreen();
        MakeSoftwareScreen();
        SetupSoftwareDrawState();
    } else {
        FreeSoftwareScreen();
        RecreateGraphDeviceObjects();
        SelectDrawTarget(g_draw.target[0]);
        SetupDeviceDrawState();
        for (int pass = 0; pass < 2; ++pass) {
            ClearDrawTarget(nullptr);
            PresentFrame();
        }
        // Refill the graphics, without asynchronous loading while doing it.
        const int async = GetUseAsyncLoad();
        SetUseAsyncLoad(0);
        if (g_callbacks.graphicsRestore != nullptr) {
            g_callbacks.graphicsRestore();
        } else {
            RestoreGraphContents();
        }
        RebuildAllFonts();
        SetUseAsyncLoad(async);
    }
    if (g_callbacks.restored != nullptr) g_callbacks.restored(g_callbacks.restoredData);
    ApplyDrawState();
    if (modeChange == 0) {
        SetClipArea(g_draw.requestedArea[0], g_draw.requestedArea[1], g_draw.requestedArea[2],
                    g_draw.requestedArea[3]);
    } else {
        SelectDrawTarget(g_draw.target[0]);
    }
    return 0;
}

int RecoverLostDevice()
{
    if (g_draw.graphicsStarted == 0) return 0;
    return RestoreGraphicsSystem(-1, 0, -1, -1, -1);
}

int ReleaseGraphicsResources()
{
    if (g_draw.graphicsStarted == 0) return 0;
    ReleaseDrawingDeviceObjects();
    return StopGraphicsDevice();
}

int IsGraphicsDeviceCreated() { return g_draw.graphicsStarted; }

int IsGraphicsDeviceLost()
{
    if (g_device.device == nullptr) return 0;
    return g_device.device->TestCooperativeLevel() != qzp::D3D_OK ? 1 : 0;
}
