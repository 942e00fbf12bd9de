// Display modes over the back-end's list: the listing the program sees (largest first,
// 32-bit modes also at 16 bits), the checks of a switch, and the mode in force.
#include "QzpDisplayMode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "../Backend/QzpBackend.h"
#include "../QzpFaults.h"

namespace qzp {
namespace {

// Used when the host reports a rate of 0 or 1 and no override is set.
constexpr int kDefaultRefresh = 60;

std::mutex g_lock;
bool g_switched = false;
DisplayMode g_switchedMode{};
int g_switches = 0;
// Atomic so RefreshOf can read it without g_lock; 0 means no override.
std::atomic<int> g_refreshOverride{0};

int RefreshOf(int hostRate)
{
    const int wanted = g_refreshOverride.load();
    if (wanted > 0) return wanted;
    // For example, a host rate of 0 with no override gives 60, and an override of 75 replaces any
    // host rate.
    return hostRate > 1 ? hostRate : kDefaultRefresh;
}

bool Larger(const DisplayMode& a, const DisplayMode& b)
{
    // Orders largest first by width, then height, depth and rate, so sorting puts 1024x768 before
    // 800x600 and, at one size, 32 bits before 16.
    if (a.width != b.width) return a.width > b.width;
    if (a.height != b.height) return a.height > b.height;
    if (a.bitsPerPixel != b.bitsPerPixel) return a.bitsPerPixel > b.bitsPerPixel;
    return a.refreshRate > b.refreshRate;
}

bool Same(const DisplayMode& a, const DisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           a.refreshRate == b.refreshRate;
}

// The modes the program sees.
std::vector<DisplayMode> ListedModes()
{
    std::vector<DisplayMode> host;
    Backend().displayModes(&host);
    std::vector<DisplayMode> modes;
    for (DisplayMode mode : host) {
        if (mode.width <= 0 || mode.height <= 0) continue;
        mode.refreshRate = RefreshOf(mode.refreshRate);
        modes.push_back(mode);
        // A host 800x600x32 at 0 Hz is listed as 800x600x32 and 800x600x16, both at 60 Hz.
        if (mode.bitsPerPixel == 32) modes.push_back(DisplayMode{mode.width, mode.height, 16, mode.refreshRate});
    }
    std::sort(modes.begin(), modes.end(), Larger);
    // unique drops only adjacent copies, and the sort above brings equal modes together, such as a
    // 16-bit mode the host lists beside a 32-bit mode of the same size and rate.
    modes.erase(std::unique(modes.begin(), modes.end(), Same), modes.end());
    return modes;
}

void Fill(DEVMODEA* out, const DisplayMode& mode)
{
    static const char kName[] = "qzp display";
    std::memset(out->dmDeviceName, 0, sizeof(out->dmDeviceName));
    std::memcpy(out->dmDeviceName, kName, sizeof(kName));
    // A dmSize the program set is kept; only a zero one is filled in.
    if (out->dmSize == 0) out->dmSize = sizeof(DEVMODEA);
    out->dmDriverExtra = 0;
    out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
    out->dmBitsPerPel = static_cast<DWORD>(mode.bitsPerPixel);
    out->dmPelsWidth = static_cast<DWORD>(mode.width);
    out->dmPelsHeight = static_cast<DWORD>(mode.height);
    out->dmDisplayFlags = 0;
    out->dmDisplayFrequency = static_cast<DWORD>(mode.refreshRate);
}

}  // namespace

DisplayMode DesktopDisplayMode()
{
    DisplayMode mode{};
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_switched) {
            Backend().currentDisplayMode(&mode);
        } else {
            // The desktop is what the display showed before the switch: the back-end's
            // desktop size and depth.
            mode.refreshRate = 0;
            Backend().desktopMode(&mode.width, &mode.height, &mode.bitsPerPixel);
        }
    }
    // RefreshOf turns the 0 of a switched desktop into the override or 60.
    mode.refreshRate = RefreshOf(mode.refreshRate);
    return mode;
}

DisplayMode DisplayModeInForce()
{
    DisplayMode mode{};
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_switched) {
            mode = g_switchedMode;
        } else {
            Backend().currentDisplayMode(&mode);
        }
    }
    mode.refreshRate = RefreshOf(mode.refreshRate);
    return mode;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    if (faults::ShouldFail("ChangeDisplaySettingsA")) return DISP_CHANGE_FAILED;
    if (mode == nullptr) {
        // Goes back to the desktop only when the back-end agrees; otherwise g_switched stays set.
        if (!Backend().setDisplayMode(nullptr)) return DISP_CHANGE_FAILED;
        std::lock_guard<std::mutex> hold(g_lock);
        g_switched = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (mode->dmSize != sizeof(DEVMODEA)) return DISP_CHANGE_BADPARAM;
    if ((flags & ~(CDS_UPDATEREGISTRY | CDS_TEST | CDS_FULLSCREEN)) != 0) return DISP_CHANGE_BADFLAGS;

    // Read before g_lock is taken, since DisplayModeInForce takes the lock itself; fields that
    // dmFields leaves out keep the mode now shown.
    const DisplayMode now = DisplayModeInForce();
    DisplayMode wanted = now;
    // Rate 0 means any listed rate; a requested 0 or 1 also stays 0.
    wanted.refreshRate = 0;
    if (mode->dmFields & DM_BITSPERPEL) wanted.bitsPerPixel = static_cast<int>(mode->dmBitsPerPel);
    if (mode->dmFields & DM_PELSWIDTH) wanted.width = static_cast<int>(mode->dmPelsWidth);
    if (mode->dmFields & DM_PELSHEIGHT) wanted.height = static_cast<int>(mode->dmPelsHeight);
    if ((mode->dmFields & DM_DISPLAYFREQUENCY) && mode->dmDisplayFrequency > 1) {
        wanted.refreshRate = static_cast<int>(mode->dmDisplayFrequency);
    }
    if (wanted.bitsPerPixel != 16 && wanted.bitsPerPixel != 32) return DISP_CHANGE_BADMODE;

    const DisplayMode* offered = nullptr;
    const std::vector<DisplayMode> modes = ListedModes();
    for (const DisplayMode& candidate : modes) {
        if (candidate.width != wanted.width || candidate.height != wanted.height ||
            candidate.bitsPerPixel != wanted.bitsPerPixel) {
            continue;
        }
        if (wanted.refreshRate != 0 && candidate.refreshRate != wanted.refreshRate) continue;
        // The listing is largest first, so with no rate asked the first match has the highest
        // rate; offered points into modes, which lives to the end of the call.
        offered = &candidate;
        break;
    }
    if (offered == nullptr) return DISP_CHANGE_BADMODE;
    // A test stops here, before the back-end or the recorded state is touched.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;

    // A rate set by a test stands for whatever rate the host's mode has.
    DisplayMode host = wanted;
    if (g_refreshOverride.load() > 0) host.refreshRate = 0;
    if (!Backend().setDisplayMode(&host)) return DISP_CHANGE_FAILED;
    std::lock_guard<std::mutex> hold(g_lock);
    g_switched = true;
    g_switchedMode = wanted;
    // For example, asking for 800x600x16 with no rate records the offered 60 Hz.
    if (g_switchedMode.refreshRate == 0) g_switchedMode.refreshRate = offered->refreshRate;
    ++g_switches;
    return DISP_CHANGE_SUCCESSFUL;
}

BOOL EnumDisplaySettingsA(const char* deviceName, DWORD modeNum, DEVMODEA* mode)
{
    if (mode == nullptr) return FALSE;
    // Any name other than null or the primary display's name is refused.
    if (deviceName != nullptr && std::strcmp(deviceName, "\\\\.\\DISPLAY1") != 0) return FALSE;
    if (modeNum == ENUM_CURRENT_SETTINGS) {
        Fill(mode, DisplayModeInForce());
        return TRUE;
    }
    if (modeNum == ENUM_REGISTRY_SETTINGS) {
        Fill(mode, DesktopDisplayMode());
        return TRUE;
    }
    const std::vector<DisplayMode> modes = ListedModes();
    // Each index reads the listing afresh; an index past its end returns FALSE, which ends
    // enumeration.
    if (modeNum >= modes.size()) return FALSE;
    Fill(mode, modes[modeNum]);
    return TRUE;
}

// Negative values clear the override, the same as 0.
void SetRefreshRateOverride(int hertz) { g_refreshOverride = hertz > 0 ? hertz : 0; }

bool DisplaySwitched()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_switched;
}

int DisplaySwitchCount()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_switches;
}

}  // namespace qzp
