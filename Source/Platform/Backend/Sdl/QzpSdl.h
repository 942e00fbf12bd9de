// The SDL back-end's own declarations, shared by its units. Only this folder includes SDL.
#pragma once

#include <SDL.h>

#include <string>

#include "../QzpBackend.h"
#include "../QzpBackendServices.h"

namespace qzp {
namespace sdl {

// Text at the edge: the platform speaks Shift-JIS, SDL speaks UTF-8. Bytes that do not
// convert are replaced by '?'.
std::string Utf8FromShiftJis(const std::string& text);
std::string ShiftJisFromUtf8(const std::string& text);

// The SDL window of a platform window (null for child windows, which SDL does not show
// separately), and the platform window of an SDL window id.
SDL_Window* HostWindow(HWND hwnd);
HWND WindowOfId(Uint32 windowId);

// Turns one SDL event into the window messages and input calls the program expects.
void TranslateEvent(const SDL_Event& event);

// Real pads (QzpSdlPads.cpp): SDL's game-controller subsystem started and stopped with the
// back-end, and its device, axis, hat and button events turned into the system's pads;
// false for an event that is not a pad's.
void StartPads();
void StopPads();
bool TranslatePadEvent(const SDL_Event& event);

// Paints the whole client area black and shows it (used until the program draws).
void FillBlack(HWND hwnd);

// Keeps the desktop's names (the window-class registry) as selections owned on the X
// server SDL shows windows on, through a connection of their own; leaves the table's
// entries empty when libX11 or the server cannot be reached.
void FillXDesktopNames(BackendTable* table);

// Display modes (QzpSdlDisplay.cpp): the entries that list the display's modes and switch
// to one; the mode a full-screen window takes (the one the program switched to, else the
// display's mode closest to the window's size; false when SDL knows none); and, from the
// back-end, putting every full-screen window into that mode again after a switch.
void FillDisplay(BackendTable* table);
bool FullScreenModeFor(int display, int width, int height, SDL_DisplayMode* mode);
void RefreshFullScreenWindows();

// Fills the audio entries: an SDL audio device fed by SDL's callback (QzpSdlAudio.cpp).
void FillAudio(BackendTable* table);

}  // namespace sdl
}  // namespace qzp
