// A small program for the real-pad and real-mouse tests, run on the SDL back-end in an X
// server of its own.
//
//   pad_probe pads    attaches SDL virtual devices (a game controller and a flight stick),
//                     moves them, unplugs and plugs the controller back, and checks what the
//                     engine reads and the vibration SDL is asked for. Prints "ok <what>" for
//                     each check that holds and "FAIL: <what>" for each that does not, then
//                     "pads done".
//   pad_probe mouse   opens the window "PadProbe", prints "ready", and then every change it
//                     reads: "click <button> <x> <y>", "wheel <notches>", "buttons <mask>";
//                     ends on SIGTERM, when its window is closed, or after 30 s.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "Control/QzpControl.h"
#include "QzInput.h"
#include "QzLib.h"
#include "System/QzpEntry.h"
#include "System/QzpThread.h"

namespace {

bool g_padsMode = false;
int g_failures = 0;

void Check(bool holds, const char* what)
{
    if (holds) {
        std::printf("ok %s\n", what);
    } else {
        std::printf("FAIL: %s\n", what);
        ++g_failures;
    }
    std::fflush(stdout);
}

// Vibration the virtual devices were asked for.
struct Rumble {
    int calls;
    Uint16 low, high;
};
Rumble g_controllerRumble, g_stickRumble;

int RecordRumble(void* data, Uint16 low, Uint16 high)
{
    auto* rumble = static_cast<Rumble*>(data);
    rumble->calls += 1;
    rumble->low = low;
    rumble->high = high;
    return 0;
}

int AttachController()
{
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "PadProbe Controller";
    desc.userdata = &g_controllerRumble;
    desc.Rumble = RecordRumble;
    return SDL_JoystickAttachVirtualEx(&desc);
}

int AttachStick()
{
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = 4;
    desc.nbuttons = 8;
    desc.nhats = 1;
    desc.name = "PadProbe Stick";
    desc.userdata = &g_stickRumble;
    desc.Rumble = RecordRumble;
    return SDL_JoystickAttachVirtualEx(&desc);
}

// Frames pass: the engine pumps its messages (and with them SDL's events) on a clock that
// moves on, so every read refreshes.
void Frames(int count)
{
    for (int i = 0; i < count; ++i) {
        PumpWindowMessages();
        qzp::Sleep(2);
    }
}

// A controller at rest: sticks centred, triggers released (the low end of their axes).
void RestController(SDL_Joystick* controller)
{
    for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) SDL_JoystickSetVirtualAxis(controller, axis, 0);
    SDL_JoystickSetVirtualAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
}

int RunPads()
{
    // The back-end (and SDL's game-controller subsystem with it) starts on first use.
    std::printf("backend %s\n", qzp::control::BackendName());
    int controllerIndex = AttachController();
    const int stickIndex = AttachStick();
    Check(controllerIndex >= 0 && stickIndex >= 0, "virtual devices attached");
    Check(SDL_IsGameController(controllerIndex) == SDL_TRUE, "the virtual controller is a game controller");
    SDL_Joystick* controller = SDL_JoystickOpen(controllerIndex);
    SDL_Joystick* stick = SDL_JoystickOpen(stickIndex);
    RestController(controller);

    if (EngineInit() != 0) {
        std::printf("FAIL: engine init\n");
        return 1;
    }
    Check(CountJoypads() == 2, "two pads counted");

    // The controller is an XInput pad (pad 1); push the left stick right and up, A, the cross
    // up and right, the right trigger fully.
    SDL_JoystickSetVirtualAxis(controller, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(controller, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(controller, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(controller, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    SDL_JoystickSetVirtualButton(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    // The stick is a DirectInput pad (pad 2): left and down, the hat right, button 3.
    SDL_JoystickSetVirtualAxis(stick, 0, -32768);
    SDL_JoystickSetVirtualAxis(stick, 1, 32767);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualButton(stick, 3, 1);
    Frames(5);

    JoypadState state{};
    Check(ReadJoypadFullState(1, &state) == 0, "pad 1 read");
    std::printf("pad 1: X %d Y %d Z %d POV %u A %d\n", state.X, state.Y, state.Z, state.POV[0], state.Buttons[0]);
    Check(state.X == 1000 && state.Y == -1000, "pad 1 stick at its ends");
    Check(state.Z == -1000, "pad 1 right trigger full");
    Check(state.POV[0] == 4500, "pad 1 cross up and right is 4500");
    Check(state.Buttons[0] == 0x80, "pad 1 button A");
    Check(ReadJoypadButtons(1) == ((1 << 2) | (1 << 3) | (1 << 4)), "pad 1 mask: right, up, button 0");

    Check(ReadJoypadFullState(2, &state) == 0, "pad 2 read");
    std::printf("pad 2: X %d Y %d POV %u B3 %d\n", state.X, state.Y, state.POV[0], state.Buttons[3]);
    Check(state.X == -1000 && state.Y == 1000, "pad 2 stick at its ends");
    Check(state.POV[0] == 9000, "pad 2 hat right");
    Check(state.Buttons[3] == 0x80, "pad 2 button 3");
    char instance[260] = {}, product[260] = {};
    Check(ReadJoypadNames(2, instance, product) == 0 && std::strcmp(instance, "PadProbe Stick") == 0,
          "pad 2 has the stick's name");
    SDL_JoystickSetVirtualAxis(stick, 0, 9000);  // inside the dead zone
    Frames(3);
    Check(ReadJoypadFullState(2, &state) == 0 && state.X == 0, "pad 2 rests in its dead zone");

    // Vibration reaches SDL's rumble.
    BeginJoypadRumble(1, 300, -1);
    Check(g_controllerRumble.calls > 0 && g_controllerRumble.low == 39321 && g_controllerRumble.high == 0,
          "pad 1 rumble at 300 runs the left motor at 39321");
    BeginJoypadRumble(2, 1000, 50);
    Check(g_stickRumble.calls > 0 && g_stickRumble.low == 65535 && g_stickRumble.high == 65535,
          "pad 2 rumble at full power runs both motors");
    qzp::control::AdvanceClock(60);
    Frames(2);
    Check(g_stickRumble.low == 0 && g_stickRumble.high == 0, "pad 2 rumble stops after its time");
    EndJoypadRumble(1);
    Check(g_controllerRumble.low == 0 && g_controllerRumble.high == 0, "pad 1 rumble stopped");

    // Unplugged while running: the XInput pad reads nothing; plugged back, it reads again.
    SDL_JoystickClose(controller);
    SDL_JoystickDetachVirtual(controllerIndex);
    Frames(3);
    Check(ReadJoypadFullState(1, &state) == 0, "pad 1 still listed after unplugging");
    Check(g_input.joypads[0].xinputState.dwPacketNumber == 0, "pad 1 reads no XInput state while unplugged");
    controllerIndex = AttachController();
    controller = SDL_JoystickOpen(controllerIndex);
    RestController(controller);
    SDL_JoystickSetVirtualAxis(controller, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Frames(5);
    Check(ReadJoypadFullState(1, &state) == 0 && state.X == -1000 && state.Buttons[0] == 0,
          "pad 1 reads again after being plugged back");

    SDL_JoystickClose(controller);
    SDL_JoystickClose(stick);
    EngineEnd();
    std::printf("pads done\n");
    return g_failures == 0 ? 0 : 1;
}

int RunMouse()
{
    if (EngineInit() != 0) {
        std::printf("engine init failed\n");
        return 1;
    }
    std::printf("backend %s\n", qzp::control::BackendName());
    std::printf("ready\n");
    std::fflush(stdout);
    int previousButtons = 0;
    const int start = GetTickMs(0);
    while (PumpWindowMessages() == 0 && GetTickMs(0) - start < 30000) {
        int button = 0, x = 0, y = 0;
        while (PopMouseClick(&button, &x, &y, 1) == 0) std::printf("click %d %d %d\n", button, x, y);
        const int notches = TakeMouseWheel(1);
        if (notches != 0) std::printf("wheel %d\n", notches);
        const int buttons = ReadMouseButtons();
        if (buttons != previousButtons) {
            ReadMousePosition(&x, &y);
            std::printf("buttons %d at %d %d\n", buttons, x, y);
            previousButtons = buttons;
        }
        std::fflush(stdout);
        qzp::Sleep(16);
    }
    EngineEnd();
    std::printf("end\n");
    return 0;
}

int ProbeMain(qzp::HINSTANCE, qzp::HINSTANCE, char*, int)
{
    SetMainWindowTitle("PadProbe");
    ChangeWindowMode(1);
    return g_padsMode ? RunPads() : RunMouse();
}

}  // namespace

int main(int argc, char** argv)
{
    g_padsMode = argc > 1 && std::strcmp(argv[1], "pads") == 0;
    return qzp::RunWinMain(ProbeMain, 1, argv);
}
