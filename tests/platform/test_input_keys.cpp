// Host keys: the key table, the Win32 key state they drive and the key messages they post.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Control/QzpControl.h"
#include "Input/QzpHostKeys.h"
#include "Input/QzpInputHardware.h"
#include "Input/QzpKeyTable.h"
#include "Window/QzpKeyboard.h"
#include "Window/QzpMessages.h"
#include "Window/QzpWindow.h"
#include "QzTestPlatform.h"

using namespace qzp;

namespace {

// USB HID usage ids (SDL scancodes) of a few keys.
constexpr int kUsbA = 4;
constexpr int kUsbEnter = 40;
constexpr int kUsbSpace = 44;
constexpr int kUsbRight = 79;
constexpr int kUsbLeft = 80;
constexpr int kUsbKeypadEnter = 88;
constexpr int kUsbLeftShift = 225;
constexpr int kUsbRightShift = 229;
constexpr int kUsbLeftAlt = 226;

class HostKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window class uses DefWindowProcA and TakeKeyMessages removes messages with
        // PeekMessageA without dispatching them, so posted key messages stay queued until a test
        // reads them.
        ASSERT_NE(platformtest::UseHeadlessWithClass("HostKeysTestClass", DefWindowProcA), 0);
        hwnd_ = platformtest::CreateSmallWindow("HostKeysTestClass");
        ASSERT_NE(hwnd_, nullptr);
    }
    void TearDown() override
    {
        // Held keys are released before the window is destroyed, because the release posts key-ups
        // to it. Otherwise a key left down in one test would still show as down in the next.
        input::OnHostKeysReleased();
        platformtest::DestroyWindowAndClass(hwnd_, "HostKeysTestClass");
        // Clears any failure armed with control::FailCall during the test, so it cannot fire in a
        // later test.
        control::ClearFaults();
    }

    // Key messages waiting for the window, oldest first.
    std::vector<MSG> TakeKeyMessages()
    {
        std::vector<MSG> taken;
        MSG msg;
        // Drains every queued message for hwnd_ and keeps only those in the range WM_KEYDOWN
        // (0x100) through WM_SYSCHAR (0x106). That range covers key down and up, char, dead char
        // and their system forms. Nothing is translated, so only messages the input layer posted
        // itself are counted.
        while (PeekMessageA(&msg, hwnd_, 0, 0, PM_REMOVE)) {
            if (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSCHAR) taken.push_back(msg);
        }
        return taken;
    }

    // Tests bit 0x80, the down bit of a GetKeyboardState byte. The toggle bit 0x01 is ignored
    // here.
    static bool Down(int virtualKey)
    {
        BYTE state[256];
        EXPECT_TRUE(GetKeyboardState(state));
        return (state[virtualKey] & 0x80) != 0;
    }

    HWND hwnd_ = nullptr;
};

}  // namespace

// Each entry must have a distinct usb id, a key code in 1..255 and a virtual key in 0..254.
// HostKeyFromUsb must return a pointer into this same table, not an equal copy. Usb ids 0 and 1000
// have no entry.
TEST(KeyTable, EveryUsbKeyHasOneEntryAndAValidCode)
{
    int count = 0;
    const input::HostKey* keys = input::HostKeyTable(&count);
    ASSERT_GT(count, 100);
    std::set<int> usbSeen;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(usbSeen.insert(keys[i].usb).second) << "usb " << keys[i].usb;
        EXPECT_GE(keys[i].dik, 1);
        EXPECT_LE(keys[i].dik, 255);
        EXPECT_GE(keys[i].virtualKey, 0);
        EXPECT_LE(keys[i].virtualKey, 254);
        EXPECT_EQ(input::HostKeyFromUsb(keys[i].usb), &keys[i]);
    }
    EXPECT_EQ(input::HostKeyFromUsb(0), nullptr);
    EXPECT_EQ(input::HostKeyFromUsb(1000), nullptr);
}

// Several entries may share a key code or virtual key, so the reverse lookup only checks that the
// returned entry carries the code asked for. Each row is usb id, key code, virtual key; VK_F1 + 11
// is F12.
TEST(KeyTable, TheGameKeysAndSomeOthersMapBothWays)
{
    struct Row {
        int usb, dik, virtualKey;
    };
    const Row rows[] = {
        {kUsbSpace, 57, VK_SPACE},        {kUsbLeft, 203, VK_LEFT},       {kUsbRight, 205, VK_RIGHT},
        {82, 200, VK_UP},                 {81, 208, VK_DOWN},             {kUsbA, 30, 'A'},
        {29, 44, 'Z'},                    {39, 11, '0'},                  {30, 2, '1'},
        {41, 1, VK_ESCAPE},               {kUsbEnter, 28, VK_RETURN},     {kUsbKeypadEnter, 156, VK_RETURN},
        {kUsbLeftShift, 42, VK_LSHIFT},   {kUsbRightShift, 54, VK_RSHIFT}, {228, 157, VK_RCONTROL},
        {230, 184, VK_RMENU},             {58, 59, VK_F1},                {69, 88, VK_F1 + 11},
        {137, 125, VK_OEM_5},             {47, 145, VK_OEM_3},            {52, 146, VK_OEM_1},
        {46, 144, VK_OEM_7},              {135, 43, VK_OEM_102},          {98, 82, VK_NUMPAD0},
    };
    for (const Row& row : rows) {
        const input::HostKey* key = input::HostKeyFromUsb(row.usb);
        ASSERT_NE(key, nullptr) << row.usb;
        EXPECT_EQ(key->dik, row.dik) << row.usb;
        EXPECT_EQ(key->virtualKey, row.virtualKey) << row.usb;
        // Back from the key code: the first key with that code has it.
        const input::HostKey* back = input::HostKeyFromDik(row.dik);
        ASSERT_NE(back, nullptr) << row.dik;
        EXPECT_EQ(back->dik, row.dik);
    }
    // Key code 0 and 0x84 have no entry. VK_SHIFT has none either, because the table stores the
    // sided VK_LSHIFT and VK_RSHIFT codes instead.
    EXPECT_EQ(input::HostKeyFromDik(0), nullptr);
    EXPECT_EQ(input::HostKeyFromDik(0x84), nullptr);  // no key has that code
    EXPECT_EQ(input::HostKeyFromVirtualKey(VK_SHIFT), nullptr);
    EXPECT_EQ(input::HostKeyFromVirtualKey(VK_LEFT)->dik, 203);
}

// One press must update three views at once: the GetKeyboardState byte, HardwareKeyDown by key
// code (57 for Space) and the high bit of GetAsyncKeyState.
TEST_F(HostKeys, AKeyDrivesTheWin32StateAndPostsKeyDownAndKeyUp)
{
    input::OnHostKey(hwnd_, kUsbSpace, true);
    EXPECT_TRUE(Down(VK_SPACE));
    EXPECT_TRUE(input::HardwareKeyDown(57));
    EXPECT_NE(GetAsyncKeyState(VK_SPACE) & 0x8000, 0);

    input::OnHostKey(hwnd_, kUsbSpace, false);
    EXPECT_FALSE(Down(VK_SPACE));
    EXPECT_FALSE(input::HardwareKeyDown(57));
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE) & 0x8000, 0);

    std::vector<MSG> messages = TakeKeyMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(VK_SPACE));
    // Repeat count 1, scan code 57, not extended, previous state up, going down.
    EXPECT_EQ(static_cast<uint32_t>(messages[0].lParam), 1u | (57u << 16));
    EXPECT_EQ(messages[1].message, WM_KEYUP);
    // On key-up, bit 30 (was down) and bit 31 (going up) are added to the same base. For Space,
    // 0x00390001 becomes 0xC0390001.
    EXPECT_EQ(static_cast<uint32_t>(messages[1].lParam), 1u | (57u << 16) | (1u << 30) | (1u << 31));
}

TEST_F(HostKeys, ExtendedKeysCarryTheExtendedFlag)
{
    input::OnHostKey(hwnd_, kUsbLeft, true);
    std::vector<MSG> messages = TakeKeyMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(VK_LEFT));
    // Key code 203 = scan code 0x4B with the extended bit.
    EXPECT_EQ(static_cast<uint32_t>(messages[0].lParam), 1u | (0x4Bu << 16) | (1u << 24));
}

// A second down report for a key already held counts as auto-repeat. It posts another WM_KEYDOWN
// with bit 30 set rather than a fresh press.
TEST_F(HostKeys, AutoRepeatPostsAnotherKeyDownWithThePreviousStateSet)
{
    input::OnHostKey(hwnd_, kUsbA, true);
    input::OnHostKey(hwnd_, kUsbA, true);
    EXPECT_TRUE(Down('A'));
    std::vector<MSG> messages = TakeKeyMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].message, WM_KEYDOWN);
    EXPECT_NE(static_cast<uint32_t>(messages[1].lParam) & (1u << 30), 0u);
    // One release ends it: the repeat did not count as a second press.
    input::OnHostKey(hwnd_, kUsbA, false);
    EXPECT_FALSE(Down('A'));
}

// A release for a key that was never pressed posts nothing and leaves the state byte unchanged.
TEST_F(HostKeys, AReleaseOfAKeyThatIsNotHeldIsIgnored)
{
    input::OnHostKey(hwnd_, kUsbA, false);
    EXPECT_TRUE(TakeKeyMessages().empty());
    EXPECT_FALSE(Down('A'));
}

// 0, 255 and -3 have no table entry, so OnHostKey returns without posting anything.
TEST_F(HostKeys, UnknownUsbCodesAreIgnored)
{
    input::OnHostKey(hwnd_, 0, true);
    input::OnHostKey(hwnd_, 255, true);
    input::OnHostKey(hwnd_, -3, true);
    EXPECT_TRUE(TakeKeyMessages().empty());
}

// Both Enter keys map to VK_RETURN, which stays down while either is held. HardwareKeyDown still
// tracks each key code separately: 28 for main Enter, 156 for keypad Enter.
TEST_F(HostKeys, BothEnterKeysShareVirtualKeyReturnUntilBothAreUp)
{
    input::OnHostKey(hwnd_, kUsbEnter, true);
    input::OnHostKey(hwnd_, kUsbKeypadEnter, true);
    input::OnHostKey(hwnd_, kUsbEnter, false);
    EXPECT_TRUE(Down(VK_RETURN));
    EXPECT_FALSE(input::HardwareKeyDown(28));
    EXPECT_TRUE(input::HardwareKeyDown(156));
    input::OnHostKey(hwnd_, kUsbKeypadEnter, false);
    EXPECT_FALSE(Down(VK_RETURN));
}

// Left and right Shift each set their sided virtual key and also the shared VK_SHIFT, which stays
// down until both are up. Every posted message names VK_SHIFT in wParam, not the sided code.
TEST_F(HostKeys, ModifiersMoveTheirCommonCodeAndMessagesNameIt)
{
    input::OnHostKey(hwnd_, kUsbLeftShift, true);
    input::OnHostKey(hwnd_, kUsbRightShift, true);
    EXPECT_TRUE(Down(VK_LSHIFT));
    EXPECT_TRUE(Down(VK_RSHIFT));
    EXPECT_TRUE(Down(VK_SHIFT));
    input::OnHostKey(hwnd_, kUsbLeftShift, false);
    EXPECT_TRUE(Down(VK_SHIFT));
    input::OnHostKey(hwnd_, kUsbRightShift, false);
    EXPECT_FALSE(Down(VK_SHIFT));
    for (const MSG& msg : TakeKeyMessages()) EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_SHIFT));
}

// A key pressed while Alt is held, and Alt itself, post WM_SYSKEYDOWN or WM_SYSKEYUP, with bit 29
// marking Alt as held. F10 also posts a system key even without Alt. The expected order is Alt
// down, A down, A up, Alt up, F10 down.
TEST_F(HostKeys, KeysPressedWithAltHeldAreSystemKeys)
{
    input::OnHostKey(hwnd_, kUsbLeftAlt, true);
    input::OnHostKey(hwnd_, kUsbA, true);
    input::OnHostKey(hwnd_, kUsbA, false);
    input::OnHostKey(hwnd_, kUsbLeftAlt, false);
    input::OnHostKey(hwnd_, 67, true);  // F10 alone
    std::vector<MSG> messages = TakeKeyMessages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(VK_MENU));
    EXPECT_EQ(messages[1].message, WM_SYSKEYDOWN);
    EXPECT_NE(static_cast<uint32_t>(messages[1].lParam) & (1u << 29), 0u);  // alt held
    EXPECT_EQ(messages[2].message, WM_SYSKEYUP);
    EXPECT_EQ(messages[3].message, WM_SYSKEYUP);
    EXPECT_EQ(messages[4].message, WM_SYSKEYDOWN);
    EXPECT_EQ(messages[4].wParam, static_cast<WPARAM>(VK_F10));
}

TEST_F(HostKeys, LosingTheKeyboardReleasesEveryKeyWithKeyUps)
{
    input::OnHostKey(hwnd_, kUsbLeft, true);
    input::OnHostKey(hwnd_, kUsbSpace, true);
    // Discards the two key-downs, so the count below covers only what the release posts.
    TakeKeyMessages();
    input::OnHostKeysReleased();
    EXPECT_FALSE(Down(VK_LEFT));
    EXPECT_FALSE(Down(VK_SPACE));
    EXPECT_FALSE(input::HardwareKeyDown(203));
    std::vector<MSG> messages = TakeKeyMessages();
    ASSERT_EQ(messages.size(), 2u);
    for (const MSG& msg : messages) EXPECT_EQ(msg.message, WM_KEYUP);
}

// The control surface feeds the same path, either by key code (205 is Right) or by virtual key. It
// returns false for code 0, for 0x84 (no entry) and for virtual key 0, and those calls post
// nothing. That leaves four messages: Right down and up, then Space down and up.
TEST_F(HostKeys, ControlSurfaceKeysTakeTheSamePath)
{
    EXPECT_TRUE(control::KeyDown(205));
    EXPECT_TRUE(Down(VK_RIGHT));
    EXPECT_TRUE(input::HardwareKeyDown(205));
    EXPECT_TRUE(control::KeyUp(205));
    EXPECT_TRUE(control::VirtualKeyDown(VK_SPACE));
    EXPECT_TRUE(input::HardwareKeyDown(57));
    EXPECT_TRUE(control::VirtualKeyUp(VK_SPACE));
    EXPECT_FALSE(control::KeyDown(0));
    EXPECT_FALSE(control::KeyDown(0x84));
    EXPECT_FALSE(control::VirtualKeyDown(0));
    std::vector<MSG> messages = TakeKeyMessages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].hwnd, hwnd_);
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(VK_RIGHT));
    EXPECT_EQ(messages[2].wParam, static_cast<WPARAM>(VK_SPACE));
}

// Each press of the lock key (code 58) flips bit 0 of VK_CAPITAL, so two presses restore it, for
// example 0 to 1 to 0. The whole byte is compared, so the down bit must also be clear after KeyUp.
TEST_F(HostKeys, LockKeysToggleBitZeroOnEveryPress)
{
    BYTE state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    const BYTE before = state[VK_CAPITAL] & 1;
    control::KeyDown(58);
    control::KeyUp(58);
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_CAPITAL], before ^ 1);
    control::KeyDown(58);
    control::KeyUp(58);
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_CAPITAL], before);
}

// The first call clears any pending press. A press and release (code 16, virtual key 'Q') then
// reads back as 1: low bit set, high bit clear. Reading it consumes the press, so the next call
// returns 0. Virtual keys outside 0..255 return 0.
TEST_F(HostKeys, AsyncKeyStateRemembersAPressSinceTheLastCall)
{
    GetAsyncKeyState('Q');
    control::KeyDown(16);
    control::KeyUp(16);
    EXPECT_EQ(GetAsyncKeyState('Q'), 1);  // up now, but pressed since the last call
    EXPECT_EQ(GetAsyncKeyState('Q'), 0);
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
}

// Button index 0 drives VK_LBUTTON and index 2 drives VK_MBUTTON, so VK_RBUTTON stays up here.
// Index 9 matches no button and is ignored.
TEST_F(HostKeys, MouseButtonsAppearAsButtonKeys)
{
    control::MouseButton(0, true);
    control::MouseButton(0, true);  // a second report of the same state changes nothing
    control::MouseButton(2, true);
    EXPECT_TRUE(Down(VK_LBUTTON));
    EXPECT_TRUE(Down(VK_MBUTTON));
    EXPECT_FALSE(Down(VK_RBUTTON));
    control::MouseButton(0, false);
    EXPECT_FALSE(Down(VK_LBUTTON));
    control::MouseButton(9, true);  // no such button
    control::MouseButton(2, false);
}

TEST_F(HostKeys, AFailedKeyboardStateReadWritesNothing)
{
    BYTE state[256];
    std::fill(std::begin(state), std::end(state), BYTE{0x5A});
    // The armed fault makes only the next GetKeyboardState call fail, leaving the buffer untouched
    // at 0x5A. The call after it succeeds, and a null buffer returns FALSE.
    control::FailCall("GetKeyboardState", 1);
    EXPECT_FALSE(GetKeyboardState(state));
    for (BYTE b : state) ASSERT_EQ(b, 0x5A);
    EXPECT_TRUE(GetKeyboardState(state));
    EXPECT_FALSE(GetKeyboardState(nullptr));
}
