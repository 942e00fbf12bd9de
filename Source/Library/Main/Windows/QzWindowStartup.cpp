// The window start-up that EngineInit runs, and the window's part of EngineEnd.
#include <cstring>

#include "../../../Platform/System/QzpCodePage.h"
#include "../../../Platform/System/QzpModule.h"
#include "../../../Platform/System/QzpThread.h"
#include "../../../Platform/Window/QzpCursor.h"
#include "../../../Platform/Window/QzpDropFiles.h"
#include "../../../Platform/Window/QzpIcon.h"
#include "../../../Platform/Window/QzpMessages.h"
#include "../../../Platform/Window/QzpPaint.h"
#include "../../../Platform/Window/QzpSystemParameters.h"
#include "../../../Platform/Window/QzpWindow.h"
#include "../QzASyncLoad.h"
#include "../QzFile.h"
#include "../QzGraphics.h"
#include "../QzInput.h"
#include "../QzLog.h"
#include "../QzSystem.h"
#include "../QzSystemFunctions.h"
#include "../QzSystemReport.h"
#include "../QzTimer.h"
#include "QzWindow.h"

namespace {

constexpr char kDefaultClassName[] = "D123987X";
constexpr char kDefaultTitle[] = "QzLib";
constexpr int kClosePumpPasses = 20;

// The class name the window is registered under. It is kept for the whole run, because the
// double-start check and unregistering both use it.
char g_registeredClass[256];
// Set only when RegisterClassExA succeeds, so unregistering skips a class that was never
// registered.
bool g_classRegistered = false;
// The start-up switched the system's screen saver off; shut-down switches it on again
// whatever happened in between (also after a refused start or in windowless mode).
bool g_screenSaverSwitchedOff = false;

void RestoreScreenSaver()
{
    // Does nothing unless the start-up switched the screen saver off; a second call also does
    // nothing.
    if (!g_screenSaverSwitchedOff) return;
    qzp::SystemParametersInfoA(qzp::SPI_SETSCREENSAVEACTIVE, 1, nullptr, qzp::SPIF_SENDCHANGE);
    g_screenSaverSwitchedOff = false;
}

void ClearWindowBlockKeepingOptions()
{
    // The options were set by the program before start-up, so they survive the reset. Every other
    // field is zeroed, then stopTime is set to -1.
    WindowOptions options = g_window.options;
    std::memset(&g_window, 0, sizeof(g_window));
    g_window.options = options;
    g_window.stopTime = -1;
}

void RequestEnd()
{
    g_window.quitFlag = 1;
    g_engine.endRequested = 1;
}

qzp::HICON ClassIcon()
{
    // A stored handle wins over an id. An id whose load fails falls back to the system application
    // icon.
    if (g_window.options.iconHandle != nullptr) return g_window.options.iconHandle;
    if (g_window.options.iconId != 0) {
        qzp::HMODULE module = g_window.options.resourceModule != nullptr ? g_window.options.resourceModule
                                                                          : g_window.instance;
        qzp::HICON icon = qzp::LoadIconA(module, qzp::MAKEINTRESOURCEA(g_window.options.iconId));
        if (icon != nullptr) return icon;
    }
    return qzp::LoadIconA(nullptr, qzp::IDI_APPLICATION());
}

void RegisterWindowClass()
{
    LogAdd("ウインドウクラスを登録します... ");
    qzp::WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // Redraws on any resize. The null brush stops the system from erasing the background, which
    // leaves all drawing to OnPaint.
    windowClass.style = qzp::CS_HREDRAW | qzp::CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = g_window.instance;
    windowClass.hIcon = ClassIcon();
    windowClass.hCursor = qzp::LoadCursorA(nullptr, qzp::IDC_ARROW());
    windowClass.hbrBackground = static_cast<qzp::HBRUSH>(qzp::GetStockObject(qzp::NULL_BRUSH));
    windowClass.lpszClassName = g_registeredClass;
    // On failure, the end is requested and the class is not marked as registered.
    if (qzp::RegisterClassExA(&windowClass) == 0) {
        // The creation below fails on its own and says so.
        RequestEnd();
        return;
    }
    g_classRegistered = true;
    LogAdd("登録に成功しました\n");
}

int CreateMainWindow()
{
    int width = 0, height = 0;
    InitialClientSize(&width, &height);
    qzp::HWND hwnd = nullptr;
    if (g_window.options.windowed) {
        LogAdd("ウインドウモード起動用のウインドウを作成します\n");
        g_window.mouseDisplay = 1;
        const qzp::DWORD style = MainWindowStyle(1);
        const qzp::DWORD exStyle = MainWindowExStyle(1);
        qzp::RECT rect{0, 0, width, height};
        // AdjustWindowRectEx grows the client rectangle to the outer size. A 640x480 client with
        // 3-pixel borders and a 23-pixel title bar gives {-3, -26, 643, 483}: a 646x509 window
        // with titleBarHeight 26.
        qzp::AdjustWindowRectEx(&rect, style, qzp::FALSE, exStyle);
        const int windowWidth = rect.right - rect.left;
        const int windowHeight = rect.bottom - rect.top;
        g_window.titleBarHeight = -rect.top;
        int x = g_window.options.positionX, y = g_window.options.positionY;
        // Without a chosen position, the window is centred on the desktop.
        if (!g_window.options.positionSet) {
            CentredWindowPosition(rect.left, rect.top, windowWidth, windowHeight, g_window.desktopWidth,
                                  g_window.desktopHeight, &x, &y);
        }
        hwnd = qzp::CreateWindowExA(exStyle, g_registeredClass, g_window.options.title, style, x, y,
                                    windowWidth, windowHeight, nullptr, g_window.options.menu,
                                    g_window.instance, nullptr);
    } else {
        LogAdd("フルスクリーンモード用のウインドウを作成します\n");
        // Full screen: the mouse is hidden, and the window sits at 0,0 at the client size, without
        // a menu.
        g_window.mouseDisplay = 0;
        hwnd = qzp::CreateWindowExA(MainWindowExStyle(0), g_registeredClass, g_window.options.title,
                                    MainWindowStyle(0), 0, 0, width, height, nullptr, nullptr,
                                    g_window.instance, nullptr);
    }
    if (hwnd == nullptr) {
        RequestEnd();
        return LogAdd("ウインドウの作成に失敗しました\n");
    }
    g_window.mainWindow = hwnd;
    qzp::GetWindowRect(hwnd, &g_window.windowRect);
    if (g_window.options.dragAcceptFiles) qzp::DragAcceptFiles(hwnd, qzp::TRUE);
    LogAdd("ウインドウの作成に成功しました\n");
    return 0;
}

void ShowMainWindow()
{
    // Hidden takes precedence over a minimised start.
    if (g_window.options.hidden) {
        qzp::ShowWindow(g_window.mainWindow, qzp::SW_HIDE);
    } else if (g_window.options.minimisedStart) {
        qzp::ShowWindow(g_window.mainWindow, qzp::SW_MINIMIZE);
        qzp::UpdateWindow(g_window.mainWindow);
    } else {
        LogAdd("ウインドウを表示します\n");
        qzp::ShowWindow(g_window.mainWindow, qzp::SW_SHOW);
        qzp::UpdateWindow(g_window.mainWindow);
    }
}

// The system cursor follows the mouse-display flag: shown in windowed mode, hidden in
// full screen.
void ApplyMouseDisplay()
{
    if (g_window.mouseDisplay) {
        // ShowCursor keeps a display count. Each loop drives the count until the cursor is shown
        // (0 or more) or hidden (below 0), whatever calls came before.
        while (qzp::ShowCursor(qzp::TRUE) < 0) {
        }
    } else {
        qzp::SetCursor(nullptr);
        while (qzp::ShowCursor(qzp::FALSE) >= 0) {
        }
    }
}

}  // namespace

int StartMainWindow()
{
    ClearWindowBlockKeepingOptions();
    g_window.instance = qzp::GetModuleHandleA(nullptr);
    g_window.mainThreadId = qzp::GetCurrentThreadId();
    // A loader left from an earlier start that ended half-way is replaced.
    TerminateAsyncLoader();
    InitAsyncLoader(g_window.mainThreadId);
    RegisterFileHandleType();
    // Layered windows are presented through "UpdateLayeredWindow" when the system has it
    // (layered presentation is not done by this engine).

    if (g_window.options.className[0] == '\0') {
        CopyText(g_registeredClass,
                 g_window.options.title[0] != '\0' ? g_window.options.title : kDefaultClassName,
                 sizeof(g_registeredClass));
    } else {
        CopyText(g_registeredClass, g_window.options.className, sizeof(g_registeredClass));
    }

    WriteMemoryReport();
    GetDesktopMode(&g_window.desktopWidth, &g_window.desktopHeight, &g_window.desktopColorDepth);
    QueryPerformanceFrequencyIntoTimer();
    RunTimerTest();
    SeedRandom(GetTickMs(0));
    // The flag records the switch-off, so EndMainWindow switches the screen saver on again.
    qzp::SystemParametersInfoA(qzp::SPI_SETSCREENSAVEACTIVE, 0, nullptr, qzp::SPIF_SENDCHANGE);
    g_screenSaverSwitchedOff = true;
    // Unless the program chose a character set, it is derived from the system's OEM code page,
    // which also fills in codePage.
    if (!g_window.options.characterSetChosen) {
        g_window.options.characterSet =
            CharacterSetForCodePage(static_cast<int>(qzp::GetOEMCP()), &g_window.options.codePage);
    }

    // A windowless engine skips the double-start check, the window, the cursor and the IME, and
    // only starts the loader threads.
    if (g_engine.windowlessMode == 0) {
        LogAdd("ソフトの二重起動検査... ");
        // Another window of the same class means another running copy. Unless double starts are
        // allowed, the end is requested and -1 returned.
        if (qzp::FindWindowA(g_registeredClass, nullptr) != nullptr) {
            if (g_window.options.allowDoubleStart == 0) {
                LogAdd("二重起動されています、ソフトを終了します\n");
                // The log of a copy that ends at once is easily missed: say it where the
                // program was started from, too.
                WriteStandardError("qz: another copy of this program is running (window class \"%s\"); "
                                   "this copy does not start\n",
                                   g_registeredClass);
                RequestEnd();
                return -1;
            }
            LogAdd("二重起動されていますが続行します\n");
        } else {
            LogAdd("二重起動はされていませんでした\n");
        }

        if (IsUserWindowMode()) {
            // The engine sees the program's window's messages first and hands them on.
            g_window.mainWindow = g_window.options.userWindow;
            // SetWindowProc returns the program's procedure. It is kept both to pass messages on
            // and to put back in EndMainWindow.
            g_window.userWindowProc = qzp::SetWindowProc(g_window.mainWindow, MainWindowProc);
        } else {
            // windowCreating makes OnSize ignore maximise toggles during creation. It is cleared
            // on failure and at the end of the window set-up.
            g_window.windowCreating = 1;
            RegisterWindowClass();
            // The default title is filled in after the class name was chosen, so an empty title
            // leads to the default class name, not to the default title.
            if (g_window.options.title[0] == '\0') {
                CopyText(g_window.options.title, kDefaultTitle, sizeof(g_window.options.title));
            }
            if (CreateMainWindow() == -1) {
                g_window.windowCreating = 0;
                return -1;
            }
            ShowMainWindow();
        }

        g_window.closePosted = 0;
        g_window.windowDestroyed = 0;
        g_window.appActive = 1;
        if (!g_window.options.windowed) {
            LogAdd("カーソルを不可視にしました\n");
            qzp::SetCursor(nullptr);
            while (qzp::ShowCursor(qzp::FALSE) >= 0) {
            }
        }
        LogAdd("ＩＭＥを無効にしました\n");
        // The IME is switched off only when the start is not minimised and the program did not ask
        // for the IME. WINNLSEnableIME may be absent, in which case nothing is done.
        if (!g_window.options.minimisedStart && !g_window.options.useIme && g_sys.WINNLSEnableIME != nullptr) {
            g_sys.WINNLSEnableIME(g_window.mainWindow, qzp::FALSE);
        }

        if (g_window.options.windowed) {
            qzp::HWND drawWindow = GetDrawWindow();
            qzp::RECT client{};
            qzp::GetClientRect(drawWindow, &client);
            qzp::POINT origin{0, 0};
            qzp::ClientToScreen(drawWindow, &origin);
            // Computed as in OnMove, but from the client origin converted to screen coordinates.
            g_window.clientRectOnScreen = qzp::RECT{origin.x, origin.y, origin.x + client.right,
                                                    origin.y + client.bottom};
        }
        ApplyMouseDisplay();
        g_window.closeState = kCloseNormal;

        // Only the engine's own, shown and not minimised window is brought to the top and laid
        // out.
        if (!IsUserWindowMode() && !g_window.options.hidden && !g_window.options.minimisedStart) {
            qzp::BringWindowToTop(g_window.mainWindow);
            LayoutMainWindow();
        }
        g_window.windowCreating = 0;
    }

    // The loader threads start in windowless mode too. A failure requests the end.
    if (StartLoaderThreads(g_processorCount) == -1) {
        RequestEnd();
        return LogAdd("非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    }
    return 0;
}

int EndMainWindow()
{
    // The screen saver is restored first, whichever path below is taken.
    RestoreScreenSaver();
    if (g_window.mainWindow != nullptr) {
        if (g_sys.WINNLSEnableIME != nullptr) g_sys.WINNLSEnableIME(g_window.mainWindow, qzp::TRUE);
        // The cursor is forced visible again, whatever the display count was.
        while (qzp::ShowCursor(qzp::TRUE) < 0) {
        }
        EndSysKeyBlocking();
        g_window.options.windowRegion = nullptr;  // shaped windows are not made by this engine
        if (IsUserWindowMode()) {
            if (g_window.userWindowProc != nullptr) {
                qzp::SetWindowProc(g_window.mainWindow, g_window.userWindowProc);
                g_window.userWindowProc = nullptr;
            }
            RequestEnd();
        } else {
            // WM_CLOSE is posted at most once, and messages are then pumped for up to
            // kClosePumpPasses passes.
            if (g_window.closePosted == 0) {
                g_window.closePosted = 1;
                qzp::PostMessageA(g_window.mainWindow, qzp::WM_CLOSE, 0, 0);
            }
            // A message hook may swallow the close: after a bounded number of passes the
            // window is left to the engine's end, which destroys it.
            for (int pass = 0; pass < kClosePumpPasses; ++pass) {
                // The pump stops as soon as the window no longer exists, or when
                // PumpWindowMessagesBody returns non-zero.
                if (!qzp::IsWindow(g_window.mainWindow) || PumpWindowMessagesBody() != 0) break;
            }
            // Unregistering runs after the close, because the system does not unregister a class
            // that still has windows.
            UnregisterMainWindowClass();
        }
        ResetKeyInput();
        ReleaseBackgroundPicture();
        g_window.droppedFileCount = 0;
    } else if (g_engine.windowlessMode) {
        // A windowless engine has no window to close: ending it is the quit.
        RequestEnd();
    }
    // The loader threads stop before the loader itself is terminated.
    StopLoaderThreads();
    TerminateAsyncLoader();
    StopFileBackgroundWork();
    RestoreTimerPeriod();
    return 0;
}

int UnregisterMainWindowClass()
{
    // Returns 0 when no class was registered or the name is empty. The flag is cleared only when
    // unregistering succeeds, so a failed call can be repeated.
    if (!g_classRegistered || g_registeredClass[0] == '\0') return 0;
    if (qzp::UnregisterClassA(g_registeredClass, g_window.instance)) g_classRegistered = false;
    return 0;
}

// Points at the stored class name, which stays valid for the program's whole run.
const char* MainWindowClassName() { return g_registeredClass; }
