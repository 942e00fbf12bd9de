// Engine lifetime: EngineInit and EngineEnd, the start-up switches, COM and the fatal exit.
#include "QzSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../../Platform/System/QzpBackendName.h"
#include "../../Platform/System/QzpCom.h"
#include "../../Platform/System/QzpThread.h"
#include "../../Platform/Window/QzpWindow.h"
#include "QzASyncLoad.h"
#include "QzBaseImage.h"
#include "QzEngineLock.h"
#include "QzFile.h"
#include "QzGraphics.h"
#include "QzInput.h"
#include "QzLog.h"
#include "QzMemory.h"
#include "QzSound.h"
#include "QzSubsystems.h"
#include "QzSystemFunctions.h"
#include "QzSystemReport.h"
#include "QzTimer.h"
#include "Windows/QzWindowAccess.h"

EngineLifetime g_engine;

namespace {

// Limits on the shut-down wait for the main window: at most 3000 pump passes, each followed by a 1
// ms sleep, and at most 3000 ms by the tick count, whichever comes first.
constexpr int kShutdownPumpPasses = 3000;
constexpr int kShutdownPumpMs = 3000;

// Set to 1 between a successful StartCom and the next EndCom, so that each of them refuses to run
// twice in a row.
int g_comStarted;
int g_fpuPreserve;
// The current directory at start-up; the shut-down sequence changes back to it just before the
// file system ends.
char g_startDirectory[kStartDirectoryBytes];

// Desktop colour depth as bits per pixel times planes.
int DesktopColorDepth();

// Full-screen start needs a display mode of the draw size; without one the engine falls
// back to a window.
void CheckFullScreenModes()
{
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    int count = CountDisplayModes();
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        int w = 0, h = 0;
        GetDisplayModeEntry(i, &w, &h, nullptr, nullptr);
        found = w == width && h == height;
    }
    // Falls back to a window when no display mode matches, except at 320x240 under Direct3D, which
    // stays full screen. For example, a draw size of 800x600 with no 800x600 mode switches to
    // window mode.
    if (!found && !(width == 320 && height == 240 && IsUsingDirect3D())) ChangeWindowMode(1);
    // A 320x240 full-screen start is drawn through a 640x480 mode with the emulation flag set.
    if (width == 320 && height == 240 && GetWindowModeFlag() == 0) {
        SetScreenEmulation320(1);
        SetScreenSize(640, 480);
    }
}

// Undoes a partial start. engineInitialising is still 1 here, so the shut-down guard lets the
// sequence run over whatever had started. The -1 goes back to the caller of EngineInit.
int FailStartup()
{
    EngineShutdownSequence();
    g_engine.engineInitialising = 0;
    return -1;
}

int EngineStartupSequence()
{
    // A second call after a successful start does nothing. Otherwise endRequested is cleared for
    // the new run.
    if (g_engine.engineInitialised == 1) return 0;
    g_engine.engineInitialising = 1;
    g_engine.endRequested = 0;
    // The table is loaded first because the tick count, COM and the timer period all call through
    // g_sys, and its entries are null until it is loaded.
    LoadSystemFunctionTable();
    if (GetWindowModeFlag() == 0) CheckFullScreenModes();
    BuildMovieColorTables();

    InitFileSystem();
    qzp::DWORD directoryError = 0;
    // The directory is read before the log starts, so the log can be tied to it.
    FileGetCurrentDirectory(g_startDirectory, &directoryError);
    UseStartDirectoryForLog(g_startDirectory, directoryError);
    StartLog();

    if (g_engine.windowlessMode == 0) {
        int desktopDepth = DesktopColorDepth();
        if ((desktopDepth == 24 && GetWindowModeFlag() == 1) || GetScreenColorDepth() == 24) {
            // Nothing started so far is undone: the program is expected to end.
            return LogAdd("ＱＺライブラリは２４ビットカラーモードに対応していません\n");
        }
    }

    QueryPerformanceFrequencyIntoTimer();
    WriteSystemReport();
    // Where this run's windows, input and sound really go: a real display or the in-memory
    // desktop of the platform layer.
    LogAddFormatted("ホストのバックエンド : %s", qzp::BackendName());
    InstallDefaultRestoreCallback();
    StartCom();

    // Window, input and graphics failures take the failure exit; the sound steps have no failure
    // check here.
    if (StartMainWindow() == -1) return FailStartup();
    if (g_engine.noInputMode == 0 && InitInput() == -1) return FailStartup();
    if (g_engine.noSoundMode == 0) {
        InitSoundConvert();
        InitSoundSystem();
    }
    if (g_engine.noGraphicsMode == 0) {
        InitBaseImageModule();
        InitSoftImageHandleType();
        InitMovieHandleType();
        if (SetupGraphicsSystem() < 0) return FailStartup();
    }
    InitInputString();
    // engineInitialised is set before the remaining steps, so those steps and EngineEnd see a
    // started engine; engineInitialising stays 1 until they are done.
    g_engine.engineInitialised = 1;
    if (GetWindowModeFlag() == 0 && IsUserWindowMode() == 0) BringMainWindowToFront(1);
    StartScreenLog();
    SelectDrawTarget(-2);
    SelectDrawTarget(-4);
    if (g_engine.noGraphicsMode == 0) InitModelModule();
    g_engine.engineInitialising = 0;
    MarkExplicitWindowSizeConsumed();
    return 0;
}

int DesktopColorDepth()
{
    int bits = 0;
    GetDesktopMode(nullptr, nullptr, &bits);
    return bits;
}

}  // namespace

// Runs while the engine is started or part way through starting, which covers the failure and
// fatal exits. It stops the subsystems, waits for the window to go, and then ends the file system,
// the memory report and the function table, in that order.
int EngineShutdownSequence()
{
    if (g_engine.engineInitialised == 0 && g_engine.engineInitialising == 0) return 0;
    MarkMainWindowEnding();

    ReleaseAllSoftImages();
    EndScreenLog();
    EndNetwork();
    EndMusic();
    EndModelModule();
    TerminateGraphicsSystem();
    EndBaseImageModule();
    EndSoftImageManager();
    EndMovies();
    EndInput();
    EndSoundSystem();
    EndSoundConvert();
    EndMainWindow();
    EndCom();
    // engineInitialising is not cleared here; FailStartup clears it itself.
    g_engine.engineInitialised = 0;

    if (g_engine.windowlessMode == 0) {
        // Pump until the window is gone. A message hook that swallows the close would keep
        // it alive for ever, so the wait gives up after a few seconds.
        const int started = GetTickMs(0);
        for (int pass = 0; pass < kShutdownPumpPasses; ++pass) {
            if (PumpWindowMessagesBody() != 0 || GetQuitFlag() != 0 || IsMainWindowDestroyed() != 0) break;
            // started is -1 when the tick count is unavailable, and then only the pass limit ends
            // the wait.
            if (started != -1 && GetTickMs(0) - started > kShutdownPumpMs) break;
            qzp::Sleep(1);
        }
    }
    UnregisterMainWindowClass();
    if (g_engine.windowlessMode == 0) {
        // Keeps destroying the window while a window of the main class is found and it is the main
        // window's handle. Any other handle, or none, ends the loop.
        for (;;) {
            qzp::HWND existing = qzp::FindWindowA(MainWindowClassName(), nullptr);
            if (existing == nullptr || existing != GetMainWindowHandle()) break;
            qzp::DestroyWindow(existing);
            qzp::Sleep(100);
        }
    }
    FileChangeDirectory(g_startDirectory);
    TermFileSystem();
    WriteMemoryLeakReport();
    // The function table is released last because the wait above and the earlier steps call
    // through g_sys.
    ReleaseSystemFunctionTable();
    return 0;
}

int EngineInit()
{
    // Checked once without the lock for a quick return, and again inside the sequence under the
    // lock.
    if (g_engine.engineInitialised == 1) return 0;
    LockEngineCall();
    int result = EngineStartupSequence();
    UnlockEngineCall();
    return result;
}

int EngineEnd()
{
    if (g_engine.engineInitialised == 0) return 0;
    LockEngineCall();
    int result = EngineShutdownSequence();
    UnlockEngineCall();
    // The lock is destroyed only after it has been released.
    DestroyEngineCallLock();
    return result;
}

int IsEngineInitialised() { return g_engine.engineInitialised; }

int GetFpuPreserve() { return g_fpuPreserve; }

int SetWindowlessMode(int flag)
{
    g_engine.windowlessMode = flag;
    // Windowless mode turns graphics off as well. Clearing the flag leaves noGraphicsMode as it
    // was.
    if (flag == 1) g_engine.noGraphicsMode = 1;
    return 0;
}

int SetNoGraphicsMode(int flag)
{
    g_engine.noGraphicsMode = flag;
    return 0;
}

int GetNoGraphicsMode() { return g_engine.noGraphicsMode; }

int SetNoSoundMode(int flag)
{
    g_engine.noSoundMode = flag;
    return 0;
}

int SetNoInputMode(int flag)
{
    g_engine.noInputMode = flag;
    return 0;
}

int SetFpuPreserve(int flag)
{
    // Refused with -1 once the engine has started.
    if (g_engine.engineInitialised) return -1;
    g_fpuPreserve = flag;
    return 0;
}

int StartCom()
{
    // A second start returns -1. A failed start leaves g_comStarted at 0, so the matching EndCom
    // also returns -1 and calls nothing. On failure the function returns whatever LogAdd returns.
    if (g_comStarted == 1) return -1;
    LogAdd("ＣＯＭの初期化... ");
    if (g_sys.CoInitializeEx == nullptr || qzp::FAILED(g_sys.CoInitializeEx(nullptr, qzp::COINIT_MULTITHREADED))) {
        return LogAdd("ＣＯＭの初期化に失敗しました\n");
    }
    LogAdd("成功しました\n");
    g_comStarted = 1;
    return 0;
}

int EndCom()
{
    if (g_comStarted == 0) return -1;
    if (g_sys.CoUninitialize != nullptr) g_sys.CoUninitialize();
    LogAdd("ＣＯＭを終了... 完了\n");
    g_comStarted = 0;
    return 0;
}

int IsComStarted() { return g_comStarted; }

void FatalErrorExit(const char* text)
{
    LogAdd(text);
    LogAdd("\n");
    EngineShutdownSequence();
    DestroyEngineCallLock();
    // Runs the shut-down without taking the engine call lock, destroys that lock, and ends the
    // process with an exit code that has all bits set (the cast of -1).
    qzp::ExitProcess(static_cast<qzp::UINT>(-1));
}

void FatalErrorExitFormatted(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // Text longer than 1023 characters is cut off, and vsnprintf always terminates the buffer.
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    FatalErrorExit(text);
}
