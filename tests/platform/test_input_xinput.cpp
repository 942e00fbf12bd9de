// The XInput library: found by either name unless hidden, and its pads.
#include <gtest/gtest.h>

#include "Control/QzpControl.h"
#include "Input/QzpXInput.h"
#include "System/QzpModule.h"

using namespace qzp;

// Each name loads a library exporting XInputGetState and XInputSetState but not XInputEnable. The
// name match ignores case and a missing extension. Hiding one name does not hide the other, and
// the test clears the fault itself because there is no fixture.
TEST(XInputLibrary, IsFoundUnderBothNamesUnlessHidden)
{
    for (const char* name : {"xinput1_3.dll", "xinput9_1_0.dll", "XINPUT1_3"}) {
        HMODULE library = LoadLibraryA(name);
        ASSERT_NE(library, nullptr) << name;
        EXPECT_NE(GetProcAddress(library, "XInputGetState"), nullptr);
        EXPECT_NE(GetProcAddress(library, "XInputSetState"), nullptr);
        EXPECT_EQ(GetProcAddress(library, "XInputEnable"), nullptr);
        FreeLibrary(library);
    }
    control::HideModule("xinput1_3.dll");
    EXPECT_EQ(LoadLibraryA("xinput1_3.dll"), nullptr);
    HMODULE other = LoadLibraryA("xinput9_1_0.dll");
    EXPECT_NE(other, nullptr);
    FreeLibrary(other);
    control::ClearFaults();
}

TEST(XInputLibrary, PadsAnswerOnlyWhenAttached)
{
    HMODULE library = LoadLibraryA("xinput1_3.dll");
    ASSERT_NE(library, nullptr);
    auto getState = reinterpret_cast<XInputGetStateProc>(GetProcAddress(library, "XInputGetState"));
    auto setState = reinterpret_cast<XInputSetStateProc>(GetProcAddress(library, "XInputSetState"));
    XINPUT_STATE state{};
    XINPUT_VIBRATION vibration{1000, 2000};
    EXPECT_EQ(getState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
    // Pad 4 is outside 0..3, so it gets ERROR_BAD_ARGUMENTS rather than not-connected.
    EXPECT_EQ(getState(4, &state), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(setState(1, &vibration), ERROR_DEVICE_NOT_CONNECTED);

    // The fields follow XINPUT_GAMEPAD order: buttons, left and right trigger, then the four thumb
    // axes.
    control::AttachXInputPad(1, {0x1000, 10, 20, -32768, 32767, 5, -5});
    ASSERT_EQ(getState(1, &state), ERROR_SUCCESS);
    const DWORD packet = state.dwPacketNumber;
    EXPECT_EQ(state.Gamepad.wButtons, 0x1000);
    EXPECT_EQ(state.Gamepad.sThumbLX, -32768);
    EXPECT_EQ(state.Gamepad.bRightTrigger, 20);
    // Attaching again replaces the pad state, and the next read reports a new packet number.
    control::AttachXInputPad(1, {0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(getState(1, &state), ERROR_SUCCESS);
    EXPECT_NE(state.dwPacketNumber, packet);

    ASSERT_EQ(setState(1, &vibration), ERROR_SUCCESS);
    WORD left = 0, right = 0;
    ASSERT_TRUE(control::XInputPadVibration(1, &left, &right));
    EXPECT_EQ(left, 1000);
    EXPECT_EQ(right, 2000);
    // Detaching makes reads return not-connected and discards the stored vibration.
    control::DetachXInputPad(1);
    EXPECT_EQ(getState(1, &state), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(control::XInputPadVibration(1, &left, &right));
    FreeLibrary(library);
}
