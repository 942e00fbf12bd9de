// Input. The devices come with the input subsystem; until then no key is ever down.
#include <cstring>

#include "QzInput.h"
#include "QzLib.h"

int InitInput() { return 0; }
int EndInput() { return 0; }
int ReacquireInputDevices() { return 0; }
int UpdateKeyboardState(int) { return 0; }
int ResetKeyInput() { return 0; }
int UpdateJoypadVibration() { return 0; }
int RefreshJoypadVibrationState() { return 0; }

int GetAllKeyStates(char* keyStates)
{
    std::memset(keyStates, 0, 256);
    return 0;
}
