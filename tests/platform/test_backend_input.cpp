// The mouse as a back-end hands it over: one entry point per host event changes the
// DirectInput mouse, the button keys of the Win32 key state and posts the window's message,
// whether a user (through SDL) or a test (through the control surface) made it.
#include <gtest/gtest.h>

#include <cstdint>

#include "Control/QzpControl.h"
#include "Input/QzpDirectInput.h"
#include "Input/QzpHostKeys.h"
#include "System/QzpCom.h"
#include "System/QzpModule.h"
#include "Window/QzpCursor.h"
#include "Window/QzpKeyboard.h"
#include "Window/QzpMessages.h"
#include "Window/QzpWindow.h"
#include "QzTestPlatform.h"

using namespace qzp;

namespace {

// The side-button message numbers. Both side buttons post these same two messages and are told
// apart only by the high word of wParam, where sideButton puts 1 or 2.
constexpr UINT kXButtonDown = 0x020B;
constexpr UINT kXButtonUp = 0x020C;

// One row per host button index: the messages it must post, the virtual key it must hold down in
// the key state, the flag it adds to wParam's low word while held, and its side-button number.
struct ButtonCase {
    int button;
    UINT downMessage, upMessage;
    int virtualKey;
    WPARAM keyFlag;    // MK_ bit while held
    WORD sideButton;   // high word of wParam for the side buttons
};

// The row order follows the host button number 0..4, which is also the rgbButtons index the tests
// read. A down message's low word carries only that row's flag because each button is released
// before the next one is pressed.
const ButtonCase kButtons[] = {
    {0, WM_LBUTTONDOWN, WM_LBUTTONUP, VK_LBUTTON, 0x0001, 0},
    {1, WM_RBUTTONDOWN, WM_RBUTTONUP, VK_RBUTTON, 0x0002, 0},
    {2, WM_MBUTTONDOWN, WM_MBUTTONUP, VK_MBUTTON, 0x0010, 0},
    {3, kXButtonDown, kXButtonUp, VK_XBUTTON1, 0x0020, 1},
    {4, kXButtonDown, kXButtonUp, VK_XBUTTON2, 0x0040, 2},
};

// The casts through uint16_t and then int16_t turn a word such as 0xFFFB back into -5, so negative
// client coordinates and wheel deltas such as -240 compare as signed numbers.
int16_t HighWord(WPARAM value) { return static_cast<int16_t>(static_cast<uint16_t>(value >> 16)); }
int16_t LowSigned(LPARAM value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }
int16_t HighSigned(LPARAM value) { return static_cast<int16_t>(static_cast<uint16_t>((value >> 16) & 0xFFFF)); }

class BackendMouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(platformtest::UseHeadlessWithClass("BackendMouseTest", DefWindowProcA), 0);
        // A frameless pop-up: its client area starts at its top-left, (100, 50).
        hwnd_ = CreateWindowExA(0, "BackendMouseTest", "t", 0x80000000u, 100, 50, 64, 48, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        void* object = nullptr;
        // Each step, from COM creation through Initialize, CreateDevice, SetDataFormat,
        // SetCooperativeLevel and Acquire, is asserted, so a failure stops the test before any
        // mouse state is read.
        ASSERT_EQ(CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8A, &object),
                  S_OK);
        directInput_ = static_cast<IDirectInput8A*>(object);
        ASSERT_EQ(directInput_->Initialize(GetModuleHandleA(nullptr), 0x0800), DI_OK);
        ASSERT_EQ(directInput_->CreateDevice(GUID_SysMouse, &mouse_, nullptr), DI_OK);
        // c_dfDIMouse2 matches the DIMOUSESTATE2 that MouseState reads; its rgbButtons array has
        // room for all five button indices.
        ASSERT_EQ(mouse_->SetDataFormat(&c_dfDIMouse2), DI_OK);
        ASSERT_EQ(mouse_->SetCooperativeLevel(hwnd_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
        ASSERT_EQ(mouse_->Acquire(), DI_OK);
        // Empties the queue of whatever window creation posted, so NextMessage sees only the
        // messages the test's own input posts.
        platformtest::DrainMessages();
    }
    void TearDown() override
    {
        // Runs before the device and window go, so input pressed by a failed test does not carry
        // into the next one.
        input::OnHostKeysReleased();
        if (mouse_ != nullptr) mouse_->Release();
        if (directInput_ != nullptr) directInput_->Release();
        platformtest::DestroyWindowAndClass(hwnd_, "BackendMouseTest");
        platformtest::DrainMessages();
    }

    // The axes accumulate relative motion between reads: motions of (3, -2) then (1, 2) read back
    // as lX 4 and lY 0.
    DIMOUSESTATE2 MouseState()
    {
        DIMOUSESTATE2 state{};
        EXPECT_EQ(mouse_->GetDeviceState(sizeof(state), &state), DI_OK);
        return state;
    }

    // The next message waiting for the window; message 0 when there is none.
    MSG NextMessage()
    {
        MSG msg{};
        // PM_REMOVE takes each message off the queue, so successive calls walk this window's
        // messages in the order they were posted.
        if (!PeekMessageA(&msg, hwnd_, 0, 0, PM_REMOVE)) return MSG{};
        return msg;
    }

    HWND hwnd_ = nullptr;
    IDirectInput8A* directInput_ = nullptr;
    IDirectInputDevice8A* mouse_ = nullptr;
};

}  // namespace

TEST_F(BackendMouse, EachButtonReachesDirectInputTheKeyStateAndTheWindow)
{
    for (const ButtonCase& c : kButtons) {
        SCOPED_TRACE(c.button);
        // The coordinates 12, 34 are client coordinates and land unchanged in lParam's two words.
        input::OnHostMouseButton(hwnd_, c.button, true, 12, 34);
        EXPECT_EQ(MouseState().rgbButtons[c.button], 0x80);
        EXPECT_TRUE(keyboard::IsVirtualKeyDown(c.virtualKey));
        MSG down = NextMessage();
        EXPECT_EQ(down.message, c.downMessage);
        EXPECT_EQ(down.wParam & 0xFFFF, c.keyFlag);
        EXPECT_EQ(HighWord(down.wParam), c.sideButton);
        EXPECT_EQ(LowSigned(down.lParam), 12);
        EXPECT_EQ(HighSigned(down.lParam), 34);

        // The same state again is no event.
        input::OnHostMouseButton(hwnd_, c.button, true, 12, 34);
        // A press of a button that is already down changes nothing and posts nothing.
        EXPECT_EQ(NextMessage().message, 0u);

        input::OnHostMouseButton(hwnd_, c.button, false, -5, 7);
        EXPECT_EQ(MouseState().rgbButtons[c.button], 0);
        EXPECT_FALSE(keyboard::IsVirtualKeyDown(c.virtualKey));
        MSG up = NextMessage();
        EXPECT_EQ(up.message, c.upMessage);
        // After release the button's own flag is gone from the low word, but the high word still
        // names the side button.
        EXPECT_EQ(up.wParam & 0xFFFF, 0u);
        EXPECT_EQ(HighWord(up.wParam), c.sideButton);
        EXPECT_EQ(LowSigned(up.lParam), -5);
        EXPECT_EQ(HighSigned(up.lParam), 7);
    }
}

TEST_F(BackendMouse, MotionAndWheelCarryTheHeldButtonsAndModifiers)
{
    // Holding the left button and left shift first makes every later motion and wheel message
    // carry 0x0001 | 0x0004. The drain removes the down message before the checks.
    input::OnHostMouseButton(hwnd_, 0, true, 1, 1);
    control::VirtualKeyDown(VK_LSHIFT);
    platformtest::DrainMessages();

    // The first two numbers are the client position, the last two the relative motion. Each call
    // posts its own WM_MOUSEMOVE, while DirectInput sums the motions.
    input::OnHostMouseMotion(hwnd_, 40, 25, 3, -2);
    input::OnHostMouseMotion(hwnd_, 41, 27, 1, 2);
    DIMOUSESTATE2 state = MouseState();
    EXPECT_EQ(state.lX, 4);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, 0);
    MSG first = NextMessage();
    EXPECT_EQ(first.message, WM_MOUSEMOVE);
    EXPECT_EQ(first.wParam, static_cast<WPARAM>(0x0001 | 0x0004));  // left button and shift
    EXPECT_EQ(LowSigned(first.lParam), 40);
    EXPECT_EQ(HighSigned(first.lParam), 25);
    EXPECT_EQ(NextMessage().message, WM_MOUSEMOVE);

    control::MoveCursor(130, 70);
    // One call posts the vertical message, then the horizontal one; only the vertical amount
    // (-240) reaches lZ.
    input::OnHostMouseWheel(hwnd_, -240, 120);
    state = MouseState();
    EXPECT_EQ(state.lZ, -240);
    MSG vertical = NextMessage();
    EXPECT_EQ(vertical.message, WM_MOUSEWHEEL);
    EXPECT_EQ(HighWord(vertical.wParam), -240);
    EXPECT_EQ(vertical.wParam & 0xFFFF, static_cast<WPARAM>(0x0001 | 0x0004));
    // Wheel messages give the pointer in screen coordinates.
    EXPECT_EQ(LowSigned(vertical.lParam), 130);
    EXPECT_EQ(HighSigned(vertical.lParam), 70);
    MSG horizontal = NextMessage();
    EXPECT_EQ(horizontal.message, WM_MOUSEHWHEEL);
    EXPECT_EQ(HighWord(horizontal.wParam), 120);
    EXPECT_EQ(NextMessage().message, 0u);
    control::VirtualKeyUp(VK_LSHIFT);
}

TEST_F(BackendMouse, WithoutAWindowTheInputStillChanges)
{
    // With a null window the DirectInput state and the key state still change, but no message is
    // posted to any queue, as the final PeekMessageA with a null window shows.
    input::OnHostMouseButton(nullptr, 1, true, 0, 0);
    input::OnHostMouseMotion(nullptr, 0, 0, -6, 9);
    input::OnHostMouseWheel(nullptr, 360, 0);
    DIMOUSESTATE2 state = MouseState();
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    EXPECT_EQ(state.lX, -6);
    EXPECT_EQ(state.lY, 9);
    EXPECT_EQ(state.lZ, 360);
    EXPECT_TRUE(keyboard::IsVirtualKeyDown(VK_RBUTTON));
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(BackendMouse, TheControlSurfaceTakesTheSamePathAtThePointersPosition)
{
    control::MoveCursor(110, 62);
    // The pointer at screen (110, 62) over a client area starting at (100, 50) gives client
    // coordinates (10, 12) in the down message.
    const RECT client = control::SnapshotWindow(hwnd_).clientRect;
    control::MouseButton(0, true);
    EXPECT_EQ(MouseState().rgbButtons[0], 0x80);
    EXPECT_TRUE(keyboard::IsVirtualKeyDown(VK_LBUTTON));
    MSG down = NextMessage();
    EXPECT_EQ(down.message, WM_LBUTTONDOWN);
    EXPECT_EQ(LowSigned(down.lParam), 110 - client.left);
    EXPECT_EQ(HighSigned(down.lParam), 62 - client.top);

    // Relative motion (2, 3) and a wheel step of -120 in one call post WM_MOUSEMOVE followed by
    // WM_MOUSEWHEEL.
    control::MouseMove(2, 3, -120);
    DIMOUSESTATE2 state = MouseState();
    EXPECT_EQ(state.lX, 2);
    EXPECT_EQ(state.lY, 3);
    EXPECT_EQ(state.lZ, -120);
    EXPECT_EQ(NextMessage().message, WM_MOUSEMOVE);
    MSG wheel = NextMessage();
    EXPECT_EQ(wheel.message, WM_MOUSEWHEEL);
    EXPECT_EQ(HighWord(wheel.wParam), -120);

    // Dispatched, the messages reach the window procedure.
    control::ClearDispatchedMessages();
    // The dispatched list was cleared just before, so the single recorded entry can only be this
    // button-up.
    control::MouseButton(0, false);
    MSG up = NextMessage();
    ASSERT_EQ(up.message, WM_LBUTTONUP);
    DispatchMessageA(&up);
    auto dispatched = control::DispatchedMessages();
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].hwnd, hwnd_);
    EXPECT_EQ(dispatched[0].message, WM_LBUTTONUP);
}
