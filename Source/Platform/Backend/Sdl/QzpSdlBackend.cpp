// The SDL back-end: real windows on the host's display. Windows are SDL windows whose
// client area is the platform window's client area; the frame is the window manager's.
// Nothing is drawn by SDL's renderer: frames and fills go straight to the window surface,
// with framebuffer acceleration switched off (an OpenGL context behind a software window
// costs ~150 ms at start-up; without it the first frame comes in ~53 ms).
//
// Implemented: windows (placement, styles, full screen, icon, title), fills and frames
// (pictures scaled into part of the client area go straight to the window surface),
// display modes (QzpSdlDisplay.cpp),
// host events (QzpSdlEvents.cpp), pads (QzpSdlPads.cpp), the desktop mode, cursor, screen saver, clipboard, and on
// X the desktop's names as selections of the X server (QzpSdlDesktop.cpp). A video driver
// that shows nothing (SDL's off-screen or dummy driver, which SDL falls back to when the X
// server cannot be reached) is no display: the back-end refuses to start on it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "../QzpBackend.h"
#include "../QzpBackendServices.h"
#include "QzpSdl.h"

namespace qzp {
namespace sdl {
namespace {

struct HostRecord {
    SDL_Window* window;
    // What was last handed to SDL, so that placement only changes what changed.
    RECT client;
    bool fullScreen;
    bool bordered;
    bool resizable;
    bool topmost;
};

std::map<HWND, HostRecord> g_records;
std::map<Uint32, HWND> g_byId;
bool g_started = false;

HostRecord* Record(HWND hwnd)
{
    auto found = g_records.find(hwnd);
    return found != g_records.end() ? &found->second : nullptr;
}

// Only where a display is named: SDL could otherwise take over a console's screen.
bool Available()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

// SDL's drivers that show nothing.
bool IsDisplayDriver(const char* driver)
{
    return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool Start()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The platform routes the terminal's signals to the quit message itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The program switches the screen saver off and on through SystemParametersInfoA.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Without a Wayland display only X is worth trying: SDL would otherwise go on to its
    // other drivers after a dead X server, and the Wayland library complains on standard
    // error before giving up. (A driver named in SDL_VIDEODRIVER still wins.)
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland == nullptr || wayland[0] == '\0') SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (!IsDisplayDriver(SDL_GetCurrentVideoDriver()) || SDL_GetNumVideoDisplays() < 1) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    StartPads();
    g_started = true;
    return true;
}

void Stop()
{
    if (!g_started) return;
    for (auto& entry : g_records) {
        if (entry.second.window != nullptr) SDL_DestroyWindow(entry.second.window);
    }
    g_records.clear();
    g_byId.clear();
    StopPads();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    g_started = false;
}

void PumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) TranslateEvent(event);
}

Uint32 FlagsFor(const WindowObject& window)
{
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (IsFullScreenStyle(window.style, window.exStyle)) {
        flags |= SDL_WINDOW_FULLSCREEN;
    } else if ((window.style & WS_CAPTION) != WS_CAPTION) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if (window.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (window.exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    return flags;
}

// Full screen in the mode the program asked for (ChangeDisplaySettingsA), else at the
// window's size: the display mode closest to it.
void EnterFullScreen(SDL_Window* host, const RECT& client)
{
    int display = SDL_GetWindowDisplayIndex(host);
    SDL_DisplayMode mode{};
    if (FullScreenModeFor(display < 0 ? 0 : display, std::max(1, Width(client)), std::max(1, Height(client)), &mode)) {
        SDL_SetWindowDisplayMode(host, &mode);
    }
    SDL_SetWindowFullscreen(host, SDL_WINDOW_FULLSCREEN);
}

bool CreateHostWindow(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return false;
    if (window->style & WS_CHILD) {
        g_records[hwnd] = HostRecord{nullptr, window->clientRect, false, false, false, false};
        return true;
    }
    const RECT client = window->clientRect;
    const Uint32 flags = FlagsFor(*window);
    SDL_Window* host = SDL_CreateWindow(Utf8FromShiftJis(window->title).c_str(), client.left, client.top,
                                        std::max(1, Width(client)), std::max(1, Height(client)),
                                        flags & ~SDL_WINDOW_FULLSCREEN);
    if (host == nullptr) return false;
    if (flags & SDL_WINDOW_FULLSCREEN) EnterFullScreen(host, client);
    g_records[hwnd] = HostRecord{host,
                                 client,
                                 (flags & SDL_WINDOW_FULLSCREEN) != 0,
                                 (flags & SDL_WINDOW_BORDERLESS) == 0,
                                 (flags & SDL_WINDOW_RESIZABLE) != 0,
                                 (flags & SDL_WINDOW_ALWAYS_ON_TOP) != 0};
    g_byId[SDL_GetWindowID(host)] = hwnd;
    window->hostData = host;
    return true;
}

void DestroyHostWindow(HWND hwnd)
{
    HostRecord* record = Record(hwnd);
    if (record == nullptr) return;
    if (record->window != nullptr) {
        g_byId.erase(SDL_GetWindowID(record->window));
        SDL_DestroyWindow(record->window);
    }
    g_records.erase(hwnd);
}

void ShowHostWindow(HWND hwnd, int command)
{
    SDL_Window* host = HostWindow(hwnd);
    if (host == nullptr) return;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(host);
        return;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SDL_ShowWindow(host);
        SDL_MinimizeWindow(host);
        return;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(host);
        SDL_MaximizeWindow(host);
        break;
    case SW_RESTORE:
        SDL_ShowWindow(host);
        SDL_RestoreWindow(host);
        break;
    default:
        SDL_ShowWindow(host);
        break;
    }
    FillBlack(hwnd);
}

void SetHostWindowTitle(HWND hwnd, const char* title)
{
    SDL_Window* host = HostWindow(hwnd);
    if (host != nullptr) SDL_SetWindowTitle(host, Utf8FromShiftJis(title != nullptr ? title : "").c_str());
}

void PlaceHostWindow(HWND hwnd)
{
    WindowObject* window = LiveWindow(hwnd);
    HostRecord* record = Record(hwnd);
    if (window == nullptr || record == nullptr || record->window == nullptr) return;
    SDL_Window* host = record->window;
    const Uint32 flags = FlagsFor(*window);
    const RECT client = window->clientRect;
    const bool fullScreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    const bool bordered = (flags & SDL_WINDOW_BORDERLESS) == 0;
    const bool resizable = (flags & SDL_WINDOW_RESIZABLE) != 0;
    const bool topmost = (flags & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
    if (record->fullScreen && !fullScreen) SDL_SetWindowFullscreen(host, 0);
    if (bordered != record->bordered) SDL_SetWindowBordered(host, bordered ? SDL_TRUE : SDL_FALSE);
    if (resizable != record->resizable) SDL_SetWindowResizable(host, resizable ? SDL_TRUE : SDL_FALSE);
    if (topmost != record->topmost) SDL_SetWindowAlwaysOnTop(host, topmost ? SDL_TRUE : SDL_FALSE);
    const bool sized = Width(client) != Width(record->client) || Height(client) != Height(record->client);
    const bool moved = client.left != record->client.left || client.top != record->client.top;
    if (fullScreen) {
        if (!record->fullScreen || sized) {
            SDL_SetWindowSize(host, std::max(1, Width(client)), std::max(1, Height(client)));
            EnterFullScreen(host, client);
        }
    } else {
        if (sized || record->fullScreen) {
            SDL_SetWindowSize(host, std::max(1, Width(client)), std::max(1, Height(client)));
        }
        if (moved || record->fullScreen) SDL_SetWindowPosition(host, client.left, client.top);
    }
    *record = HostRecord{host, client, fullScreen, bordered, resizable, topmost};
    if (sized || fullScreen) FillBlack(hwnd);
}

void SetHostWindowIcon(HWND hwnd, const IconImage* icon)
{
    SDL_Window* host = HostWindow(hwnd);
    if (host == nullptr || icon == nullptr || icon->argb.empty()) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(icon->argb.data()), icon->width, icon->height, 32, icon->width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(host, surface);
    SDL_FreeSurface(surface);
}

void RaiseHostWindow(HWND hwnd)
{
    SDL_Window* host = HostWindow(hwnd);
    if (host != nullptr) SDL_RaiseWindow(host);
}

void FillHostRect(HWND hwnd, const RECT& rect, uint32_t rgb)
{
    SDL_Window* host = HostWindow(hwnd);
    if (host == nullptr) return;
    SDL_Surface* surface = SDL_GetWindowSurface(host);
    if (surface == nullptr) return;
    SDL_Rect area{rect.left, rect.top, Width(rect), Height(rect)};
    SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    SDL_UpdateWindowSurfaceRects(host, &area, 1);
}

void PresentHostFrame(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes)
{
    SDL_Window* host = HostWindow(hwnd);
    if (host == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
    SDL_Surface* surface = SDL_GetWindowSurface(host);
    if (surface == nullptr) return;
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                            pitchBytes, SDL_PIXELFORMAT_RGB888);
    if (frame == nullptr) return;
    if (frame->w == surface->w && frame->h == surface->h) {
        SDL_BlitSurface(frame, nullptr, surface, nullptr);
    } else {
        SDL_BlitScaled(frame, nullptr, surface, nullptr);
    }
    SDL_FreeSurface(frame);
    SDL_UpdateWindowSurface(host);
}

// The picture goes straight into the window surface. A 32-bit surface is written by the
// platform's own scaler (exact, no copy in between); any other takes SDL's scaled blit.
bool PresentHostScaled(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes, const RECT& source,
                       const RECT& dest)
{
    SDL_Window* host = HostWindow(hwnd);
    if (host == nullptr) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(host);
    if (surface == nullptr) return false;
    RECT written{0, 0, 0, 0};
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
        written = ScalePictureInto(FrameView{static_cast<uint32_t*>(surface->pixels), surface->w, surface->h, surface->pitch},
                                   PictureView{pixels, width, height, pitchBytes}, source, dest);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                pitchBytes, SDL_PIXELFORMAT_RGB888);
        if (frame == nullptr) return false;
        SDL_Rect from{source.left, source.top, Width(source), Height(source)};
        SDL_Rect to{dest.left, dest.top, Width(dest), Height(dest)};
        SDL_BlitScaled(frame, &from, surface, &to);
        SDL_FreeSurface(frame);
        written = RECT{std::max<int>(to.x, 0), std::max<int>(to.y, 0), std::min(to.x + to.w, surface->w),
                       std::min(to.y + to.h, surface->h)};
    }
    if (written.right > written.left && written.bottom > written.top) {
        SDL_Rect area{written.left, written.top, Width(written), Height(written)};
        SDL_UpdateWindowSurfaceRects(host, &area, 1);
    }
    return true;
}

void DesktopMode(int* width, int* height, int* bitsPerPixel)
{
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        mode.w = 1920;
        mode.h = 1080;
    }
    if (width) *width = mode.w;
    if (height) *height = mode.h;
    // X servers call 32-bit pixels "depth 24"; what the program gets is 32 bits a pixel.
    if (bitsPerPixel) *bitsPerPixel = 32;
}

void ShowHostCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void WarpHostCursor(int x, int y) { SDL_WarpMouseGlobal(x, y); }

void ClipHostCursor(const RECT* rect)
{
    // SDL confines the mouse to a rectangle of a window: the program's window under it.
    for (auto& entry : g_records) {
        SDL_Window* host = entry.second.window;
        if (host == nullptr) continue;
        if (rect == nullptr) {
            SDL_SetWindowMouseRect(host, nullptr);
            continue;
        }
        const RECT& client = entry.second.client;
        SDL_Rect area{rect->left - client.left, rect->top - client.top, Width(*rect), Height(*rect)};
        SDL_SetWindowMouseRect(host, &area);
    }
}

bool QueryHostCursor(POINT* point)
{
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    *point = POINT{x, y};
    return true;
}

void EnableHostScreenSaver(bool enabled)
{
    if (enabled) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
}

bool GetHostClipboardText(std::string* text)
{
    if (SDL_HasClipboardText() != SDL_TRUE) return false;
    char* utf8 = SDL_GetClipboardText();
    if (utf8 == nullptr) return false;
    *text = ShiftJisFromUtf8(utf8);
    SDL_free(utf8);
    return !text->empty();
}

void SetHostClipboardText(const std::string& text) { SDL_SetClipboardText(Utf8FromShiftJis(text).c_str()); }

}  // namespace

SDL_Window* HostWindow(HWND hwnd)
{
    HostRecord* record = Record(hwnd);
    return record != nullptr ? record->window : nullptr;
}

HWND WindowOfId(Uint32 windowId)
{
    auto found = g_byId.find(windowId);
    return found != g_byId.end() ? found->second : nullptr;
}

void RefreshFullScreenWindows()
{
    for (auto& entry : g_records) {
        if (entry.second.window != nullptr && entry.second.fullScreen) {
            EnterFullScreen(entry.second.window, entry.second.client);
            FillBlack(entry.first);
        }
    }
}

void FillBlack(HWND hwnd)
{
    SDL_Window* host = HostWindow(hwnd);
    if (host == nullptr) return;
    SDL_Surface* surface = SDL_GetWindowSurface(host);
    if (surface == nullptr) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(host);
}

}  // namespace sdl

namespace {

bool CreateSdl(BackendTable* table)
{
    using namespace sdl;
    if (!Start()) return false;
    table->capabilities = kBackendShowsWindows | kBackendHostClipboard | kBackendHostCursor;
    table->stop = Stop;
    table->pumpEvents = PumpEvents;
    table->createWindow = CreateHostWindow;
    table->destroyWindow = DestroyHostWindow;
    table->showWindow = ShowHostWindow;
    table->setWindowTitle = SetHostWindowTitle;
    table->placeWindow = PlaceHostWindow;
    table->setWindowIcon = SetHostWindowIcon;
    table->raiseWindow = RaiseHostWindow;
    table->fillRect = FillHostRect;
    table->presentFrame = PresentHostFrame;
    table->presentScaled = PresentHostScaled;
    table->desktopMode = DesktopMode;
    FillDisplay(table);
    table->showCursor = ShowHostCursor;
    table->warpCursor = WarpHostCursor;
    table->clipCursor = ClipHostCursor;
    table->queryCursor = QueryHostCursor;
    table->enableScreenSaver = EnableHostScreenSaver;
    table->getClipboardText = GetHostClipboardText;
    table->setClipboardText = SetHostClipboardText;
    FillAudio(table);
    // On X the desktop is the server: its names are kept there.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) FillXDesktopNames(table);
    return true;
}

}  // namespace

const BackendBootstrap kSdlBootstrap = {"sdl", sdl::Available, CreateSdl};

}  // namespace qzp
