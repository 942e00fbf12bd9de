// Choosing the back-end: the bootstrap list, the request by name, the refusal of a name
// that is no back-end, and the defaults for the entries a back-end leaves empty.
#include "QzpBackend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "../System/QzpBackendName.h"
#include "../Window/QzpDesktopRegistry.h"
#include "Headless/QzpHeadlessAudio.h"

namespace qzp {
namespace {

// Tried in this order when no back-end is named: a real display first.
const BackendBootstrap* const kBootstraps[] = {
#ifdef QZP_HAVE_SDL2
    &kSdlBootstrap,
#endif
    &kHeadlessBootstrap,
};

const char* const kNoDisplayMessage =
    "qz: no display is reachable, so the program runs without a window. "
    "Set DISPLAY to an X server (or run it under xvfb-run) to see it.\n";

BackendTable g_table;
std::once_flag g_chosen;
const char* g_requested = nullptr;  // set by the control surface before first use
std::string g_desktop;

// ---- Defaults for the entries a back-end leaves empty ------------------------------------

template <typename Function>
struct Entry {
    using Type = Function;
};

// The fallback's type is taken from the entry, so a lambda without captures converts to it.
template <typename Function>
void Fill(Function*& entry, typename Entry<Function>::Type* fallback)
{
    if (entry == nullptr) entry = fallback;
}

// The back-end's desktop mode at 60 Hz: the only mode of a back-end that lists none.
DisplayMode DesktopAt60Hz()
{
    DisplayMode desktop{0, 0, 0, 60};
    g_table.desktopMode(&desktop.width, &desktop.height, &desktop.bitsPerPixel);
    return desktop;
}

void FillDefaults(BackendTable* table)
{
    Fill(table->stop, [] {});
    Fill(table->pumpEvents, [] {});
    Fill(table->createWindow, [](HWND) { return true; });
    Fill(table->destroyWindow, [](HWND) {});
    Fill(table->showWindow, [](HWND, int) {});
    Fill(table->setWindowTitle, [](HWND, const char*) {});
    Fill(table->placeWindow, [](HWND) {});
    Fill(table->setWindowIcon, [](HWND, const IconImage*) {});
    Fill(table->raiseWindow, [](HWND) {});
    Fill(table->fillRect, [](HWND, const RECT&, uint32_t) {});
    Fill(table->presentFrame, [](HWND, const uint32_t*, int, int, int) {});
    Fill(table->desktopMode, [](int* width, int* height, int* bitsPerPixel) {
        if (width != nullptr) *width = 1920;
        if (height != nullptr) *height = 1080;
        if (bitsPerPixel != nullptr) *bitsPerPixel = 32;
    });
    Fill(table->presentScaled,
         [](HWND, const uint32_t*, int, int, int, const RECT&, const RECT&) { return false; });
    Fill(table->displayModes, [](std::vector<DisplayMode>* modes) { modes->assign(1, DesktopAt60Hz()); });
    Fill(table->currentDisplayMode, [](DisplayMode* mode) { *mode = DesktopAt60Hz(); });
    Fill(table->setDisplayMode, [](const DisplayMode* mode) {
        if (mode == nullptr) return true;
        int width = 0, height = 0;
        g_table.desktopMode(&width, &height, nullptr);
        return mode->width == width && mode->height == height;
    });
    Fill(table->showCursor, [](bool) {});
    Fill(table->warpCursor, [](int, int) {});
    Fill(table->clipCursor, [](const RECT*) {});
    Fill(table->queryCursor, [](POINT*) { return false; });
    Fill(table->enableScreenSaver, [](bool) {});
    Fill(table->getClipboardText, [](std::string*) { return false; });
    Fill(table->setClipboardText, [](const std::string&) {});
    Fill(table->holdDesktopName, desktop::HoldSocketName);
    Fill(table->releaseDesktopName, desktop::ReleaseSocketName);
    Fill(table->desktopNameHeld, desktop::SocketNameHeld);
    Fill(table->openAudio, headless::OpenAudio);
    Fill(table->closeAudio, headless::CloseAudio);
    Fill(table->audioDeviceName, headless::AudioDeviceName);
}

// ---- Choosing ---------------------------------------------------------------------------

// The name asked for, or null: the control surface's, else QZP_BACKEND (empty is unset).
const char* RequestedName()
{
    if (g_requested != nullptr) return g_requested;
    const char* value = std::getenv("QZP_BACKEND");
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

const BackendBootstrap* FindBootstrap(const char* name)
{
    for (const BackendBootstrap* bootstrap : kBootstraps) {
        if (std::strcmp(bootstrap->name, name) == 0) return bootstrap;
    }
    return nullptr;
}

[[noreturn]] void RefuseName(const char* name)
{
    std::string valid;
    for (const BackendBootstrap* bootstrap : kBootstraps) {
        if (!valid.empty()) valid += ", ";
        valid += bootstrap->name;
    }
    std::fprintf(stderr, "QZP_BACKEND=%s is not a back-end; valid: %s\n", name, valid.c_str());
    std::fflush(stderr);
    std::exit(2);
}

bool TryBootstrap(const BackendBootstrap& bootstrap)
{
    BackendTable table{};
    if (!bootstrap.available() || !bootstrap.create(&table)) return false;
    table.name = bootstrap.name;
    FillDefaults(&table);
    g_table = table;
    return true;
}

// ":0.0" and ":0" are the same display for our purpose (an X server is told apart by the
// back-end itself; this names the desktop where it does not).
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

// A headless desktop is the process's own, so unrelated headless runs never meet, unless
// QZP_DESKTOP names one that several processes share.
std::string HeadlessDesktop()
{
    const char* shared = std::getenv("QZP_DESKTOP");
    if (shared != nullptr && shared[0] != '\0') return std::string("named:") + shared;
    return "private:" + std::to_string(getpid());
}

void Choose()
{
    const char* wanted = RequestedName();
    const BackendBootstrap* named = nullptr;
    if (wanted != nullptr) {
        named = FindBootstrap(wanted);
        if (named == nullptr) RefuseName(wanted);
    }
    if (named != nullptr) {
        // A named back-end that cannot start here leaves the headless desktop, which always can.
        if (!TryBootstrap(*named)) TryBootstrap(kHeadlessBootstrap);
    } else {
        // The list ends with the headless desktop, so the first that starts is always found.
        for (const BackendBootstrap* bootstrap : kBootstraps) {
            if (TryBootstrap(*bootstrap)) break;
        }
    }
    // Whoever did not ask for a window-less run is told why there is no window.
    const bool askedForHeadless = named == &kHeadlessBootstrap;
    if ((g_table.capabilities & kBackendShowsWindows) == 0 && !askedForHeadless) {
        std::fputs(kNoDisplayMessage, stderr);
    }
    g_desktop = (g_table.capabilities & kBackendShowsWindows) != 0 ? DisplayDesktop() : HeadlessDesktop();
    std::atexit([] { g_table.stop(); });
}

}  // namespace

const BackendTable& Backend()
{
    std::call_once(g_chosen, Choose);
    return g_table;
}

void RefuseUnknownBackendRequest()
{
    const char* wanted = RequestedName();
    if (wanted != nullptr && FindBootstrap(wanted) == nullptr) RefuseName(wanted);
}

const char* BackendName() { return Backend().name; }

const std::string& DesktopName()
{
    Backend();
    return g_desktop;
}

void RequestBackend(const char* name) { g_requested = name; }

}  // namespace qzp
