// The main window's procedure, row by row for the messages the game can meet.
#include <vector>

#include "QzTestWindow.h"
#include "QzInput.h"

using namespace windowtest;

namespace {

// Fixture that starts a titled windowed engine and keeps the main window handle. Send delivers a
// message synchronously through SendMessageA and returns the procedure's result.
class WindowProcTest : public WindowTest {
protected:
    void StartWindowed()
    {
        SetMainWindowTitle("Zorbling");
        ChangeWindowMode(1);
        ASSERT_EQ(EngineInit(), 0);
        hwnd_ = GetMainWindow();
        ASSERT_NE(hwnd_, nullptr);
    }
    qzp::LRESULT Send(qzp::UINT message, qzp::WPARAM wParam = 0, qzp::LPARAM lParam = 0)
    {
        return qzp::SendMessageA(hwnd_, message, wParam, lParam);
    }
    qzp::HWND hwnd_ = nullptr;
};

// Shared with the hook and the toggle callback below: the messages the hook saw, how often the
// toggle callback ran, and the data it was given.
std::vector<qzp::UINT> g_hookSeen;
int g_toggleCalls = 0;
int g_toggleData = 0;

// Records every message. For WM_CLOSE it marks the message consumed and returns 77, which becomes
// the result the sender sees. Any other message returns 0 unconsumed, so the engine's own handling
// runs.
qzp::LRESULT SwallowingHook(qzp::HWND, qzp::UINT message, qzp::WPARAM, qzp::LPARAM)
{
    g_hookSeen.push_back(message);
    if (message == qzp::WM_CLOSE) {
        SetMessageHookConsumed(1);
        return 77;
    }
    return 0;
}

// Toggle callback: counts its calls and keeps the data value given as the third argument of
// SetWindowModeToggle.
int CountToggle(int data)
{
    ++g_toggleCalls;
    g_toggleData = data;
    return 0;
}

}  // namespace

// WM_CLOSE destroys the window, and the destroy sets the quit flag and the end request. Once the
// quit flag is set, PumpWindowMessages returns -1. The log must show closing, destroying and
// readiness to end in that order.
TEST_F(WindowProcTest, CloseDestroysTheWindowAndTheDestroyEndsTheProgram)
{
    StartWindowed();
    EXPECT_EQ(Send(qzp::WM_CLOSE), 0);
    EXPECT_FALSE(qzp::IsWindow(hwnd_));
    EXPECT_EQ(g_window.windowDestroyed, 1);
    EXPECT_EQ(GetQuitFlag(), 1);
    EXPECT_EQ(g_engine.endRequested, 1);
    // The quit message was posted as well (the default).
    qzp::MSG msg;
    EXPECT_TRUE(qzp::PeekMessageA(&msg, nullptr, 0, 0, qzp::PM_REMOVE));
    EXPECT_EQ(msg.message, qzp::WM_QUIT);
    EXPECT_EQ(PumpWindowMessages(), -1);
    const std::string log = Log();
    const size_t closing = log.find(u8"ウインドウを閉じようとしています");
    const size_t destroyed = log.find(u8"ウインドウが破棄されようとしています");
    const size_t ready = log.find(u8"ソフトを終了する準備が整いました");
    ASSERT_NE(closing, std::string::npos);
    ASSERT_NE(destroyed, std::string::npos);
    ASSERT_NE(ready, std::string::npos);
    EXPECT_LT(closing, destroyed);
    EXPECT_LT(destroyed, ready);
}

// With quit-on-destroy turned off, no WM_QUIT is queued. The pump still returns -1 because the
// quit flag alone ends it.
TEST_F(WindowProcTest, DestroyWithoutPostingQuitStillEndsThePump)
{
    SetPostQuitOnDestroy(0);
    StartWindowed();
    qzp::DestroyWindow(hwnd_);
    EXPECT_EQ(GetQuitFlag(), 1);
    qzp::MSG msg;
    EXPECT_FALSE(qzp::PeekMessageA(&msg, nullptr, 0, 0, qzp::PM_REMOVE));
    EXPECT_EQ(PumpWindowMessages(), -1);
}

// With closing disabled, WM_CLOSE leaves the window alive. GetCloseRequest(1) reports the request
// as 1 and then 0, so a request is seen once.
TEST_F(WindowProcTest, CloseWhileDisabledIsRecordedOnce)
{
    SetWindowCloseEnabled(0);
    StartWindowed();
    EXPECT_EQ(Send(qzp::WM_CLOSE), 0);
    EXPECT_TRUE(qzp::IsWindow(hwnd_));
    EXPECT_EQ(GetCloseRequest(1), 1);
    EXPECT_EQ(GetCloseRequest(1), 0);
    EXPECT_EQ(GetQuitFlag(), 0);
}

TEST_F(WindowProcTest, MoveRecordsTheClientOriginOnTheScreen)
{
    StartWindowed();
    // PackPoint packs the position into an LPARAM the way WM_MOVE carries it. The negative -20
    // must come back signed, and right and bottom are the origin plus the 640x480 client size.
    Send(qzp::WM_MOVE, 0, PackPoint(-20, 35));
    EXPECT_EQ(g_window.clientRectOnScreen.left, -20);
    EXPECT_EQ(g_window.clientRectOnScreen.top, 35);
    EXPECT_EQ(g_window.clientRectOnScreen.right, -20 + 640);
    EXPECT_EQ(g_window.clientRectOnScreen.bottom, 35 + 480);
    // During a mode change the client rectangle is left to the mode change.
    g_window.modeChanging = 1;
    Send(qzp::WM_MOVE, 0, PackPoint(5, 5));
    g_window.modeChanging = 0;
    EXPECT_EQ(g_window.clientRectOnScreen.left, -20);
}

// The toggle is permitted with data 42. SIZE_MINIMIZED sets windowMinimised and SIZE_RESTORED
// clears it.
TEST_F(WindowProcTest, SizeTypesSetTheMinimisedStateAndMaximiseAsksForAToggle)
{
    SetWindowModeToggle(1, CountToggle, 42);
    StartWindowed();
    Send(qzp::WM_SIZE, qzp::SIZE_MINIMIZED, 0);
    EXPECT_EQ(g_window.windowMinimised, 1);
    // The 100x100 in the restore's lParam is not taken: the layout sets the client back to 640
    // wide.
    Send(qzp::WM_SIZE, qzp::SIZE_RESTORED, qzp::MAKELPARAM(100, 100));
    EXPECT_EQ(g_window.windowMinimised, 0);
    // A restore runs the layout: the client area is the screen size again.
    qzp::RECT client{};
    qzp::GetClientRect(hwnd_, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(g_window.modeToggleRequest, 0);
    // Maximising with the toggle permitted only sets modeToggleRequest. The mode changes, and
    // CountToggle runs with 42, during PumpWindowMessages.
    Send(qzp::WM_SIZE, qzp::SIZE_MAXIMIZED, qzp::MAKELPARAM(1920, 1080));
    EXPECT_EQ(g_window.modeToggleRequest, 1);
    // The switch happens in the next pump, not inside the procedure.
    EXPECT_EQ(GetWindowModeFlag(), 1);
    PumpWindowMessages();
    EXPECT_EQ(GetWindowModeFlag(), 0);
    EXPECT_EQ(g_toggleCalls, 1);
    EXPECT_EQ(g_toggleData, 42);
}

// Without SetWindowModeToggle, maximising sets no toggle request.
TEST_F(WindowProcTest, MaximiseWithoutToggleAsksForNothing)
{
    StartWindowed();
    Send(qzp::WM_SIZE, qzp::SIZE_MAXIMIZED, qzp::MAKELPARAM(1920, 1080));
    EXPECT_EQ(g_window.modeToggleRequest, 0);
}

TEST_F(WindowProcTest, AltEnterTogglesTheModeAtTheNextPump)
{
    SetWindowModeToggle(1, CountToggle, 5);
    StartWindowed();
    // WM_SYSCHAR with character 13, Alt+Enter, returns 0 and, like maximising, only requests the
    // toggle. Each pump switches the mode, first to full screen and then back, so the callback has
    // run twice.
    EXPECT_EQ(Send(qzp::WM_SYSCHAR, 13, 0), 0);
    EXPECT_EQ(GetWindowModeFlag(), 1);
    PumpWindowMessages();
    EXPECT_EQ(GetWindowModeFlag(), 0);
    EXPECT_TRUE(qzp::control::SnapshotWindow().fullScreen);
    Send(qzp::WM_SYSCHAR, 13, 0);
    PumpWindowMessages();
    EXPECT_EQ(GetWindowModeFlag(), 1);
    EXPECT_EQ(g_toggleCalls, 2);
    // Other system characters, and Alt+Enter without permission, change nothing.
    SetWindowModeToggle(0, nullptr, 0);
    Send(qzp::WM_SYSCHAR, 13, 0);
    Send(qzp::WM_SYSCHAR, 'x', 0);
    EXPECT_EQ(g_window.modeToggleRequest, 0);
}

TEST_F(WindowProcTest, ActivationMessagesFollowTheUser)
{
    StartWindowed();
    EXPECT_EQ(GetAppActive(), 1);
    // One pump handles both messages, so the final state is active.
    qzp::control::Deactivate();
    qzp::control::Activate();  // queued behind, so the pump returns after both
    PumpWindowMessages();
    EXPECT_EQ(GetAppActive(), 1);
    // WM_ACTIVATEAPP with a non-zero wParam alone is not an activation change.
    g_window.appActive = 0;
    Send(qzp::WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(GetAppActive(), 0);
    Send(qzp::WM_ACTIVATE, qzp::MAKEWPARAM(qzp::WA_ACTIVE, 0), 0);
    EXPECT_EQ(GetAppActive(), 1);
    Send(qzp::WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(GetAppActive(), 0);
}

TEST_F(WindowProcTest, PaintBeforeStartupFillsBlackAndAfterwardsLeavesItToTheScreen)
{
    StartWindowed();
    // The window was shown during start-up: the update area went black.
    qzp::control::FillRecord fills = qzp::control::FillsOf(hwnd_);
    EXPECT_GE(fills.count, 1);
    EXPECT_EQ(fills.lastColor, 0x000000u);
    EXPECT_EQ(fills.lastRect.right, 640);
    EXPECT_EQ(fills.lastRect.bottom, 480);
    EXPECT_EQ(g_window.painted, 1);
    // Now the screen repaints itself: no fill, and the paint request is served.
    qzp::control::Expose(nullptr);
    PumpWindowMessages();
    EXPECT_EQ(qzp::control::FillsOf(hwnd_).count, fills.count);
    EXPECT_FALSE(qzp::GetUpdateRect(hwnd_, nullptr, qzp::FALSE));
    EXPECT_EQ(g_window.painting, 0);
}

TEST_F(WindowProcTest, PartialPaintsAreServedAtMostEvery64Milliseconds)
{
    StartWindowed();
    SelectDrawTarget(-2);  // the back screen, as the game draws
    Settle();              // the start-up's own paint
    const qzp::RECT part{0, 0, 10, 10};
    // Setting repaintTime to the current tick puts the partial exposure inside the 64 ms window.
    // It is therefore deferred, and repaintPending is set instead of a paint.
    g_window.repaintTime = GetTickMs(0);
    qzp::control::Expose(&part);
    PumpWindowMessages();
    EXPECT_EQ(g_window.repaintPending, 1);
    // A paint of the whole client area is served at once.
    qzp::control::Expose(nullptr);
    PumpWindowMessages();
    // After the whole-area exposure no update region is left, and repaintTime is not negative.
    EXPECT_FALSE(qzp::GetUpdateRect(GetMainWindow(), nullptr, qzp::FALSE));
    EXPECT_GE(g_window.repaintTime, 0);
}

TEST_F(WindowProcTest, ScreenSaverAndMonitorPowerAreRefused)
{
    StartWindowed();
    // SC_SCREENSAVE and SC_MONITORPOWER are answered with 1 rather than passed on, which refuses
    // them.
    EXPECT_EQ(Send(qzp::WM_SYSCOMMAND, qzp::SC_SCREENSAVE, 0), 1);
    EXPECT_EQ(Send(qzp::WM_SYSCOMMAND, qzp::SC_MONITORPOWER, 2), 1);
    // The window's close command still works: it is the system's.
    Send(qzp::WM_SYSCOMMAND, qzp::SC_CLOSE, 0);
    EXPECT_EQ(PumpWindowMessages(), -1);
}

// The control's screen-saver setting is on before start-up, off while the engine runs, and on
// again after EngineEnd.
TEST_F(WindowProcTest, TheScreenSaverIsOffWhileTheEngineRuns)
{
    EXPECT_TRUE(qzp::control::ScreenSaverEnabled());
    StartWindowed();
    EXPECT_FALSE(qzp::control::ScreenSaverEnabled());
    EngineEnd();
    EXPECT_TRUE(qzp::control::ScreenSaverEnabled());
}

TEST_F(WindowProcTest, ARefusedStartTurnsTheScreenSaverBackOn)
{
    // Making CreateWindowExA fail makes EngineInit return -1, and the screen saver is on again
    // after the failed start.
    qzp::control::FailCall("CreateWindowExA");
    ChangeWindowMode(1);
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_TRUE(qzp::control::ScreenSaverEnabled());
}

TEST_F(WindowProcTest, WheelMessagesAddTheirSignedSteps)
{
    StartWindowed();
    // The deltas are cast to WORD so negative values sit in the high word as two's complement. The
    // window reads them back signed and sums per axis: 120 - 360 = -240 vertically and -120
    // horizontally.
    Send(qzp::WM_MOUSEWHEEL, qzp::MAKEWPARAM(0, static_cast<qzp::WORD>(120)), 0);
    Send(qzp::WM_MOUSEWHEEL, qzp::MAKEWPARAM(0, static_cast<qzp::WORD>(-360)), 0);
    Send(qzp::WM_MOUSEHWHEEL, qzp::MAKEWPARAM(0, static_cast<qzp::WORD>(-120)), 0);
    EXPECT_EQ(g_window.wheelVertical, -240);
    EXPECT_EQ(g_window.wheelHorizontal, -120);
}

TEST_F(WindowProcTest, MouseButtonsAreRecordedForTheMouseInput)
{
    StartWindowed();
    // The wParam values 1 and 0x10 are the MK_LBUTTON and MK_MBUTTON flags. Presses gather as
    // bits, 1 for left and 4 for middle, and the release does not clear the left bit. Taking the
    // presses clears them, so the second take is 0.
    Send(qzp::WM_LBUTTONDOWN, 1, 0);
    Send(qzp::WM_MBUTTONDOWN, 0x10, 0);
    Send(qzp::WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(TakeWindowMouseButtonPresses(), 1 | 4);
    EXPECT_EQ(TakeWindowMouseButtonPresses(), 0);
}

TEST_F(WindowProcTest, InFullScreenTheCursorIsKeptAway)
{
    ASSERT_EQ(EngineInit(), 0);
    hwnd_ = GetMainWindow();
    // Raises the show count to zero or above and sets an arrow shape. The mouse-move can then be
    // seen to hide the cursor (count below 0) and remove its shape.
    while (qzp::ShowCursor(qzp::TRUE) < 0) {
    }
    qzp::SetCursor(qzp::LoadCursorA(nullptr, qzp::IDC_ARROW()));
    Send(qzp::WM_MOUSEMOVE, 0, PackPoint(10, 10));
    EXPECT_LT(qzp::control::SnapshotCursor().showCount, 0);
    EXPECT_FALSE(qzp::control::SnapshotCursor().hasShape);
    // The top eight rows answer as a menu area.
    EXPECT_EQ(Send(qzp::WM_NCHITTEST, 0, PackPoint(300, 7)), qzp::HTMENU);
    EXPECT_EQ(Send(qzp::WM_NCHITTEST, 0, PackPoint(300, 8)), qzp::HTCLIENT);
}

TEST_F(WindowProcTest, CharactersAreFilteredIntoTheInputBuffer)
{
    StartWindowed();
    struct Case {
        int in, out;
    };
    // Printable characters and bytes such as 0x82 pass, and 10 becomes 13. Of the control codes
    // listed, only 8, 9, 13, 16, 22, 24 and 27 pass; the rest give -1.
    const Case cases[] = {{'a', 'a'}, {10, 13}, {13, 13}, {0, -1}, {2, -1}, {4, -1}, {7, -1}, {8, 8},
                          {9, 9},     {11, -1}, {12, -1}, {14, -1}, {15, -1}, {16, 16}, {17, -1}, {21, -1},
                          {22, 22},   {23, -1}, {24, 24}, {25, -1}, {26, -1}, {27, 27}, {28, -1}, {31, -1},
                          {32, 32},   {0x82, 0x82}};
    for (const Case& c : cases) {
        EXPECT_EQ(FilterCharacterInput(c.in), c.out) << c.in;
        // WM_CHAR goes through the same filter into the input buffer. A refused character adds
        // nothing, so the take returns -1, as it does on the empty buffer at the end.
        Send(qzp::WM_CHAR, static_cast<qzp::WPARAM>(c.in), 0);
        EXPECT_EQ(TakeWindowCharInput(), c.out) << c.in;
    }
    EXPECT_EQ(TakeWindowCharInput(), -1);
}

TEST_F(WindowProcTest, DroppedFilesAreStoredAndTakenLastFirst)
{
    SetDragFileAccept(1);
    StartWindowed();
    const std::string japanese = qztest::Cp932FromUtf8(u8"C:\\データ\\表.png");
    ASSERT_TRUE(qzp::control::DropFiles({"C:\\a.txt", japanese}));
    PumpWindowMessages();
    // After the pump no drop handle is left open. Names are taken last first, so the Japanese
    // name, dropped second, comes out first.
    EXPECT_EQ(qzp::OpenDropCount(), 0);
    ASSERT_EQ(GetDroppedFileCount(), 2);
    // A null buffer returns the length needed, the name plus its terminator, without removing the
    // name: the next call still yields it. Once both names are taken the call returns -1.
    EXPECT_EQ(TakeDroppedFileName(nullptr), static_cast<int>(japanese.size()) + 1);
    char name[260];
    ASSERT_EQ(TakeDroppedFileName(name), 0);
    EXPECT_EQ(std::string(name), japanese);
    ASSERT_EQ(TakeDroppedFileName(name), 0);
    EXPECT_STREQ(name, "C:\\a.txt");
    EXPECT_EQ(TakeDroppedFileName(name), -1);
    ASSERT_TRUE(qzp::control::DropFiles({"C:\\b"}));
    PumpWindowMessages();
    // Empties the list without taking the names one by one.
    ClearDroppedFiles();
    EXPECT_EQ(GetDroppedFileCount(), 0);
}

TEST_F(WindowProcTest, NoDropsReachAWindowThatDoesNotAcceptThem)
{
    StartWindowed();
    // DropFiles reports false while the window does not accept drops. SetDragFileAccept(1) on the
    // running window lets the next drop arrive.
    EXPECT_FALSE(qzp::control::DropFiles({"C:\\a.txt"}));
    SetDragFileAccept(1);
    EXPECT_TRUE(qzp::control::DropFiles({"C:\\a.txt"}));
}

TEST_F(WindowProcTest, TheDroppedFileListHoldsAThousandNames)
{
    SetDragFileAccept(1);
    StartWindowed();
    std::vector<std::string> names;
    // 1005 names are dropped but only the first 1000 are kept. Taken last first, the first name
    // out is f999, so f1000 to f1004 were not stored.
    for (int i = 0; i < 1005; ++i) names.push_back("C:\\f" + std::to_string(i));
    ASSERT_TRUE(qzp::control::DropFiles(names));
    PumpWindowMessages();
    EXPECT_EQ(GetDroppedFileCount(), 1000);
    char name[260];
    TakeDroppedFileName(name);
    EXPECT_STREQ(name, "C:\\f999");
}

TEST_F(WindowProcTest, ADisplayChangeTo24BitsClosesTheProgramOnce)
{
    StartWindowed();
    // Two switches to 24 bits post only one close. closePosted stays 1, and the pump dispatches
    // WM_CLOSE once, which then destroys the window.
    Send(qzp::WM_DISPLAYCHANGE, 24, qzp::MAKELPARAM(1920, 1080));
    Send(qzp::WM_DISPLAYCHANGE, 24, qzp::MAKELPARAM(1024, 768));
    EXPECT_EQ(g_window.closePosted, 1);
    EXPECT_EQ(g_window.displayChanged, 1);
    EXPECT_TRUE(LogHas(u8"画面が２４ビットカラーに変更されたため終了します"));
    int closes = 0;
    // The comma operator runs the pump first and then iterates over the messages it dispatched.
    for (const auto& record : (PumpWindowMessages(), qzp::control::DispatchedMessages())) {
        if (record.message == qzp::WM_CLOSE) ++closes;
    }
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(qzp::IsWindow(hwnd_));
}

TEST_F(WindowProcTest, ADisplayChangeTheScreenCanFollowKeepsRunning)
{
    StartWindowed();
    // A change to 32 bits only records displayChanged. Nothing is posted, and the pump returns 0
    // because the program keeps running.
    Send(qzp::WM_DISPLAYCHANGE, 32, qzp::MAKELPARAM(2560, 1440));
    EXPECT_EQ(g_window.closePosted, 0);
    EXPECT_EQ(g_window.displayChanged, 1);
    EXPECT_EQ(PumpWindowMessages(), 0);
}

TEST_F(WindowProcTest, AConsumingHookDecidesTheResult)
{
    // The hook is installed before the window is created, so it also sees WM_CREATE. The consumed
    // WM_CLOSE returns 77 and the window survives.
    SetMessageHook(SwallowingHook);
    StartWindowed();
    EXPECT_EQ(Send(qzp::WM_CLOSE), 77);
    EXPECT_TRUE(qzp::IsWindow(hwnd_));
    EXPECT_NE(std::find(g_hookSeen.begin(), g_hookSeen.end(), qzp::WM_CREATE), g_hookSeen.end());
    // A hook that does not consume lets the engine handle the message.
    Send(qzp::WM_MOUSEWHEEL, qzp::MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(g_window.wheelVertical, 120);
    // Removed so later messages reach the engine without passing through the hook.
    SetMessageHook(nullptr);
}

TEST_F(WindowProcTest, InputDeviceNotificationsReachTheInputFlags)
{
    StartWindowed();
    struct Row {
        qzp::UINT message;
        qzp::WPARAM wParam;
        int f10, second;
    };
    // In these rows 0x46F drives f10Notification and 0x470 drives secondNotification. wParam 1
    // sets the flag and 0 or 2 clears it, while the other flag keeps its value from the row
    // before.
    const Row rows[] = {{0x46F, 1, 1, 0}, {0x470, 1, 1, 1}, {0x46F, 0, 0, 1}, {0x470, 2, 0, 0}};
    for (const Row& row : rows) {
        Send(row.message, row.wParam);
        EXPECT_EQ(g_input.f10Notification, row.f10) << std::hex << row.message << " " << row.wParam;
        EXPECT_EQ(g_input.secondNotification, row.second) << std::hex << row.message << " " << row.wParam;
    }
}
