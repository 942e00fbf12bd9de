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

constexpr int kJoypadNameSize = 260;
constexpr int kMouseClickLogSize = 32;

// One joypad, read through XInput, DirectInput or the Win32 joystick calls.
struct JoypadRecord {
    int xinputUser;               // XInput user 0-3, -1 for a DirectInput pad, 0 for Win32
    qzp::XINPUT_STATE xinputState;
    qzp::IDirectInputDeviceA* device;
    qzp::IDirectInputEffect* forceEffect;     // constant force
    qzp::IDirectInputEffect* periodicEffect;  // sine
    qzp::HANDLE dataEvent;        // manual reset; DirectInput signals it on new data
    JoypadState state;            // normalised, in the DirectInput joystick layout
    int hasZR;                    // the Win32 joystick has Z and R axes
    int lastRefresh;              // millisecond counter of the last refresh
    int rumbling, rumblePower, rumbleTime, rumbleElapsed, rumbleLastTick;
    int effectOn1, effectOn2;     // sent to the device: constant force / left motor, sine / right
    char instanceName[kJoypadNameSize], productName[kJoypadNameSize];
    int deadZone;                 // 65536 = the whole range
};

struct MouseClick {
    int button;  // 1 left, 2 right, 4 middle
    int x, y;
};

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
    JoypadRecord joypads[kJoypadMax];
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

// ---- Joypads (QzPad.cpp) ------------------------------------------------------------------
int StartJoypads();
int StopJoypads();
int FillDefaultJoypadKeyMap();
// Counts the Win32 joysticks and sets up their records (input without DirectInput).
int CountWin32Joypads();
// Refreshes the state of pad index 0-15 from its route; -1 for a bad index or when the
// pump reports the end while a lost DirectInput pad is being re-acquired.
int RefreshJoypad(int index);
// Vibration timing, once per message-pump pass (TickRumble), and sending the vibration state
// to the pads (ApplyRumble), also on activation changes.
int UpdateJoypadVibration();
int RefreshJoypadVibrationState();
// Joypad devices take the cooperative level of the activity state (ReacquireInputDevices).
int ReacquireJoypadDevices();

// ---- Mouse (QzMouse.cpp, Windows/QzMouseWindow.cpp) --------------------------------------
// The window procedure records a button press (1 left, 2 right, 4 middle) at the position
// ReadMousePosition gives; a full log (32 clicks) takes no more.
int RecordMouseClick(int button);
int ClearMouseClicks();
// The main window's wheel counters (raw units, 120 a notch): whole notches, toward zero;
// with reset the counter keeps only the remainder.
int TakeWindowWheelNotches(int horizontal, int reset);
// The client area's screen origin and the tool bar's height; false without a window.
bool MainWindowClientOrigin(int* x, int* y);
