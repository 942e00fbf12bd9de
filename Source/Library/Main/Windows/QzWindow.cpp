// The main window: its options, start-up, window procedure and shut-down.
#include "QzWindow.h"

#include <cstring>

#include "../../../Platform/Backend/QzpBackend.h"
#include "../QzASyncLoad.h"
#include "../QzFile.h"
#include "../QzGraphics.h"
#include "../QzInput.h"
#include "../QzLog.h"
#include "../QzSystem.h"
#include "../QzTimer.h"

MainWindowState g_window;

namespace {

constexpr char kDefaultClassName[] = "D123987X";
constexpr char kDefaultTitle[] = "QzLib";

char g_registeredClass[256];

void CopyText(char* destination, const char* source, size_t size)
{
    std::strncpy(destination, source != nullptr ? source : "", size - 1);
    destination[size - 1] = '\0';
}

void ClearWindowBlockKeepingOptions()
{
    WindowOptions options = g_window.options;
    std::memset(&g_window, 0, sizeof(g_window));
    g_window.options = options;
    g_window.stopTime = -1;
}

qzp::DWORD WindowedStyle()
{
    qzp::DWORD style = 0x80CA0000u;
    if (g_window.options.toggleAllowed) style |= qzp::WS_MAXIMIZEBOX;
    if (g_window.stylesApplied) style |= qzp::WS_VISIBLE;
    if (g_window.options.resizable) style |= qzp::WS_THICKFRAME;
    return style;
}

int CreateTheWindow()
{
    int screenWidth = 0, screenHeight = 0;
    GetScreenSize(&screenWidth, &screenHeight);
    qzp::HWND hwnd = nullptr;
    if (g_window.options.windowed) {
        LogAdd("ウインドウモード起動用のウインドウを作成します\n");
        g_window.mouseDisplay = 1;
        int desktopWidth = 0, desktopHeight = 0;
        GetDesktopMode(&desktopWidth, &desktopHeight, nullptr);
        int x = (desktopWidth - screenWidth) / 2;
        int y = (desktopHeight - screenHeight) / 2;
        hwnd = qzp::CreateWindowExA(0x300, g_registeredClass, g_window.options.title, WindowedStyle(),
                                    x, y, screenWidth, screenHeight, nullptr, nullptr,
                                    g_window.instance, nullptr);
    } else {
        LogAdd("フルスクリーンモード用のウインドウを作成します\n");
        g_window.mouseDisplay = 0;
        hwnd = qzp::CreateWindowExA(0x8, g_registeredClass, g_window.options.title, 0x80000000u, 0, 0,
                                    screenWidth, screenHeight, nullptr, nullptr, g_window.instance,
                                    nullptr);
    }
    if (hwnd == nullptr) {
        g_window.quitFlag = 1;
        g_engine.endRequested = 1;
        return LogAdd("ウインドウの作成に失敗しました\n");
    }
    g_window.mainWindow = hwnd;
    LogAdd("ウインドウの作成に成功しました\n");
    return 0;
}

}  // namespace

int StartMainWindow()
{
    ClearWindowBlockKeepingOptions();
    g_window.instance = qzp::GetModuleHandleA(nullptr);
    g_window.mainThreadId = qzp::GetCurrentThreadId();
    SetASyncLoadMainThreadId(g_window.mainThreadId);
    RegisterFileHandleType();

    if (g_window.options.className[0] == '\0') {
        CopyText(g_registeredClass,
                 g_window.options.title[0] != '\0' ? g_window.options.title : kDefaultClassName,
                 sizeof(g_registeredClass));
    } else {
        CopyText(g_registeredClass, g_window.options.className, sizeof(g_registeredClass));
    }

    WriteMemoryReport();
    QueryPerformanceFrequencyIntoTimer();
    RunTimerTest();
    SeedRandom(GetTickMs(0));

    if (g_engine.windowlessMode == 0) {
        LogAdd("ソフトの二重起動検査... ");
        if (qzp::FindWindowA(g_registeredClass, nullptr) != nullptr) {
            if (g_window.options.allowDoubleStart == 0) {
                LogAdd("二重起動されています、ソフトを終了します\n");
                g_window.quitFlag = 1;
                g_engine.endRequested = 1;
                return -1;
            }
            LogAdd("二重起動されていますが続行します\n");
        } else {
            LogAdd("二重起動はされていませんでした\n");
        }

        g_window.windowCreating = 1;
        LogAdd("ウインドウクラスを登録します... ");
        qzp::WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = qzp::CS_HREDRAW | qzp::CS_VREDRAW;
        windowClass.lpfnWndProc = MainWindowProc;
        windowClass.hInstance = g_window.instance;
        windowClass.lpszClassName = g_registeredClass;
        if (qzp::RegisterClassExA(&windowClass) == 0) {
            g_window.quitFlag = 1;
            g_engine.endRequested = 1;
        } else {
            LogAdd("登録に成功しました\n");
        }
        if (g_window.options.title[0] == '\0') CopyText(g_window.options.title, kDefaultTitle, 256);

        if (CreateTheWindow() == -1) {
            g_window.windowCreating = 0;
            return -1;
        }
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
        g_window.closePosted = 0;
        g_window.windowDestroyed = 0;
        g_window.appActive = 1;
        LogAdd("ＩＭＥを無効にしました\n");
        if (g_window.options.minimisedStart == 0 && g_sys.WINNLSEnableIME != nullptr) {
            g_sys.WINNLSEnableIME(g_window.mainWindow, qzp::FALSE);
        }
        g_window.closeState = kCloseNormal;
        g_window.windowCreating = 0;
    }

    if (StartASyncLoadThreads(g_processorCount) == -1) {
        g_window.quitFlag = 1;
        g_engine.endRequested = 1;
        return LogAdd("非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    }
    return 0;
}

int EndMainWindow()
{
    if (g_window.mainWindow != nullptr) {
        if (g_engine.windowlessMode) {
            g_window.quitFlag = 1;
            g_engine.endRequested = 1;
        } else {
            if (g_sys.WINNLSEnableIME != nullptr) g_sys.WINNLSEnableIME(g_window.mainWindow, qzp::TRUE);
            if (g_window.closePosted == 0) {
                g_window.closePosted = 1;
                qzp::PostMessageA(g_window.mainWindow, qzp::WM_CLOSE, 0, 0);
            }
            while (qzp::IsWindow(g_window.mainWindow) && PumpWindowMessagesBody() == 0) {
            }
            UnregisterMainWindowClass();
            ResetKeyInput();
        }
    } else if (g_engine.windowlessMode) {
        g_window.quitFlag = 1;
        g_engine.endRequested = 1;
    }
    EndASyncLoadThreads();
    StopFileBackgroundWork();
    RestoreTimerPeriod();
    return 0;
}

int UnregisterMainWindowClass()
{
    if (g_registeredClass[0] == '\0') return 0;
    qzp::UnregisterClassA(g_registeredClass, g_window.instance);
    return 0;
}

const char* MainWindowClassName() { return g_registeredClass; }
qzp::HWND GetMainWindowHandle() { return g_window.mainWindow; }
int IsUserWindowMode() { return g_window.options.userWindow != nullptr ? 1 : 0; }
int BringMainWindowToFront(int) { return 0; }
int MarkExplicitWindowSizeConsumed() { return 0; }

int GetDesktopMode(int* width, int* height, int* colorDepth)
{
    qzp::Backend().desktopMode(width, height, colorDepth);
    return 0;
}

qzp::LRESULT MainWindowProc(qzp::HWND hwnd, qzp::UINT message, qzp::WPARAM wParam, qzp::LPARAM lParam)
{
    switch (message) {
    case qzp::WM_DESTROY:
        if (hwnd != g_window.mainWindow) break;
        LogAdd("ウインドウが破棄されようとしています\n");
        g_window.windowDestroyed = 1;
        if (g_window.options.noQuitOnDestroy == 0) qzp::PostQuitMessage(0);
        g_window.quitFlag = 1;
        g_engine.endRequested = 1;
        LogAdd("ソフトを終了する準備が整いました\n");
        break;
    case qzp::WM_SIZE:
        g_window.windowMinimised = wParam == qzp::SIZE_MINIMIZED ? 1 : 0;
        break;
    case qzp::WM_ACTIVATE:
        return HandleActivationMessage(message, wParam);
    case qzp::WM_ACTIVATEAPP:
        if (wParam == 0) return HandleActivationMessage(message, wParam);
        break;
    case qzp::WM_CLOSE:
        if (hwnd != g_window.mainWindow) break;
        LogAdd("ウインドウを閉じようとしています\n");
        if (g_window.options.closeDisabled == 0 || g_window.closeState == kCloseEnding) {
            qzp::DestroyWindow(hwnd);
        }
        if (g_window.closeState == kCloseNormal) g_window.closeState = kCloseRefused;
        return 0;
    case qzp::WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == qzp::SC_SCREENSAVE || (wParam & 0xFFF0) == qzp::SC_MONITORPOWER) return 1;
        break;
    default:
        break;
    }
    return qzp::DefWindowProcA(hwnd, message, wParam, lParam);
}

int SetMainWindowTitle(const char* title)
{
    CopyText(g_window.options.title, title, sizeof(g_window.options.title));
    if (g_window.mainWindow != nullptr) qzp::SetWindowTextA(g_window.mainWindow, g_window.options.title);
    return 0;
}

int SetWindowClassName(const char* className)
{
    if (g_window.mainWindow != nullptr) return -1;
    CopyText(g_window.options.className, className, sizeof(g_window.options.className));
    return 0;
}

int SetMainWindowIconId(int iconId)
{
    g_window.options.iconId = iconId;
    return 0;
}

int ChangeWindowMode(int windowed)
{
    LogAdd("ChangeWindowMode実行 \n");
    if (windowed == g_window.options.windowed) return 0;
    g_window.stylesApplied = 1;
    g_window.options.windowed = windowed;
    LogAdd(windowed ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
    return 0;
}

int SetAllowDoubleStart(int flag)
{
    g_window.options.allowDoubleStart = flag;
    return 0;
}

int SetWindowCloseEnabled(int flag)
{
    g_window.options.closeDisabled = flag == 0 ? 1 : 0;
    return 0;
}

int SetPostQuitOnDestroy(int flag)
{
    g_window.options.noQuitOnDestroy = flag == 0 ? 1 : 0;
    return 0;
}
