// Input: start-up and shut-down of the input system, and the keyboard state. Internal to
// the engine; the program's calls are in QzLib.h.
#pragma once

#include "../../Platform/Input/QzpDirectInput.h"
#include "../../Platform/Input/QzpXInput.h"
#include "../../Platform/QzpTypes.h"
#include "QzLib.h"

constexpr int kJoypadMax = 16;
constexpr int kJoypadMaskBits = 32;
constexpr int kJoypadKeysPerBit = 4;

struct InputState {
    // The DirectInput object (IDirectInput8A when inputVersion8, else IDirectInput7A), null
    // while input is not started, or the marker of a start without DirectInput.
    void* inputObject;
    int inputVersion8;
    qzp::IDirectInputDeviceA* keyboardDevice;
    qzp::IDirectInputDeviceA* mouseDevice;
    qzp::HANDLE keyboardEvent;  // manual reset; DirectInput signals it on keyboard data
    int lastKeyboardTime;       // millisecond counter of the last refresh
    unsigned char keyState[256];  // by key code; bit 7 = pressed
    int keyboardExclusive;      // cooperative mode last set: 0 shared background, 1 exclusive
    unsigned char inUpdate;     // a refresh is running on this thread
    int inInit;                 // InitInput is running
    qzp::HMODULE xinputLibrary;
    qzp::XInputGetStateProc xinputGetState;
    qzp::XInputSetStateProc xinputSetState;
    int joypadCount;
    // The left, right and middle mouse buttons as the last Win32 refresh read them
    // (bits 1, 2, 4), and whether they come from there.
    int win32MouseButtons;
    int win32MouseButtonsValid;
    // Window notifications 0x46F and 0x470 (wParam 1 sets, other values clear).
    int f10Notification;
    int secondNotification;
    int keyboardViaWin32;       // read the keyboard through Win32 (cleared at start-up)

    // Settings that survive the clearing at start-up.
    int noDirectInput;
    int useDirectInputKeyboardOnVista;
    int joypadKeyMap[kJoypadMax][kJoypadMaskBits][kJoypadKeysPerBit];
    int joypadKeyMapFilled;
    int joypadForceFeedbackOff;
};
extern InputState g_input;

// ---- Lifetime ---------------------------------------------------------------------------
int InitInput();
int EndInput();
int ReacquireInputDevices();
// Whether input runs on DirectInput (started, and not through the no-DirectInput marker).
int IsDirectInputUsed();
// Input started without DirectInput: the value of inputObject.
void* NoDirectInputMarker();

// ---- Keyboard -------------------------------------------------------------------------
// Refreshes the key state; returns 1 when it was read again, else 0. With pumpFirst the
// message pump runs first and a pump that reports the end keeps the previous state.
int UpdateKeyboardState(int pumpFirst);
// Clears the key state (the window's shut-down).
int ResetKeyInput();
// The virtual key of a key code by the Win32 key table (first match), 0xFFFF when the code
// is not in the table.
int KeyCodeToVirtualKey(int keyCode);
// The Win32 key table: count pairs of (virtual key, key code).
struct Win32KeyPair {
    int virtualKey;
    int keyCode;
};
const Win32KeyPair* Win32KeyTable(int* count);
// The main window passes messages 0x46F and 0x470 here.
int OnInputNotification(qzp::UINT message, qzp::WPARAM wParam);

// ---- Joypads (their unit follows; start and stop are empty until then) ---------------
int StartJoypads();
int StopJoypads();
int FillDefaultJoypadKeyMap();
int CountWin32Joypads();
int UpdateJoypadVibration();
int RefreshJoypadVibrationState();
