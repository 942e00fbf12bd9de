// A small program for the real-window presentation test: on the SDL back-end it shows a
// picture scaled 2x into its whole client area, then a second, tiny picture scaled into a
// corner of it, and reads the window's pixels back from the X server (XGetImage on the
// window's own X drawable) to check that the window really shows both, with the first
// picture kept outside the second. It also checks that the window was made without an
// OpenGL context (the framebuffer-acceleration hint "0"). It prints "backend <name>", one
// line per check, and "FAIL: ..." for each check that fails; its exit status is 0 only
// when all passed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Control/QzpControl.h"
#include "System/QzpThread.h"
#include "Window/QzpDisplayMode.h"
#include "Window/QzpMessages.h"
#include "Window/QzpPresent.h"
#include "Window/QzpWindow.h"

// The X headers come last: they define macros (Expose, None ...) that clash with names
// of the platform's headers.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x_channel.h"

using namespace qzp;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The second picture's destination: 2x2 pixels shown over 4x4 at (8, 8).
constexpr int kCornerX = 8, kCornerY = 8;
const uint32_t kCorner[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu};

int g_failures = 0;

void Check(bool passed, const char* what)
{
    std::printf("%s%s\n", passed ? "ok: " : "FAIL: ", what);
    if (!passed) ++g_failures;
}

// The first picture, 32 x 24: each pixel says where it is.
uint32_t Pixel(int x, int y) { return (static_cast<uint32_t>(x * 8) << 16) | (static_cast<uint32_t>(y * 10) << 8) | 0x40u; }

// What the client area must show, pixel (x, y).
uint32_t Expected(int x, int y)
{
    if (x >= kCornerX && x < kCornerX + 4 && y >= kCornerY && y < kCornerY + 4) {
        return kCorner[((y - kCornerY) / 2) * 2 + (x - kCornerX) / 2];
    }
    return Pixel(x / 2, y / 2);
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

SDL_Window* FindHostWindow()
{
    for (Uint32 id = 1; id < 64; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
}

// Reads the window's pixels as 0x00RRGGBB; the number of pixels that differ from Expected.
int Mismatches(Display* display, Window window, int* firstX, int* firstY, uint32_t* got)
{
    XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return kWidth * kHeight;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const uint32_t rgb = (XPixelChannel(pixel, image->red_mask) << 16) | (XPixelChannel(pixel, image->green_mask) << 8) |
                                 XPixelChannel(pixel, image->blue_mask);
            if (rgb != Expected(x, y)) {
                if (wrong == 0) {
                    *firstX = x;
                    *firstY = y;
                    *got = rgb;
                }
                ++wrong;
            }
        }
    }
    XDestroyImage(image);
    return wrong;
}

}  // namespace

int main()
{
    control::UseBackend("sdl");
    std::printf("backend %s\n", control::BackendName());
    if (std::strcmp(control::BackendName(), "sdl") != 0) {
        std::printf("FAIL: the SDL back-end did not start\n");
        return 1;
    }
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "PresentProbe";
    if (RegisterClassExA(&windowClass) == 0) {
        std::printf("FAIL: no window class\n");
        return 1;
    }
    HWND hwnd = CreateWindowExA(0, "PresentProbe", "PresentProbe", WS_POPUP | WS_VISIBLE, 100, 100, kWidth, kHeight,
                                nullptr, nullptr, nullptr, nullptr);
    if (hwnd == nullptr) {
        std::printf("FAIL: no window\n");
        return 1;
    }
    const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    Check(hint != nullptr && std::strcmp(hint, "0") == 0, "the framebuffer-acceleration hint is \"0\"");
    SDL_Window* host = FindHostWindow();
    Check(host != nullptr, "the window is an SDL window");
    if (host == nullptr) return 1;
    Check((SDL_GetWindowFlags(host) & SDL_WINDOW_OPENGL) == 0, "the window has no OpenGL flag");
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool onX = SDL_GetWindowWMInfo(host, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
    Check(onX, "the window is an X window");
    if (!onX) return 1;
    Display* display = XOpenDisplay(nullptr);
    Check(display != nullptr, "the probe reaches the X server");
    if (display == nullptr) return 1;

    std::vector<uint32_t> picture(32 * 24);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) picture[y * 32 + x] = Pixel(x, y);
    }
    const RECT corner{kCornerX, kCornerY, kCornerX + 4, kCornerY + 4};
    // The window may be painted over while it is being mapped (exposure): show the pictures
    // again until the server has them or two seconds have passed.
    int wrong = kWidth * kHeight, firstX = -1, firstY = -1;
    uint32_t got = 0;
    for (int attempt = 0; attempt < 40 && wrong != 0; ++attempt) {
        Pump();
        const BOOL whole = PresentToWindow(hwnd, picture.data(), 32, 24, 32 * 4, nullptr, nullptr);
        const BOOL part = PresentToWindow(hwnd, kCorner, 2, 2, 2 * 4, nullptr, &corner);
        if (!whole || !part) {
            std::printf("FAIL: PresentToWindow refused the pictures\n");
            return 1;
        }
        Sleep(50);
        Pump();
        wrong = Mismatches(display, info.info.x11.window, &firstX, &firstY, &got);
    }
    if (wrong != 0) {
        std::printf("FAIL: %d pixels differ; first at %d,%d: 0x%06X, expected 0x%06X\n", wrong, firstX, firstY, got,
                    Expected(firstX, firstY));
        ++g_failures;
    } else {
        std::printf("ok: the X server shows the scaled picture and the corner over it\n");
    }
    Check(SDL_GL_GetCurrentContext() == nullptr, "no OpenGL context was made");

    // The display's modes as SDL reports the server's screen (1920x1080, set by the test).
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    Check(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmPelsWidth == 1920 &&
              mode.dmPelsHeight == 1080 && mode.dmBitsPerPel == 32 && mode.dmDisplayFrequency > 1,
          "the mode in force is the server's 1920x1080 screen at 32 bits");
    bool listed32 = false, listed16 = false;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode) && i < 1000; ++i) {
        if (mode.dmPelsWidth == 1920 && mode.dmPelsHeight == 1080) {
            listed32 = listed32 || mode.dmBitsPerPel == 32;
            listed16 = listed16 || mode.dmBitsPerPel == 16;
        }
    }
    Check(listed32 && listed16, "1920x1080 is listed at 32 and 16 bits");
    DEVMODEA wanted{};
    wanted.dmSize = sizeof(wanted);
    wanted.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    wanted.dmBitsPerPel = 16;
    wanted.dmPelsWidth = 1920;
    wanted.dmPelsHeight = 1080;
    Check(ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL, "a listed mode can be switched to");
    wanted.dmPelsWidth = 1234;
    Check(ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN) == DISP_CHANGE_BADMODE, "a size the server lacks is refused");
    Check(ChangeDisplaySettingsA(nullptr, 0) == DISP_CHANGE_SUCCESSFUL, "the desktop comes back");
    XCloseDisplay(display);
    DestroyWindow(hwnd);
    UnregisterClassA("PresentProbe", nullptr);
    return g_failures == 0 ? 0 : 1;
}
