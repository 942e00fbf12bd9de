#include "QzpBackend.h"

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

void Choose()
{
    const char* wanted = g_requested;
    if (wanted == nullptr) wanted = std::getenv("QZP_BACKEND");
    if (wanted != nullptr && std::strcmp(wanted, "headless") == 0) {
        HeadlessBackendBootstrap(&g_table);
        g_table.start();
        return;
    }
    BackendTable sdl{};
    if (SdlBackendBootstrap(&sdl) && sdl.start()) {
        g_table = sdl;
        return;
    }
    if (wanted == nullptr || std::strcmp(wanted, "sdl") == 0) {
        std::fprintf(stderr,
                     "qz: no display is reachable, so the program runs without a window. "
                     "Set DISPLAY to an X server (or run it under xvfb-run) to see it.\n");
    }
    HeadlessBackendBootstrap(&g_table);
    g_table.start();
}

}  // namespace

const BackendTable& Backend()
{
    std::call_once(g_chosen, Choose);
    return g_table;
}

namespace control {

void UseBackend(const char* name) { g_requested = name; }

const char* BackendName() { return Backend().name; }

}  // namespace control
}  // namespace qzp
