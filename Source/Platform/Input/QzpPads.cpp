// The system's game controllers: 16 slots, each holding an XInput pad or a joystick.
#include "QzpPads.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qzp {
namespace input {
namespace {

// XInput users are 0 to 3; AttachXInputPad rejects any higher user and sizes its table of taken
// users with this bound.
constexpr int kXInputUsers = 4;
// Every XInput pad gets this same name, so Occupy's serial match for an XInput pad comes down to
// its slot alone.
const char* const kXInputInstanceName = "Controller (XBOX 360 For Windows)";

// A zeroed Slot is an empty one; DetachPad empties a slot by assigning Slot{}, which also sets
// both motor speeds back to 0.
struct Slot {
    bool attached;
    PadView view;
    WORD leftMotor, rightMotor;
};

// Pads that have been attached: the same pad plugged back into the same place is the same
// device again (the system keeps its instance), so a program's device for it recovers.
struct Known {
    int slot;
    PadKind kind;
    std::string name;
    // Never 0: g_nextSerial starts at 1, and Occupy takes serial 0 to mean that no earlier pad
    // matched.
    uint32_t serial;
};

// Guards g_slots, g_known and g_nextSerial; each public call here releases it before calling
// NotifyJoystickDevices or the motor listener.
std::mutex g_lock;
Slot g_slots[kMaxPads];
// Only grows, so entries outlive a detach. Example: a joystick named Wheel attached to slot 2 gets
// serial 5; detached and attached to slot 2 again it gets 5 back, while in slot 3 it would get a
// new serial.
std::vector<Known> g_known;
uint32_t g_nextSerial = 1;
// Atomic so SetPadMotorListener can replace it and callers can load it without taking g_lock.
std::atomic<PadMotorListener> g_listener{nullptr};

// Flips an axis so that up and down swap: 100 gives -100, and -32768 gives 32767 because 32768
// does not fit the axis range.
int32_t Turned(int32_t value) { return value <= -32768 ? 32767 : -value; }

// Hat of the pad's cross: up 0, then clockwise in steps of 4500; -1 when centred (or when
// opposite directions cancel out).
int32_t CrossHat(WORD buttons)
{
    const bool up = (buttons & XINPUT_GAMEPAD_DPAD_UP) != 0, down = (buttons & XINPUT_GAMEPAD_DPAD_DOWN) != 0;
    const bool left = (buttons & XINPUT_GAMEPAD_DPAD_LEFT) != 0, right = (buttons & XINPUT_GAMEPAD_DPAD_RIGHT) != 0;
    // dy and dx are each -1, 0 or 1, so kHats is indexed 0 to 2. Example: up with right gives dy
    // -1, dx 1, so kHats[0][2] = 4500; up with down gives dy 0, which reads as centred.
    const int dy = (down ? 1 : 0) - (up ? 1 : 0);
    const int dx = (right ? 1 : 0) - (left ? 1 : 0);
    static const int32_t kHats[3][3] = {{31500, 0, 4500}, {27000, -1, 9000}, {22500, 18000, 13500}};
    return kHats[dy + 1][dx + 1];
}

// What DirectInput and winmm read from an XInput pad: the left stick on X and Y, the
// triggers together on Z (left pushes it down, right up), the right stick on Rx and Ry,
// buttons A B X Y, the shoulders, back, start and the stick buttons, the cross as hat 0.
JoystickState JoystickViewOf(const XINPUT_GAMEPAD& pad)
{
    JoystickState state{};
    state.axes[0] = pad.sThumbLX;
    state.axes[1] = Turned(pad.sThumbLY);
    // Left minus right, each 0 to 255, times 128: left alone fully pressed gives 32640, right
    // alone -32640, both fully pressed 0.
    const int triggers = (static_cast<int>(pad.bLeftTrigger) - static_cast<int>(pad.bRightTrigger)) * 128;
    state.axes[2] = triggers > 32767 ? 32767 : triggers;
    state.axes[3] = pad.sThumbRX;
    state.axes[4] = Turned(pad.sThumbRY);
    static const WORD kButtons[10] = {XINPUT_GAMEPAD_A,           XINPUT_GAMEPAD_B,
                                      XINPUT_GAMEPAD_X,           XINPUT_GAMEPAD_Y,
                                      XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER,
                                      XINPUT_GAMEPAD_BACK,        XINPUT_GAMEPAD_START,
                                      XINPUT_GAMEPAD_LEFT_THUMB,  XINPUT_GAMEPAD_RIGHT_THUMB};
    // Bit i of buttons is kButtons[i]: A is bit 0, B bit 1 and so on to the right stick button at
    // bit 9, ten buttons as in the XInput shape.
    for (int i = 0; i < 10; ++i) {
        if ((pad.wButtons & kButtons[i]) != 0) state.buttons |= 1u << i;
    }
    state.hats[0] = CrossHat(pad.wButtons);
    // The XInput shape has one hat; the other three always read centred.
    state.hats[1] = state.hats[2] = state.hats[3] = -1;
    return state;
}

// Lowest empty slot, or -1 when all kMaxPads slots are in use; callers hold g_lock.
int FreeSlot()
{
    for (int i = 0; i < kMaxPads; ++i) {
        if (!g_slots[i].attached) return i;
    }
    return -1;
}

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// Fills a fresh slot; called with the lock held.
void Occupy(int slot, PadKind kind, int user, const char* name, const PadShape& shape)
{
    Slot& s = g_slots[slot];
    // Clearing first gives serial 0, changes 0, motors off and a zero-filled name, so copying one
    // byte less than kPadNameSize leaves the name terminated.
    s = Slot{};
    s.attached = true;
    s.view.kind = kind;
    s.view.xinputUser = user;
    s.view.shape = shape;
    std::strncpy(s.view.name, name, kPadNameSize - 1);
    // Takes the serial of an earlier pad with the same slot, kind and name; when none matches, a
    // fresh serial is recorded in g_known.
    for (const Known& known : g_known) {
        if (known.slot == slot && known.kind == kind && known.name == s.view.name) s.view.serial = known.serial;
    }
    if (s.view.serial == 0) {
        s.view.serial = g_nextSerial++;
        g_known.push_back({slot, kind, s.view.name, s.view.serial});
    }
    // Hats start at -1, centred, because 0 would read as the cross held up.
    for (int32_t& hat : s.view.state.hats) hat = -1;
    // An XInput pad starts as a released gamepad, with sticks at 0 and its hats centred.
    if (kind == PadKind::XInput) s.view.state = JoystickViewOf(XINPUT_GAMEPAD{});
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kMaxPads; }

}  // namespace

// Clamps the shape before taking the lock, so the view never claims more axes, sliders, buttons or
// hats than it holds. Unlike AttachXInputPad, this does not notify joystick devices.
int AttachJoystick(const char* name, const PadShape& shape)
{
    PadShape fitted = shape;
    fitted.axes = Clamp(shape.axes, 0, kPadAxes);
    fitted.sliders = Clamp(shape.sliders, 0, kPadSliders);
    fitted.buttons = Clamp(shape.buttons, 0, kPadButtons);
    fitted.hats = Clamp(shape.hats, 0, 4);
    std::lock_guard<std::mutex> hold(g_lock);
    const int slot = FreeSlot();
    if (slot < 0) return -1;
    Occupy(slot, PadKind::Joystick, -1, name != nullptr ? name : "Joystick", fitted);
    return slot;
}

int AttachXInputPad(int user)
{
    uint32_t serial = 0;
    int slot = -1;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (user >= kXInputUsers) return -1;
        bool taken[kXInputUsers] = {};
        for (const Slot& s : g_slots) {
            // xinputUser is 0 to 3 for every attached XInput pad, because this function checks the
            // user before it attaches one.
            if (s.attached && s.view.kind == PadKind::XInput) taken[s.view.xinputUser] = true;
        }
        if (user < 0) {
            // With user -1 the loop stops at the first free user: with users 0 and 1 taken, it
            // picks 2.
            for (int u = 0; u < kXInputUsers && user < 0; ++u) {
                if (!taken[u]) user = u;
            }
        }
        if (user < 0 || taken[user]) return -1;
        slot = FreeSlot();
        if (slot < 0) return -1;
        const PadShape shape = {6, 0, 10, 1, true};
        Occupy(slot, PadKind::XInput, user, kXInputInstanceName, shape);
        // The serial is read under the lock, and the notification below runs after the lock is
        // released, so notified code can call ReadPad or SlotOfSerial.
        serial = g_slots[slot].view.serial;
    }
    NotifyJoystickDevices(serial);
    return slot;
}

void DetachPad(int slot)
{
    if (!ValidSlot(slot)) return;
    uint32_t serial = 0;
    bool hadMotors = false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_slots[slot].attached) return;
        serial = g_slots[slot].view.serial;
        // Running motors are stopped through the listener once the slot is cleared, so a back-end
        // does not keep a detached pad vibrating.
        hadMotors = g_slots[slot].leftMotor != 0 || g_slots[slot].rightMotor != 0;
        g_slots[slot] = Slot{};
    }
    if (hadMotors) {
        PadMotorListener listener = g_listener.load();
        if (listener != nullptr) listener(slot, 0, 0);
    }
    // Notified after the slot is cleared, so SlotOfSerial already gives -1 for this serial.
    NotifyJoystickDevices(serial);
}

void SetJoystickState(int slot, const JoystickState& state)
{
    if (!ValidSlot(slot)) return;
    uint32_t serial = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        Slot& s = g_slots[slot];
        if (!s.attached || s.view.kind != PadKind::Joystick) return;
        // An identical state is no change: changes keeps its value and no device is notified.
        if (std::memcmp(&s.view.state, &state, sizeof(state)) == 0) return;
        s.view.state = state;
        s.view.changes += 1;
        serial = s.view.serial;
    }
    NotifyJoystickDevices(serial);
}

void SetXInputState(int slot, const XINPUT_GAMEPAD& gamepad)
{
    if (!ValidSlot(slot)) return;
    uint32_t serial = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        Slot& s = g_slots[slot];
        if (!s.attached || s.view.kind != PadKind::XInput) return;
        // Every report is a new packet, as the control surface's tests expect of a change.
        s.view.xinput.dwPacketNumber += 1;
        s.view.xinput.Gamepad = gamepad;
        s.view.state = JoystickViewOf(gamepad);
        s.view.changes += 1;
        serial = s.view.serial;
    }
    NotifyJoystickDevices(serial);
}

int SlotOfXInputUser(int user)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (int i = 0; i < kMaxPads; ++i) {
        const Slot& s = g_slots[i];
        // A user that is out of range or has no pad finds no slot and gives -1; ReadPad,
        // SetPadMotors, PadMotors and DetachPad all reject that slot.
        if (s.attached && s.view.kind == PadKind::XInput && s.view.xinputUser == user) return i;
    }
    return -1;
}

bool ReadPad(int slot, PadView* view)
{
    // The whole view is copied under the lock, so state, xinput and changes all come from the same
    // moment.
    if (!ValidSlot(slot) || view == nullptr) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_slots[slot].attached) return false;
    *view = g_slots[slot].view;
    return true;
}

int SlotOfSerial(uint32_t serial)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (int i = 0; i < kMaxPads; ++i) {
        if (g_slots[i].attached && g_slots[i].view.serial == serial) return i;
    }
    return -1;
}

void SetPadMotors(int slot, WORD left, WORD right)
{
    if (!ValidSlot(slot)) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        Slot& s = g_slots[slot];
        if (!s.attached) return;
        // Only a change reaches the listener; sending the same speeds again does nothing.
        if (s.leftMotor == left && s.rightMotor == right) return;
        s.leftMotor = left;
        s.rightMotor = right;
    }
    PadMotorListener listener = g_listener.load();
    // The listener is called after the lock is released, on the caller's thread.
    if (listener != nullptr) listener(slot, left, right);
}

bool PadMotors(int slot, WORD* left, WORD* right)
{
    if (!ValidSlot(slot)) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    const Slot& s = g_slots[slot];
    if (!s.attached) return false;
    // Either pointer may be null, to read just one motor.
    if (left != nullptr) *left = s.leftMotor;
    if (right != nullptr) *right = s.rightMotor;
    return true;
}

void SetPadMotorListener(PadMotorListener listener) { g_listener.store(listener); }

}  // namespace input
}  // namespace qzp
