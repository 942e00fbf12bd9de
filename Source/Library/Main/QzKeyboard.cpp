// The keyboard state: 256 bytes by key code, refreshed from DirectInput or from the Win32
// keyboard state at most once per millisecond, and the calls that read it.
#include <cstring>

#include "../../Platform/Input/QzpDirectInput.h"
#include "../../Platform/System/QzpThread.h"
#include "../../Platform/Window/QzpKeyboard.h"
#include "QzInput.h"
#include "QzLog.h"
#include "QzSystemReport.h"
#include "QzTimer.h"
#include "Windows/QzWindowAccess.h"

namespace {

// Compared with g_osCode in UseWin32Keyboard: OS codes at or above this one read the keyboard
// through Win32 unless useDirectInputKeyboardOnVista is set.
constexpr int kVistaOsCode = 264;
// The key code the table gives VK_RSHIFT. RefreshFromDirectInput overwrites this byte with the
// Win32 state after each DirectInput read.
constexpr int kRightShiftKeyCode = 54;
constexpr int kNoVirtualKey = 0xFFFF;

// Virtual key -> key code. VK_RETURN appears twice, so both Enter key codes get its byte.
// The OEM rows follow the Japanese keyboard layout.
const Win32KeyPair kWin32KeyTable[] = {
    {'A', 30}, {'B', 48}, {'C', 46}, {'D', 32}, {'E', 18}, {'F', 33}, {'G', 34}, {'H', 35}, {'I', 23},
    {'J', 36}, {'K', 37}, {'L', 38}, {'M', 50}, {'N', 49}, {'O', 24}, {'P', 25}, {'Q', 16}, {'R', 19},
    {'S', 31}, {'T', 20}, {'U', 22}, {'V', 47}, {'W', 17}, {'X', 45}, {'Y', 21}, {'Z', 44},
    {'0', 11}, {'1', 2}, {'2', 3}, {'3', 4}, {'4', 5}, {'5', 6}, {'6', 7}, {'7', 8}, {'8', 9}, {'9', 10},
    {qzp::VK_LEFT, 203}, {qzp::VK_UP, 200}, {qzp::VK_RIGHT, 205}, {qzp::VK_DOWN, 208},
    {qzp::VK_OEM_PLUS, 39}, {qzp::VK_OEM_1, 146}, {qzp::VK_OEM_4, 26}, {qzp::VK_OEM_6, 27},
    {qzp::VK_OEM_3, 145}, {qzp::VK_OEM_102, 43}, {qzp::VK_OEM_COMMA, 51}, {qzp::VK_OEM_7, 144},
    {qzp::VK_OEM_MINUS, 12}, {qzp::VK_OEM_5, 125}, {qzp::VK_OEM_PERIOD, 52}, {qzp::VK_OEM_2, 53},
    {qzp::VK_DELETE, 211}, {qzp::VK_ESCAPE, 1}, {qzp::VK_SPACE, 57}, {qzp::VK_BACK, 14}, {qzp::VK_TAB, 15},
    {qzp::VK_RETURN, 28},
    {qzp::VK_NUMPAD0, 82}, {qzp::VK_NUMPAD0 + 1, 79}, {qzp::VK_NUMPAD0 + 2, 80}, {qzp::VK_NUMPAD0 + 3, 81},
    {qzp::VK_NUMPAD0 + 4, 75}, {qzp::VK_NUMPAD0 + 5, 76}, {qzp::VK_NUMPAD0 + 6, 77}, {qzp::VK_NUMPAD0 + 7, 71},
    {qzp::VK_NUMPAD0 + 8, 72}, {qzp::VK_NUMPAD0 + 9, 73},
    {qzp::VK_MULTIPLY, 55}, {qzp::VK_ADD, 78}, {qzp::VK_SUBTRACT, 74}, {qzp::VK_DECIMAL, 83},
    {qzp::VK_DIVIDE, 181}, {qzp::VK_RETURN, 156},
    {qzp::VK_LSHIFT, 42}, {qzp::VK_RSHIFT, 54}, {qzp::VK_LCONTROL, 29}, {qzp::VK_RCONTROL, 157},
    {qzp::VK_PRIOR, 201}, {qzp::VK_NEXT, 209}, {qzp::VK_END, 207}, {qzp::VK_HOME, 199},
    {qzp::VK_INSERT, 210}, {qzp::VK_LMENU, 56}, {qzp::VK_RMENU, 184}, {qzp::VK_SCROLL, 70},
    {qzp::VK_CAPITAL, 58}, {qzp::VK_PAUSE, 197},
    {qzp::VK_F1, 59}, {qzp::VK_F1 + 1, 60}, {qzp::VK_F1 + 2, 61}, {qzp::VK_F1 + 3, 62},
    {qzp::VK_F1 + 4, 63}, {qzp::VK_F1 + 5, 64}, {qzp::VK_F1 + 6, 65}, {qzp::VK_F1 + 7, 66},
    {qzp::VK_F1 + 8, 67}, {qzp::VK_F1 + 9, 68}, {qzp::VK_F1 + 10, 87}, {qzp::VK_F1 + 11, 88},
    {kNoVirtualKey, kNoVirtualKey},  // terminator
};
// Leaves out the terminator pair. KeyCodeToVirtualKey relies on that pair to stop its scan, while
// Win32KeyTable reports only the real pairs.
constexpr int kWin32KeyCount = static_cast<int>(sizeof(kWin32KeyTable) / sizeof(kWin32KeyTable[0])) - 1;
static_assert(kWin32KeyCount == 100, "the Win32 key table has 100 pairs");

// Clears inUpdate on every way out of a refresh.
struct UpdateGuard {
    // Setting inUpdate makes a nested UpdateKeyboardState (for example one reached from the
    // message pump) return 0 instead of refreshing inside a refresh.
    UpdateGuard() { g_input.inUpdate = 1; }
    ~UpdateGuard() { g_input.inUpdate = 0; }
};

bool UseWin32Keyboard()
{
    // The DirectInput route is taken only when DirectInput is allowed, Win32 is not forced, a
    // keyboard device exists, and either the OS code is below kVistaOsCode or the opt-in is set.
    return g_input.noDirectInput != 0 || g_input.keyboardViaWin32 != 0 || g_input.keyboardDevice == nullptr ||
           (g_osCode >= kVistaOsCode && g_input.useDirectInputKeyboardOnVista == 0);
}

bool EventSignalled(qzp::HANDLE event)
{
    // A zero timeout makes this a poll. A null handle counts as not signalled.
    return event != nullptr && qzp::WaitForSingleObject(event, 0) == qzp::WAIT_OBJECT_0;
}

int RefreshFromWin32(int pumpFirst)
{
    // GetKeyboardState reports the calling thread's input state, so only the main thread reads it
    // here.
    if (qzp::GetCurrentThreadId() != GetMainThreadId()) return 0;
    const int now = GetTickMs(0);
    if (now == g_input.lastKeyboardTime) return 0;
    // The time is stored before the pump runs. A pump that reports the end therefore still uses up
    // this millisecond, and a second call in it returns 0.
    g_input.lastKeyboardTime = now;
    if (pumpFirst != 0 && PumpWindowMessagesBody() != 0) return 0;
    qzp::BYTE win32[256];
    // A failed read keeps the previous state rather than copying an unwritten buffer.
    if (!qzp::GetKeyboardState(win32)) return 0;
    // Key codes absent from the table stay 0. Because VK_RETURN appears twice, codes 28 and 156
    // both receive the Enter byte.
    std::memset(g_input.keyState, 0, sizeof(g_input.keyState));
    for (int i = 0; i < kWin32KeyCount; ++i) {
        g_input.keyState[kWin32KeyTable[i].keyCode] = win32[kWin32KeyTable[i].virtualKey];
    }
    int buttons = 0;
    // Bit 7 of a Win32 key byte means pressed. This gives 1 left, 2 right, 4 middle; with left and
    // middle down, buttons = 5.
    if ((win32[qzp::VK_LBUTTON] & 0x80) != 0) buttons |= 1;
    if ((win32[qzp::VK_RBUTTON] & 0x80) != 0) buttons |= 2;
    if ((win32[qzp::VK_MBUTTON] & 0x80) != 0) buttons |= 4;
    g_input.win32MouseButtons = buttons;
    g_input.win32MouseButtonsValid = 1;
    return 1;
}

int RefreshFromDirectInput(int pumpFirst)
{
    const int now = GetTickMs(0);
    const bool signalled = EventSignalled(g_input.keyboardEvent);
    // Within the same millisecond, the keyboard is read again only when DirectInput has signalled
    // new data.
    if (now == g_input.lastKeyboardTime && !signalled) return 0;
    if (pumpFirst != 0 && PumpWindowMessagesBody() != 0) return 0;
    // The pump may have ended input (a device re-creation); check again.
    if (IsDirectInputUsed() == 0 || g_input.keyboardDevice == nullptr) return 0;
    unsigned char state[256];
    qzp::HRESULT result = g_input.keyboardDevice->GetDeviceState(sizeof(state), state);
    // A failed read, such as on a lost device, gets one Acquire and one retry. A second failure
    // keeps the previous key state, and lastKeyboardTime stays unchanged, so the next call tries
    // again.
    if (qzp::FAILED(result)) {
        g_input.keyboardDevice->Acquire();
        result = g_input.keyboardDevice->GetDeviceState(sizeof(state), state);
        if (qzp::FAILED(result)) return 0;
    }
    std::memcpy(g_input.keyState, state, sizeof(state));
    g_input.lastKeyboardTime = now;
    // The event is manual reset. Left signalled, it would force a re-read on every call.
    if (EventSignalled(g_input.keyboardEvent)) qzp::ResetEvent(g_input.keyboardEvent);
    // Right shift is taken from the Win32 state.
    qzp::BYTE win32[256];
    if (qzp::GetKeyboardState(win32)) g_input.keyState[kRightShiftKeyCode] = win32[qzp::VK_RSHIFT];
    return 1;
}

// Shared start of both readers: waits while inactive and starts input when nobody did.
// Returns true when the caller must return `*result` without reading.
bool ReaderMustStartInput(int* result)
{
    WaitWhileInactive();
    if (g_input.inputObject == nullptr && IsMainWindowClosePosted() == 0) {
        *result = InitInput();
        return true;
    }
    return false;
}

}  // namespace

int UpdateKeyboardState(int pumpFirst)
{
    // A nested call returns before making its own guard, so only the outer guard clears inUpdate.
    if (g_input.inUpdate != 0) return 0;
    UpdateGuard guard;
    if (UseWin32Keyboard()) return RefreshFromWin32(pumpFirst);
    return RefreshFromDirectInput(pumpFirst);
}

int GetAllKeyStates(char* keyStates)
{
    if (keyStates == nullptr) return -1;
    int result = 0;
    if (ReaderMustStartInput(&result)) return result;
    UpdateKeyboardState(1);
    // Shifting the unsigned byte right by 7 leaves 1 when pressed and 0 when released.
    for (int i = 0; i < 256; ++i) keyStates[i] = static_cast<char>(g_input.keyState[i] >> 7);
    return 0;
}

int IsKeyPressed(int keyCode)
{
    int result = 0;
    if (ReaderMustStartInput(&result)) return result;
    UpdateKeyboardState(1);
    // The range is checked after the refresh, so an out-of-range code still refreshes the state
    // and then reads as 0.
    if (keyCode < 0 || keyCode > 255) return 0;
    return g_input.keyState[keyCode] >> 7;
}

int SetKeyboardExclusive(int mode)
{
    // With no device, or the mode already in force, nothing changes and 0 is returned.
    if (g_input.keyboardDevice == nullptr || mode == g_input.keyboardExclusive) return 0;
    const qzp::DWORD level = mode == 1 ? (qzp::DISCL_EXCLUSIVE | qzp::DISCL_FOREGROUND)
                                       : (qzp::DISCL_NONEXCLUSIVE | qzp::DISCL_BACKGROUND);
    qzp::IDirectInputDeviceA* keyboard = g_input.keyboardDevice;
    keyboard->Unacquire();
    const bool levelSet = qzp::SUCCEEDED(keyboard->SetCooperativeLevel(GetMainWindowHandle(), level));
    // Acquire gets two attempts. If both fail, the message is logged and LogAdd's result (-1) is
    // returned, and keyboardExclusive keeps its old value.
    if (qzp::FAILED(keyboard->Acquire()) && qzp::FAILED(keyboard->Acquire())) {
        return LogAdd("キーボードデバイスの取得に失敗しました");
    }
    // A level the device refused leaves the previous mode in force.
    if (!levelSet) return -1;
    g_input.keyboardExclusive = mode;
    return 0;
}

int FlushKeyboardBuffer()
{
    if (g_input.keyboardDevice == nullptr) return 0;
    // Event records are 20 bytes for DirectInput 8 and 16 for DirectInput 7.
    const qzp::DWORD recordSize = g_input.inputVersion8 != 0 ? sizeof(qzp::DIDEVICEOBJECTDATA)
                                                             : sizeof(qzp::DIDEVICEOBJECTDATA_DX3);
    // The five records are sized for the larger DirectInput 8 layout, so five records of either
    // size fit.
    qzp::DIDEVICEOBJECTDATA records[5];
    for (;;) {
        qzp::DWORD count = 5;
        // Drains the buffer five records at a time until a read fails or comes back short. With 12
        // buffered events, the reads return 5, 5, then 2, and the loop stops.
        if (qzp::FAILED(g_input.keyboardDevice->GetDeviceData(recordSize, records, &count, 0)) || count < 5) break;
    }
    return 0;
}

int ResetKeyInput()
{
    std::memset(g_input.keyState, 0, sizeof(g_input.keyState));
    // win32MouseButtonsValid is left as it is, so the cleared buttons read as a valid "none
    // pressed".
    g_input.win32MouseButtons = 0;
    return 0;
}

int KeyCodeToVirtualKey(int keyCode)
{
    const Win32KeyPair* pair = kWin32KeyTable;
    while (pair->virtualKey != kNoVirtualKey && pair->keyCode != keyCode) ++pair;
    return pair->virtualKey;
}

const Win32KeyPair* Win32KeyTable(int* count)
{
    // A null count is allowed, and only the table pointer is returned.
    if (count != nullptr) *count = kWin32KeyCount;
    return kWin32KeyTable;
}
