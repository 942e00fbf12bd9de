// The seam between the portable platform layer and the host: a table of functions that one
// back-end fills. The portable part calls only through this table and never includes a
// host library's header.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

struct BackendTable {
    const char* name;
    // Starts the back-end; false when it cannot run here (for example no display).
    bool (*start)();
    void (*stop)();
    // Turns host events into window messages; called on the windows' thread whenever the
    // program looks at its message queue.
    void (*pumpEvents)();
    // A window came into being, changed, or went away.
    bool (*createWindow)(HWND hwnd);
    void (*destroyWindow)(HWND hwnd);
    void (*showWindow)(HWND hwnd, int command);
    void (*setWindowTitle)(HWND hwnd, const char* title);
    void (*placeWindow)(HWND hwnd);
    // The desktop's size and colour depth in bits per pixel.
    void (*desktopMode)(int* width, int* height, int* bitsPerPixel);
};

// Each back-end's bootstrap fills a table. A back-end that is not built returns false.
bool HeadlessBackendBootstrap(BackendTable* table);
bool SdlBackendBootstrap(BackendTable* table);

// The back-end in use, chosen once on first use: the one named by the control surface or
// the QZP_BACKEND environment variable ("headless" or "sdl"); otherwise SDL when a display
// is reachable, else headless.
const BackendTable& Backend();

}  // namespace qzp
