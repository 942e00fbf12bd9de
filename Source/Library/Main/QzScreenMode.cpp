// Changing the screen mode: before start-up it only records the mode; afterwards the device
// is rebuilt in the new mode (or the whole graphics system restarted, falling back to the
// previous mode and then to 640x480 at 16 bits).
#include "QzDrawState.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzMemImg.h"
#include "QzScreen.h"
#include "Windows/QzWindowAccess.h"

namespace {

// Changes the screen mode. Before graphics start-up, SetScreenMode only stores the mode;
// afterwards ChangeScreenMode works from the current mode (CurrentMode) toward the wanted one.
// When g_device.library is set, the device is restored in place, but only when the desktop or
// display can take the mode. Otherwise the whole graphics system is restarted through
// RestartGraphicsIn, falling back to the previous mode and then to 640x480 at 16 bits. Every
// change that goes ahead ends by reselecting the first draw target and clearing the others, and
// SetScreenMode compares the result with the request to pick its return value.
struct ScreenMode {
    int width, height, depth, refresh;
};

ScreenMode CurrentMode()
{
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);
    // The refresh rate comes from g_screen as stored, not from the device.
    return ScreenMode{width, height, GetScreenColorDepth(), g_screen.refreshRate};
}

void StoreMode(const ScreenMode& mode)
{
    SetScreenSizeInternal(mode.width, mode.height);
    g_screen.colorDepth = mode.depth;
    g_screen.refreshRate = mode.refresh;
    // The default memory-image type follows the depth: 1 for 32 bits, 0 for 8 or 16.
    SetMemImgDefaultType(mode.depth == 32 ? 1 : 0);
}

bool DisplayOffers(const ScreenMode& mode)
{
    const int count = CountDisplayModes();
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0, depth = 0;
        GetDisplayModeEntry(i, &w, &h, &depth, nullptr);
        // Refresh is not compared, so a mode counts as offered at any refresh rate.
        if (w == mode.width && h == mode.height && depth == mode.depth) return true;
    }
    return false;
}

// Restarts the whole graphics system in `mode`; 0 or -1.
int RestartGraphicsIn(const ScreenMode& mode)
{
    TerminateGraphicsSystem();
    StoreMode(mode);
    return SetupGraphicsSystem();
}

// The mode change proper. -1 for any value keeps it; `force` rebuilds even when nothing
// changes (a window mode change).
int ChangeScreenMode(int width, int height, int depth, int refresh, bool force)
{
    FlushDrawBatch();
    const ScreenMode before = CurrentMode();
    const bool windowed = GetWindowModeFlag() != 0;
    // Each -1 takes the current value, so (-1, -1, 32, -1) changes only the depth.
    ScreenMode wanted{width != -1 ? width : before.width, height != -1 ? height : before.height,
                      depth != -1 ? depth : before.depth, refresh != -1 ? refresh : before.refresh};
    // In full screen a 320x240 request becomes 640x480 with the automatic 320x240 emulation flag
    // set.
    if (!windowed && wanted.width == 320 && wanted.height == 240) {
        g_screen.autoEmulation320 = 1;
        wanted.width = 640;
        wanted.height = 480;
    } else if (windowed && g_screen.autoEmulation320 != 0 && width == 320 && height == 240) {
        g_screen.autoEmulation320 = 0;
    } else if (width != -1 && height != -1 && !(width == 640 && height == 480)) {
        g_screen.autoEmulation320 = 0;
    }
    const bool same = wanted.width == before.width && wanted.height == before.height && wanted.depth == before.depth &&
                      wanted.refresh == before.refresh;
    // A request with width 320 never returns here, so the emulation flag and mode are always
    // reapplied for it.
    if (same && !force && width != 320) return 0;

    LogAdd("画面モード変更処理を開始します\n");
    LogIndentIncrease();
    if (g_device.library != nullptr) {
        int desktopW = 0, desktopH = 0;
        GetDesktopMode(&desktopW, &desktopH, nullptr);
        const bool fits = windowed ? desktopW >= wanted.width && desktopH >= wanted.height : DisplayOffers(wanted);
        // When the mode does not fit the desktop (windowed) or the display's mode list (full
        // screen), the restore is skipped and the mode stays as it was.
        if (fits) RestoreGraphicsSystem(wanted.depth, 1, wanted.width, wanted.height, wanted.refresh);
        if (windowed) ReapplyWindowLayout();
    } else {
        if (RestartGraphicsIn(wanted) < 0) {
            int result = -1;
            // A restart that failed for a 320x240 request turned into 640x480 is retried once with
            // the device's 320x240 emulation setting turned on.
            if (wanted.width == 640 && wanted.height == 480 && width == 320) {
                g_deviceSettings.emulate320x240 = 1;
                result = RestartGraphicsIn(wanted);
            }
            // Each fallback runs only when the step before it failed; when all fail, the program
            // exits through FatalErrorExit.
            if (result < 0) result = RestartGraphicsIn(before);
            if (result < 0) result = RestartGraphicsIn(ScreenMode{640, 480, 16, 0});
            if (result < 0) FatalErrorExit("予期せぬ画面モード変更不能現象が起きました2\n");
        }
        if (windowed) ReapplyWindowLayout();
    }
    LogIndentDecrease();
    LogAdd("画面モード変更処理は正常に終了しました\n");
    PumpWindowMessages();
    // Reselecting the first target rebinds it on the rebuilt device and resets its clip area and
    // projection; every other render-target slot is cleared to -1.
    SelectDrawTarget(g_draw.target[0]);
    for (int i = 1; i < kRenderTargetCount; ++i) g_draw.target[i] = -1;
    return 0;
}

}  // namespace

int SetScreenMode(int width, int height, int colorDepth, int refreshRate)
{
    // Only 8, 16 and 32 bit depths are accepted, and both sizes must be positive.
    if (width <= 0 || height <= 0 || (colorDepth != 8 && colorDepth != 16 && colorDepth != 32)) return -1;
    if (g_draw.graphicsStarted == 0) {
        StoreMode(ScreenMode{width, height, colorDepth, refreshRate});
        return 0;
    }
    const ScreenMode before = CurrentMode();
    ChangeScreenMode(width, height, colorDepth, refreshRate, false);
    const ScreenMode now = CurrentMode();
    const bool windowed = GetWindowModeFlag() != 0;
    int nowW = now.width, nowH = now.height;
    // While emulating, the mode counts as 320x240 even though the device runs at 640x480, so a
    // 320x240 request can match.
    if (Emulating320()) {
        nowW = 320;
        nowH = 240;
    }
    bool matches = nowW == width && nowH == height;
    // In a window the depth and refresh must match too; in full screen only the size is compared.
    if (windowed) matches = matches && now.depth == colorDepth && now.refresh == refreshRate;
    if (matches) return 0;
    const bool changed = now.width != before.width || now.height != before.height || now.depth != before.depth ||
                         now.refresh != before.refresh;
    const bool fallback = windowed ? now.width == 640 && now.height == 480 && now.depth == 16 && now.refresh == 0
                                   : now.width == 640 && now.height == 480;
    // -2 when the mode changed but landed on the fallback mode (640x480, and in a window also 16
    // bits and refresh 0); -1 when the request was not met in any other way.
    return changed && fallback ? -2 : -1;
}

int ReapplyScreenMode()
{
    // Before start-up there is nothing to rebuild; afterwards force makes the rebuild happen even
    // though every value stays the same.
    if (g_draw.graphicsStarted == 0) return 0;
    return ChangeScreenMode(-1, -1, -1, -1, true);
}
