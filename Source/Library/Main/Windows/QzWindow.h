// The main window and its message processing. Internal to the engine.
#pragma once

#include "../../../Platform/QzpTypes.h"
#include "../../../Platform/Window/QzpMessages.h"
#include "../../../Platform/Window/QzpWindow.h"
#include "../QzLib.h"

constexpr int kActivationQueueSize = 512;
constexpr int kMaxMessageWindows = 100;

using MessageHook = qzp::LRESULT (*)(qzp::HWND, qzp::UINT, qzp::WPARAM, qzp::LPARAM);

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
    int sysKeyBlocking;
    qzp::HMODULE resourceModule;
    int alwaysRun;
    int (*activationCallback)(int active, int data);
    int activationCallbackData;
    int clipCursorOption;
    qzp::HWND dialogWindow;
    qzp::HWND messageWindows[kMaxMessageWindows];
    int messageWindowCount;
    int characterSet;   // 0 until chosen
    int codePage;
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
};
extern MainWindowState g_window;

constexpr int kCloseNormal = 0;
constexpr int kCloseEnding = 1;
constexpr int kCloseRefused = 4;

// Window start-up and shut-down, called by EngineInit and EngineEnd.
int StartMainWindow();
int EndMainWindow();
int UnregisterMainWindowClass();
// The class name the window was registered under.
const char* MainWindowClassName();
qzp::HWND GetMainWindowHandle();
int IsUserWindowMode();
// Brings the main window to the foreground (and makes it topmost when asked).
int BringMainWindowToFront(int topmost);
// Completes the bookkeeping of an explicit window size used during start-up.
int MarkExplicitWindowSizeConsumed();
// The desktop's size and colour depth (bits per pixel times planes).
int GetDesktopMode(int* width, int* height, int* colorDepth);

// The pump body without the engine call lock (engine code that waits uses it).
int PumpWindowMessagesBody();
// Runs (or defers) an activation change, as the window procedure does.
qzp::LRESULT HandleActivationMessage(qzp::UINT message, qzp::WPARAM wParam);
int ActivationHandler(int wParam, int fromActivateApp);

qzp::LRESULT MainWindowProc(qzp::HWND hwnd, qzp::UINT message, qzp::WPARAM wParam,
                                     qzp::LPARAM lParam);
