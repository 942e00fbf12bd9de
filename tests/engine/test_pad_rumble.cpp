// Joypad vibration: the power scale and the motors of XInput pads, the effects of DirectInput
// pads, the timing kept by the message pump on the engine's clock, and the activity state.
#include <gtest/gtest.h>

#include "Control/QzpControl.h"
#include "Input/QzpPads.h"
#include "QzInput.h"
#include "QzSystem.h"
#include "QzTestSupport.h"
#include "QzTimer.h"

namespace {

// Differs from the plain stick in PadsWithoutForceFeedbackDoNotVibrate only in its last field, and
// the tests expect a force effect with it set and none without.
const qzp::control::JoystickShape kForceStick = {6, 0, 12, 1, true};

struct Motors {
    int left, right;
    bool operator==(const Motors& other) const { return left == other.left && right == other.right; }
};
// Lets gtest print a failed motor comparison as {left, right}.
std::ostream& operator<<(std::ostream& out, const Motors& m) { return out << "{" << m.left << ", " << m.right << "}"; }

class Rumble : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pump must not wait while a test switches the activity, nor the front screen's
        // refresh for the display's vertical blank (which an always-running program does):
        // the test's clock steps are the only time that passes.
        SetAlwaysRun(1);
        SetWaitVSync(0);
    }
    // Unplugging every slot up to kMaxPads and clearing forced call failures leaves the next test
    // with no pads and no FailCall still pending.
    void TearDown() override
    {
        EngineEnd();
        for (int slot = 0; slot < qzp::input::kMaxPads; ++slot) qzp::control::UnplugPad(slot);
        qzp::control::ClearFaults();
    }

    // Reads the motor speeds the pad in `slot` was last set to; the EXPECT_TRUE fails the test if
    // the slot reports none, and the pair is then {0, 0}.
    static Motors MotorsOf(int slot)
    {
        qzp::WORD left = 0, right = 0;
        EXPECT_TRUE(qzp::control::PadMotors(slot, &left, &right));
        return {left, right};
    }

    // Time passes by `ms` and the pump runs once.
    static void After(int ms)
    {
        // Only the controlled clock moves, and the pump is what ends a timed rumble, so the motors
        // are checked after After rather than after AdvanceClock alone.
        qzp::control::AdvanceClock(static_cast<qzp::DWORD>(ms));
        EXPECT_EQ(PumpWindowMessages(), 0);
    }

    // Each test gets its own temporary directory, held for the fixture's lifetime.
    qztest::ScopedTempDir dir_;
};

}  // namespace

TEST_F(Rumble, XInputMotorsFollowThePower)
{
    const int slot = qzp::control::PlugXInputPad(0);
    ASSERT_EQ(EngineInit(), 0);
    // The stored power is ten times the argument, clamped to 10000, and the expected pairs fit
    // left = 65535 × stored / 5000 capped at 65535 and right = 65535 × (stored − 5000) / 5000, or
    // 0 below half: 300 stores 3000, giving {39321, 0}; 750 stores 7500, giving {65535, 32767}; 1
    // stores 10, giving 131.
    const struct {
        int power;
        Motors motors;
    } cases[] = {
        {1000, {65535, 65535}}, {300, {39321, 0}}, {500, {65535, 0}}, {750, {65535, 32767}},
        {1, {131, 0}},          {5000, {65535, 65535}},  // clamped to 10000
    };
    for (const auto& c : cases) {
        ASSERT_EQ(BeginJoypadRumble(1, c.power, -1), 0);
        EXPECT_EQ(MotorsOf(slot), c.motors) << c.power;
    }
    ASSERT_EQ(EndJoypadRumble(1), 0);
    EXPECT_EQ(MotorsOf(slot), (Motors{0, 0}));
    // End stops the motors but keeps the stored power: 10000, from the last case of 5000 clamped.
    EXPECT_EQ(g_input.joypads[0].rumblePower, 10000);
    // A bad pad number is ignored.
    EXPECT_EQ(BeginJoypadRumble(2, 1000, -1), 0);
    // Pads are numbered from 1 and only one is plugged, so 2 and 0 name no pad, yet both calls
    // return 0.
    EXPECT_EQ(BeginJoypadRumble(0, 1000, -1), 0);
    EXPECT_EQ(MotorsOf(slot), (Motors{0, 0}));
}

TEST_F(Rumble, MinusOneKeepsThePowerStored)
{
    const int slot = qzp::control::PlugXInputPad(0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(BeginJoypadRumble(1, 300, -1), 0);
    // -1 as the power reuses the stored 3000 instead of changing it.
    ASSERT_EQ(BeginJoypadRumble(1, -1, -1), 0);
    EXPECT_EQ(g_input.joypads[0].rumblePower, 3000);
    EXPECT_EQ(MotorsOf(slot), (Motors{39321, 0}));
}

TEST_F(Rumble, ATimedRumbleStopsWhenItsTimeIsUp)
{
    const int slot = qzp::control::PlugXInputPad(0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(BeginJoypadRumble(1, 1000, 100), 0);
    EXPECT_EQ(MotorsOf(slot), (Motors{65535, 65535}));
    After(60);
    EXPECT_EQ(MotorsOf(slot), (Motors{65535, 65535}));
    // At 99 ms the 100 ms rumble is still one millisecond short of its end.
    After(39);
    EXPECT_EQ(MotorsOf(slot), (Motors{65535, 65535}));
    After(1);  // 100 ms
    EXPECT_EQ(MotorsOf(slot), (Motors{0, 0}));
    EXPECT_EQ(g_input.joypads[0].rumbling, 0);

    // Starting again restarts the measure; a rumble without an end runs until stopped.
    ASSERT_EQ(BeginJoypadRumble(1, 1000, 50), 0);
    After(30);
    // Restarted 30 ms into a 50 ms rumble, the end moves to 30 + 50 = 80, so the motors still run
    // at 60 and stop at 80.
    ASSERT_EQ(BeginJoypadRumble(1, 1000, 50), 0);
    After(30);
    EXPECT_EQ(MotorsOf(slot), (Motors{65535, 65535}));
    After(20);
    EXPECT_EQ(MotorsOf(slot), (Motors{0, 0}));
    ASSERT_EQ(BeginJoypadRumble(1, 400, -1), 0);
    After(100000);
    // 400 stores 4000: left 65535 × 4000 / 5000 = 52428, right 0, and with -1 as the time no
    // amount of clock ends it.
    EXPECT_EQ(MotorsOf(slot), (Motors{52428, 0}));
    ASSERT_EQ(EndJoypadRumble(1), 0);
    EXPECT_EQ(MotorsOf(slot), (Motors{0, 0}));
}

TEST_F(Rumble, DirectInputPadsPlayTheConstantForceAndAboveHalfTheSine)
{
    const int slot = qzp::control::PlugJoystick("Force Stick", kForceStick);
    ASSERT_EQ(EngineInit(), 0);
    JoypadRecord& pad = g_input.joypads[0];
    ASSERT_NE(pad.forceEffect, nullptr);

    ASSERT_EQ(BeginJoypadRumble(1, 300, -1), 0);
    EXPECT_EQ(pad.effectOn1, 1);
    EXPECT_EQ(pad.effectOn2, 0);
    // The constant force at 3000 of 10000 drives the left motor; the sine is off.
    EXPECT_EQ(MotorsOf(slot), (Motors{19660, 0}));

    // 800 stores 8000, above half, so the sine starts too: left 65535 × 8000 / 10000 = 52428, and
    // the sine drives the right motor at full.
    ASSERT_EQ(BeginJoypadRumble(1, 800, 200), 0);
    EXPECT_EQ(pad.effectOn1, 1);
    EXPECT_EQ(pad.effectOn2, 1);
    EXPECT_EQ(MotorsOf(slot), (Motors{52428, 65535}));

    // The timed call replaced the untimed one, so when its 200 ms are up both effects go off.
    After(200);
    EXPECT_EQ(pad.effectOn1, 0);
    EXPECT_EQ(pad.effectOn2, 0);
    EXPECT_EQ(MotorsOf(slot), (Motors{0, 0}));
}

TEST_F(Rumble, PadsWithoutForceFeedbackDoNotVibrate)
{
    // Same shape as kForceStick with force feedback off: no effect is made, and the rumble request
    // is accepted but sets nothing.
    const int plain = qzp::control::PlugJoystick("Plain Stick", qzp::control::JoystickShape{6, 0, 12, 1, false});
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_input.joypads[0].forceEffect, nullptr);
    ASSERT_EQ(BeginJoypadRumble(1, 1000, -1), 0);
    EXPECT_EQ(g_input.joypads[0].rumbling, 0);
    EXPECT_EQ(MotorsOf(plain), (Motors{0, 0}));
}

TEST_F(Rumble, ForceFeedbackSwitchedOffLeavesNewPadsWithoutEffects)
{
    const int slot = qzp::control::PlugJoystick("Force Stick", kForceStick);
    // Switched off before EngineInit, so the pad is opened without either effect.
    ASSERT_EQ(EnableJoypadForceFeedback(0), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_input.joypads[0].forceEffect, nullptr);
    EXPECT_EQ(g_input.joypads[0].periodicEffect, nullptr);
    ASSERT_EQ(BeginJoypadRumble(1, 1000, -1), 0);
    EXPECT_EQ(MotorsOf(slot), (Motors{0, 0}));
    // The setting outlives an input restart, until switched on again.
    ASSERT_EQ(EndInput(), 0);
    ASSERT_EQ(InitInput(), 0);
    EXPECT_EQ(g_input.joypads[0].forceEffect, nullptr);
    ASSERT_EQ(EnableJoypadForceFeedback(1), 0);
    ASSERT_EQ(EndInput(), 0);
    ASSERT_EQ(InitInput(), 0);
    EXPECT_NE(g_input.joypads[0].forceEffect, nullptr);
}

TEST_F(Rumble, MotorsStopWhileTheApplicationIsInactiveAndResumeAfter)
{
    const int xinput = qzp::control::PlugXInputPad(0);
    const int stick = qzp::control::PlugJoystick("Force Stick", kForceStick);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(BeginJoypadRumble(1, 1000, -1), 0);
    ASSERT_EQ(BeginJoypadRumble(2, 1000, -1), 0);
    EXPECT_EQ(MotorsOf(xinput), (Motors{65535, 65535}));
    EXPECT_EQ(MotorsOf(stick), (Motors{65535, 65535}));

    qzp::control::Deactivate();
    // The checks follow one pump run so that the deactivation has been handled.
    After(1);
    ASSERT_EQ(GetAppActive(), 0);
    EXPECT_EQ(MotorsOf(xinput), (Motors{0, 0}));
    EXPECT_EQ(MotorsOf(stick), (Motors{0, 0}));
    // Pad 2 is joypads[1], the force stick: its constant force is stopped, not only its motors
    // read as zero.
    EXPECT_EQ(g_input.joypads[1].effectOn1, 0);

    // Nothing calls BeginJoypadRumble again; the motors come back from the powers stored before
    // deactivation.
    qzp::control::Activate();
    After(1);
    ASSERT_EQ(GetAppActive(), 1);
    EXPECT_EQ(MotorsOf(xinput), (Motors{65535, 65535}));
    EXPECT_EQ(MotorsOf(stick), (Motors{65535, 65535}));
}

TEST_F(Rumble, AFailedMotorCallIsSentAgainOnTheNextChange)
{
    const int slot = qzp::control::PlugXInputPad(0);
    ASSERT_EQ(EngineInit(), 0);
    // Makes XInputSetState fail, so the first rumble leaves the motors at zero.
    qzp::control::FailCall("XInputSetState", 1);
    ASSERT_EQ(BeginJoypadRumble(1, 1000, -1), 0);
    EXPECT_EQ(MotorsOf(slot), (Motors{0, 0}));
    // A new power sends the state again and this time it arrives: 3000 stored gives {39321, 0}.
    ASSERT_EQ(BeginJoypadRumble(1, 300, -1), 0);
    EXPECT_EQ(MotorsOf(slot), (Motors{39321, 0}));
}
