// The seam between the portable platform layer and the host: a table of functions that one
// back-end fills. The portable part calls only through this table and never includes a
// host library's header.
//
// The portable part keeps every window's state (QzpWindowObject.h) and tells the back-end
// what changed; the back-end shows it and turns host events into window messages and input
// (QzpBackendServices.h lists what it may call). Texts cross the seam in Shift-JIS; a
// back-end converts at its own edge.
//
// Back-ends are tried in the order of one bootstrap list (QzpBackend.cpp): the one named by
// QZP_BACKEND (or the control surface), else the first that is available and starts. A
// back-end fills only the entries it has; every entry it leaves empty gets a default that
// does nothing sensible-and-harmless (see each entry), so the portable part calls every
// entry without testing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../QzpTypes.h"

namespace qzp {

struct IconImage;

// The PCM format the audio output plays: frames per second, 1 or 2 channels, 8 (unsigned)
// or 16 (signed, little-endian) bits.
struct AudioOutputFormat {
    int rate;
    int channels;
    int bits;
};
// A display mode: size in pixels, colour depth in bits per pixel, refresh rate in Hz (0 when
// the host does not say).
struct DisplayMode {
    int width;
    int height;
    int bitsPerPixel;
    int refreshRate;
};

// Fills `bytes` bytes of output in the format the output was opened with.
using AudioPullFunction = void (*)(uint8_t* out, size_t bytes);

// What a back-end can do, for the portable part and tests to read instead of asking which
// back-end runs.
enum BackendCapability : uint32_t {
    kBackendShowsWindows = 1u << 0,   // windows appear on a real display
    kBackendHostClipboard = 1u << 1,  // the clipboard is shared with other programs
    kBackendHostCursor = 1u << 2,     // queryCursor reports the host's pointer
    kBackendKeepsFrames = 1u << 3,    // presented frames are kept for tests to read
};

struct BackendTable {
    const char* name;
    uint32_t capabilities;  // BackendCapability bits
    // Stops the back-end at process end. Default: nothing.
    void (*stop)();
    // Turns host events into window messages; called on the windows' thread whenever the
    // program looks at its message queue. Default: nothing.
    void (*pumpEvents)();
    // A window came into being or went away. Default: true, nothing.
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
    // Shows the part `source` of a picture (inside the picture) scaled into `dest` of the
    // client area (client coordinates; it may reach beyond the client area, which clips it),
    // each client pixel taking the picture pixel under its centre (Window/QzpFrameScale.h),
    // and leaves the rest of the client area as it was shown. False when the back-end
    // cannot: the portable part then composes a client-sized frame and hands it to
    // presentFrame. Default: false.
    bool (*presentScaled)(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes,
                          const RECT& source, const RECT& dest);
    // The desktop's size and colour depth in bits per pixel. Default: 1920x1080, 32 bits.
    void (*desktopMode)(int* width, int* height, int* bitsPerPixel);
    // The display's modes as the host offers them (Window/QzpDisplayMode.h lists them for
    // the program). Default: the desktop mode at 60 Hz.
    void (*displayModes)(std::vector<DisplayMode>* modes);
    // What the display shows now (the full-screen mode in force, else the desktop).
    // Default: the desktop mode at 60 Hz.
    void (*currentDisplayMode)(DisplayMode* mode);
    // Switches the display to a full-screen mode the portable part found in displayModes
    // (null: back to the desktop's own mode). False when the host refuses. Default: true
    // for null and for a mode of the desktop's size, false for any other.
    bool (*setDisplayMode)(const DisplayMode* mode);
    // Cursor: shown or hidden, warped, confined (null: released), and where it is; false
    // from queryCursor when the back-end does not know (the portable part's record counts).
    // Default: nothing, and false.
    void (*showCursor)(bool shown);
    void (*warpCursor)(int x, int y);
    void (*clipCursor)(const RECT* rect);
    bool (*queryCursor)(POINT* point);
    // The screen saver may (or may not) start. Default: nothing.
    void (*enableScreenSaver)(bool enabled);
    // The host's clipboard, in Shift-JIS; false from getClipboardText when it holds no text.
    // Default: a clipboard that stays empty.
    bool (*getClipboardText)(std::string* text);
    void (*setClipboardText)(const std::string& text);
    // Names held on the desktop, which is how programs on one desktop see each other's
    // window classes (Window/QzpDesktopRegistry.h). holdDesktopName takes a name for this
    // process until released or the process ends: a token, or null when another process
    // (or this one) holds it. desktopNameHeld says whether any process holds it.
    // Default: abstract Unix sockets named after the user and DesktopName().
    void* (*holdDesktopName)(const char* name);
    void (*releaseDesktopName)(void* token);
    bool (*desktopNameHeld)(const char* name);
    // Audio output: opens the host's output at a PCM format; from then on the back-end takes
    // sound from `pull` on a thread of its own, at the output's pace, until closeAudio
    // (after which `pull` is no longer called). False when the host has no audio output.
    // audioDeviceName describes the output for the device list. Default: the headless
    // output (Headless/QzpHeadlessAudio.h), which takes sound at real-time rate.
    bool (*openAudio)(const AudioOutputFormat& format, AudioPullFunction pull);
    void (*closeAudio)();
    const char* (*audioDeviceName)();
};

// One entry of the bootstrap list. `available` is a cheap check (is there anything to
// connect to?); `create` starts the back-end and fills the entries it has, or returns
// false when it cannot run here after all.
struct BackendBootstrap {
    const char* name;
    bool (*available)();
    bool (*create)(BackendTable* table);
};

extern const BackendBootstrap kHeadlessBootstrap;
#ifdef QZP_HAVE_SDL2
extern const BackendBootstrap kSdlBootstrap;
#endif

// The back-end in use, chosen once on first use (see the top of this file). An unknown
// QZP_BACKEND ends the process with status 2 and one line on standard error.
const BackendTable& Backend();

// Ends the process (status 2, one line on standard error) when QZP_BACKEND names no
// back-end this program has. The program entry checks this before running the program.
void RefuseUnknownBackendRequest();

// Asks for a back-end by name before the first use (the control surface's UseBackend).
void RequestBackend(const char* name);

// The back-end's name ("sdl" or "headless"); chooses it when none is chosen yet.
const char* BackendName();

// The desktop the windows of this process live on, for names held through the default
// desktop-name entries: the headless desktop is the process's own unless QZP_DESKTOP
// names a shared one; a display back-end names its display.
const std::string& DesktopName();

}  // namespace qzp
