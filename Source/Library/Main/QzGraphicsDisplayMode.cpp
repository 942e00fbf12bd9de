// Display modes: switching the desktop to the screen's mode for full screen and back, the
// list of modes the display offers (built on first use, forgotten when the device stops), and the desktop composition switch.
#include <cstring>

#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzScreen.h"
#include "QzSystemFunctions.h"
#include "Windows/QzWindowAccess.h"

#include "../../Platform/Window/QzpDisplayMode.h"

namespace {

// Starting at -1, which matches neither 0 nor 1, makes the first SetDesktopComposition call always
// reach the system.
int g_compositionState = -1;  // the last state set, -1 before any
constexpr int kMaxDisplayModes = 512;
// The mode list lives in this fixed array and g_device.displayModes only points into it, so
// forgetting the list frees nothing.
DisplayModeEntry g_modeList[kMaxDisplayModes];

// Width, height and depth are always requested. The refresh rate is requested only when nonzero,
// and otherwise left to the system. Only DISP_CHANGE_SUCCESSFUL counts as success.
bool SwitchMode(int width, int height, int depth, int refresh, qzp::DWORD flags)
{
    qzp::DEVMODEA mode;
    std::memset(&mode, 0, sizeof(mode));
    mode.dmSize = 156;
    mode.dmFields = qzp::DM_BITSPERPEL | qzp::DM_PELSWIDTH | qzp::DM_PELSHEIGHT;
    mode.dmBitsPerPel = static_cast<qzp::DWORD>(depth);
    mode.dmPelsWidth = static_cast<qzp::DWORD>(width);
    mode.dmPelsHeight = static_cast<qzp::DWORD>(height);
    if (refresh != 0) {
        mode.dmFields |= qzp::DM_DISPLAYFREQUENCY;
        mode.dmDisplayFrequency = static_cast<qzp::DWORD>(refresh);
    }
    return qzp::ChangeDisplaySettingsA(&mode, flags) == qzp::DISP_CHANGE_SUCCESSFUL;
}

// Built once and reused until FreeDisplayModeList clears displayModesBuilt. A first pass counts
// the modes of 16 bits or more, capped at 512. A second pass copies them in the same enumeration
// order.
bool BuildDisplayModeList()
{
    if (g_device.displayModesBuilt != 0) return true;
    int count = 0;
    qzp::DEVMODEA mode;
    for (qzp::DWORD i = 0;; ++i) {
        std::memset(&mode, 0, sizeof(mode));
        mode.dmSize = 156;
        if (!qzp::EnumDisplaySettingsA(nullptr, i, &mode)) break;
        if (mode.dmBitsPerPel >= 16) ++count;
    }
    DisplayModeEntry* list = g_modeList;
    if (count > kMaxDisplayModes) count = kMaxDisplayModes;
    if (count > 0) {
        int at = 0;
        // Stops when count entries are copied or the enumeration ends early; count is then set to
        // what was really copied.
        for (qzp::DWORD i = 0; at < count; ++i) {
            std::memset(&mode, 0, sizeof(mode));
            mode.dmSize = 156;
            if (!qzp::EnumDisplaySettingsA(nullptr, i, &mode)) break;
            if (mode.dmBitsPerPel < 16) continue;
            list[at++] = DisplayModeEntry{static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                                          static_cast<int>(mode.dmBitsPerPel),
                                          static_cast<int>(mode.dmDisplayFrequency)};
        }
        count = at;
    }
    g_device.displayModes = list;
    g_device.displayModeCount = count;
    g_device.displayModesBuilt = 1;
    return true;
}

}  // namespace

int ChangeDisplayModeForScreen()
{
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);
    // A colour depth of 0 means 16. Only 16 and 32 are accepted, so 24 returns -1 without touching
    // the display.
    const int depth = g_screen.colorDepth != 0 ? g_screen.colorDepth : 16;
    LogAddFormatted("画面モードの変更処理を開始します %u x %u  %u bit ", width, height, depth);
    LogIndentIncrease();
    if (depth != 16 && depth != 32) {
        LogIndentDecrease();
        return -1;
    }
    LogAdd("画面解像度を変更します... ");
    // The first try asks for the wanted refresh rate as a temporary full-screen mode. The second
    // asks for no refresh rate with flags 0, and the stored refresh rate is cleared so later code
    // no longer requests it.
    bool ok = SwitchMode(width, height, depth, g_screen.refreshRate, qzp::CDS_FULLSCREEN);
    if (!ok) {
        g_screen.refreshRate = 0;
        ok = SwitchMode(width, height, depth, 0, 0);
    }
    // A 320x240 screen the display cannot show is emulated. The emulation flag is set and the
    // screen size becomes 640x480 before that mode is tried; the window layout is redone only when
    // it succeeds.
    if (!ok && width == 320 && height == 240) {
        g_deviceSettings.emulate320x240 = 1;
        SetScreenSizeInternal(640, 480);
        ok = SwitchMode(640, 480, depth, 0, 0);
        if (ok) ReapplyWindowLayout();
    }
    if (!ok) {
        LogAdd("画面モードの変更に失敗しました\n");
        LogIndentDecrease();
        return -1;
    }
    LogAdd("成功しました\n");
    LogIndentDecrease();
    return 0;
}

int RestoreDesktopDisplayMode()
{
    // A null mode with flags 0 returns the display to the mode stored in the registry. The result
    // is not checked.
    qzp::ChangeDisplaySettingsA(nullptr, 0);
    return 0;
}

int SetDesktopComposition(int enable)
{
    // Any nonzero value means on. The result is 0 when nothing was done, either because the state
    // is already set or DwmEnableComposition is unavailable, and 1 after the call. The call's own
    // result is not checked.
    enable = enable != 0 ? 1 : 0;
    if (enable == g_compositionState) return 0;
    if (g_sys.DwmEnableComposition == nullptr) return 0;
    g_sys.DwmEnableComposition(static_cast<qzp::UINT>(enable));
    g_compositionState = enable;
    return 1;
}

int ReenableDesktopComposition()
{
    // Turns composition back on only if this code last turned it off; -1 and 1 do nothing.
    if (g_compositionState == 0) SetDesktopComposition(1);
    return 0;
}

int FreeDisplayModeList()
{
    g_device.displayModes = nullptr;
    g_device.displayModeCount = 0;
    g_device.displayModesBuilt = 0;
    return 0;
}

int CountDisplayModes()
{
    if (!BuildDisplayModeList()) return 0;
    return g_device.displayModeCount;
}

int GetDisplayModeEntry(int index, int* width, int* height, int* colorDepth, int* refreshRate)
{
    // An invalid index gives -1 in every output pointer that isn't null, and a result of -1.
    DisplayModeEntry entry{-1, -1, -1, -1};
    int result = -1;
    if (BuildDisplayModeList() && index >= 0 && index < g_device.displayModeCount) {
        entry = g_device.displayModes[index];
        result = 0;
    }
    if (width != nullptr) *width = entry.width;
    if (height != nullptr) *height = entry.height;
    if (colorDepth != nullptr) *colorDepth = entry.colorDepth;
    if (refreshRate != nullptr) *refreshRate = entry.refreshRate;
    return result;
}
