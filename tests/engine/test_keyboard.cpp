// The keyboard state: the Win32 and DirectInput paths, the once-per-millisecond refresh,
// the readers, exclusive mode, the buffer flush and re-acquiring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Control/QzpControl.h"
#include "Input/QzpDirectInput.h"
#include "Input/QzpHostKeys.h"
#include "Input/QzpKeyTable.h"
#include "QzInput.h"
#include "QzSystem.h"
#include "QzSystemReport.h"
#include "QzTestSupport.h"
#include "QzTimer.h"
#include "System/QzpThread.h"
#include "Window/QzpKeyboard.h"
#include "Windows/QzWindow.h"

namespace {

// Start sets this after EngineInit and the engine picks the keyboard path at each read: with this
// value it uses Win32 unless DirectInput is asked for, with kBeforeVista it uses DirectInput.
constexpr int kVista7 = 265;     // what the platform reports: NT 6.1
constexpr int kBeforeVista = 263;

// Switching to the manual clock and stepping exactly one millisecond makes the next read fall in a
// new tick, so the once-per-tick refresh runs instead of returning the cached state.
void WaitForNextTick()
{
    // The engine is running by now; its clock stands still and moves on by exactly one
    // millisecond here.
    qzp::control::UseManualClock(true);
    qzp::control::AdvanceClock(1);
}

// Reads all keys in a fresh millisecond, so the reader refreshes.
std::vector<int> PressedKeys()
{
    // Without a new tick, the Win32 path would hand back the state already read in this
    // millisecond.
    WaitForNextTick();
    char keys[256];
    EXPECT_EQ(GetAllKeyStates(keys), 0);
    std::vector<int> pressed;
    for (int i = 0; i < 256; ++i) {
        // The readers give 0 or 1 per key, never the raw 0x80 bit kept in keyState.
        EXPECT_TRUE(keys[i] == 0 || keys[i] == 1) << i;
        if (keys[i] != 0) pressed.push_back(i);
    }
    return pressed;
}

enum class Path { Win32, DirectInput7, DirectInput8 };

// The fixture keeps a temporary folder for the log. TearDown releases host keys, ends the engine
// and clears faults.
class Keyboard : public ::testing::Test {
protected:
    void TearDown() override
    {
        qzp::input::OnHostKeysReleased();
        EngineEnd();
        qzp::control::ClearFaults();
    }

    // Starts the engine so that the keyboard is read the given way, as on a Vista-or-later
    // system (DirectInput for the keyboard only when the program asks for it).
    void Start(Path path)
    {
        // On this system's code the keyboard goes through DirectInput only when the program asks
        // for DirectInput.
        if (path != Path::Win32) SetUseDirectInput(1);
        if (path == Path::DirectInput8) qzp::control::FailCall("DirectInput7.Create");
        ASSERT_EQ(EngineInit(), 0);
        // This is set after EngineInit, so start-up itself ran with the platform's own code.
        g_osCode = kVista7;
        ASSERT_EQ(IsDirectInputUsed(), 1);
        ASSERT_EQ(g_input.inputVersion8, path == Path::DirectInput8 ? 1 : 0);
    }

    std::string Log() const { return qztest::ReadFileBytes(dir_.path() + "/Log.txt"); }

    // Events waiting in the engine's keyboard device.
    static qzp::DWORD BufferedEvents()
    {
        // With a null buffer, INFINITE as the count and DIGDD_PEEK, DirectInput only reports how
        // many events are buffered and leaves them in place.
        qzp::DWORD count = qzp::INFINITE;
        EXPECT_EQ(g_input.keyboardDevice->GetDeviceData(sizeof(qzp::DIDEVICEOBJECTDATA_DX3), nullptr, &count,
                                                        qzp::DIGDD_PEEK),
                  qzp::DI_OK);
        return count;
    }

    // 24 key events, then the flush (which reads them with the record size of the version).
    static void FillBufferThenFlush()
    {
        // Twelve press and release pairs over codes 30, 31 and 32 give 24 events, well under the
        // 100-event buffer set at start-up.
        for (int i = 0; i < 12; ++i) {
            qzp::control::KeyDown(30 + i % 3);
            qzp::control::KeyUp(30 + i % 3);
        }
        ASSERT_EQ(BufferedEvents(), 24u);
        // The flush must remove every event with whichever record size the running version uses,
        // leaving a peek count of 0.
        EXPECT_EQ(FlushKeyboardBuffer(), 0);
        EXPECT_EQ(BufferedEvents(), 0u);
    }

    qztest::ScopedTempDir dir_;
};

class KeyboardPaths : public Keyboard, public ::testing::WithParamInterface<Path> {};

// These names give readable parameter suffixes, for example
// Paths/KeyboardPaths.EveryKeyOfTheTableReadsAsItsOwnCode/Win32.
std::string PathName(const ::testing::TestParamInfo<Path>& info)
{
    switch (info.param) {
    case Path::Win32:
        return "Win32";
    case Path::DirectInput7:
        return "DirectInput7";
    default:
        return "DirectInput8";
    }
}

}  // namespace

// ---- The key table ----------------------------------------------------------------------

TEST(KeyboardTable, HasItsHundredPairsAndMapsCodesBackToVirtualKeys)
{
    int count = 0;
    const Win32KeyPair* table = Win32KeyTable(&count);
    // The table holds 100 pairs plus a terminator at index count, so it has count + 1 entries.
    ASSERT_EQ(count, 100);
    EXPECT_EQ(table[count].virtualKey, 0xFFFF);  // the terminator
    struct Row {
        int code, virtualKey;
    };
    // Both Enter codes, 28 and 156, map to VK_RETURN. 219 is not in the table, and 0, 256 and -1
    // are out of range; all four give 0xFFFF.
    const Row rows[] = {
        {57, qzp::VK_SPACE}, {203, qzp::VK_LEFT}, {205, qzp::VK_RIGHT}, {30, 'A'},   {44, 'Z'},
        {11, '0'},           {2, '1'},            {28, qzp::VK_RETURN}, {156, qzp::VK_RETURN},
        {125, qzp::VK_OEM_5}, {43, qzp::VK_OEM_102}, {88, qzp::VK_F1 + 11}, {82, qzp::VK_NUMPAD0},
        {219, 0xFFFF},       {0, 0xFFFF},         {256, 0xFFFF},        {-1, 0xFFFF},
    };
    for (const Row& row : rows) EXPECT_EQ(KeyCodeToVirtualKey(row.code), row.virtualKey) << row.code;
}

// This check is needed because a table pair that the host keyboard lacks would make the Win32 and
// DirectInput paths disagree on that key.
TEST(KeyboardTable, EveryPairIsAKeyThePlatformKeyboardHasWithTheSameCode)
{
    // So both paths give a key the same code: the platform's key with that virtual key has
    // that DirectInput code (VK_RETURN: both Enter keys).
    int count = 0;
    const Win32KeyPair* table = Win32KeyTable(&count);
    int hostCount = 0;
    const qzp::input::HostKey* keys = qzp::input::HostKeyTable(&hostCount);
    for (int i = 0; i < count; ++i) {
        bool found = false;
        // The search stops at the first host key matching both the virtual key and the code.
        for (int k = 0; k < hostCount && !found; ++k) {
            found = keys[k].virtualKey == table[i].virtualKey && keys[k].dik == table[i].keyCode;
        }
        EXPECT_TRUE(found) << "vk " << table[i].virtualKey << " code " << table[i].keyCode;
    }
}

// ---- Both paths -------------------------------------------------------------------------

TEST_P(KeyboardPaths, SpaceLeftAndRightComeOutAs57_203_205)
{
    Start(GetParam());
    // Nothing is pressed right after start-up on any path.
    EXPECT_TRUE(PressedKeys().empty());
    qzp::control::KeyDown(57);
    EXPECT_EQ(PressedKeys(), (std::vector<int>{57}));
    qzp::control::KeyDown(203);
    qzp::control::KeyDown(205);
    // PressedKeys scans codes 0 to 255 in order, so the result is sorted whatever order the keys
    // went down in.
    EXPECT_EQ(PressedKeys(), (std::vector<int>{57, 203, 205}));
    qzp::control::KeyUp(57);
    qzp::control::KeyUp(205);
    EXPECT_EQ(PressedKeys(), (std::vector<int>{203}));
    // IsKeyPressed here falls in the same tick as the last PressedKeys, so it sees that same
    // state.
    EXPECT_EQ(IsKeyPressed(203), 1);
    EXPECT_EQ(IsKeyPressed(205), 0);
}

TEST_P(KeyboardPaths, EveryKeyOfTheTableReadsAsItsOwnCode)
{
    Start(GetParam());
    int count = 0;
    const Win32KeyPair* table = Win32KeyTable(&count);
    for (int i = 0; i < count; ++i) {
        const int code = table[i].keyCode;
        // KeyDown reports whether the host could press the code; a false stops the loop instead of
        // giving misleading results.
        ASSERT_TRUE(qzp::control::KeyDown(code)) << code;
        std::vector<int> pressed = PressedKeys();
        qzp::control::KeyUp(code);
        // On the Win32 path both Enter keys read as VK_RETURN, and that fills both codes, 28 and
        // 156.
        if (GetParam() == Path::Win32 && (code == 28 || code == 156)) {
            // Both Enter keys give VK_RETURN, which fills both codes.
            EXPECT_EQ(pressed, (std::vector<int>{28, 156}));
        } else {
            EXPECT_EQ(pressed, (std::vector<int>{code})) << code;
        }
    }
}

TEST_P(KeyboardPaths, TheMessagePumpRefreshesTheStateEveryPass)
{
    Start(GetParam());
    qzp::control::KeyDown(57);
    WaitForNextTick();
    EXPECT_EQ(PumpWindowMessages(), 0);
    // keyState holds the raw state, in which bit 0x80 marks a pressed key.
    EXPECT_EQ(g_input.keyState[57] & 0x80, 0x80);
    qzp::control::KeyUp(57);
    WaitForNextTick();
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(g_input.keyState[57] & 0x80, 0x00);
}

TEST_P(KeyboardPaths, WhenThePumpReportsTheEndTheReaderKeepsThePreviousState)
{
    Start(GetParam());
    qzp::control::KeyDown(203);
    ASSERT_EQ(PressedKeys(), (std::vector<int>{203}));
    qzp::control::KeyUp(203);
    qzp::control::KeyDown(205);
    // The quit message is queued before the tick, so the refresh's message pass sees it.
    qzp::PostQuitMessage(0);
    WaitForNextTick();
    char keys[256];
    EXPECT_EQ(GetAllKeyStates(keys), 0);
    // The refresh stopped at the quit, so 203 still reads pressed although it was released, and
    // 205 reads released although it is down.
    EXPECT_EQ(keys[203], 1);
    EXPECT_EQ(keys[205], 0);
    EXPECT_EQ(GetQuitFlag(), 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, KeyboardPaths,
                         ::testing::Values(Path::Win32, Path::DirectInput7, Path::DirectInput8), PathName);

// ---- Which path -------------------------------------------------------------------------

TEST_F(Keyboard, OnVistaAndLaterTheWin32PathIsTheDefault)
{
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = kVista7;
    ASSERT_EQ(IsDirectInputUsed(), 1);  // DirectInput runs, but not for the keyboard
    // Win32 signs: both Enter codes from one key, and keys outside the table stay 0.
    qzp::control::KeyDown(28);
    qzp::control::KeyDown(219);  // left Windows key
    // Two Win32 signs: one Enter key fills both codes, and 219, which is not in the table, is
    // missing.
    EXPECT_EQ(PressedKeys(), (std::vector<int>{28, 156}));
    // Only the Win32 path sets this flag (compare BeforeVistaDirectInputReadsTheKeyboard).
    EXPECT_EQ(g_input.win32MouseButtonsValid, 1);
}

TEST_F(Keyboard, BeforeVistaDirectInputReadsTheKeyboard)
{
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = kBeforeVista;
    // The flag is cleared so the test can show that the DirectInput path leaves it at 0.
    g_input.win32MouseButtonsValid = 0;  // start-up ran on the system's own code
    qzp::control::KeyDown(28);
    qzp::control::KeyDown(219);
    // DirectInput reports the key that is down: 28 without 156, and 219, which the table lacks.
    EXPECT_EQ(PressedKeys(), (std::vector<int>{28, 219}));
    EXPECT_EQ(g_input.win32MouseButtonsValid, 0);
}

TEST_F(Keyboard, SetKeyboardViaWin32SwitchesARunningEngineToWin32)
{
    Start(Path::DirectInput7);
    qzp::control::KeyDown(219);
    EXPECT_EQ(PressedKeys(), (std::vector<int>{219}));
    EXPECT_EQ(SetKeyboardViaWin32(1), 0);
    // On the Win32 path 219 has no table entry, so the held key vanishes; switching back shows it
    // again.
    EXPECT_TRUE(PressedKeys().empty());
    EXPECT_EQ(SetKeyboardViaWin32(0), 0);
    EXPECT_EQ(PressedKeys(), (std::vector<int>{219}));
}

TEST_F(Keyboard, TheWin32PathTakesTheMouseButtons)
{
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = kVista7;
    // Buttons 1 and 2 land as bits 1 << 1 and 1 << 2, so the mask below is 2 | 4 = 6.
    qzp::control::MouseButton(1, true);
    qzp::control::MouseButton(2, true);
    // The result does not matter; the call is made for its refresh.
    PressedKeys();
    EXPECT_EQ(g_input.win32MouseButtons, 2 | 4);
    EXPECT_EQ(g_input.win32MouseButtonsValid, 1);
    qzp::control::MouseButton(1, false);
    qzp::control::MouseButton(2, false);
}

// ---- Once per millisecond ---------------------------------------------------------------

TEST_F(Keyboard, TwoReadsInOneMillisecondOnTheWin32PathReadTheKeyboardOnce)
{
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = kVista7;
    bool sameTick = false;
    // Each attempt keeps its reads only when the tick before equals the tick after; up to 1000
    // attempts are made to get one such pair.
    for (int attempt = 0; attempt < 1000 && !sameTick; ++attempt) {
        WaitForNextTick();
        const int before = GetTickMs(0);
        char first[256], second[256];
        GetAllKeyStates(first);
        qzp::control::KeyDown(57);
        GetAllKeyStates(second);
        const int after = GetTickMs(0);
        if (before == after) {
            sameTick = true;
            EXPECT_EQ(first[57], 0);
            // The key went down after the first read in the same millisecond, and the Win32 path
            // did not read again.
            EXPECT_EQ(second[57], 0);  // not read again
            EXPECT_EQ(std::memcmp(first, second, sizeof(first)), 0);
            EXPECT_EQ(PressedKeys(), (std::vector<int>{57}));  // the next millisecond sees it
        }
        qzp::control::KeyUp(57);
    }
    EXPECT_TRUE(sameTick) << "no two reads fell into one millisecond";
}

TEST_F(Keyboard, OnTheDirectInputPathNewKeyDataIsReadWithinTheSameMillisecond)
{
    Start(Path::DirectInput8);
    bool sameTick = false;
    for (int attempt = 0; attempt < 1000 && !sameTick; ++attempt) {
        WaitForNextTick();
        const int before = GetTickMs(0);
        char first[256], second[256], third[256];
        GetAllKeyStates(first);
        // On this path a key change signals the keyboard event, which lets the next read refresh
        // even inside the same millisecond.
        qzp::control::KeyDown(57);  // the device signals the keyboard event
        GetAllKeyStates(second);
        // Nothing new: the event was reset by the read, so this one does not read again.
        const unsigned char kept = g_input.keyState[57];
        g_input.keyState[57] = 0;
        GetAllKeyStates(third);
        g_input.keyState[57] = kept;
        const int after = GetTickMs(0);
        if (before == after) {
            sameTick = true;
            EXPECT_EQ(first[57], 0);
            EXPECT_EQ(second[57], 1);
            EXPECT_EQ(third[57], 0);
        }
        qzp::control::KeyUp(57);
    }
    EXPECT_TRUE(sameTick) << "no three reads fell into one millisecond";
}

TEST_F(Keyboard, TheWin32PathReadsOnlyOnTheMainThread)
{
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = kVista7;
    qzp::control::KeyDown(205);
    WaitForNextTick();
    int refreshed = -1;
    char keys[256];
    std::memset(keys, 7, sizeof(keys));
    std::thread other([&] {
        // UpdateKeyboardState returns 1 when it refreshed and 0 when it skipped; off the main
        // thread the Win32 path skips.
        refreshed = UpdateKeyboardState(0);
        GetAllKeyStates(keys);
    });
    other.join();
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(g_input.keyState[205] & 0x80, 0);
    // The reader still copied the stale state, as the 0 overwriting the 7 fill at index 0 shows.
    EXPECT_EQ(keys[205], 0);  // the state as it was, copied
    EXPECT_EQ(keys[0], 0);
    EXPECT_EQ(PressedKeys(), (std::vector<int>{205}));  // the main thread reads it
}

TEST_F(Keyboard, ARefreshDoesNotRunInsideAnother)
{
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = kVista7;
    qzp::control::KeyDown(57);
    WaitForNextTick();
    // A refresh that finds inUpdate set returns 0 without reading, so a refresh cannot run inside
    // another.
    g_input.inUpdate = 1;
    EXPECT_EQ(UpdateKeyboardState(0), 0);
    EXPECT_EQ(g_input.keyState[57] & 0x80, 0);
    g_input.inUpdate = 0;
    EXPECT_EQ(UpdateKeyboardState(0), 1);
    EXPECT_EQ(g_input.keyState[57] & 0x80, 0x80);
    // A completed refresh leaves inUpdate cleared again.
    EXPECT_EQ(g_input.inUpdate, 0);
}

// ---- Readers ----------------------------------------------------------------------------

TEST_F(Keyboard, ReadersStartInputWhenNobodyDidAndReadNothingThatTime)
{
    SetNoInputMode(1);
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = kVista7;
    ASSERT_EQ(g_input.inputObject, nullptr);
    qzp::control::KeyDown(57);
    WaitForNextTick();
    char keys[256];
    std::memset(keys, 0x55, sizeof(keys));
    // The first reader finds input not started, starts it and returns 0 without touching the
    // caller's buffer.
    EXPECT_EQ(GetAllKeyStates(keys), 0);
    EXPECT_NE(g_input.inputObject, nullptr);
    for (char k : keys) ASSERT_EQ(k, 0x55);  // left as it was
    EXPECT_EQ(PressedKeys(), (std::vector<int>{57}));
    EndInput();
    WaitForNextTick();
    // After EndInput the next reader starts input again and reports 0; only the read after that
    // sees the key.
    EXPECT_EQ(IsKeyPressed(57), 0);  // started input again instead of reading
    EXPECT_NE(g_input.inputObject, nullptr);
    WaitForNextTick();
    EXPECT_EQ(IsKeyPressed(57), 1);
}

TEST_F(Keyboard, ReadersRefuseBadArguments)
{
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(GetAllKeyStates(nullptr), -1);
    // Codes outside 0 to 255 read as not pressed.
    EXPECT_EQ(IsKeyPressed(-1), 0);
    EXPECT_EQ(IsKeyPressed(256), 0);
}

TEST_F(Keyboard, ResetKeyInputClearsTheState)
{
    ASSERT_EQ(EngineInit(), 0);
    g_osCode = kVista7;
    qzp::control::KeyDown(57);
    PressedKeys();
    ASSERT_EQ(g_input.keyState[57] & 0x80, 0x80);
    EXPECT_EQ(ResetKeyInput(), 0);
    EXPECT_EQ(g_input.keyState[57], 0);
}

TEST_F(Keyboard, WindowNotificationsSetAndClearTheirFlags)
{
    ASSERT_EQ(EngineInit(), 0);
    // For notification 0x46F, a second argument of 1 sets the flag and 2 clears it; 0x470 sets its
    // own flag and leaves the other alone.
    OnInputNotification(0x46F, 1);
    EXPECT_EQ(g_input.f10Notification, 1);
    OnInputNotification(0x46F, 2);
    EXPECT_EQ(g_input.f10Notification, 0);
    OnInputNotification(0x470, 1);
    EXPECT_EQ(g_input.secondNotification, 1);
    EXPECT_EQ(g_input.f10Notification, 0);
}

// ---- Lost devices, exclusive mode, flush, re-acquire ------------------------------------

TEST_F(Keyboard, ALostKeyboardIsAcquiredAgainOnTheNextRefresh)
{
    Start(Path::DirectInput7);
    qzp::control::KeyDown(57);
    // One lost read is recovered inside the same refresh: the keyboard is acquired again and read,
    // so 57 still shows.
    qzp::control::FailCall("DirectInputDevice.GetDeviceState.Keyboard", 1);
    EXPECT_EQ(PressedKeys(), (std::vector<int>{57}));
    // Lost twice in a row: the previous state stays.
    qzp::control::KeyUp(57);
    qzp::control::FailCall("DirectInputDevice.GetDeviceState.Keyboard", 1);
    // When both the read and the re-acquire fail, the refresh returns 0 and keyState keeps the
    // earlier pressed 57; the next tick reads normally.
    qzp::control::FailCall("DirectInputDevice.Acquire.Keyboard", 1);
    WaitForNextTick();
    EXPECT_EQ(UpdateKeyboardState(0), 0);
    EXPECT_EQ(g_input.keyState[57] & 0x80, 0x80);
    EXPECT_TRUE(PressedKeys().empty());
}

TEST_F(Keyboard, ExclusiveModeSwitchesTheCooperativeLevel)
{
    Start(Path::DirectInput8);
    EXPECT_EQ(SetKeyboardExclusive(1), 0);
    EXPECT_EQ(g_input.keyboardExclusive, 1);
    // Another exclusive keyboard cannot be acquired while the engine's is.
    qzp::IDirectInputDevice8A* other = nullptr;
    // On the version 8 path inputObject is the version 8 interface, so this cast matches what
    // Start created.
    auto* directInput = static_cast<qzp::IDirectInput8A*>(g_input.inputObject);
    ASSERT_EQ(directInput->CreateDevice(qzp::GUID_SysKeyboard, &other, nullptr), qzp::DI_OK);
    ASSERT_EQ(other->SetDataFormat(&qzp::c_dfDIKeyboard), qzp::DI_OK);
    ASSERT_EQ(other->SetCooperativeLevel(g_window.mainWindow, qzp::DISCL_EXCLUSIVE | qzp::DISCL_FOREGROUND),
              qzp::DI_OK);
    // While the engine holds the keyboard exclusively, a second exclusive acquire is refused.
    EXPECT_EQ(other->Acquire(), qzp::DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(SetKeyboardExclusive(1), 0);  // unchanged: nothing to do
    EXPECT_EQ(SetKeyboardExclusive(0), 0);
    EXPECT_EQ(g_input.keyboardExclusive, 0);
    // Back at the shared level, the engine no longer blocks other exclusive users.
    EXPECT_EQ(other->Acquire(), qzp::DI_OK);
    other->Release();
    qzp::control::KeyDown(57);
    // The engine's device was acquired again after the level change and still reads keys.
    EXPECT_EQ(PressedKeys(), (std::vector<int>{57}));  // still acquired and read
}

TEST_F(Keyboard, ExclusiveModeFailsWhenTheKeyboardCannotBeAcquired)
{
    Start(Path::DirectInput7);
    // Two failures beat the single retry, so the switch returns -1 and keyboardExclusive stays 0.
    qzp::control::FailCall("DirectInputDevice.Acquire.Keyboard", 2);
    EXPECT_EQ(SetKeyboardExclusive(1), -1);
    EXPECT_EQ(g_input.keyboardExclusive, 0);
    EXPECT_NE(Log().find("キーボードデバイスの取得に失敗しました"), std::string::npos);
}

TEST_F(Keyboard, ExclusiveModeRefusedByTheDeviceKeepsTheSharedMode)
{
    // Without a window there is no foreground to be exclusive in.
    SetWindowlessMode(1);
    SetUseDirectInput(1);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_NE(g_input.keyboardDevice, nullptr);
    EXPECT_EQ(SetKeyboardExclusive(1), -1);
    EXPECT_EQ(g_input.keyboardExclusive, 0);
    // The keyboard is acquired again at the shared level.
    EXPECT_EQ(g_input.keyboardDevice->Acquire(), qzp::DI_NOEFFECT);
}

TEST_F(Keyboard, ExclusiveModeWithoutAKeyboardDeviceDoesNothing)
{
    SetUseDirectInput(0);
    ASSERT_EQ(EngineInit(), 0);
    // With no keyboard device the call returns 0 and leaves the flag at 0.
    EXPECT_EQ(SetKeyboardExclusive(1), 0);
    EXPECT_EQ(g_input.keyboardExclusive, 0);
}

TEST_F(Keyboard, FlushEmptiesTheDirectInput7Buffer)
{
    Start(Path::DirectInput7);
    // The version 7 path stores DIDEVICEOBJECTDATA_DX3 records; the flush has to read them with
    // that size.
    FillBufferThenFlush();
}

TEST_F(Keyboard, FlushEmptiesTheDirectInput8Buffer)
{
    Start(Path::DirectInput8);
    // The version 8 path uses its own record size, which the flush has to match.
    FillBufferThenFlush();
}

TEST_F(Keyboard, FlushWithoutAKeyboardDeviceDoesNothing)
{
    SetUseDirectInput(0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(FlushKeyboardBuffer(), 0);
}

TEST_F(Keyboard, ReacquireInputDevicesAcquiresTheKeyboardAgain)
{
    Start(Path::DirectInput7);
    unsigned char state[256];
    qzp::control::FailCall("DirectInputDevice.GetDeviceState.Keyboard", 1);
    // After an input-lost failure the device stays unacquired until it is acquired again.
    ASSERT_EQ(g_input.keyboardDevice->GetDeviceState(sizeof(state), state), qzp::DIERR_INPUTLOST);
    ASSERT_EQ(g_input.keyboardDevice->GetDeviceState(sizeof(state), state), qzp::DIERR_NOTACQUIRED);
    EXPECT_EQ(ReacquireInputDevices(), 0);
    EXPECT_EQ(g_input.keyboardDevice->GetDeviceState(sizeof(state), state), qzp::DI_OK);
}

TEST_F(Keyboard, ActivationReacquiresTheKeyboard)
{
    Start(Path::DirectInput7);
    unsigned char state[256];
    qzp::control::FailCall("DirectInputDevice.GetDeviceState.Keyboard", 1);
    ASSERT_EQ(g_input.keyboardDevice->GetDeviceState(sizeof(state), state), qzp::DIERR_INPUTLOST);
    qzp::control::Deactivate();
    qzp::control::Activate();
    // The re-acquire follows the activation message, so messages are pumped, up to 20 times, until
    // the state reads again.
    for (int i = 0; i < 20 && g_input.keyboardDevice->GetDeviceState(sizeof(state), state) != qzp::DI_OK; ++i) {
        PumpWindowMessages();
    }
    EXPECT_EQ(g_input.keyboardDevice->GetDeviceState(sizeof(state), state), qzp::DI_OK);
}

TEST_F(Keyboard, ReacquireWithoutDirectInputDoesNothing)
{
    SetUseDirectInput(0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(ReacquireInputDevices(), 0);
}
