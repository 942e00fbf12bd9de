// Real pads through SDL: game controllers become XInput pads (users 0-3; a fifth controller
// becomes a joystick), other joysticks become DirectInput and winmm joysticks. Pads come and
// go with SDL's device events; their state is read back from SDL whenever one of their
// events arrives, and the vibration the program asks for goes to SDL's rumble.
//
// Limitation: SDL ends a rumble after at most 65535 ms, so a vibration asked for without an
// end stops on the host after about a minute unless the program changes it.
#include <algorithm>
#include <cstring>
#include <map>

#include "QzpSdl.h"

namespace qzp {
namespace sdl {
namespace {

constexpr Uint32 kLongestRumbleMs = 0xFFFF;

struct HostPad {
    SDL_GameController* controller;  // null for a plain joystick
    SDL_Joystick* joystick;
    int slot;
    bool asXInput;
};

std::map<SDL_JoystickID, HostPad> g_pads;
bool g_started = false;

int16_t Turned(Sint16 value) { return value <= -32768 ? 32767 : static_cast<int16_t>(-value); }

// 0..32767 of a trigger into 0..255.
BYTE TriggerByte(Sint16 value) { return static_cast<BYTE>(std::max<int>(0, value) * 255 / 32767); }

XINPUT_GAMEPAD ControllerGamepad(SDL_GameController* controller)
{
    static const struct {
        SDL_GameControllerButton button;
        WORD bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
        {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
    };
    XINPUT_GAMEPAD pad{};
    for (const auto& b : kButtons) {
        if (SDL_GameControllerGetButton(controller, b.button) != 0) pad.wButtons |= b.bit;
    }
    pad.bLeftTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    pad.bRightTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // SDL counts down as positive; XInput counts up as positive.
    pad.sThumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    pad.sThumbLY = Turned(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    pad.sThumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    pad.sThumbRY = Turned(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return pad;
}

int32_t HatDegrees(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
    }
}

// A joystick as DirectInput reads it: its first six axes, then two sliders; SDL and
// DirectInput both count down and right as positive.
input::JoystickState JoystickStateOf(SDL_Joystick* joystick)
{
    input::JoystickState state{};
    const int axes = SDL_JoystickNumAxes(joystick);
    for (int i = 0; i < axes && i < input::kPadAxes + input::kPadSliders; ++i) {
        const Sint16 value = SDL_JoystickGetAxis(joystick, i);
        if (i < input::kPadAxes) {
            state.axes[i] = value;
        } else {
            state.sliders[i - input::kPadAxes] = value;
        }
    }
    for (int32_t& hat : state.hats) hat = -1;
    const int hats = std::min(SDL_JoystickNumHats(joystick), 4);
    for (int i = 0; i < hats; ++i) state.hats[i] = HatDegrees(SDL_JoystickGetHat(joystick, i));
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), input::kPadButtons);
    for (int i = 0; i < buttons; ++i) {
        if (SDL_JoystickGetButton(joystick, i) != 0) state.buttons |= 1u << i;
    }
    return state;
}

input::PadShape ShapeOf(SDL_Joystick* joystick)
{
    input::PadShape shape{};
    const int axes = SDL_JoystickNumAxes(joystick);
    shape.axes = std::min(axes, input::kPadAxes);
    shape.sliders = std::max(0, std::min(axes - input::kPadAxes, input::kPadSliders));
    shape.buttons = std::min(SDL_JoystickNumButtons(joystick), input::kPadButtons);
    shape.hats = std::min(SDL_JoystickNumHats(joystick), 4);
    shape.forceFeedback = SDL_JoystickHasRumble(joystick) == SDL_TRUE;
    return shape;
}

void Refresh(const HostPad& pad)
{
    if (pad.asXInput) {
        input::SetXInputState(pad.slot, ControllerGamepad(pad.controller));
    } else {
        input::SetJoystickState(pad.slot, JoystickStateOf(pad.joystick));
    }
}

void AddController(int deviceIndex)
{
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) return;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    if (g_pads.count(id) != 0) {
        SDL_GameControllerClose(controller);  // already known (opened at its first event)
        return;
    }
    HostPad pad{controller, joystick, input::AttachXInputPad(-1), true};
    if (pad.slot < 0) {
        // Four XInput users at most: further controllers are joysticks.
        pad.asXInput = false;
        pad.slot = input::AttachJoystick(SDL_GameControllerName(controller), ShapeOf(joystick));
    }
    if (pad.slot < 0) {
        SDL_GameControllerClose(controller);
        return;
    }
    g_pads[id] = pad;
    Refresh(pad);
}

void AddJoystick(int deviceIndex)
{
    // Game controllers arrive again as SDL_CONTROLLERDEVICEADDED.
    if (SDL_IsGameController(deviceIndex) == SDL_TRUE) return;
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (joystick == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    if (g_pads.count(id) != 0) {
        SDL_JoystickClose(joystick);
        return;
    }
    const char* name = SDL_JoystickName(joystick);
    HostPad pad{nullptr, joystick, input::AttachJoystick(name, ShapeOf(joystick)), false};
    if (pad.slot < 0) {
        SDL_JoystickClose(joystick);
        return;
    }
    g_pads[id] = pad;
    Refresh(pad);
}

void Remove(SDL_JoystickID id)
{
    auto found = g_pads.find(id);
    if (found == g_pads.end()) return;
    const HostPad pad = found->second;
    g_pads.erase(found);
    input::DetachPad(pad.slot);
    if (pad.controller != nullptr) {
        SDL_GameControllerClose(pad.controller);
    } else {
        SDL_JoystickClose(pad.joystick);
    }
}

void RefreshId(SDL_JoystickID id)
{
    auto found = g_pads.find(id);
    if (found != g_pads.end()) Refresh(found->second);
}

// The program's vibration, on the thread that asked for it (the program's main thread).
void Rumble(int slot, WORD left, WORD right)
{
    for (const auto& entry : g_pads) {
        const HostPad& pad = entry.second;
        if (pad.slot != slot) continue;
        if (pad.controller != nullptr) {
            SDL_GameControllerRumble(pad.controller, left, right, kLongestRumbleMs);
        } else {
            SDL_JoystickRumble(pad.joystick, left, right, kLongestRumbleMs);
        }
        return;
    }
}

}  // namespace

void StartPads()
{
    // Pads keep reporting while the window is in the background, as DirectInput's
    // background devices and XInput do.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    g_started = true;
    input::SetPadMotorListener(Rumble);
}

void StopPads()
{
    if (!g_started) return;
    input::SetPadMotorListener(nullptr);
    while (!g_pads.empty()) Remove(g_pads.begin()->first);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_started = false;
}

bool TranslatePadEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        AddController(event.cdevice.which);
        return true;
    case SDL_JOYDEVICEADDED:
        AddJoystick(event.jdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        Remove(event.cdevice.which);
        return true;
    case SDL_JOYDEVICEREMOVED:
        Remove(event.jdevice.which);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        RefreshId(event.caxis.which);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        RefreshId(event.cbutton.which);
        return true;
    case SDL_JOYAXISMOTION:
        RefreshId(event.jaxis.which);
        return true;
    case SDL_JOYHATMOTION:
        RefreshId(event.jhat.which);
        return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        RefreshId(event.jbutton.which);
        return true;
    default:
        return false;
    }
}

}  // namespace sdl
}  // namespace qzp
