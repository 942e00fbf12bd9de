// Joypads over their three routes (XInput, DirectInput, the Win32 joystick calls): counting,
// normalisation of sticks and triggers, buttons, hats, names, the key map, pads plugged and
// unplugged while the engine runs, and the set-up failures of single pads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Input/QzpPads.h"
#include "QzInput.h"
#include "QzSystem.h"
#include "QzTestSupport.h"
#include "QzTimer.h"

namespace {

using qzp::control::JoystickPosition;
using qzp::control::JoystickShape;
using qzp::control::PadState;

// Shape used for every DirectInput stick in this file. The Win32 test shows it gives a pad with
// hasZR 1, whereas JoystickShape{2, 0, 4, 0, false} gives 0.
const JoystickShape kFullStick = {6, 0, 12, 1, true};

class Pads : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Ending the engine, unplugging every pad slot and clearing faults leaves no pad or
        // failing call for the next test. Keys pressed in a test are released by that test itself.
        EngineEnd();
        for (int slot = 0; slot < qzp::input::kMaxPads; ++slot) qzp::control::UnplugPad(slot);
        qzp::control::ClearFaults();
    }

    // The engine's clock moves on, so the next read refreshes the pad.
    static void NextTick() { qzp::control::AdvanceClock(1); }

    static JoystickPosition Stick(int x, int y)
    {
        // Starting from the resting position leaves the other axes, hats and buttons at rest, so
        // only the left stick's X and Y are set.
        JoystickPosition position = qzp::control::RestingJoystick();
        position.axes[0] = x;
        position.axes[1] = y;
        return position;
    }

    static JoypadState FullState(int pad)
    {
        // Each call ticks first, so two reads in a row both refresh the pad. Pad numbers are
        // 1-based: pad 1 is g_input.joypads[0].
        NextTick();
        JoypadState state{};
        // Because this is EXPECT, a failing read still returns the zero-initialised state.
        EXPECT_EQ(ReadJoypadFullState(pad, &state), 0);
        return state;
    }

    // The engine's log file is read from the per-test temporary directory. LogHas is a plain byte
    // search, so expected messages must match the log byte for byte.
    std::string Log() const { return qztest::ReadFileBytes(dir_.path() + "/Log.txt"); }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

    qztest::ScopedTempDir dir_;
};

}  // namespace

// ---- XInput --------------------------------------------------------------------------------

TEST_F(Pads, AnXInputPadIsCountedOnceAndReadThroughXInput)
{
    const int slot = qzp::control::PlugXInputPad(0);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(EngineInit(), 0);
    // DirectInput lists the same controller; it is left to XInput.
    EXPECT_EQ(CountJoypads(), 1);
    // The pad is XInput user 0 and has no DirectInput device.
    EXPECT_EQ(g_input.joypads[0].xinputUser, 0);
    EXPECT_EQ(g_input.joypads[0].device, nullptr);
    // 22937 of 65536 is about 0.35 on the same scale on which ChangeJoypadDeadZone(1, 0.1) gives
    // 6553 further down.
    EXPECT_EQ(g_input.joypads[0].deadZone, 22937);
    EXPECT_TRUE(LogHas("ジョイパッドの初期化... \r\n"));
    EXPECT_TRUE(LogHas("ジョイパッドナンバー 0 は Xbox360 Controller です\r\n"));
    EXPECT_TRUE(LogHas("ジョイパッドの初期化は正常に終了しました\r\n"));
    // The found-device line is absent, so the DirectInput listing of the same controller did not
    // add a second pad.
    EXPECT_FALSE(LogHas("入力装置を見つけました"));

    // A, the right shoulder, start; the cross up and right; the triggers; both sticks.
    const qzp::WORD buttons = qzp::XINPUT_GAMEPAD_A | qzp::XINPUT_GAMEPAD_RIGHT_SHOULDER | qzp::XINPUT_GAMEPAD_START |
                              qzp::XINPUT_GAMEPAD_DPAD_UP | qzp::XINPUT_GAMEPAD_DPAD_RIGHT;
    // As the checks show, the PadState fields are buttons, left trigger, right trigger, then left
    // stick X and Y, then right stick X and Y.
    qzp::control::MoveXInputPad(slot, PadState{buttons, 255, 90, 32767, 32767, -32768, -20000});
    JoypadState state = FullState(1);
    EXPECT_EQ(state.X, 1000);
    EXPECT_EQ(state.Y, -1000);  // pushed up reads negative
    // The right stick's Y is flipped like the left one: raw -20000 reads 400, while raw X -32768
    // reads -1000.
    EXPECT_EQ(state.Rx, -1000);
    EXPECT_EQ(state.Ry, 400);
    // Z is the left trigger minus the right: 255 gives 1000 and 90 gives 6, so Z is 994.
    EXPECT_EQ(state.Z, 1000 - 6);  // left trigger full, right just above its dead zone
    EXPECT_EQ(state.POV[0], 4500u);
    // Only the cross gives a hat, so POV[1] reads 0xFFFFFFFF, meaning no direction.
    EXPECT_EQ(state.POV[1], 0xFFFFFFFFu);
    EXPECT_EQ(state.Buttons[0], 0x80);  // A
    EXPECT_EQ(state.Buttons[5], 0x80);  // right shoulder
    EXPECT_EQ(state.Buttons[7], 0x80);  // start
    EXPECT_EQ(state.Buttons[1], 0x00);

    // Ticking again makes ReadJoypadButtons refresh the pad.
    NextTick();
    // Right (bit 2), up (bit 3), buttons 0, 5 and 7 (bits 4, 9, 11).
    EXPECT_EQ(ReadJoypadButtons(1), (1 << 2) | (1 << 3) | (1 << 4) | (1 << 9) | (1 << 11));
    int x = 0, y = 0;
    // The right stick reads the same values as Rx and Ry in the full state.
    ASSERT_EQ(ReadJoypadRightStick(&x, &y, 1), 0);
    EXPECT_EQ(x, -1000);
    EXPECT_EQ(y, 400);
    // Hats and names belong to DirectInput pads.
    EXPECT_EQ(ReadJoypadHat(1, 0), -1);
    char instance[260], product[260];
    EXPECT_EQ(ReadJoypadNames(1, instance, product), -1);
}

TEST_F(Pads, CrossDirectionsGiveTheirHatValues)
{
    const int slot = qzp::control::PlugXInputPad(0);
    ASSERT_EQ(EngineInit(), 0);
    using qzp::WORD;
    const struct {
        WORD buttons;
        unsigned int hat;
    } cases[] = {
        {qzp::XINPUT_GAMEPAD_DPAD_UP, 0},
        {qzp::XINPUT_GAMEPAD_DPAD_UP | qzp::XINPUT_GAMEPAD_DPAD_RIGHT, 4500},
        {qzp::XINPUT_GAMEPAD_DPAD_RIGHT, 9000},
        {qzp::XINPUT_GAMEPAD_DPAD_DOWN | qzp::XINPUT_GAMEPAD_DPAD_RIGHT, 13500},
        {qzp::XINPUT_GAMEPAD_DPAD_DOWN, 18000},
        {qzp::XINPUT_GAMEPAD_DPAD_DOWN | qzp::XINPUT_GAMEPAD_DPAD_LEFT, 22500},
        {qzp::XINPUT_GAMEPAD_DPAD_LEFT, 27000},
        {qzp::XINPUT_GAMEPAD_DPAD_UP | qzp::XINPUT_GAMEPAD_DPAD_LEFT, 31500},
        {0, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        qzp::control::MoveXInputPad(slot, PadState{c.buttons, 0, 0, 0, 0, 0, 0});
        // Hat values are hundredths of a degree clockwise from up, one step being 4500. With no
        // cross direction the value is 0xFFFFFFFF.
        EXPECT_EQ(FullState(1).POV[0], c.hat) << c.buttons;
    }
}

// The thumb rule with the initial dead zone (22937 of 65536, 11468 of 32767 on a thumb).
TEST_F(Pads, XInputThumbsAreNormalisedThroughTheDeadZone)
{
    const int slot = qzp::control::PlugXInputPad(0);
    ASSERT_EQ(EngineInit(), 0);
    const struct {
        int16_t thumb;
        int expected;
    } cases[] = {
        {-32768, -1000}, {-32767, -1000}, {-20000, -400}, {-11469, 0}, {-11468, 0}, {0, 0},
        {11468, 0},      {11469, 0},      {20000, 400},   {32766, 999}, {32767, 1000},
    };
    for (const auto& c : cases) {
        qzp::control::MoveXInputPad(slot, PadState{0, 0, 0, c.thumb, c.thumb, 0, 0});
        const JoypadState state = FullState(1);
        EXPECT_EQ(state.X, c.expected) << c.thumb;
        // Y is read with its sign flipped, pushing up being negative.
        EXPECT_EQ(state.Y, -c.expected) << c.thumb;
    }
    const struct {
        uint8_t trigger;
        int expected;
    } triggers[] = {{0, 0}, {89, 0}, {90, 6}, {128, 234}, {255, 1000}};
    for (const auto& t : triggers) {
        qzp::control::MoveXInputPad(slot, PadState{0, t.trigger, 0, 0, 0, 0, 0});
        EXPECT_EQ(FullState(1).Z, t.expected) << int(t.trigger);
        // The right trigger pulls Z negative by the same amount.
        qzp::control::MoveXInputPad(slot, PadState{0, 0, t.trigger, 0, 0, 0, 0});
        EXPECT_EQ(FullState(1).Z, -t.expected) << int(t.trigger);
    }
}

// ---- DirectInput --------------------------------------------------------------------------

TEST_F(Pads, ADirectInputPadIsSetUpWithItsNamesRangesAndDeadZone)
{
    ASSERT_GE(qzp::control::PlugJoystick("Test Stick", kFullStick), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(CountJoypads(), 1);
    const JoypadRecord& pad = g_input.joypads[0];
    // -1 marks a pad that has no XInput user.
    EXPECT_EQ(pad.xinputUser, -1);
    EXPECT_NE(pad.device, nullptr);
    EXPECT_NE(pad.forceEffect, nullptr);
    EXPECT_NE(pad.periodicEffect, nullptr);
    EXPECT_NE(pad.dataEvent, nullptr);
    // Set-up creates the device, both effects and a data event, and rumble power starts at 10000.
    EXPECT_EQ(pad.rumblePower, 10000);

    const char* const steps[] = {
        "ジョイパッドの初期化... ",
        "入力装置を見つけました",
        "\tデバイスの登録名:Test Stick",
        "\tデバイスの製品登録名:Test Stick",
        "ジョイパッドの追加は正常に終了しました",
        "ジョイパッドの初期化は正常に終了しました",
    };
    const std::string log = Log();
    size_t at = 0;
    for (const char* step : steps) {
        // Each search starts where the previous step was found, so the steps must appear in this
        // order. A missing step leaves the position unchanged, so the later steps are still
        // checked.
        const size_t found = log.find(step, at);
        EXPECT_NE(found, std::string::npos) << qztest::Utf8FromCp932(step);
        if (found != std::string::npos) at = found;
    }

    char instance[260] = {}, product[260] = {};
    ASSERT_EQ(ReadJoypadNames(1, instance, product), 0);
    // Both names come from the name the stick was plugged with.
    EXPECT_STREQ(instance, "Test Stick");
    EXPECT_STREQ(product, "Test Stick");

    // The device's own settings: -1000..1000 and a dead zone of 3499 on every axis.
    for (qzp::DWORD offset : {qzp::DIJOFS_X, qzp::DIJOFS_Y, qzp::DIJOFS_Z, qzp::DIJOFS_RZ}) {
        qzp::DIPROPRANGE range{};
        // The header carries the struct size, the header size, the axis offset and DIPH_BYOFFSET,
        // so each property is read back for that one axis only.
        range.diph = {sizeof(range), sizeof(range.diph), offset, qzp::DIPH_BYOFFSET};
        ASSERT_EQ(pad.device->GetProperty(qzp::DIPROP_RANGE, &range.diph), qzp::DI_OK);
        EXPECT_EQ(range.lMin, -1000);
        EXPECT_EQ(range.lMax, 1000);
        qzp::DIPROPDWORD zone{};
        zone.diph = {sizeof(zone), sizeof(zone.diph), offset, qzp::DIPH_BYOFFSET};
        ASSERT_EQ(pad.device->GetProperty(qzp::DIPROP_DEADZONE, &zone.diph), qzp::DI_OK);
        EXPECT_EQ(zone.dwData, 3499u);
    }
}

TEST_F(Pads, DirectInputAxesReachTheEndsAndRestInTheDeadZone)
{
    const int slot = qzp::control::PlugJoystick("Test Stick", kFullStick);
    ASSERT_EQ(EngineInit(), 0);
    // The device scales with its dead zone of 3499/10000 and saturation 10000.
    const struct {
        int raw;
        int expected;
    } cases[] = {{-32768, -1000}, {-16384, -230}, {-11000, 0}, {0, 0}, {11000, 0}, {16384, 230}, {32767, 1000}};
    for (const auto& c : cases) {
        qzp::control::MoveJoystick(slot, Stick(c.raw, c.raw));
        const JoypadState state = FullState(1);
        EXPECT_EQ(state.X, c.expected) << c.raw;
        EXPECT_EQ(state.Y, c.expected) << c.raw;
    }
    // A narrower dead zone lets a small push through.
    qzp::control::MoveJoystick(slot, Stick(11000, 0));
    ASSERT_EQ(ChangeJoypadDeadZone(1, 0.1), 0);
    // 0.1 of 65536 is 6553.6, stored as 6553.
    EXPECT_EQ(g_input.joypads[0].deadZone, 6553);
    // With the narrower zone, raw 11000 now lies outside the dead zone.
    EXPECT_GT(FullState(1).X, 0);
}

TEST_F(Pads, DirectInputButtonsHatsAndTheRightStick)
{
    const int slot = qzp::control::PlugJoystick("Test Stick", kFullStick);
    ASSERT_EQ(EngineInit(), 0);
    JoystickPosition position = Stick(-32768, 32767);
    position.axes[2] = 32767;   // Z
    position.axes[5] = -32768;  // Rz
    position.hats[0] = 13500;
    // Buttons 0 and 11 are held.
    position.buttons = (1u << 0) | (1u << 11);
    qzp::control::MoveJoystick(slot, position);

    NextTick();
    // Left (bit 1), down (bit 0), buttons 0 and 11.
    EXPECT_EQ(ReadJoypadButtons(1), (1 << 1) | (1 << 0) | (1 << 4) | (1 << 15));
    // Hat 0 passes the device's value through unchanged.
    EXPECT_EQ(ReadJoypadHat(1, 0), 13500);
    EXPECT_EQ(ReadJoypadHat(1, 1), -1);  // a hat the pad does not have
    EXPECT_EQ(ReadJoypadHat(1, 4), -1);
    int x = 0, y = 0;
    ASSERT_EQ(ReadJoypadStick(&x, &y, 1), 0);
    EXPECT_EQ(x, -1000);
    // Raw Y 32767 reads 1000, so down is positive, which matches the down bit set above.
    EXPECT_EQ(y, 1000);
    // DirectInput pads carry the right stick on Z and Rz.
    ASSERT_EQ(ReadJoypadRightStick(&x, &y, 1), 0);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, -1000);
}

TEST_F(Pads, XInputPadsComeFirstThenDirectInputPads)
{
    ASSERT_GE(qzp::control::PlugJoystick("First Stick", kFullStick), 0);
    ASSERT_GE(qzp::control::PlugXInputPad(2), 0);
    ASSERT_GE(qzp::control::PlugJoystick("Second Stick", kFullStick), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(CountJoypads(), 3);
    // The XInput pad takes index 0 although it was plugged second, and the sticks follow in plug
    // order.
    EXPECT_EQ(g_input.joypads[0].xinputUser, 2);
    EXPECT_STREQ(g_input.joypads[1].instanceName, "First Stick");
    EXPECT_STREQ(g_input.joypads[2].instanceName, "Second Stick");
    // Pad numbers outside 1..count give nothing.
    for (int bad : {0, 4, 16, 17, -5}) {
        EXPECT_EQ(ReadJoypadButtons(bad), 0) << bad;
        JoypadState state{};
        state.X = 7;
        // A refused read still clears the state passed in: X, set to 7 above, reads 0 again and
        // POV[3] reads no direction.
        EXPECT_EQ(ReadJoypadFullState(bad, &state), -1) << bad;
        EXPECT_EQ(state.X, 0);
        EXPECT_EQ(state.POV[3], 0xFFFFFFFFu);
    }
}

TEST_F(Pads, SixteenPadsAtMost)
{
    for (int i = 0; i < 16; ++i) ASSERT_GE(qzp::control::PlugJoystick(("Stick " + std::to_string(i)).c_str(), kFullStick), 0);
    // The control layer refuses a seventeenth stick, so the engine sees exactly sixteen.
    EXPECT_EQ(qzp::control::PlugJoystick("One Too Many", kFullStick), -1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(CountJoypads(), 16);
}

// ---- Win32 joystick calls -----------------------------------------------------------------

TEST_F(Pads, WithoutDirectInputTheWin32JoysticksAreCountedAndRead)
{
    // Turned off before EngineInit, so the Win32 joystick calls are used from the start.
    SetUseDirectInput(0);
    const int slot = qzp::control::PlugJoystick("Old Stick", kFullStick);
    ASSERT_GE(qzp::control::PlugJoystick("Flat Stick", JoystickShape{2, 0, 4, 0, false}), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(IsDirectInputUsed(), 0);
    EXPECT_EQ(CountJoypads(), 2);
    EXPECT_TRUE(LogHas("パッドの数は 2 個です\r\n"));
    EXPECT_EQ(g_input.joypads[0].hasZR, 1);
    EXPECT_EQ(g_input.joypads[1].hasZR, 0);

    // The Win32 rule on the 0..65535 scale (raw -32768..32767 maps to it with 0 at 32767).
    const struct {
        int raw;
        int expected;
    } cases[] = {{-32768, -1000}, {-20000, -400}, {-1, 0}, {0, 0}, {10000, 0}, {20000, 400}, {32766, 999},
                 {32767, 1000}};
    for (const auto& c : cases) {
        JoystickPosition position = Stick(c.raw, c.raw);
        // Z, R and U of the Win32 reading become Z, Rz and Rx in the state, so all five axes are
        // checked against the same expected value.
        position.axes[2] = c.raw;  // Z
        position.axes[5] = c.raw;  // R
        position.axes[3] = c.raw;  // U
        // Button 23 shows this route reaches at least twenty-four buttons.
        position.buttons = 1u << 23;
        qzp::control::MoveJoystick(slot, position);
        const JoypadState state = FullState(1);
        EXPECT_EQ(state.X, c.expected) << c.raw;
        EXPECT_EQ(state.Y, c.expected) << c.raw;
        EXPECT_EQ(state.Z, c.expected) << c.raw;
        EXPECT_EQ(state.Rz, c.expected) << c.raw;
        EXPECT_EQ(state.Rx, c.expected) << c.raw;
        EXPECT_EQ(state.Buttons[23], 0x80);
    }
    // Without a DirectInput device there are no hats or names, and nothing vibrates.
    EXPECT_EQ(ReadJoypadHat(1, 0), -1);
    EXPECT_EQ(ReadJoypadNames(1, nullptr, nullptr), -1);
    // The call answers 0, yet the record's rumbling flag stays 0.
    EXPECT_EQ(BeginJoypadRumble(1, 1000, -1), 0);
    EXPECT_EQ(g_input.joypads[0].rumbling, 0);
}

TEST_F(Pads, AWin32JoystickThatGoesAwayReadsAsCleared)
{
    SetUseDirectInput(0);
    const int slot = qzp::control::PlugJoystick("Old Stick", kFullStick);
    ASSERT_EQ(EngineInit(), 0);
    JoystickPosition position = Stick(32767, 0);
    position.buttons = 1;
    qzp::control::MoveJoystick(slot, position);
    EXPECT_EQ(FullState(1).X, 1000);
    // After the stick goes away the next read clears the state, whereas a DirectInput pad keeps
    // its last state.
    qzp::control::UnplugPad(slot);
    const JoypadState state = FullState(1);
    EXPECT_EQ(state.X, 0);
    EXPECT_EQ(state.Buttons[0], 0);
    EXPECT_EQ(state.POV[0], 0xFFFFFFFFu);
}

// ---- Key map --------------------------------------------------------------------------------

TEST_F(Pads, WithoutPadsTheKeyboardDrivesPadOneThroughTheDefaultMap)
{
    ASSERT_EQ(EngineInit(), 0);
    // With no pad at all, the keyboard bit alone stands for pad 1.
    ASSERT_EQ(CountJoypads(), 0);
    const struct {
        int key;
        int mask;
    } cases[] = {{44, 0x10},   {203, 0x02}, {75, 0x02},  {205, 0x04},   {208, 0x01},  {72, 0x08},
                 {45, 0x20},   {30, 0x80},  {17, 0x800}, {1, 0x1000},   {57, 0x2000}, {2, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(qzp::control::KeyDown(c.key));
        NextTick();
        EXPECT_EQ(ReadJoypadButtons(JOYPAD_WITH_KEYS), c.mask) << c.key;
        EXPECT_EQ(ReadJoypadButtons(JOYPAD_WITH_KEYS | 1), c.mask) << c.key;
        // Each key is released before the next case so that the masks do not add up.
        EXPECT_EQ(ReadJoypadButtons(1), 0) << c.key;  // without the keyboard bit
        ASSERT_TRUE(qzp::control::KeyUp(c.key));
    }
    // Pads 2-16 have no keys until they are mapped.
    ASSERT_TRUE(qzp::control::KeyDown(44));
    NextTick();
    EXPECT_EQ(ReadJoypadButtons(JOYPAD_WITH_KEYS | 2), 0);
    // After this call, key 44 gives 0x30 on pad 2.
    ASSERT_EQ(MapKeysToJoypad(2, 0x30, 44, 0, 0, 0), 0);
    NextTick();
    EXPECT_EQ(ReadJoypadButtons(JOYPAD_WITH_KEYS | 2), 0x30);
    // A pad number beyond the sixteen maps reads no keys (and nothing beyond the maps).
    EXPECT_EQ(ReadJoypadButtons(JOYPAD_WITH_KEYS | 40), 0);
    ASSERT_TRUE(qzp::control::KeyUp(44));
}

TEST_F(Pads, KeysPushTheStickToItsEnds)
{
    const int slot = qzp::control::PlugJoystick("Test Stick", kFullStick);
    ASSERT_EQ(EngineInit(), 0);
    qzp::control::MoveJoystick(slot, Stick(16384, 16384));
    int x = 0, y = 0;
    NextTick();
    ASSERT_EQ(ReadJoypadStick(&x, &y, JOYPAD_WITH_KEYS | 1), 0);
    // With no key down, the half-pushed stick reads 230 through its dead zone.
    EXPECT_EQ(x, 230);
    EXPECT_EQ(y, 230);
    ASSERT_TRUE(qzp::control::KeyDown(203));  // left
    ASSERT_TRUE(qzp::control::KeyDown(208));  // down
    ASSERT_TRUE(qzp::control::KeyDown(200));  // up, tested last
    NextTick();
    ASSERT_EQ(ReadJoypadStick(&x, &y, JOYPAD_WITH_KEYS | 1), 0);
    // Keys take over from the stick, so both axes reach -1000 although the stick still rests at
    // 230.
    EXPECT_EQ(x, -1000);
    EXPECT_EQ(y, -1000);
    for (int key : {203, 208, 200}) qzp::control::KeyUp(key);
}

// ---- Pads plugged and unplugged while the engine runs --------------------------------------

TEST_F(Pads, AnXInputPadUnpluggedAndPluggedBackIsReadAgain)
{
    const int slot = qzp::control::PlugXInputPad(1);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(CountJoypads(), 1);
    qzp::control::MoveXInputPad(slot, PadState{qzp::XINPUT_GAMEPAD_B, 0, 0, 32767, 0, 0, 0});
    // Button B is held and the left stick is pushed fully right.
    EXPECT_EQ(FullState(1).X, 1000);

    qzp::control::UnplugPad(slot);
    NextTick();
    // Right comes from X at 1000 (bit 2) and B is button 1 (bit 5).
    EXPECT_EQ(ReadJoypadButtons(1), (1 << 2) | (1 << 5));  // the state read last stays ...
    EXPECT_EQ(g_input.joypads[0].xinputState.dwPacketNumber, 0u);  // ... the XInput record is cleared

    // Plugging the same XInput user again reuses the pad record.
    const int back = qzp::control::PlugXInputPad(1);
    ASSERT_GE(back, 0);
    qzp::control::MoveXInputPad(back, PadState{0, 0, 0, -32768, 0, 0, 0});
    EXPECT_EQ(FullState(1).X, -1000);
    // B is no longer held, so the fresh state has replaced the one kept while unplugged.
    EXPECT_EQ(FullState(1).Buttons[1], 0);
}

TEST_F(Pads, ADirectInputPadUnpluggedKeepsItsStateAndRecoversWhenPluggedBack)
{
    const int slot = qzp::control::PlugJoystick("Test Stick", kFullStick);
    ASSERT_EQ(EngineInit(), 0);
    JoystickPosition position = Stick(32767, 0);
    // Button 2 is held.
    position.buttons = 1u << 2;
    qzp::control::MoveJoystick(slot, position);
    EXPECT_EQ(FullState(1).X, 1000);

    qzp::control::UnplugPad(slot);
    JoypadState state = FullState(1);
    EXPECT_EQ(state.X, 1000);  // the previous state stays
    EXPECT_EQ(state.Buttons[2], 0x80);

    // The same stick back in its place is the same device: the next refresh re-acquires it.
    ASSERT_EQ(qzp::control::PlugJoystick("Test Stick", kFullStick), slot);
    qzp::control::MoveJoystick(slot, Stick(-32768, 0));
    state = FullState(1);
    EXPECT_EQ(state.X, -1000);
    // The released button reads 0, so the device was read again rather than the kept state being
    // returned.
    EXPECT_EQ(state.Buttons[2], 0);
}

TEST_F(Pads, PadsPluggedLaterAreFoundWhenInputStartsAgain)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(CountJoypads(), 0);
    ASSERT_GE(qzp::control::PlugXInputPad(), 0);
    ASSERT_GE(qzp::control::PlugJoystick("Late Stick", kFullStick), 0);
    // Pads plugged while input runs are not added.
    EXPECT_EQ(CountJoypads(), 0);
    ASSERT_EQ(EndInput(), 0);
    // Restarting input lists the devices again, the XInput pad first and the stick at index 1.
    ASSERT_EQ(InitInput(), 0);
    EXPECT_EQ(CountJoypads(), 2);
    EXPECT_STREQ(g_input.joypads[1].instanceName, "Late Stick");
}

// ---- Failures of single pads ----------------------------------------------------------------

TEST_F(Pads, ASingleFailingSetUpStepIsLoggedAndOnlySomeLeaveThePadOut)
{
    const struct {
        const char* fault;
        const char* message;
        // FailCall with a count of 1 fails only the first call, so only one of the two sticks
        // meets the fault. A count of 1 means that stick was left out; a count of 2 means it was
        // kept despite the failed step.
        int count;  // of the two sticks
    } cases[] = {
        {"DirectInput.CreateDevice.Joystick", "入力装置の取得に失敗しました\r\n", 1},
        {"DirectInputDevice.SetDataFormat.Joystick", "ジョイパッドデバイスではありませんでした、又は設定に失敗しました\r\n", 1},
        {"DirectInputDevice.SetCooperativeLevel.Joystick", "ジョイパッドデバイスの協調レベルの設定に失敗しました\r\n", 2},
        {"DirectInputDevice.SetProperty.Joystick.RangeX", "ジョイパッドデバイスのＸ軸関係の設定に失敗しました\r\n", 2},
        {"DirectInputDevice.SetProperty.Joystick.RangeY", "ジョイパッドデバイスのＹ軸関係の設定に失敗しました\r\n", 2},
        {"DirectInputDevice.SetProperty.Joystick.DeadZoneX", "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\r\n", 2},
        {"DirectInputDevice.SetProperty.Joystick.DeadZoneY", "ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\r\n", 2},
        {"DirectInputDevice.CreateEffect.Joystick.ConstantForce", "周期的エフェクトの作成に失敗しました。\r\n", 2},
        {"DirectInputDevice.SetEventNotification.Joystick", "ジョイパッドイベントのセットアップが失敗しました\r\n", 1},
    };
    ASSERT_GE(qzp::control::PlugJoystick("Stick A", kFullStick), 0);
    ASSERT_GE(qzp::control::PlugJoystick("Stick B", kFullStick), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        qzp::control::FailCall(c.fault, 1);
        ASSERT_EQ(EngineInit(), 0);
        EXPECT_EQ(CountJoypads(), c.count);
        // The failure line is logged and set-up still reports finishing normally.
        EXPECT_TRUE(LogHas(c.message));
        EXPECT_TRUE(LogHas("ジョイパッドの初期化は正常に終了しました"));
        // The pad that is left is a working one.
        EXPECT_NE(g_input.joypads[c.count - 1].device, nullptr);
        // The engine is ended and faults cleared between cases, so each start-up meets only its
        // own fault.
        EXPECT_EQ(EngineEnd(), 0);
        qzp::control::ClearFaults();
    }
}

TEST_F(Pads, WithoutXInputAnXboxControllerIsNotCountedAndOtherPadsWork)
{
    qzp::control::HideModule("xinput1_3.dll");
    qzp::control::HideModule("xinput9_1_0.dll");
    ASSERT_GE(qzp::control::PlugXInputPad(0), 0);
    ASSERT_GE(qzp::control::PlugJoystick("Test Stick", kFullStick), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_TRUE(LogHas("失敗、XInputは使用しません"));
    // The Xbox controller is not counted at all, not even through DirectInput; only the stick is.
    EXPECT_EQ(CountJoypads(), 1);
    EXPECT_STREQ(g_input.joypads[0].instanceName, "Test Stick");
}

TEST_F(Pads, ALostDirectInputPadIsReacquiredOnceAndOtherwiseKeepsItsState)
{
    const int slot = qzp::control::PlugJoystick("Test Stick", kFullStick);
    ASSERT_EQ(EngineInit(), 0);
    qzp::control::MoveJoystick(slot, Stick(32767, 0));
    EXPECT_EQ(FullState(1).X, 1000);
    qzp::control::MoveJoystick(slot, Stick(-32768, 0));
    // One failed read: re-acquired and read again at once.
    qzp::control::FailCall("DirectInputDevice.GetDeviceState.Joystick", 1);
    EXPECT_EQ(FullState(1).X, -1000);
    // Reads that keep failing leave the previous state.
    qzp::control::MoveJoystick(slot, Stick(0, 0));
    qzp::control::FailCall("DirectInputDevice.GetDeviceState.Joystick");
    // The stick moved to 0, but -1000 stays while every read fails.
    EXPECT_EQ(FullState(1).X, -1000);
    qzp::control::ClearFaults();
    // Once the faults are cleared, the next read sees the stick at 0.
    EXPECT_EQ(FullState(1).X, 0);
}

TEST_F(Pads, PadCallsBeforeStartUpStartInputAndReadNothing)
{
    ASSERT_GE(qzp::control::PlugXInputPad(0), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(EndInput(), 0);
    // EndInput has released the input object.
    ASSERT_EQ(g_input.inputObject, nullptr);
    // The call starts input and answers its result, not the count.
    EXPECT_EQ(CountJoypads(), 0);
    EXPECT_NE(g_input.inputObject, nullptr);
    // The second call counts the pad found when input started.
    EXPECT_EQ(CountJoypads(), 1);
}
