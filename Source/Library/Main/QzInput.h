// Keyboard, joypads and mouse. Internal entry points.
#pragma once

int InitInput();
int EndInput();
int ReacquireInputDevices();
// Refreshes the key state; returns 1 when it was read again, else 0.
int UpdateKeyboardState(int pumpFirst);
int ResetKeyInput();
int UpdateJoypadVibration();
int RefreshJoypadVibrationState();
