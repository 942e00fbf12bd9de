// The mouse: wheels in whole notches, the click log, the buttons over DirectInput and Win32,
// the cursor in the program's coordinates, and the any-input check.
#include <gtest/gtest.h>

#include "Control/QzpControl.h"
#include "Input/QzpHostKeys.h"
#include "Input/QzpPads.h"
#include "QzInput.h"
#include "QzSystem.h"
#include "QzSystemReport.h"
#include "QzTestSupport.h"
#include "QzTimer.h"
#include "Window/QzpWindow.h"
#include "Windows/QzWindow.h"

namespace {

// Assigned to g_osCode so that mouse buttons are read through DirectInput, which the test checks
// with IsDirectInputUsed returning 1. The value 265, used elsewhere in this file, selects the
// Win32 button state instead.
constexpr int kBeforeVista = 263;

// Each test starts the engine itself, with EngineInit and any window settings it needs; the
// fixture only puts shared state back afterwards.
class Mouse : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Held host keys, the engine, every one of the kMaxPads pad slots and any injected call
        // failures are all reset here. A test that stops early on a failed assertion therefore
        // leaves no key down, no pad plugged and no call failing for the next test.
        qzp::input::OnHostKeysReleased();
        EngineEnd();
        for (int slot = 0; slot < qzp::input::kMaxPads; ++slot) qzp::control::UnplugPad(slot);
        qzp::control::ClearFaults();
    }

    // Moves the controlled clock on by one. The Win32 button reads and the any-input reads below
    // see a new press only after this, while the DirectInput button reads see it without a tick.
    static void NextTick() { qzp::control::AdvanceClock(1); }

    // The messages waiting reach the window procedure (a pass takes five at most).
    static void Pump()
    {
        NextTick();
        // Four passes of at most five messages each deliver up to twenty queued messages.
        // ASSERT_EQ inside a void helper returns only from the helper, so a failed pass ends Pump
        // and the calling test carries on.
        for (int pass = 0; pass < 4; ++pass) ASSERT_EQ(PumpWindowMessages(), 0);
    }

    // The client area's top-left on the screen.
    static qzp::POINT ClientOrigin()
    {
        qzp::POINT origin{0, 0};
        // Converting the point (0, 0) gives the client origin. Because this is EXPECT rather than
        // ASSERT, the helper still returns (0, 0) when the conversion fails.
        EXPECT_TRUE(qzp::ClientToScreen(GetMainWindowHandle(), &origin));
        return origin;
    }

    static void Click(int button)
    {
        // Press and release are queued back to back with no tick between them; the click is
        // recorded only when Pump hands the messages to the window procedure.
        qzp::control::MouseButton(button, true);
        qzp::control::MouseButton(button, false);
    }

    qztest::ScopedTempDir dir_;
};

}  // namespace

TEST_F(Mouse, WheelsGiveWholeNotchesAndResetKeepsTheRemainder)
{
    ASSERT_EQ(EngineInit(), 0);
    // Three half notches make one notch; with reset 60 units stay.
    for (int i = 0; i < 3; ++i) qzp::control::MouseMove(0, 0, 60);
    // The three 60-unit moves add up to 180 units before any notch is taken.
    Pump();
    // With reset 0 the notch count is returned but the counter keeps all 180 units. With reset 1
    // one notch of 120 is taken off, leaving 60, which is less than a notch, so the next take
    // gives 0.
    EXPECT_EQ(TakeMouseWheel(0), 1);
    EXPECT_EQ(g_window.wheelVertical, 180);
    EXPECT_EQ(TakeMouseWheel(1), 1);
    EXPECT_EQ(g_window.wheelVertical, 60);
    EXPECT_EQ(TakeMouseWheel(1), 0);

    const struct {
        int units, notches, remainder;
    } cases[] = {{240, 2, 0}, {119, 0, 119}, {-180, -1, -60}, {-121, -1, -1}, {-360, -3, 0}};
    for (const auto& c : cases) {
        // Both counters are cleared so that the remainder of one case does not add to the next.
        g_window.wheelVertical = 0;
        g_window.wheelHorizontal = 0;
        // One event of the same size goes to each wheel, so the vertical and horizontal counters
        // are checked against the same notches and remainder.
        qzp::control::MouseMove(0, 0, c.units);
        qzp::input::OnHostMouseWheel(GetMainWindowHandle(), 0, c.units);
        Pump();
        // Notches are counted toward zero and the sign stays on the remainder. So -180 gives -1
        // notch with -60 left, not -2 notches with 60, -121 gives -1 with -1 left, and 119 stays
        // below a notch.
        EXPECT_EQ(TakeMouseWheel(1), c.notches) << c.units;
        EXPECT_EQ(g_window.wheelVertical, c.remainder) << c.units;
        EXPECT_EQ(TakeMouseHWheel(1), c.notches) << c.units;
        EXPECT_EQ(g_window.wheelHorizontal, c.remainder) << c.units;
    }
}

TEST_F(Mouse, ClicksAreLoggedWithTheirPositionOldestFirst)
{
    ChangeWindowMode(1);
    // Window mode with a scale of 2 on both axes makes client-area distances on the screen twice
    // the program's coordinates.
    ASSERT_EQ(SetWindowScale(2.0, 2.0), 0);
    ASSERT_EQ(EngineInit(), 0);
    const qzp::POINT origin = ClientOrigin();
    int button = 0, x = 0, y = 0;
    // An empty log answers -1, and the outputs are not checked.
    EXPECT_EQ(PopMouseClick(&button, &x, &y, 1), -1);

    // The position is read when the window procedure records the click.
    qzp::control::MoveCursor(origin.x + 100, origin.y + 61);
    // Pumping here records the first click at (100, 61) before the cursor moves on. Halved by the
    // scale this is (50, 30), with 61 / 2 truncating to 30.
    Click(0);
    Pump();
    qzp::control::MoveCursor(origin.x + 7, origin.y + 9);
    // Both clicks, and the side button after them, are taken at (7, 9), which halves to (3, 4).
    Click(1);
    Click(2);
    Click(3);  // a side button is not logged
    Pump();

    const struct {
        int button, x, y;
    } expected[] = {{1, 50, 30}, {2, 3, 4}, {4, 3, 4}};
    for (const auto& e : expected) {
        ASSERT_EQ(PopMouseClick(&button, &x, &y, 0), 0);  // without remove it stays
        ASSERT_EQ(PopMouseClick(&button, &x, &y, 1), 0);
        EXPECT_EQ(button, e.button);
        EXPECT_EQ(x, e.x);
        EXPECT_EQ(y, e.y);
    }
    // Once the three entries are removed the log is empty again.
    EXPECT_EQ(PopMouseClick(&button, &x, &y, 1), -1);
}

TEST_F(Mouse, TheLogHoldsThirtyTwoClicks)
{
    ASSERT_EQ(EngineInit(), 0);
    const qzp::POINT origin = ClientOrigin();
    for (int i = 0; i < 33; ++i) {
        qzp::control::MoveCursor(origin.x + i, origin.y);
        Click(0);
        // Pumping after each click records it at that round's cursor position, so the x of each
        // entry equals its round number.
        Pump();
    }
    int button = 0, x = 0, y = 0;
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(PopMouseClick(&button, &x, &y, 1), 0) << i;
        // Entries come back in recording order with x from 0 to 31, so a full log keeps its oldest
        // clicks rather than the latest.
        EXPECT_EQ(x, i);
    }
    EXPECT_EQ(PopMouseClick(&button, &x, &y, 1), -1);  // the 33rd was not recorded
}

TEST_F(Mouse, TheCursorIsMovedInTheProgramsCoordinatesAndKeptOnTheScreen)
{
    ChangeWindowMode(1);
    ASSERT_EQ(SetWindowScale(2.0, 2.0), 0);
    ASSERT_EQ(EngineInit(), 0);
    const qzp::POINT origin = ClientOrigin();
    const struct {
        int x, y, screenX, screenY;
    } cases[] = {{10, 20, 20, 40}, {-5, 100000, 0, 960}, {640, 480, 1280, 960}, {100000, -1, 1280, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(MoveMouseCursor(c.x, c.y), 0);
        const qzp::control::CursorSnapshot cursor = qzp::control::SnapshotCursor();
        EXPECT_EQ(cursor.position.x, origin.x + c.screenX) << c.x;
        EXPECT_EQ(cursor.position.y, origin.y + c.screenY) << c.y;
        int x = 0, y = 0;
        ASSERT_EQ(ReadMousePosition(&x, &y), 0);
        // Reading the position back halves the screen offset, so the clamped (1280, 960) reads as
        // (640, 480).
        EXPECT_EQ(x, c.screenX / 2);
        EXPECT_EQ(y, c.screenY / 2);
    }
}

TEST_F(Mouse, InFullScreenThePositionIsTheScreens)
{
    ASSERT_EQ(EngineInit(), 0);
    // Without ChangeWindowMode the engine starts in full screen, with mode flag 0.
    ASSERT_EQ(GetWindowModeFlag(), 0);
    qzp::control::MoveCursor(123, 45);
    int x = 0, y = 0;
    // With no scaling, the cursor's screen position is returned unchanged.
    ASSERT_EQ(ReadMousePosition(&x, &y), 0);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
    ASSERT_EQ(MoveMouseCursor(700, 30), 0);  // kept on the 640 x 480 screen
    // Only x is out of range, so x stops at 640 while y stays at 30.
    EXPECT_EQ(qzp::control::SnapshotCursor().position.x, 640);
    EXPECT_EQ(qzp::control::SnapshotCursor().position.y, 30);
}

TEST_F(Mouse, ButtonsThroughTheWin32State)
{
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = 265;
    // No button is held yet, so the mask starts at 0.
    ASSERT_EQ(ReadMouseButtons(), 0);
    const struct {
        int button, mask;
    } presses[] = {{0, 1}, {1, 3}, {2, 7}, {3, 7}};  // side buttons are not in the Win32 state
    for (const auto& p : presses) {
        qzp::control::MouseButton(p.button, true);
        // The Win32 state shows a press only after the clock moves on.
        NextTick();
        EXPECT_EQ(ReadMouseButtons(), p.mask) << p.button;
    }
}

TEST_F(Mouse, ButtonsThroughDirectInputBeforeVista)
{
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = kBeforeVista;
    ASSERT_EQ(IsDirectInputUsed(), 1);
    EXPECT_EQ(ReadMouseButtons(), 0);
    const struct {
        int button, mask;
    } presses[] = {{0, 1}, {2, 5}, {3, 13}, {4, 29}, {1, 31}};
    for (const auto& p : presses) {
        qzp::control::MouseButton(p.button, true);
        // Read straight after the press, with no tick.
        EXPECT_EQ(ReadMouseButtons(), p.mask) << p.button;
    }
    // A device that cannot be read reads as no buttons.
    qzp::control::FailCall("DirectInputDevice.GetDeviceState.Mouse");
    EXPECT_EQ(ReadMouseButtons(), 0);
}

TEST_F(Mouse, AnyInputReportsKeysPadsAndClicksInTheWindow)
{
    // Before EngineInit there is no main window, and the answer is -1.
    EXPECT_EQ(AnyInputPressed(7), -1);  // no window yet
    // The pad is plugged before EngineInit so that the engine finds it at start-up.
    const int pad = qzp::control::PlugXInputPad(0);
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = 265;
    // Flag 7 covers keys, pads and the mouse together; with nothing pressed it answers 0.
    EXPECT_EQ(AnyInputPressed(7), 0);

    // Keys: the first pressed code, leaving caps lock out; the F10 notification reads as 68.
    ASSERT_TRUE(qzp::control::KeyDown(58));
    NextTick();
    // The flags act as bits, 1 for keys, 2 for pads and 4 for the mouse, as the checks below show.
    // With only key 58 down, flag 1 answers 0.
    EXPECT_EQ(AnyInputPressed(1), 0);
    ASSERT_TRUE(qzp::control::KeyDown(57));
    ASSERT_TRUE(qzp::control::KeyDown(205));
    NextTick();
    EXPECT_EQ(AnyInputPressed(1), 57);
    // Flag 6 leaves the keys out, so the held keys answer 0.
    EXPECT_EQ(AnyInputPressed(6), 0);
    // Clearing the host keys means the 68 below can come only from the posted message.
    qzp::input::OnHostKeysReleased();
    qzp::control::PostToEngine(GetMainWindowHandle(), 0x46F, 1, 0);
    Pump();
    EXPECT_EQ(AnyInputPressed(1), 68);
    // The same message with 0 in place of 1 ends the notification.
    qzp::control::PostToEngine(GetMainWindowHandle(), 0x46F, 0, 0);
    Pump();
    EXPECT_EQ(AnyInputPressed(1), 0);

    // Pads: any button or direction.
    qzp::control::MoveXInputPad(pad, qzp::control::PadState{qzp::XINPUT_GAMEPAD_X, 0, 0, 0, 0, 0, 0});
    NextTick();
    // A pad press answers -1 rather than a key code.
    EXPECT_EQ(AnyInputPressed(2), -1);
    // Flag 5 covers keys and the mouse but not pads.
    EXPECT_EQ(AnyInputPressed(5), 0);
    // An empty PadState releases every button and centres the sticks.
    qzp::control::MoveXInputPad(pad, qzp::control::PadState{});
    NextTick();
    EXPECT_EQ(AnyInputPressed(2), 0);

    // The mouse: a button held with the cursor in the client area.
    const qzp::POINT origin = ClientOrigin();
    qzp::control::MoveCursor(origin.x + 5, origin.y + 5);
    qzp::control::MouseButton(0, true);
    NextTick();
    // A held button with the cursor inside the client area answers -1.
    EXPECT_EQ(AnyInputPressed(4), -1);
    qzp::control::MoveCursor(origin.x - 5, origin.y + 5);
    NextTick();
    // The button is still held, but with the cursor left of the client area it no longer counts.
    EXPECT_EQ(AnyInputPressed(4), 0);
}
