#include "QzpBackend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "../Control/QzpControl.h"

namespace qzp {
namespace {

BackendTable g_table;
std::once_flag g_chosen;
const char* g_requested = nullptr;  // set by the control surface before first use
std::string g_desktop;

bool Named(const char* wanted, const char* name) { return wanted != nullptr && std::strcmp(wanted, name) == 0; }

// ":0.0" and ":0" are the same display for our purpose.
std::string DisplayDesktop()
{
    const char* display = std::getenv("DISPLAY");
    std::string name = display != nullptr ? display : "";
    size_t colon = name.rfind(':');
    size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
    if (dot != std::string::npos) name.resize(dot);
    if (name.empty()) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        name = std::string("wayland:") + (wayland != nullptr ? wayland : "");
    }
    return "display" + name;
}

void StartHeadless(bool askedFor)
{
    HeadlessBackendBootstrap(&g_table);
    g_table.start();
    g_desktop = askedFor ? "private" + std::to_string(getpid()) : "headless";
}

void Choose()
{
    const char* wanted = g_requested;
    if (wanted == nullptr) wanted = std::getenv("QZP_BACKEND");
    if (Named(wanted, "headless")) {
        StartHeadless(true);
    } else {
        BackendTable sdl{};
        if (SdlBackendBootstrap(&sdl) && sdl.start()) {
            g_table = sdl;
            g_desktop = DisplayDesktop();
            std::atexit([] { g_table.stop(); });
        } else {
            if (wanted == nullptr || Named(wanted, "sdl")) {
                std::fprintf(stderr,
                             "qz: no display is reachable, so the program runs without a window. "
                             "Set DISPLAY to an X server (or run it under xvfb-run) to see it.\n");
            }
            StartHeadless(false);
        }
    }
    const char* desktop = std::getenv("QZP_DESKTOP");
    if (desktop != nullptr && desktop[0] != '\0') g_desktop = desktop;
}

}  // namespace

const BackendTable& Backend()
{
    std::call_once(g_chosen, Choose);
    return g_table;
}

const std::string& DesktopName()
{
    Backend();
    return g_desktop;
}

namespace control {

void UseBackend(const char* name) { g_requested = name; }

const char* BackendName() { return Backend().name; }

}  // namespace control
}  // namespace qzp
