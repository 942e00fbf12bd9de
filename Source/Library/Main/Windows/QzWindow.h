// The main window's record and the functions the Windows units share. Private to
// Windows/: the rest of the engine reaches the window through QzWindowAccess.h.
#pragma once

#include <cstddef>

#include "../../../Platform/QzpTypes.h"
#include "../../../Platform/Window/QzpWindow.h"  // WNDPROC, HHOOK
#include "../QzLib.h"                            // MessageHook
#include "QzWindowAccess.h"

constexpr int kActivationQueueSize = 512;
constexpr int kMaxMessageWindows = 100;
constexpr int kMaxDroppedFiles = 1000;
constexpr int kDroppedNameSize = 260;
constexpr int kCharInputSize = 256;
constexpr int kStyleTypeCount = 11;

// Options: set by the program, kept across the window start-up.
struct WindowOptions {
    char title[256];
    char className[256];
    int iconId;
    qzp::HICON iconHandle;
    int windowed;
    int styleType;
    int resizable;
    int keepAspect;
    double scaleX, scaleY;
    int explicitWidth, explicitHeight, explicitSizeSet;
    int positionX, positionY, positionSet;
    int toggleAllowed;
    int (*toggleCallback)(int data);
    int toggleCallbackData;
    int hidden;
    int minimisedStart;
    int closeDisabled;
    int noQuitOnDestroy;
    int allowDoubleStart;
    int layered;
    qzp::HWND userWindow;
    qzp::HWND userChildWindow;
    MessageHook messageHook;
    int messageHookConsumed;
    int useIme;
    qzp::HMODULE resourceModule;
    int alwaysRun;
    int (*activationCallback)(int active, int data);
    int activationCallbackData;
    int clipCursorOption;
    qzp::HWND dialogWindow;
    qzp::HWND messageWindows[kMaxMessageWindows];
    int messageWindowCount;
    int characterSet;   // 0 default, 1 Shift-JIS, 2 Hangul, 3 Big5, 4 GB2312
    int codePage;
    int characterSetChosen;
    int dragAcceptFiles;
    qzp::HMENU menu;
    void* windowRegion;

    // System-key blocking.
    int sysKeyBlocking;
    char sysKeyLibraryPath[260];
    int sysKeyFileWritten;        // the library was written out and is deleted at shut-down
    qzp::HMODULE sysKeyModule;    // the hook library while the hooks are installed
    qzp::HHOOK sysKeyHooks[2];
    int screenSaverRunningAnnounced;

    // The picture shown in the window while the program is inactive.
    int backgroundPictureSet;
    char backgroundPictureFile[260];
    void* backgroundPictureData;  // a copy of the image bytes for the memory variant
    int backgroundPictureSize;
    int backgroundPictureGraph;   // graphic handle, -1 when none
};

struct ActivationEntry {
    int wParam;
    int fromActivateApp;
};

struct MainWindowState {
    WindowOptions options;

    qzp::HWND mainWindow;
    qzp::HINSTANCE instance;
    qzp::DWORD mainThreadId;
    qzp::RECT windowRect;
    qzp::RECT clientRectOnScreen;
    int titleBarHeight;
    int stylesApplied;
    int modeChanging;
    int mouseDisplay;
    int painting;
    int painted;
    int displayChanged;
    int layoutRunning;
    int explicitSizeConsumePending;
    int desktopWidth, desktopHeight, desktopColorDepth;
    qzp::WNDPROC userWindowProc;

    // Activity (message processing).
    int appActive;
    int windowMinimised;
    int quitFlag;
    int windowDestroyed;
    int closePosted;
    int closeState;       // 0 normal, 1 engine ending, 4 close refused
    int inPump;
    int hookGuard;
    int windowCreating;
    ActivationEntry activationQueue[kActivationQueueSize];
    int activationRead, activationWrite, activationCount;
    int stopFlag, stopTime;
    int repaintPending, repaintTime;
    int modeToggleRequest;
    int cursorClipped;
    int fullScreenDeactivated;
    qzp::HACCEL acceleratorTable;

    // Mouse input recorded by the window procedure.
    int mouseButtonPresses;  // bit 0 left, bit 1 right, bit 2 middle
    int wheelVertical, wheelHorizontal;

    // Characters for the character-input buffer, oldest first.
    unsigned char charInput[kCharInputSize];
    int charInputCount;

    // Names of dropped files (Shift-JIS), in the order they arrived.
    char droppedFiles[kMaxDroppedFiles][kDroppedNameSize];
    int droppedFileCount;
};
extern MainWindowState g_window;

constexpr int kCloseNormal = 0;
constexpr int kCloseEnding = 1;
constexpr int kCloseRefused = 4;

// ---- Options (QzWindowOptions.cpp) ---------------------------------------------------
// Copies as much of `source` (nullptr: empty) as fits `size` bytes with the terminator.
void CopyText(char* destination, const char* source, size_t size);

// ---- Styles, mode and foreground (QzWindowMode.cpp) ----------------------------------
// The styles of the current style type for a windowed or full-screen window, with the
// additions of the options and the styles-applied flag.
qzp::DWORD MainWindowStyle(int windowed);
qzp::DWORD MainWindowExStyle(int windowed);
// Sets the window's styles for the current mode and places it (windowed: at its layout,
// not topmost; full screen: topmost at 0, 0 with the screen size).
int RestyleMainWindow();
// Full-screen mode needs a display mode of the draw size; false when none fits.
bool FullScreenModeAvailable();

// ---- Layout (QzWindowLayout.cpp) ------------------------------------------------------
// The client size a new window gets (explicit size or draw size times the extend rates).
void InitialClientSize(int* width, int* height);
// The outer rectangle position that centres a window of this size on the desktop.
void CentredWindowPosition(int left, int top, int windowWidth, int windowHeight, int desktopWidth,
                           int desktopHeight, int* x, int* y);
int LayoutMainWindow();
// WM_SIZING: corrects the proposed outer rectangle for the dragged edge.
void LimitSizing(int edge, qzp::RECT* proposed);

// ---- Window procedure (QzWindowProc.cpp) ----------------------------------------------
qzp::LRESULT MainWindowProc(qzp::HWND hwnd, qzp::UINT message, qzp::WPARAM wParam,
                            qzp::LPARAM lParam);
// The character a WM_CHAR adds to the character-input buffer, or -1 when it is ignored.
int FilterCharacterInput(int character);
// Takes the oldest character of the character-input buffer, or -1 when it is empty.
int TakeWindowCharInput();
// Mouse buttons pressed since the last call (bit 0 left, 1 right, 2 middle).
int TakeWindowMouseButtonPresses();

// ---- Background picture and system keys ----------------------------------------------
// Shows the background picture in the draw window; -1 without one.
int PaintBackgroundPicture();
int ReleaseBackgroundPicture();
// Installs (active) or removes the system-key hooks, as the activation handler does.
int ApplySysKeyBlocking(int active);
// Removes the hooks, frees the library and deletes a written library file.
int EndSysKeyBlocking();

// ---- Message processing (QzWindowMessage.cpp) -----------------------------------------
// Runs (or defers) an activation change, as the window procedure does.
qzp::LRESULT HandleActivationMessage(qzp::UINT message, qzp::WPARAM wParam);
int ActivationHandler(int wParam, int fromActivateApp);
