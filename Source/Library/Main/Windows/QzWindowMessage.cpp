// Message processing and activity: PumpWindowMessages, waiting while the application is in
// the background, and the activation handler that pauses and resumes the engine.
#include "../../../Platform/System/QzpThread.h"
#include "../../../Platform/Window/QzpCursor.h"
#include "../../../Platform/Window/QzpMessages.h"
#include "../../../Platform/Window/QzpWindow.h"
#include "../QzASyncLoad.h"
#include "../QzEngineLock.h"
#include "../QzGraphics.h"
#include "../QzInput.h"
#include "../QzLog.h"
#include "../QzSound.h"
#include "../QzSubsystems.h"
#include "../QzSystem.h"
#include "../QzSystemReport.h"
#include "../QzTimer.h"
#include "QzWindow.h"

namespace {

// Counts as running only while the application holds activation and the window is not minimised,
// so a minimised window is treated as inactive even when appActive is 1.
bool IsActivelyRunning()
{
    return g_window.appActive != 0 && g_window.windowMinimised == 0;
}

// Whether the message loop may stop waiting: the program is active, asked to keep going,
// or has activation changes or its own close to deal with.
bool LoopMayReturn()
{
    return g_window.closePosted != 0 || g_window.activationCount > 0 ||
           g_window.options.alwaysRun != 0 || IsActivelyRunning();
}

// True when the program is not actively running and alwaysRun is off; the message loop then sleeps
// and services background work instead of returning.
bool InactiveAndWaiting()
{
    return !IsActivelyRunning() && g_window.options.alwaysRun == 0;
}

// Removes the next message of the thread: a message for any of its windows, else one for
// the thread itself, else one for the main window.
bool TakeNextMessage(qzp::MSG* msg)
{
    if (qzp::PeekMessageA(msg, nullptr, 0, 0, qzp::PM_REMOVE)) return true;
    if (qzp::PeekMessageA(msg, qzp::ThreadMessagesOnly(), 0, 0, qzp::PM_REMOVE)) return true;
    return g_window.mainWindow != nullptr &&
           qzp::PeekMessageA(msg, g_window.mainWindow, 0, 0, qzp::PM_REMOVE);
}

// Messages of the dialog window and the extra message windows, after each step.
bool SweepExtraWindows()
{
    bool took = false;
    qzp::MSG msg;
    if (g_window.options.dialogWindow != nullptr &&
        qzp::PeekMessageA(&msg, g_window.options.dialogWindow, 0, 0, qzp::PM_REMOVE)) {
        // A message taken for the dialog gets only the dialog's own handling here; it is not
        // translated or dispatched.
        qzp::IsDialogMessageA(g_window.options.dialogWindow, &msg);
        took = true;
    }
    // Takes at most one message per extra window per call; the inner loop of RunMessageLoop keeps
    // calling until neither the main queue nor any of these windows yields one.
    for (int i = 0; i < g_window.options.messageWindowCount; ++i) {
        qzp::HWND hwnd = g_window.options.messageWindows[i];
        if (qzp::PeekMessageA(&msg, hwnd, 0, 0, qzp::PM_REMOVE)) {
            qzp::TranslateMessage(&msg);
            qzp::DispatchMessageA(&msg);
            took = true;
        }
    }
    return took;
}

void ConfineCursorWhenInside()
{
    // The cursor is captured only once it has entered the client area.
    if (g_window.options.clipCursorOption == 0 || g_window.appActive == 0 || g_window.windowMinimised != 0 ||
        g_window.options.windowed == 0 || g_window.cursorClipped != 0) {
        return;
    }
    qzp::POINT cursor{};
    qzp::GetCursorPos(&cursor);
    const qzp::RECT& area = g_window.clientRectOnScreen;
    // The test leaves out the left and top edges and takes in the right and bottom ones: with
    // area.left 100 and area.right 740, x 100 does not clip but x 740 does.
    if (area.left < cursor.x && cursor.x <= area.right && area.top < cursor.y && cursor.y <= area.bottom) {
        // The flag makes the clip happen once; deactivation in ActivationHandler releases the clip
        // and clears the flag, so after reactivation the cursor is confined again once it
        // re-enters the client area.
        g_window.cursorClipped = 1;
        qzp::ClipCursor(&area);
    }
}

void RunModeToggle()
{
    // Only the main thread runs the toggle, because ChangeWindowMode restyles and moves the
    // window; the request is cleared before the change so the callback sees no pending request.
    if (g_window.modeToggleRequest == 1 && g_window.options.toggleAllowed != 0 &&
        qzp::GetCurrentThreadId() == g_window.mainThreadId) {
        g_window.modeToggleRequest = 0;
        // A windowed value of 1 switches to full screen (0), any other value to windowed (1).
        ChangeWindowMode(g_window.options.windowed != 1 ? 1 : 0);
        if (g_window.options.toggleCallback != nullptr) {
            g_window.options.toggleCallback(g_window.options.toggleCallbackData);
        }
    }
}

void RunMessageLoop()
{
    int finished = 0;
    int dispatched = 0;
    int passes = 0;
    int waitNoted = 0;
    const bool onMainThread = qzp::GetCurrentThreadId() == g_window.mainThreadId;
    for (;;) {
        // Leaves only when the program may go on (LoopMayReturn) and either the last pass
        // finished, with nothing dispatched or a full batch of five, or a quit was seen; while
        // inactive without alwaysRun the thread stays here.
        if (LoopMayReturn() && (finished != 0 || g_window.quitFlag != 0)) break;
        // The first waiting pass records when the stop began and raises stopFlag, which
        // GetStopFlag reports and can reset.
        if (waitNoted == 0 && InactiveAndWaiting()) {
            waitNoted = 1;
            g_window.stopTime = GetTickMs(0);
            g_window.stopFlag = 1;
        }
        finished = 1;
        if (InactiveAndWaiting()) {
            qzp::Sleep(1);
            // While waiting, a pending repaint runs when more than 64 ms have passed since the
            // last one; with a background picture set the back screen is not presented again,
            // because deactivation painted that picture.
            if (g_window.repaintPending == 1 && GetTickMs(0) - g_window.repaintTime > 64) {
                if (g_window.options.backgroundPictureSet == 0) PresentBackScreenAgain();
                g_window.repaintTime = GetTickMs(0);
                g_window.repaintPending = 0;
            }
        }
        bool leaveLoop = false;
        for (;;) {
            qzp::MSG msg;
            bool took = TakeNextMessage(&msg);
            if (took && g_window.options.dialogWindow != nullptr &&
                qzp::IsDialogMessageA(g_window.options.dialogWindow, &msg)) {
                // A dialog message got the dialog's handling.
                finished = 0;
            } else if (took) {
                // In windowed mode appActive follows WM_ACTIVATEAPP as soon as the message is
                // taken, before it is dispatched.
                if (msg.message == qzp::WM_ACTIVATEAPP && g_window.options.windowed != 0) {
                    g_window.appActive = qzp::LOWORD(msg.wParam);
                }
                // Once a quit has been seen, the loop stops without dispatching the message just
                // taken.
                if (g_window.quitFlag == 1) {
                    leaveLoop = true;
                    break;
                }
                // WM_QUIT raises both the window's quit flag and the engine's end request, and is
                // still dispatched below.
                if (msg.message == qzp::WM_QUIT) {
                    g_window.quitFlag = 1;
                    g_engine.endRequested = 1;
                }
                // A message that the accelerator table turns into a command is neither translated
                // nor dispatched again.
                if (g_window.acceleratorTable == nullptr ||
                    qzp::TranslateAcceleratorA(g_window.mainWindow, g_window.acceleratorTable, &msg) == 0) {
                    qzp::TranslateMessage(&msg);
                    qzp::DispatchMessageA(&msg);
                }
                dispatched += 1;
                // The counter lives across outer passes: every fifth dispatched message ends the
                // batch with finished at 1, giving the outer loop a chance to check for exit and
                // do idle work.
                if (dispatched == 5) {
                    dispatched = 0;
                    finished = 1;
                    break;
                }
                finished = 0;
            }
            // The extra windows are swept after each attempt on the main queue; the batch ends
            // only when both come back empty.
            bool sweptAny = SweepExtraWindows();
            if (!took && !sweptAny) break;
        }
        if (leaveLoop) break;
        // While waiting, network, async loading and, on a single processor, sound streaming are
        // still serviced, then the thread sleeps 24 ms before the next pass.
        if (InactiveAndWaiting()) {
            ProcessNetworkMessages();
            if (g_processorCount <= 1) RunSoundStreamServices();
            ServiceAsyncLoad();
            qzp::Sleep(24);
        }
        // Off the main thread only one pass runs.
        if (g_window.quitFlag == 1 || !onMainThread) break;
        passes += 1;
        // When closeState is not kCloseNormal the loop gives up after ten passes, so an inactive
        // window cannot hold the close back indefinitely.
        if (!(g_window.closeState == kCloseNormal || passes < 10)) break;
    }
    if (onMainThread) RunMenuAutoDisplay();
}

void RunDeferredActivations()
{
    // While a close is posted, queued activation changes stay in the queue unhandled.
    if (g_window.closePosted != 0) return;
    while (g_window.activationCount > 0) {
        ActivationEntry entry = g_window.activationQueue[g_window.activationRead];
        // The read index wraps modulo kActivationQueueSize like the write index in
        // HandleActivationMessage; activationCount alone tells empty from full.
        g_window.activationRead = (g_window.activationRead + 1) % kActivationQueueSize;
        g_window.activationCount -= 1;
        ActivationHandler(entry.wParam, entry.fromActivateApp);
    }
}

void RunPerFrameWork()
{
    if (g_processorCount <= 1) RunSoundStreamServices();
    if (g_window.quitFlag == 0) ServiceAsyncLoad();
    UpdateMusicState();
    UpdateKeyboardState(0);
    UpdateJoypadVibration();
    ProcessNetworkMessages();
    // hookGuard is raised around the IME step so that a pump entered from inside it returns at
    // once.
    g_window.hookGuard = 1;
    RunImeStep();
    g_window.hookGuard = 0;
}

}  // namespace

int PumpWindowMessagesBody()
{
    if (g_window.hookGuard == 1) return 0;
    // While inPump is 1, HandleActivationMessage queues activation changes instead of handling
    // them inside a dispatch.
    g_window.inPump = 1;
    ConfineCursorWhenInside();
    if (g_engine.windowlessMode == 0 && g_window.mainWindow != nullptr) {
        // In user window mode the mode toggle and message loop are skipped, but queued activation
        // changes still run.
        if (IsUserWindowMode() == 0) {
            RunModeToggle();
            RunMessageLoop();
        }
        RunDeferredActivations();
    }
    if (g_engine.windowlessMode != 0 || g_window.mainWindow != nullptr) RunPerFrameWork();
    // Returns -1 once a quit has been seen, which ends the loop in WaitWhileInactive.
    int result = g_window.quitFlag == 1 ? -1 : 0;
    g_window.inPump = 0;
    return result;
}

int PumpWindowMessages()
{
    LockEngineCall();
    int result = PumpWindowMessagesBody();
    UnlockEngineCall();
    return result;
}

int ShouldWaitWhileInactive()
{
    // Never waits during a present or a paint.
    if (IsPresenting() != 0 || g_window.painting != 0) return 0;
    if (IsActivelyRunning()) return 0;
    if (IsUserWindowMode() != 0 || g_engine.windowlessMode != 0) return 0;
    // Only windowed values 0 and 1 wait; any other value goes on running.
    if ((g_window.options.windowed == 0 || g_window.options.windowed == 1) &&
        g_window.options.alwaysRun == 0) {
        return 1;
    }
    return 0;
}

void WaitWhileInactive()
{
    if (ShouldWaitWhileInactive() != 1 || g_window.quitFlag != 0 || g_window.mainWindow == nullptr) {
        return;
    }
    g_window.stopTime = GetTickMs(0);
    g_window.stopFlag = 1;
    // The pump body without the engine call lock: a loader thread waiting for its
    // main-thread request is served by the body's loading step, and a program thread waiting
    // for the lock in PumpWindowMessages is not kept out for the whole wait.
    while (PumpWindowMessagesBody() == 0) {
        // Ends on activity or when the body reports a quit.
        if (IsActivelyRunning()) break;
    }
}

int GetQuitFlag() { return g_window.quitFlag; }
int MarkMainWindowEnding()
{
    g_window.closeState = kCloseEnding;
    return 0;
}
int IsMainWindowClosePosted() { return g_window.closePosted; }
int IsMainWindowDestroyed() { return g_window.windowDestroyed; }
int GetAppActive() { return g_window.appActive; }

int GetStopFlag(int reset)
{
    int flag = g_window.stopFlag;
    // Only a reset argument of exactly 1 clears the flag; the value before the reset is returned.
    if (reset == 1) g_window.stopFlag = 0;
    return flag;
}

int GetCloseRequest(int reset)
{
    int requested = g_window.closeState == kCloseRefused ? 1 : 0;
    // The refused state is cleared only when closing is disabled; otherwise the request keeps
    // being reported.
    if (reset == 1 && g_window.options.closeDisabled != 0 && g_window.closeState == kCloseRefused) {
        g_window.closeState = kCloseNormal;
    }
    return requested;
}

int SetAlwaysRun(int flag)
{
    g_window.options.alwaysRun = flag;
    return 0;
}

int GetAlwaysRun() { return g_window.options.alwaysRun; }

int SetActivationCallback(int (*callback)(int active, int data), int data)
{
    g_window.options.activationCallback = callback;
    g_window.options.activationCallbackData = data;
    return 0;
}

qzp::LRESULT HandleActivationMessage(qzp::UINT message, qzp::WPARAM wParam)
{
    const int fromActivateApp = message == qzp::WM_ACTIVATEAPP ? 1 : 0;
    // Outstanding asynchronous loads are finished before the engine may pause, unless a quit or
    // close is already under way.
    if (g_window.quitFlag == 0 && g_window.closePosted == 0) FinishAllAsyncLoads();
    // Changes that arrive while the pump dispatches wait until its message loop is done,
    // so pausing and resuming never run inside another message's handling.
    if (g_window.inPump == 1 && g_window.windowCreating == 0 &&
        g_window.activationCount < kActivationQueueSize) {
        // When the queue already holds kActivationQueueSize entries, or the window is being
        // created, the change falls through to immediate handling below.
        ActivationEntry& entry = g_window.activationQueue[g_window.activationWrite];
        entry.wParam = static_cast<int>(wParam);
        entry.fromActivateApp = fromActivateApp;
        g_window.activationWrite = (g_window.activationWrite + 1) % kActivationQueueSize;
        g_window.activationCount += 1;
        return 0;
    }
    return ActivationHandler(static_cast<int>(wParam), fromActivateApp);
}

int ActivationHandler(int wParam, int fromActivateApp)
{
    int active = qzp::LOWORD(static_cast<qzp::WPARAM>(wParam)) != 0 ? 1 : 0;
    // During window creation only the state is recorded; nothing is paused or resumed.
    if (g_window.windowCreating == 1) {
        g_window.appActive = active;
        return 0;
    }
    // For WM_ACTIVATE the high word is the minimised flag, so activating a minimised window counts
    // as a deactivation.
    if (qzp::HIWORD(static_cast<qzp::WPARAM>(wParam)) != 0) active = 0;
    // A repeated state is ignored, so WM_ACTIVATE and WM_ACTIVATEAPP reporting the same change act
    // only once.
    if (active == g_window.appActive) return 0;
    g_window.appActive = active;

    const bool windowed = g_window.options.windowed != 0;
    if (active) {
        RestartIme();
        if (windowed && IsGraphicsDeviceCreated()) {
            FlushDrawBatch();
            if (IsGraphicsDeviceLost()) RecoverLostDevice();
        }
        // Full screen after initialisation always resumes and clears fullScreenDeactivated;
        // otherwise resuming depends on alwaysRun, because with it set nothing was paused.
        if (!windowed && g_engine.engineInitialised) {
            RecoverLostDevice();
            g_window.fullScreenDeactivated = 0;
            ResumeAllMovies();
            ResumeAllSound();
        } else if (g_window.options.alwaysRun == 0) {
            ResumeAllMovies();
            ResumeAllSound();
        }
        ReacquireInputDevices();
    } else {
        bool asWindowed = windowed;
        if (!windowed) {
            // Full screen gives the display back to the desktop.
            ReleaseGraphicsResources();
            if (g_osCode < 264 || !IsUsingDirect3D()) {
                RestoreDesktopDisplayMode();
                qzp::ShowWindow(g_window.mainWindow, qzp::SW_MINIMIZE);
            }
            // Without a created graphics device, full screen is handled like windowed below.
            if (IsGraphicsDeviceCreated()) {
                ReenableDesktopComposition();
                // Without a restore callback the lost graphics cannot be rebuilt, so a close is
                // posted once (closePosted guards it) and the handler returns -1, skipping the
                // callback and key blocking.
                if (!IsGraphicsRestoreCallbackSet() && IsUserWindowMode() == 0) {
                    LogAdd("復元関数が登録されていないため終了します\n");
                    if (g_window.closePosted == 0) {
                        g_window.closePosted = 1;
                        qzp::PostMessageA(g_window.mainWindow, qzp::WM_CLOSE, 0, 0);
                    }
                    return -1;
                }
                PauseAllMovies();
                PauseAllSound();
                g_window.fullScreenDeactivated = 1;
            } else {
                asWindowed = true;
            }
        }
        if (asWindowed) {
            if (g_window.options.alwaysRun == 0) {
                PauseAllMovies();
                PauseAllSound();
            }
            ReacquireInputDevices();
        }
        // Clearing cursorClipped lets ConfineCursorWhenInside confine the cursor again after
        // reactivation.
        if (g_window.options.clipCursorOption != 0) {
            qzp::ClipCursor(nullptr);
            g_window.cursorClipped = 0;
        }
        PaintBackgroundPicture();
    }
    RefreshJoypadVibrationState();
    // The program's callback runs only for WM_ACTIVATE changes, not for those from WM_ACTIVATEAPP.
    if (g_window.options.activationCallback != nullptr && fromActivateApp == 0) {
        g_window.options.activationCallback(active, g_window.options.activationCallbackData);
    }
    ApplySysKeyBlocking(active);
    return 0;
}
