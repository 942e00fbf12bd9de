/*
 * Answers SystemParametersInfoA from three settings kept in globals under g_lock, and
 * GetSystemMetrics from the back-end's desktop size and fixed frame sizes. Setting the
 * screen-saver switch also passes it to the back-end; the other settings are only stored and read
 * back. ScreenSaverActiveSetting reads the same switch that SPI_SETSCREENSAVEACTIVE writes.
 */
#include "QzpSystemParameters.h"

#include <mutex>

#include "../Backend/QzpBackend.h"
#include "../QzpFaults.h"

namespace qzp {
namespace {

std::mutex g_lock;
// Starts on, and is changed only through SPI_SETSCREENSAVEACTIVE.
bool g_screenSaverActive = true;
bool g_screenSaverRunning = false;
DWORD g_foregroundLockTimeout = 200000;  // the system's default, in milliseconds

}  // namespace

void DesktopSize(int* width, int* height, int* bitsPerPixel)
{
    Backend().desktopMode(width, height, bitsPerPixel);
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT)
{
    // An injected fault fails every action before pvParam is looked at.
    if (faults::ShouldFail("SystemParametersInfoA")) return FALSE;
    switch (action) {
    case SPI_GETSCREENSAVEACTIVE: {
        if (pvParam == nullptr) return FALSE;
        std::lock_guard<std::mutex> hold(g_lock);
        *static_cast<BOOL*>(pvParam) = g_screenSaverActive ? TRUE : FALSE;
        return TRUE;
    }
    case SPI_SETSCREENSAVEACTIVE: {
        {
            std::lock_guard<std::mutex> hold(g_lock);
            g_screenSaverActive = uiParam != 0;
        }
        // The back-end is told outside the lock, after the stored value has changed.
        Backend().enableScreenSaver(uiParam != 0);
        return TRUE;
    }
    case SPI_SETSCREENSAVERRUNNING: {
        std::lock_guard<std::mutex> hold(g_lock);
        // The previous state is written before the new one is stored, so pvParam receives what was
        // in force before this call; a null pvParam only skips that report.
        if (pvParam != nullptr) *static_cast<BOOL*>(pvParam) = g_screenSaverRunning ? TRUE : FALSE;
        g_screenSaverRunning = uiParam != 0;
        return TRUE;
    }
    case SPI_GETSCREENSAVERRUNNING: {
        if (pvParam == nullptr) return FALSE;
        std::lock_guard<std::mutex> hold(g_lock);
        *static_cast<BOOL*>(pvParam) = g_screenSaverRunning ? TRUE : FALSE;
        return TRUE;
    }
    case SPI_GETFOREGROUNDLOCKTIMEOUT: {
        if (pvParam == nullptr) return FALSE;
        std::lock_guard<std::mutex> hold(g_lock);
        *static_cast<DWORD*>(pvParam) = g_foregroundLockTimeout;
        return TRUE;
    }
    case SPI_SETFOREGROUNDLOCKTIMEOUT: {
        std::lock_guard<std::mutex> hold(g_lock);
        // The time-out travels in the pointer's value itself: passing (void*)5000 stores 5000.
        g_foregroundLockTimeout = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pvParam));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

int GetSystemMetrics(int index)
{
    int width = 0, height = 0;
    switch (index) {
    // DesktopSize is asked for one value, with null passed for the others.
    case SM_CXSCREEN: DesktopSize(&width, nullptr, nullptr); return width;
    case SM_CYSCREEN: DesktopSize(nullptr, &height, nullptr); return height;
    // These fixed sizes are the same numbers FrameMargins uses in QzpWindow.cpp, so sizes derived
    // from these metrics agree with AdjustWindowRectEx.
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return 1;
    case SM_CYMENU: return 20;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    default: return 0;
    }
}

bool ScreenSaverActiveSetting()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_screenSaverActive;
}
}  // namespace qzp
