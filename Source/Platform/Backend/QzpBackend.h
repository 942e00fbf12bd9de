// The seam between the portable platform layer and the host: a table of functions that one
// back-end fills. The portable part calls only through this table and never includes a
// host library's header.
//
// The portable part keeps every window's state (QzpWindowObject.h) and tells the back-end
// what changed; the back-end shows it and turns host events into window messages. Texts
// cross the seam in Shift-JIS; a back-end converts at its own edge.
#pragma once

#include <cstdint>
#include <string>

#include "../QzpTypes.h"

namespace qzp {

struct IconImage;

struct BackendTable {
    const char* name;
    // Starts the back-end; false when it cannot run here (for example no display).
    bool (*start)();
    void (*stop)();
    // Turns host events into window messages; called on the windows' thread whenever the
    // program looks at its message queue.
    void (*pumpEvents)();
    // A window came into being or went away.
    bool (*createWindow)(HWND hwnd);
    void (*destroyWindow)(HWND hwnd);
    // The window's visibility or minimised state changed (the show command that did it).
    void (*showWindow)(HWND hwnd, int command);
    void (*setWindowTitle)(HWND hwnd, const char* title);
    // The window's rectangles, styles or topmost state changed.
    void (*placeWindow)(HWND hwnd);
    void (*setWindowIcon)(HWND hwnd, const IconImage* icon);
    // The program asks for the window to be in front and have the keyboard.
    void (*raiseWindow)(HWND hwnd);
    // Fills a rectangle of the client area (client coordinates) with a colour 0x00RRGGBB.
    void (*fillRect)(HWND hwnd, const RECT& rect, uint32_t rgb);
    // Shows a finished frame in the client area (pixels 0x00RRGGBB, rows top-down).
    void (*presentFrame)(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes);
    // The desktop's size and colour depth in bits per pixel.
    void (*desktopMode)(int* width, int* height, int* bitsPerPixel);
    // Cursor: shown or hidden, warped, confined (null: released), and where it is; false
    // from queryCursor when the back-end does not know (the portable part's record counts).
    void (*showCursor)(bool shown);
    void (*warpCursor)(int x, int y);
    void (*clipCursor)(const RECT* rect);
    bool (*queryCursor)(POINT* point);
    // The screen saver may (or may not) start.
    void (*enableScreenSaver)(bool enabled);
    // The host's clipboard, in Shift-JIS; false from getClipboardText when it holds no text.
    bool (*getClipboardText)(std::string* text);
    void (*setClipboardText)(const std::string& text);
};

// Fills `*table` from the functions of a back-end, which every back-end defines under the
// same names (Start, Stop, PumpEvents, CreateHostWindow, ...) in the scope that uses this.
// One list for all back-ends keeps them from drifting apart as the table grows.
#define QZP_FILL_BACKEND_TABLE(table, backendName)                  \
    do {                                                            \
        *(table) = BackendTable{};                                  \
        (table)->name = (backendName);                              \
        (table)->start = Start;                                     \
        (table)->stop = Stop;                                       \
        (table)->pumpEvents = PumpEvents;                           \
        (table)->createWindow = CreateHostWindow;                   \
        (table)->destroyWindow = DestroyHostWindow;                 \
        (table)->showWindow = ShowHostWindow;                       \
        (table)->setWindowTitle = SetHostWindowTitle;               \
        (table)->placeWindow = PlaceHostWindow;                     \
        (table)->setWindowIcon = SetHostWindowIcon;                 \
        (table)->raiseWindow = RaiseHostWindow;                     \
        (table)->fillRect = FillHostRect;                           \
        (table)->presentFrame = PresentHostFrame;                   \
        (table)->desktopMode = DesktopMode;                         \
        (table)->showCursor = ShowHostCursor;                       \
        (table)->warpCursor = WarpHostCursor;                       \
        (table)->clipCursor = ClipHostCursor;                       \
        (table)->queryCursor = QueryHostCursor;                     \
        (table)->enableScreenSaver = EnableHostScreenSaver;         \
        (table)->getClipboardText = GetHostClipboardText;           \
        (table)->setClipboardText = SetHostClipboardText;           \
    } while (false)

// Each back-end's bootstrap fills a table. A back-end that is not built returns false.
bool HeadlessBackendBootstrap(BackendTable* table);
bool SdlBackendBootstrap(BackendTable* table);

// The back-end in use, chosen once on first use: the one named by the control surface or
// the QZP_BACKEND environment variable ("headless" or "sdl"); otherwise SDL when a display
// is reachable, else headless.
const BackendTable& Backend();

// The desktop the windows of this process live on; programs on the same desktop see each
// other's window classes. QZP_DESKTOP names it explicitly. Otherwise: the X display for the
// SDL back-end; one headless desktop shared by the user's programs when no display was
// reachable; a desktop of its own for a process that asked for the headless back-end (so
// tests running side by side do not meet).
const std::string& DesktopName();

}  // namespace qzp
