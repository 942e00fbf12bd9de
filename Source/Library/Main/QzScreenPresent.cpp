// Presenting the finished frame: the swap chain in Direct3D mode, the screen image copied
// into the window in software mode, the front screen's refresh timer, and presenting part
// of the frame into another window.
#include "../../Platform/Window/QzpWindowTimer.h"
#include "QzDrawState.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzLog.h"
#include "QzScreen.h"
#include "QzScreenDib.h"
#include "QzSystem.h"
#include "Windows/QzWindowAccess.h"

namespace {

// Presents the finished frame, either through the Direct3D swap chain or by copying the software
// screen image into the window. PresentFrame picks the path from g_device.hardwareActive, and both
// paths share the source and destination from ComputePresentRects. PresentScreen first draws the
// on-screen log over the frame, and it keeps g_draw.inFlip set while it runs so that
// PresentBackScreenAgain does not present in the middle of it. The front-screen timer handler
// re-presents the frame periodically while the front screen is the target, and PresentRectToWindow
// presents a chosen part of the frame into any window.
struct PresentRects {
    qzp::RECT source, dest;
};

// The source and destination of a presentation (Direct3D and software mode alike).
PresentRects ComputePresentRects()
{
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);
    PresentRects r{};
    r.source = qzp::RECT{0, 0, width, height};
    // A present rectangle that was set replaces the whole-image source.
    if (g_deviceSettings.presentRectSet != 0) {
        r.source = qzp::RECT{g_deviceSettings.presentRect[0], g_deviceSettings.presentRect[1],
                             g_deviceSettings.presentRect[2], g_deviceSettings.presentRect[3]};
    }
    if (GetWindowModeFlag() != 0) {
        int drawW = 0, drawH = 0;
        GetScreenSize(&drawW, &drawH);
        double rateX = 1.0, rateY = 1.0;
        GetWindowScale(&rateX, &rateY);
        // The window destination is the draw size times the window scale, rounded down; for
        // example 640x480 at scale 1.5 gives 0,0,960,720.
        r.dest = qzp::RECT{0, 0, static_cast<int>(drawW * rateX), static_cast<int>(drawH * rateY)};
    } else {
        r.dest = qzp::RECT{0, 0, width, height};
    }
    // Emulation overrides both rectangles: the 320x240 corner of the 640x480 image is stretched
    // over the full 640x480.
    if (Emulating320()) {
        r.source = qzp::RECT{0, 0, 320, 240};
        r.dest = qzp::RECT{0, 0, 640, 480};
    }
    return r;
}

bool WaitVSyncOn() { return g_deviceSettings.notWaitVSync == 0; }

// Direct3D mode: the sub back buffer, when the frame was drawn into one, copied over the
// whole back buffer before presenting; -1 when the copy fails.
int CopySubBackBufferToBackBuffer()
{
    // With no sub back buffer (or no back buffer) there is nothing to copy, and that counts as
    // success.
    if (g_device.subBackBuffer == nullptr || g_device.backBuffer == nullptr) return 0;
    const qzp::HRESULT result =
        g_device.device->StretchRect(g_device.subBackBuffer, nullptr, g_device.backBuffer, nullptr, qzp::D3DTEXF_NONE);
    return result == qzp::D3D_OK ? 0 : -1;
}

int PresentDirect3D()
{
    const PresentRects r = ComputePresentRects();
    // Queued drawing is flushed and the scene ended before the sub back buffer is copied, so the
    // copy includes the last draws.
    FlushDrawBatch();
    EndSceneIfOpen();
    // The window side has no layered-window update to hand the frame to, so a layered
    // window is presented like any other after its vertical-blank wait.
    if (IsMainWindowLayered() != 0 && WaitVSyncOn()) WaitVBlank();
    if (CopySubBackBufferToBackBuffer() != 0) return -1;
    if (g_device.swapChain == nullptr) return 0;
    const int64_t t0 = GetHighResCount();
    // While the window is minimised no Present is issued, and the call still returns 0.
    if (IsMainWindowMinimised() == 0) {
        qzp::HRESULT result = qzp::D3D_OK;
        // In a window the rectangles used are recorded in g_draw and the frame goes to the draw
        // window; in full screen rectangles are passed only when emulating or when a present
        // rectangle was set.
        if (GetWindowModeFlag() != 0) {
            g_draw.lastPresentSource = r.source;
            g_draw.lastPresentDest = r.dest;
            result = g_device.swapChain->Present(&r.source, &r.dest, GetDrawWindow(), nullptr, 0);
        } else if (Emulating320() || g_deviceSettings.presentRectSet != 0) {
            result = g_device.swapChain->Present(&r.source, &r.dest, nullptr, nullptr, 0);
        } else {
            result = g_device.swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
        }
        if (result != qzp::D3D_OK) return -1;
    }
    // With always-run and vertical sync on, a Present that returned in fewer than 500
    // high-resolution counts is followed by one more vertical-blank wait.
    if (GetAlwaysRun() != 0 && WaitVSyncOn() && GetHighResCount() - t0 < 500) WaitVBlank();
    return 0;
}

int PresentSoftware()
{
    // Nothing is presented, and 0 is returned, until a valid screen image exists.
    if (g_draw.screenImageValid == 0 || IsValidMemImg(&g_draw.screenImage) == 0) return 0;
    if (WaitVSyncOn()) WaitVBlank();
    if (IsMainWindowLayered() != 0 && WaitVSyncOn()) WaitVBlank();
    const PresentRects r = ComputePresentRects();
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);
    // Under emulation the destination rectangle is recorded for both the last source and the last
    // destination; in full screen without emulation nothing is recorded.
    if (Emulating320()) {
        g_draw.lastPresentSource = r.dest;
        g_draw.lastPresentDest = r.dest;
    } else if (GetWindowModeFlag() != 0) {
        g_draw.lastPresentSource = r.source;
        g_draw.lastPresentDest = r.dest;
    }
    return CopyScreenImageToWindow(GetDrawWindow(), &g_draw.screenImage, height, r.source, r.dest);
}

}  // namespace

int PresentFrame()
{
    if (g_device.hardwareActive != 0) return PresentDirect3D();
    return PresentSoftware();
}

int PresentScreen()
{
    // inFlip is set for the whole call, so PresentBackScreenAgain returns without presenting until
    // it is cleared again.
    g_draw.inFlip = 1;
    if (g_draw.graphicsStarted == 0 || g_engine.endRequested != 0) {
        g_draw.inFlip = 0;
        return -1;
    }
    // The log is drawn over the whole target with blend mode 0, parameter 255 and full brightness.
    // Afterwards the caller's clip request, blend mode and brightness are put back, and the clip
    // request is clamped again when it is reapplied.
    if (GetScreenLogVisible() != 0) {
        int mode = 0, param = 0;
        GetDrawBlendMode(&mode, &param);
        const uint32_t bright = GetDrawBright();
        const int area[4] = {g_draw.requestedArea[0], g_draw.requestedArea[1], g_draw.requestedArea[2],
                             g_draw.requestedArea[3]};
        SetClipArea(0, 0, g_draw.targetWidth, g_draw.targetHeight);
        SetDrawBlendMode(0, 255);
        SetDrawBright(0xFFFFFFu);
        DrawScreenLog();
        SetClipArea(area[0], area[1], area[2], area[3]);
        SetDrawBlendMode(mode, param);
        SetDrawBright(bright);
    }
    // The result of PresentFrame is not passed on; PresentScreen returns 0 after a presentation
    // attempt.
    PresentFrame();
    g_draw.inFlip = 0;
    return 0;
}

int PresentBackScreenAgain()
{
    if (g_draw.graphicsStarted == 0 || g_draw.inFlip != 0) return 0;
    return PresentFrame();
}

int FrontScreenTimerFired()
{
    qzp::HWND window = GetMainWindowHandle();
    if (window == nullptr) return 0;
    // The timer is one-shot: it is killed first and re-armed only at the end, so an early return
    // here stops the periodic refresh.
    qzp::KillTimer(window, kFrontScreenTimerId);
    // The refresh keeps running only while graphics are up, the first target is -4 and the main
    // window is not layered.
    if (g_draw.graphicsStarted == 0 || g_draw.target[0] != -4 || IsMainWindowLayered() != 0) return 0;
    // While the application is inactive the timer is re-armed without presenting.
    if (GetAppActive() != 0) {
        // In full-screen Direct3D mode the first refresh creates a sub back buffer holding the
        // current back buffer. Rebinding then sends screen drawing into it, because
        // CurrentTargetSurface prefers the sub back buffer.
        if (g_device.hardwareActive != 0 && GetWindowModeFlag() == 0 && g_device.subBackBuffer == nullptr) {
            if (CreateSubBackBuffer() == 0) {
                g_device.device->StretchRect(g_device.backBuffer, nullptr, g_device.subBackBuffer, nullptr,
                                             qzp::D3DTEXF_NONE);
                BindCurrentTarget();
            }
        }
        PresentScreen();
    }
    qzp::SetTimer(window, kFrontScreenTimerId, kFrontScreenTimerMs, nullptr);
    return 0;
}

int PresentRectToWindow(qzp::HWND window, const int* source, const int* dest)
{
    if (source == nullptr || dest == nullptr) return -1;
    // Rectangles are left, top, right, bottom and must be non-empty: left below right and top
    // below bottom.
    if (source[0] >= source[2] || source[1] >= source[3] || dest[0] >= dest[2] || dest[1] >= dest[3]) return -1;
    if (g_draw.graphicsStarted == 0) return -1;
    const qzp::RECT src{source[0], source[1], source[2], source[3]};
    const qzp::RECT dst{dest[0], dest[1], dest[2], dest[3]};
    if (g_device.hardwareActive != 0) {
        FlushDrawBatch();
        EndSceneIfOpen();
        // As in PresentDirect3D, drawing is flushed and the sub back buffer copied into the back
        // buffer before the swap chain presents into the given window.
        CopySubBackBufferToBackBuffer();
        if (g_device.swapChain == nullptr) return -1;
        return g_device.swapChain->Present(&src, &dst, window, nullptr, 0) == qzp::D3D_OK ? 0 : -1;
    }
    if (g_draw.screenImageValid == 0) return -1;
    if (WaitVSyncOn()) WaitVBlank();
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);
    return CopyScreenImageToWindow(window, &g_draw.screenImage, height, src, dst);
}
