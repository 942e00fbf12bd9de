// What the rest of the engine may know of the main window: its start and end, its handle
// and thread, its state flags and the choices made at its start-up. The window's record
// stays private to Windows/ (QzWindow.h).
#pragma once

#include "../../../Platform/QzpTypes.h"

// ---- Start-up and shut-down (QzWindowStartup.cpp) ------------------------------------
int StartMainWindow();
int EndMainWindow();
int UnregisterMainWindowClass();
// The class name the window was registered under.
const char* MainWindowClassName();
int IsUserWindowMode();
// Brings the main window to the foreground (and makes it topmost when asked).
int BringMainWindowToFront(int topmost);
// Completes the bookkeeping of an explicit window size used during start-up.
int MarkExplicitWindowSizeConsumed();

// ---- The window and its thread (QzWindow.cpp) ----------------------------------------
qzp::HWND GetMainWindowHandle();
// The thread that ran the window start-up (0 before it).
qzp::DWORD GetMainThreadId();
// The desktop's size and colour depth (bits per pixel times planes).
int GetDesktopMode(int* width, int* height, int* colorDepth);
// The window is layered (SetLayeredWindow) / minimised now.
int IsMainWindowLayered();
int IsMainWindowMinimised();
// Lays the main window out again for the current screen size (windowed mode).
int ReapplyWindowLayout();
// The character set and code page chosen at start-up.
int GetCharacterSet();
int GetCharacterCodePage();
// The character set for an OEM code page: 932 -> 1, 949 -> 2, 950 -> 3, 936 -> 4, other -> 1
// (with code page 0).
int CharacterSetForCodePage(int oemCodePage, int* codePage);

// ---- Message processing (QzWindowMessage.cpp) -----------------------------------------
// The pump body without the engine call lock (engine code that waits uses it).
int PumpWindowMessagesBody();
// The engine is ending: message pumping is limited from now on.
int MarkMainWindowEnding();
// A close message has been posted to the window (by the engine or the user's close).
int IsMainWindowClosePosted();
// The window has received its destroy message.
int IsMainWindowDestroyed();
