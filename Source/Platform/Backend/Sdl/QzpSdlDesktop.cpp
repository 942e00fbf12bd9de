// The desktop's names on an X server: what lets programs showing windows on one X server
// see each other's window classes, however each spelled DISPLAY (":95", "unix:95",
// ":95.0" and "localhost:95" can all be the same server, and the server is what counts).
//
// A name is a selection of the server ("_QZP_DESKTOP_" + the name) owned by an unmapped
// window of this process's own connection. The server drops a selection when its owner's
// connection closes, so a program that ends (or crashes) leaves nothing behind.
//
// libX11 is loaded when first needed (SDL loads it the same way), so the program links no
// X library; without it, or without a server, the table keeps its default names.
#include "QzpSdl.h"

// After the platform's headers, so that Xlib's macros (None, True, False ...) reach only
// this file's own code.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace qzp {
namespace sdl {
namespace {

struct XNames {
    Display* (*openDisplay)(const char*);
    Window (*defaultRootWindow)(Display*);
    Window (*createSimpleWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                 unsigned long);
    Atom (*internAtom)(Display*, const char*, Bool);
    Window (*getSelectionOwner)(Display*, Atom);
    int (*setSelectionOwner)(Display*, Atom, Window, Time);
    int (*grabServer)(Display*);
    int (*ungrabServer)(Display*);
    int (*sync)(Display*, Bool);
    Display* display;
    Window owner;
};

std::mutex g_lock;
XNames g_x{};

template <typename Function>
bool Load(void* library, const char* name, Function** function)
{
    *function = reinterpret_cast<Function*>(dlsym(library, name));
    return *function != nullptr;
}

bool Connect()
{
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    XNames x{};
    if (!Load(library, "XOpenDisplay", &x.openDisplay) || !Load(library, "XDefaultRootWindow", &x.defaultRootWindow) ||
        !Load(library, "XCreateSimpleWindow", &x.createSimpleWindow) ||
        !Load(library, "XInternAtom", &x.internAtom) || !Load(library, "XGetSelectionOwner", &x.getSelectionOwner) ||
        !Load(library, "XSetSelectionOwner", &x.setSelectionOwner) || !Load(library, "XGrabServer", &x.grabServer) ||
        !Load(library, "XUngrabServer", &x.ungrabServer) || !Load(library, "XSync", &x.sync)) {
        dlclose(library);
        return false;
    }
    // The library and the connection stay for the life of the process: the connection is
    // what holds the names.
    x.display = x.openDisplay(nullptr);
    if (x.display == nullptr) {
        dlclose(library);
        return false;
    }
    x.owner = x.createSimpleWindow(x.display, x.defaultRootWindow(x.display), 0, 0, 1, 1, 0, 0, 0);
    x.sync(x.display, False);
    g_x = x;
    return true;
}

Atom NameAtom(const char* name)
{
    return g_x.internAtom(g_x.display, (std::string("_QZP_DESKTOP_") + name).c_str(), False);
}

// The token is the selection's atom; this process's window owns it while held.
void* HoldXName(const char* name)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const Atom atom = NameAtom(name);
    // With the server grabbed no other program can take the name between look and take.
    g_x.grabServer(g_x.display);
    const bool free = g_x.getSelectionOwner(g_x.display, atom) == None;
    if (free) g_x.setSelectionOwner(g_x.display, atom, g_x.owner, CurrentTime);
    g_x.ungrabServer(g_x.display);
    g_x.sync(g_x.display, False);
    if (!free || g_x.getSelectionOwner(g_x.display, atom) != g_x.owner) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(atom));
}

void ReleaseXName(void* token)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const Atom atom = static_cast<Atom>(reinterpret_cast<uintptr_t>(token));
    if (g_x.getSelectionOwner(g_x.display, atom) == g_x.owner) {
        g_x.setSelectionOwner(g_x.display, atom, None, CurrentTime);
        g_x.sync(g_x.display, False);
    }
}

bool XNameHeld(const char* name)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_x.getSelectionOwner(g_x.display, NameAtom(name)) != None;
}

}  // namespace

void FillXDesktopNames(BackendTable* table)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_x.display == nullptr && !Connect()) return;
    }
    table->holdDesktopName = HoldXName;
    table->releaseDesktopName = ReleaseXName;
    table->desktopNameHeld = XNameHeld;
}

}  // namespace sdl
}  // namespace qzp
