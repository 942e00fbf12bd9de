// The SDL back-end's display modes: the modes SDL lists for the first display, the mode a
// program switched to, and putting full-screen windows into it. SDL changes the display's
// mode only for a full-screen window, so a switch is remembered and applied to every
// full-screen window (now and when one enters full screen later); restoring the desktop
// forgets it. X servers report 32-bit pixels as depth 24: every mode is 32 bits a pixel.
#include "QzpSdl.h"

#include <algorithm>
#include <vector>

namespace qzp {
namespace sdl {
namespace {

bool g_switched = false;
DisplayMode g_wanted{};

DisplayMode FromSdl(const SDL_DisplayMode& mode) { return DisplayMode{mode.w, mode.h, 32, mode.refresh_rate}; }

void DisplayModes(std::vector<DisplayMode>* modes)
{
    modes->clear();
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) == 0) modes->push_back(FromSdl(mode));
    }
    if (modes->empty()) {
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) modes->push_back(FromSdl(desktop));
    }
}

void CurrentDisplayMode(DisplayMode* mode)
{
    SDL_DisplayMode current{};
    if (SDL_GetCurrentDisplayMode(0, &current) != 0 && SDL_GetDesktopDisplayMode(0, &current) != 0) {
        current.w = 1920;
        current.h = 1080;
        current.refresh_rate = 0;
    }
    *mode = FromSdl(current);
    if (g_switched) {
        mode->width = g_wanted.width;
        mode->height = g_wanted.height;
        if (g_wanted.refreshRate != 0) mode->refreshRate = g_wanted.refreshRate;
    }
}

bool SetHostDisplayMode(const DisplayMode* mode)
{
    if (mode == nullptr) {
        g_switched = false;
    } else {
        SDL_DisplayMode wanted{};
        wanted.w = mode->width;
        wanted.h = mode->height;
        wanted.refresh_rate = mode->refreshRate;
        SDL_DisplayMode closest{};
        if (SDL_GetClosestDisplayMode(0, &wanted, &closest) == nullptr || closest.w != mode->width ||
            closest.h != mode->height) {
            return false;
        }
        g_wanted = *mode;
        g_switched = true;
    }
    RefreshFullScreenWindows();
    return true;
}

}  // namespace

bool FullScreenModeFor(int display, int width, int height, SDL_DisplayMode* mode)
{
    SDL_DisplayMode wanted{};
    wanted.w = g_switched ? g_wanted.width : width;
    wanted.h = g_switched ? g_wanted.height : height;
    wanted.refresh_rate = g_switched ? g_wanted.refreshRate : 0;
    return SDL_GetClosestDisplayMode(display, &wanted, mode) != nullptr;
}

void FillDisplay(BackendTable* table)
{
    table->displayModes = DisplayModes;
    table->currentDisplayMode = CurrentDisplayMode;
    table->setDisplayMode = SetHostDisplayMode;
}

}  // namespace sdl
}  // namespace qzp
