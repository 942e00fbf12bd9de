// Input start-up and shut-down: DirectInput 7, then 8, then none; XInput present or not;
// the failures that end the program and the ones that are only logged.
#include <gtest/gtest.h>

#include <string>

#include "Control/QzpControl.h"
#include "Input/QzpDirectInput.h"
#include "QzInput.h"
#include "QzSystem.h"
#include "QzTestSupport.h"
#include "QzSystemReport.h"
#include "QzTimer.h"
#include "System/QzpModule.h"
#include "System/QzpThread.h"
#include "Windows/QzWindow.h"

namespace {

// The keyboard is refreshed at most once per millisecond tick.
void WaitForNextTick()
{
    // The engine is running by now; its clock stands still and moves on by exactly one
    // millisecond here.
    qzp::control::UseManualClock(true);
    qzp::control::AdvanceClock(1);
}

// Each test gets its own temporary folder, and the log is read back from the Log.txt in it.
// TearDown ends the engine and clears the injected faults, so a FailCall from one test never
// reaches the next.
class InputStartup : public ::testing::Test {
protected:
    void TearDown() override
    {
        // This runs even when the test has already ended the engine itself, as the first test
        // does.
        EngineEnd();
        qzp::control::ClearFaults();
    }

    // These are the raw file bytes, compared directly with the narrow literals below;
    // Utf8FromCp932 only makes failure output readable on the host.
    std::string Log() const { return qztest::ReadFileBytes(dir_.path() + "/Log.txt"); }
    // This looks anywhere in the file, so it checks only that a message is present, not its order;
    // the loop in the first test checks the order.
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

    qztest::ScopedTempDir dir_;
};

}  // namespace

// By default start-up takes the version 7 object and creates the mouse, the keyboard, the keyboard
// event and the XInput entry points.
TEST_F(InputStartup, DirectInput7IsTakenFirstWithMouseKeyboardAndXInput)
{
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(IsDirectInputUsed(), 1);
    // A 0 here means the version 7 object was kept, so no fallback happened.
    EXPECT_EQ(g_input.inputVersion8, 0);
    EXPECT_NE(g_input.keyboardDevice, nullptr);
    EXPECT_NE(g_input.mouseDevice, nullptr);
    EXPECT_NE(g_input.keyboardEvent, nullptr);
    // The keyboard starts at the shared cooperative level; SetKeyboardExclusive changes this
    // later.
    EXPECT_EQ(g_input.keyboardExclusive, 0);
    EXPECT_NE(g_input.xinputLibrary, nullptr);
    EXPECT_NE(g_input.xinputGetState, nullptr);
    EXPECT_NE(g_input.xinputSetState, nullptr);
    // A count of exactly 1 means start-up loaded the library once; the same check after EngineEnd
    // expects 0, so each load is matched by one release.
    EXPECT_EQ(qzp::ModuleReferenceCount("xinput1_3.dll"), 1);
    EXPECT_EQ(g_input.noDirectInput, 0);
    // inInit is back to 0 once start-up returns; a nonzero inInit makes InitInput return at once,
    // as InitInputReturnsAtOnceWhenStartedOrStarting shows.
    EXPECT_EQ(g_input.inInit, 0);
    // This flag guards the default pad key map, which is written only once; see
    // TheDefaultJoypadKeyMapIsFilledOnceAndSurvivesRestarts.
    EXPECT_EQ(g_input.joypadKeyMapFilled, 1);

    // The keyboard device is acquired with a buffer of 100 events.
    qzp::DIPROPDWORD buffer{};
    // The header names the whole structure as its size, the header as its header size, and object
    // 0 with DIPH_DEVICE, which addresses the device as a whole rather than one key.
    buffer.diph = {sizeof(buffer), sizeof(buffer.diph), 0, qzp::DIPH_DEVICE};
    ASSERT_EQ(g_input.keyboardDevice->GetProperty(qzp::DIPROP_BUFFERSIZE, &buffer.diph), qzp::DI_OK);
    EXPECT_EQ(buffer.dwData, 100u);
    // Acquire answers DI_NOEFFECT only for a device that is already acquired, so this proves
    // start-up acquired the keyboard.
    EXPECT_EQ(g_input.keyboardDevice->Acquire(), qzp::DI_NOEFFECT);

    const std::string log = Log();
    const char* const steps[] = {
        "DirectInput関係初期化処理",
        "XInput DLL の読み込み中... 成功",
        "DirectInput7 の取得中... 成功",
        "引き続き初期化処理... 初期化成功",
        "マウスデバイスの初期化... 初期化成功",
        "キーボードデバイスの初期化... 初期化成功",
        "DirectInput 関連の初期化は正常に終了しました",
    };
    // Each step is searched from where the previous one was found, so the steps must appear in the
    // log in this order.
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = log.find(step, at);
        EXPECT_NE(found, std::string::npos) << qztest::Utf8FromCp932(step);
        // On a miss the position stays where it was, so one missing step does not make every later
        // step fail too.
        if (found != std::string::npos) at = found;
    }

    // Ending returns 0 and clears every handle, including the XInput library and its entry points.
    EXPECT_EQ(EngineEnd(), 0);
    EXPECT_EQ(g_input.inputObject, nullptr);
    EXPECT_EQ(g_input.keyboardDevice, nullptr);
    EXPECT_EQ(g_input.mouseDevice, nullptr);
    EXPECT_EQ(g_input.keyboardEvent, nullptr);
    EXPECT_EQ(g_input.xinputLibrary, nullptr);
    EXPECT_EQ(g_input.xinputGetState, nullptr);
    EXPECT_EQ(qzp::ModuleReferenceCount("xinput1_3.dll"), 0);
    EXPECT_TRUE(LogHas("DirectInput 関連の終了処理... 完了"));
}

TEST_F(InputStartup, WithoutDirectInput7TheVersion8ObjectIsUsed)
{
    // Failing the version 7 create makes start-up log the failure with its error code and fall
    // back to the version 8 object.
    qzp::control::FailCall("DirectInput7.Create");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(IsDirectInputUsed(), 1);
    EXPECT_EQ(g_input.inputVersion8, 1);
    EXPECT_NE(g_input.keyboardDevice, nullptr);
    EXPECT_NE(g_input.mouseDevice, nullptr);
    EXPECT_TRUE(LogHas("DirectInput7 の取得中... 取得に失敗。"));
    EXPECT_TRUE(LogHas("エラーコード 0x80040154"));
    EXPECT_TRUE(LogHas("DirectInput8 の取得を試みます...成功"));
    EXPECT_TRUE(LogHas("DirectInput 関連の初期化は正常に終了しました"));
}

TEST_F(InputStartup, AFailedInitializeOfVersion7AlsoFallsBackToVersion8)
{
    // A failure in Initialize rather than Create takes the same fallback.
    qzp::control::FailCall("DirectInput7.Initialize");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_input.inputVersion8, 1);
    EXPECT_TRUE(LogHas("初期化に失敗。DirectInput8 の取得を試みます...成功"));
}

// When neither version starts, start-up still returns 0: input counts as started, and the keyboard
// is read through Win32.
TEST_F(InputStartup, WithNeitherVersionTheKeyboardIsReadThroughWin32)
{
    qzp::control::FailCall("DirectInput7.Create");
    qzp::control::FailCall("DirectInput8.Initialize");
    ASSERT_EQ(EngineInit(), 0);
    // inputObject holds this marker rather than nullptr, so "started without DirectInput" differs
    // from "not started" (nullptr).
    EXPECT_EQ(g_input.inputObject, NoDirectInputMarker());
    EXPECT_EQ(IsDirectInputUsed(), 0);
    EXPECT_EQ(g_input.noDirectInput, 1);
    EXPECT_EQ(g_input.keyboardDevice, nullptr);
    EXPECT_EQ(g_input.mouseDevice, nullptr);
    EXPECT_EQ(g_input.joypadCount, 0);
    // The default pad map is filled on this path as well.
    EXPECT_EQ(g_input.joypadKeyMapFilled, 1);
    EXPECT_TRUE(LogHas("初期化に失敗。"));
    EXPECT_TRUE(LogHas("DirectInput を使用しません。"));
    EXPECT_TRUE(LogHas("パッドの数は 0 個です"));
    EXPECT_TRUE(LogHas("入力関連の初期化をしました"));

    // A new tick is needed before reading; with no DirectInput device, this key reaches keys[]
    // through the Win32 path.
    qzp::control::KeyDown(205);
    WaitForNextTick();
    char keys[256];
    ASSERT_EQ(GetAllKeyStates(keys), 0);
    EXPECT_EQ(keys[205], 1);
    qzp::control::KeyUp(205);

    EXPECT_EQ(EngineEnd(), 0);
    EXPECT_EQ(g_input.inputObject, nullptr);
    // The XInput library loaded at start-up is released on this path as well.
    EXPECT_EQ(qzp::ModuleReferenceCount("xinput1_3.dll"), 0);
    EXPECT_TRUE(LogHas("入力関連の終了処理... 完了"));
}

TEST_F(InputStartup, SetUseDirectInputZeroStartsWithoutDirectInputOrXInput)
{
    // With DirectInput switched off before EngineInit, the whole DirectInput block is skipped,
    // XInput loading included, which is why its first log step never appears.
    EXPECT_EQ(SetUseDirectInput(0), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_input.inputObject, NoDirectInputMarker());
    EXPECT_EQ(g_input.xinputLibrary, nullptr);
    EXPECT_EQ(qzp::ModuleReferenceCount("xinput1_3.dll"), 0);
    EXPECT_FALSE(LogHas("DirectInput関係初期化処理"));
    EXPECT_TRUE(LogHas("入力関連の初期化をしました"));
}

TEST_F(InputStartup, MissingXInputIsLoggedAndTheOtherNameIsTried)
{
    // With xinput1_3.dll hidden, the loader takes xinput9_1_0.dll instead and releases it again at
    // EngineEnd.
    qzp::control::HideModule("xinput1_3.dll");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_NE(g_input.xinputLibrary, nullptr);
    EXPECT_EQ(qzp::ModuleReferenceCount("xinput9_1_0.dll"), 1);
    EngineEnd();
    EXPECT_EQ(qzp::ModuleReferenceCount("xinput9_1_0.dll"), 0);
}

TEST_F(InputStartup, WithoutAnyXInputDirectInputStillStarts)
{
    // With both names hidden, start-up logs the failure, leaves the XInput pointers null and
    // carries on with DirectInput.
    qzp::control::HideModule("xinput1_3.dll");
    qzp::control::HideModule("xinput9_1_0.dll");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_input.xinputLibrary, nullptr);
    EXPECT_EQ(g_input.xinputGetState, nullptr);
    EXPECT_EQ(IsDirectInputUsed(), 1);
    EXPECT_TRUE(LogHas("XInput DLL の読み込み中... 失敗、XInputは使用しません"));
}

TEST_F(InputStartup, ABufferSizeThatCannotBeSetIsOnlyLogged)
{
    // The second argument is the number of calls that fail; here only the first SetProperty on the
    // keyboard fails, and that is only logged.
    qzp::control::FailCall("DirectInputDevice.SetProperty.Keyboard", 1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_NE(g_input.keyboardDevice, nullptr);
    EXPECT_TRUE(LogHas("キーボードのプロパティ設定に失敗しました"));
    EXPECT_TRUE(LogHas("DirectInput 関連の初期化は正常に終了しました"));
}

TEST_F(InputStartup, OneFailedAcquireIsRetried)
{
    // One failed Acquire is retried; the DI_NOEFFECT below shows the retry succeeded. With two
    // failures start-up ends the program (the KeyboardAcquire row of kFatalRows).
    qzp::control::FailCall("DirectInputDevice.Acquire.Keyboard", 1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_input.keyboardDevice->Acquire(), qzp::DI_NOEFFECT);  // already acquired
}

TEST_F(InputStartup, ARefusedEventNotificationFailsEngineInit)
{
    // A refused event notification makes EngineInit return -1 instead of ending the process, and
    // input is ended again.
    qzp::control::FailCall("DirectInputDevice.SetEventNotification.Keyboard", 1);
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_TRUE(LogHas("キーボードイベントのセットアップが失敗しました"));
    EXPECT_FALSE(LogHas("DirectInput 関連の初期化は正常に終了しました"));
    EXPECT_EQ(g_input.inInit, 0);
    EXPECT_EQ(g_input.joypadKeyMapFilled, 0);  // not filled on this path
    // The failed start-up ended input again.
    EXPECT_EQ(g_input.inputObject, nullptr);
    EXPECT_EQ(qzp::ModuleReferenceCount("xinput1_3.dll"), 0);
}

TEST_F(InputStartup, AfterARefusedNotificationTheKeyboardIsReadWithoutTheEvent)
{
    // The engine starts without input, so the failure below hits InitInput directly rather than
    // EngineInit.
    SetNoInputMode(1);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(g_input.inputObject, nullptr);
    g_osCode = 263;  // before Vista: the keyboard is read through DirectInput
    qzp::control::FailCall("DirectInputDevice.SetEventNotification.Keyboard", 1);
    // InitInput reports -1 but, unlike the EngineInit path, keeps the devices it made.
    EXPECT_EQ(InitInput(), -1);
    // Input counts as started, with the device not acquired.
    EXPECT_EQ(IsDirectInputUsed(), 1);
    ASSERT_NE(g_input.keyboardDevice, nullptr);
    EXPECT_EQ(g_input.inInit, 0);
    unsigned char state[256];
    // The device stays unacquired until the first keyboard refresh acquires it.
    EXPECT_EQ(g_input.keyboardDevice->GetDeviceState(sizeof(state), state), qzp::DIERR_NOTACQUIRED);

    qzp::control::KeyDown(57);
    WaitForNextTick();
    char keys[256];
    ASSERT_EQ(GetAllKeyStates(keys), 0);  // the first refresh acquires the device
    EXPECT_EQ(keys[57], 1);
    qzp::control::KeyUp(57);
    // EndInput alone releases everything InitInput made.
    EXPECT_EQ(EndInput(), 0);
    EXPECT_EQ(g_input.inputObject, nullptr);
}

TEST_F(InputStartup, InitInputReturnsAtOnceWhenStartedOrStarting)
{
    ASSERT_EQ(EngineInit(), 0);
    void* object = g_input.inputObject;
    qzp::IDirectInputDeviceA* keyboard = g_input.keyboardDevice;
    // Input is already running, so InitInput returns 0 without creating anything: the object and
    // keyboard pointers are unchanged.
    EXPECT_EQ(InitInput(), 0);
    EXPECT_EQ(g_input.inputObject, object);
    EXPECT_EQ(g_input.keyboardDevice, keyboard);
    EndInput();
    // This stands for a start-up in progress; InitInput returns 0 and creates nothing, so
    // inputObject stays null.
    g_input.inInit = 1;
    EXPECT_EQ(InitInput(), 0);
    EXPECT_EQ(g_input.inputObject, nullptr);
    // inInit is restored so that TearDown's EngineEnd starts from a normal state.
    g_input.inInit = 0;
}

TEST_F(InputStartup, TheDefaultJoypadKeyMapIsFilledOnceAndSurvivesRestarts)
{
    ASSERT_EQ(EngineInit(), 0);
    // Pad 1: bit 1 the keypad 4 and left arrow, bit 13 space; other pads -1, -1, 0, 0.
    EXPECT_EQ(g_input.joypadKeyMap[0][1][0], 75);
    EXPECT_EQ(g_input.joypadKeyMap[0][1][1], 203);
    EXPECT_EQ(g_input.joypadKeyMap[0][4][0], 44);
    EXPECT_EQ(g_input.joypadKeyMap[0][4][1], -1);
    EXPECT_EQ(g_input.joypadKeyMap[0][13][0], 57);
    EXPECT_EQ(g_input.joypadKeyMap[0][14][0], -1);
    EXPECT_EQ(g_input.joypadKeyMap[3][0][0], -1);
    EXPECT_EQ(g_input.joypadKeyMap[3][0][2], 0);
    // This changes one entry so the restart below can show that the default is not written again.
    g_input.joypadKeyMap[0][4][0] = 99;  // as a program would change it
    EndInput();
    // A field set between EndInput and InitInput is not reset by the restart either.
    g_input.useDirectInputKeyboardOnVista = 1;
    ASSERT_EQ(InitInput(), 0);
    // joypadKeyMapFilled survives EndInput, so the restart skips the defaults and keeps 99.
    EXPECT_EQ(g_input.joypadKeyMap[0][4][0], 99);
    EXPECT_EQ(g_input.useDirectInputKeyboardOnVista, 1);
}

// ---- Failures that end the program ------------------------------------------------------

namespace {

// name becomes the test's suffix, fault and times go to FailCall, and message must appear in the
// child's log.
struct FatalRow {
    const char* name;
    const char* fault;
    int times;
    const char* message;
};

// KeyboardAcquire needs two failures, because a single failed Acquire is retried
// (OneFailedAcquireIsRetried).
const FatalRow kFatalRows[] = {
    {"MouseDevice", "DirectInput.CreateDevice.Mouse", 1, "マウスデバイスの取得に失敗しました"},
    {"MouseFormat", "DirectInputDevice.SetDataFormat.Mouse", 1, "マウスデバイスのデータ形式の設定に失敗しました"},
    {"MouseLevel", "DirectInputDevice.SetCooperativeLevel.Mouse", 1, "マウスデバイスの協調レベルの設定に失敗しました"},
    {"KeyboardDevice", "DirectInput.CreateDevice.Keyboard", 1, "キーボードデバイスの取得に失敗しました"},
    {"KeyboardFormat", "DirectInputDevice.SetDataFormat.Keyboard", 1,
     "キーボードデバイスのデータ形式の設定に失敗しました"},
    {"KeyboardLevel", "DirectInputDevice.SetCooperativeLevel.Keyboard", 1,
     "キーボードデバイスの協調レベルの設定に失敗しました"},
    {"KeyboardAcquire", "DirectInputDevice.Acquire.Keyboard", 2, "キーボードデバイスの取得に失敗しました"},
};

// This fixture has no TearDown, so each test clears its own faults.
class InputStartupFatal : public ::testing::TestWithParam<FatalRow> {};

}  // namespace

TEST_P(InputStartupFatal, EndsTheProgramWithMinusOneAndTheMessage)
{
    const FatalRow& row = GetParam();
    // Each row gets its own folder, and the child's log is read from it after the exit.
    qztest::ScopedTempDir dir;
    // The fault is set before EXPECT_EXIT, so the child process that runs EngineInit has it in
    // place.
    qzp::control::FailCall(row.fault, row.times);
    // The exit status holds only the low 8 bits, so -1 shows up as 255; the empty pattern accepts
    // any error output.
    EXPECT_EXIT(EngineInit(), ::testing::ExitedWithCode(255), "");
    // The child process wrote the log in this folder before it ended.
    const std::string log = qztest::ReadFileBytes(dir.path() + "/Log.txt");
    EXPECT_NE(log.find(row.message), std::string::npos) << qztest::Utf8FromCp932(log);
    // The run ended before the success message was written.
    EXPECT_EQ(log.find("DirectInput 関連の初期化は正常に終了しました"), std::string::npos);
    qzp::control::ClearFaults();
}

// The generator names each test after its row, for example
// Rows/InputStartupFatal.EndsTheProgramWithMinusOneAndTheMessage/MouseDevice.
INSTANTIATE_TEST_SUITE_P(Rows, InputStartupFatal, ::testing::ValuesIn(kFatalRows),
                         [](const ::testing::TestParamInfo<FatalRow>& info) { return std::string(info.param.name); });
