// DirectInput joystick devices over the system's pads: listing, creation, the joystick data
// format, axis properties, acquisition, pads taken away and brought back, and force
// feedback driving the pad's motors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Input/QzpDirectInput.h"
#include "Input/QzpPads.h"
#include "QzTestPlatform.h"
#include "System/QzpCom.h"
#include "System/QzpModule.h"
#include "System/QzpThread.h"

using namespace qzp;

namespace {

// The tests read this shape as six axes, twelve buttons, one hat and force feedback; the second
// field is 0 in every shape used here.
const control::JoystickShape kStick = {6, 0, 12, 1, true};

// Three parallel lists with one entry per enumerated device; the same index refers to the same
// device in each list.
struct Listed {
    std::vector<std::string> names;
    std::vector<DWORD> types;
    std::vector<GUID> instances;
};

// EnumDevices callback that records the name, type and instance GUID of each device and asks for
// the listing to continue.
BOOL Collect(const DIDEVICEINSTANCEA* instance, void* reference)
{
    auto* listed = static_cast<Listed*>(reference);
    listed->names.push_back(instance->tszInstanceName);
    listed->types.push_back(instance->dwDevType);
    listed->instances.push_back(instance->guidInstance);
    return DIENUM_CONTINUE;
}

// Starts from the resting position, so every axis, hat and button other than axes 0 and 1 stays at
// rest; those two read back as X and Y.
control::JoystickPosition Position(int x, int y)
{
    control::JoystickPosition position = control::RestingJoystick();
    position.axes[0] = x;
    position.axes[1] = y;
    return position;
}

// The fixture gives each test a window and an initialised version-8 object. Devices opened through
// Open() are released in TearDown, and TearDown also unplugs every pad slot so that no pad carries
// over into the next test.
class Joysticks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(platformtest::UseHeadlessWithClass("JoystickTestClass", DefWindowProcA), 0);
        hwnd_ = platformtest::CreateSmallWindow("JoystickTestClass");
        ASSERT_NE(hwnd_, nullptr);
        void* object = nullptr;
        // ASSERTs are allowed here because SetUp returns void.
        ASSERT_EQ(CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8A, &object), S_OK);
        directInput_ = static_cast<IDirectInput8A*>(object);
        ASSERT_EQ(directInput_->Initialize(GetModuleHandleA(nullptr), 0x0800), DI_OK);
    }

    void TearDown() override
    {
        for (IDirectInputDevice8A* device : devices_) device->Release();
        if (directInput_ != nullptr) directInput_->Release();
        // Every slot up to input::kMaxPads is unplugged, whether or not the test used it.
        for (int slot = 0; slot < input::kMaxPads; ++slot) control::UnplugPad(slot);
        control::ClearFaults();
        platformtest::DestroyWindowAndClass(hwnd_, "JoystickTestClass");
    }

    Listed ListGameControllers()
    {
        Listed listed;
        // DIEDFL_ATTACHEDONLY limits the list to pads that are plugged in now.
        EXPECT_EQ(directInput_->EnumDevices(DIDEVCLASS_GAMECTRL, Collect, &listed, DIEDFL_ATTACHEDONLY), DI_OK);
        return listed;
    }

    // The device of the pad listed under `name`, with the joystick format set.
    IDirectInputDevice8A* Open(const std::string& name)
    {
        const Listed listed = ListGameControllers();
        for (size_t i = 0; i < listed.names.size(); ++i) {
            if (listed.names[i] != name) continue;
            IDirectInputDevice8A* device = nullptr;
            EXPECT_EQ(directInput_->CreateDevice(listed.instances[i], &device, nullptr), DI_OK);
            if (device == nullptr) return nullptr;
            devices_.push_back(device);
            EXPECT_EQ(device->SetDataFormat(&c_dfDIJoystick), DI_OK);
            return device;
        }
        // Reports a non-fatal failure and returns null; callers check the result with ASSERT_NE.
        ADD_FAILURE() << "no pad named " << name;
        return nullptr;
    }

    // With DIPH_DEVICE and object 0, the range applies to every axis; with DIPH_BYOFFSET, object
    // is a DIJOFS_ offset. The brace order follows the header: dwSize, dwHeaderSize, dwObj, dwHow.
    static HRESULT SetRange(IDirectInputDevice8A* device, DWORD how, DWORD object, LONG low, LONG high)
    {
        DIPROPRANGE range{};
        range.diph = {sizeof(range), sizeof(range.diph), object, how};
        range.lMin = low;
        range.lMax = high;
        return device->SetProperty(DIPROP_RANGE, &range.diph);
    }

    // Addresses one axis by its offset in the joystick format.
    static HRESULT SetValue(IDirectInputDevice8A* device, DIPROPID property, DWORD offset, DWORD value)
    {
        DIPROPDWORD prop{};
        prop.diph = {sizeof(prop), sizeof(prop.diph), offset, DIPH_BYOFFSET};
        prop.dwData = value;
        return device->SetProperty(property, &prop.diph);
    }

    // EXPECT rather than ASSERT, because this helper returns a value.
    static DIJOYSTATE Read(IDirectInputDevice8A* device)
    {
        DIJOYSTATE state{};
        EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), DI_OK);
        return state;
    }

    HWND hwnd_ = nullptr;
    IDirectInput8A* directInput_ = nullptr;
    std::vector<IDirectInputDevice8A*> devices_;
};

}  // namespace

TEST_F(Joysticks, GameControllersAreListedWithTheirKindAndAnXboxControllerByItsName)
{
    // No pads are plugged yet, so the list is empty.
    EXPECT_TRUE(ListGameControllers().names.empty());
    ASSERT_GE(control::PlugJoystick("Stick One", kStick), 0);
    ASSERT_GE(control::PlugXInputPad(), 0);
    const Listed listed = ListGameControllers();
    // Pads are listed in the order they were plugged, and the XInput pad is listed under a fixed
    // controller name.
    EXPECT_EQ(listed.names, (std::vector<std::string>{"Stick One", "Controller (XBOX 360 For Windows)"}));
    EXPECT_EQ(listed.types, (std::vector<DWORD>{DI8DEVTYPE_JOYSTICK, DI8DEVTYPE_GAMEPAD}));
    EXPECT_FALSE(IsEqualGUID(listed.instances[0], listed.instances[1]));

    // All devices: mouse, keyboard, then the pads; the keyboard class has none of them.
    Listed all;
    ASSERT_EQ(directInput_->EnumDevices(DIDEVCLASS_ALL, Collect, &all, 0), DI_OK);
    // The four devices are the mouse, the keyboard and the two pads.
    EXPECT_EQ(all.names.size(), 4u);
    Listed keyboards;
    ASSERT_EQ(directInput_->EnumDevices(DIDEVCLASS_KEYBOARD, Collect, &keyboards, 0), DI_OK);
    EXPECT_EQ(keyboards.names, (std::vector<std::string>{"Keyboard"}));

    // Stopping the listing stops it.
    int seen = 0;
    auto stopAtFirst = [](const DIDEVICEINSTANCEA*, void* reference) -> BOOL {
        ++*static_cast<int*>(reference);
        return DIENUM_STOP;
    };
    // DIENUM_STOP ends the listing after the first callback, and EnumDevices still returns DI_OK.
    ASSERT_EQ(directInput_->EnumDevices(DIDEVCLASS_GAMECTRL, stopAtFirst, &seen, 0), DI_OK);
    EXPECT_EQ(seen, 1);

    EXPECT_EQ(directInput_->GetDeviceStatus(listed.instances[0]), DI_OK);
    // The stick was plugged first into empty slots, so it sits in slot 0. Once it is unplugged,
    // its instance GUID is no longer registered.
    control::UnplugPad(0);
    EXPECT_EQ(directInput_->GetDeviceStatus(listed.instances[0]), DIERR_DEVICENOTREG);
    IDirectInputDevice8A* device = nullptr;
    EXPECT_EQ(directInput_->CreateDevice(listed.instances[0], &device, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(device, nullptr);
}

TEST_F(Joysticks, TheJoystickFormatReadsAxesHatsAndButtonsInTheDefaultRange)
{
    const int slot = control::PlugJoystick("Two Axes", control::JoystickShape{2, 0, 4, 1, false});
    IDirectInputDevice8A* device = Open("Two Axes");
    ASSERT_NE(device, nullptr);
    DIJOYSTATE state{};
    EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), DIERR_NOTACQUIRED);
    ASSERT_EQ(device->Acquire(), DI_OK);
    // Only sizeof(DIJOYSTATE) matches the c_dfDIJoystick format set by Open; 40 bytes is refused.
    EXPECT_EQ(device->GetDeviceState(40, &state), DIERR_INVALIDPARAM);

    control::JoystickPosition position = Position(-32768, 32767);
    position.hats[0] = 27000;
    position.buttons = 0x9;  // buttons 0 and 3; bit 7 is beyond the pad's four buttons
    position.buttons |= 0x80;
    control::MoveJoystick(slot, position);
    state = Read(device);
    // In the default 0..65535 range, raw -32768 reads as 0, 32767 as 65535, and 0 as 32767.
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 65535);
    EXPECT_EQ(state.lZ, 0);  // the pad has no Z
    EXPECT_EQ(state.rgdwPOV[0], 27000u);
    EXPECT_EQ(state.rgdwPOV[1], 0xFFFFFFFFu);  // hats it does not have read as centred
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    EXPECT_EQ(state.rgbButtons[1], 0x00);
    EXPECT_EQ(state.rgbButtons[3], 0x80);
    EXPECT_EQ(state.rgbButtons[7], 0x00);
    control::MoveJoystick(slot, Position(0, 0));
    state = Read(device);
    EXPECT_EQ(state.lX, 32767);
    EXPECT_EQ(state.lY, 32767);

    // dwSize must be set so that GetCapabilities knows which version of DIDEVCAPS it is filling.
    DIDEVCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(device->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 2u);
    EXPECT_EQ(caps.dwButtons, 4u);
    EXPECT_EQ(caps.dwPOVs, 1u);
    EXPECT_EQ(caps.dwFlags & DIDC_FORCEFEEDBACK, 0u);
}

TEST_F(Joysticks, RangeDeadZoneAndSaturationShapeTheAxes)
{
    const int slot = control::PlugJoystick("Stick", kStick);
    IDirectInputDevice8A* device = Open("Stick");
    ASSERT_NE(device, nullptr);
    // The range is set for the whole device, before Acquire; dead zone and saturation are changed
    // below while the device is acquired.
    ASSERT_EQ(SetRange(device, DIPH_DEVICE, 0, -1000, 1000), DI_OK);
    // Dead zone and saturation are in units of 10000 of full deflection. For example, with 2000
    // and 8000, raw 16384 is half deflection (5000), and (5000 - 2000) / (8000 - 2000) = 0.5 gives
    // 500. Raw 6000 is about 1831, inside the dead zone, so it reads 0. Raw 29000 is about 8850,
    // past saturation, so it reads 1000.
    const struct {
        DWORD deadZone, saturation;
        int raw;
        LONG expected;
    } cases[] = {
        {0, 10000, 16384, 500},     {0, 10000, -16384, -500},  {0, 10000, 32767, 1000},
        {0, 10000, -32768, -1000},  {2000, 8000, 16384, 500},  {2000, 8000, -16384, -500},
        {2000, 8000, 29000, 1000},  {2000, 8000, 6000, 0},     {2000, 8000, -6000, 0},
        {10000, 10000, 32766, 0},   {3499, 10000, 32767, 1000}, {3499, 10000, -11000, 0},
    };
    ASSERT_EQ(device->Acquire(), DI_OK);
    for (const auto& c : cases) {
        ASSERT_EQ(SetValue(device, DIPROP_DEADZONE, DIJOFS_X, c.deadZone), DI_OK);
        ASSERT_EQ(SetValue(device, DIPROP_SATURATION, DIJOFS_X, c.saturation), DI_OK);
        control::MoveJoystick(slot, Position(c.raw, c.raw));
        const DIJOYSTATE state = Read(device);
        EXPECT_EQ(state.lX, c.expected) << c.deadZone << " " << c.saturation << " " << c.raw;
        // Y keeps its own settings (no dead zone): only X changed.
        if (c.deadZone == 0 && c.saturation == 10000) {
            EXPECT_EQ(state.lY, c.expected);
        }
    }

    DIPROPRANGE range{};
    // RZ never had a range set by offset; reading -1000..1000 back shows that the whole-device
    // range reached every axis.
    range.diph = {sizeof(range), sizeof(range.diph), DIJOFS_RZ, DIPH_BYOFFSET};
    ASSERT_EQ(device->GetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    EXPECT_EQ(range.lMin, -1000);
    EXPECT_EQ(range.lMax, 1000);
    // Refused: an empty range, a dead zone over 10000, an offset that is no axis.
    EXPECT_EQ(SetRange(device, DIPH_BYOFFSET, DIJOFS_X, 5, 5), DIERR_INVALIDPARAM);
    EXPECT_EQ(SetValue(device, DIPROP_DEADZONE, DIJOFS_X, 10001), DIERR_INVALIDPARAM);
    EXPECT_EQ(SetValue(device, DIPROP_DEADZONE, 48, 100), DIERR_OBJECTNOTFOUND);
}

TEST_F(Joysticks, AnExclusiveDeviceKeepsOthersOfThePadOutAndMovesAreSignalled)
{
    const int slot = control::PlugJoystick("Stick", kStick);
    IDirectInputDevice8A* first = Open("Stick");
    // Both devices are opened over the same pad.
    IDirectInputDevice8A* second = Open("Stick");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->SetCooperativeLevel(hwnd_, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // Setting the same exclusive level on both devices is allowed; the conflict only appears at
    // Acquire.
    ASSERT_EQ(second->SetCooperativeLevel(hwnd_, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // Manual reset, so a signal stays visible to the zero-timeout waits until ResetEvent.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(first->SetEventNotification(event), DI_OK);
    ASSERT_EQ(first->Acquire(), DI_OK);
    EXPECT_EQ(second->Acquire(), DIERR_OTHERAPPHASPRIO);
    // Poll succeeds on the acquired device.
    EXPECT_EQ(first->Poll(), DI_OK);

    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    control::MoveJoystick(slot, Position(100, 0));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    // The event is signalled only when the reading actually changes; a move to the same position
    // does not signal it.
    control::MoveJoystick(slot, Position(100, 0));  // no change, no signal
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    ASSERT_EQ(first->Unacquire(), DI_OK);
    // Once the first device lets go, the second can take exclusive access.
    EXPECT_EQ(second->Acquire(), DI_OK);
    CloseHandle(event);
}

TEST_F(Joysticks, APadTakenAwayIsLostUntilTheSamePadComesBackToItsPlace)
{
    const int slot = control::PlugJoystick("Stick", kStick);
    IDirectInputDevice8A* device = Open("Stick");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Acquire(), DI_OK);
    control::UnplugPad(slot);
    DIJOYSTATE state{};
    // The first read after the pad is taken away reports the input as lost; after that, Acquire
    // and GetDeviceInfo report the device as unplugged.
    EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), DIERR_INPUTLOST);
    EXPECT_EQ(device->Acquire(), DIERR_UNPLUGGED);
    DIDEVICEINSTANCEA instance{};
    // dwSize must be set before GetDeviceInfo.
    instance.dwSize = sizeof(instance);
    EXPECT_EQ(device->GetDeviceInfo(&instance), DIERR_UNPLUGGED);

    // Another pad in that place is another device.
    ASSERT_EQ(control::PlugJoystick("Other", kStick), slot);
    EXPECT_EQ(device->Acquire(), DIERR_UNPLUGGED);
    control::UnplugPad(slot);
    // Only a pad plugged again under the same name and shape into that slot lets the device
    // acquire again, and it reads in the default range.
    ASSERT_EQ(control::PlugJoystick("Stick", kStick), slot);
    ASSERT_EQ(device->Acquire(), DI_OK);
    control::MoveJoystick(slot, Position(32767, 0));
    EXPECT_EQ(Read(device).lX, 65535);
}

TEST_F(Joysticks, EffectsDriveTheMotorsWhileTheDeviceIsExclusivelyAcquired)
{
    const int slot = control::PlugJoystick("Stick", kStick);
    IDirectInputDevice8A* device = Open("Stick");
    ASSERT_NE(device, nullptr);
    // Direction is given as Cartesian object offsets for X and Y; the effect plays without end, at
    // nominal full gain, with no trigger button.
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG direction[2] = {0, 0};
    DICONSTANTFORCE constant{6000};
    DIEFFECT effect{};
    effect.dwSize = sizeof(effect);
    effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    effect.dwDuration = INFINITE;
    effect.dwGain = DI_FFNOMINALMAX;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.cAxes = 2;
    effect.rgdwAxes = axes;
    effect.rglDirection = direction;
    effect.cbTypeSpecificParams = sizeof(constant);
    effect.lpvTypeSpecificParams = &constant;
    IDirectInputEffect* force = nullptr;
    // Effects can be created before the device is acquired; only Start needs exclusive
    // acquisition.
    ASSERT_EQ(device->CreateEffect(GUID_ConstantForce, &effect, &force, nullptr), DI_OK);
    // A periodic magnitude of 10000, which drives the right motor fully once started.
    DIPERIODIC periodic{10000, 0, 0, DI_SECONDS};
    effect.cbTypeSpecificParams = sizeof(periodic);
    effect.lpvTypeSpecificParams = &periodic;
    IDirectInputEffect* sine = nullptr;
    ASSERT_EQ(device->CreateEffect(GUID_Sine, &effect, &sine, nullptr), DI_OK);
    // The size no longer matches DIPERIODIC, so creation is refused and the out pointer stays
    // null.
    effect.cbTypeSpecificParams = 3;  // the wrong size for the type
    IDirectInputEffect* refused = nullptr;
    EXPECT_EQ(device->CreateEffect(GUID_Sine, &effect, &refused, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(refused, nullptr);

    // Both motor values start at 1, so a PadMotors call that wrote nothing would show up.
    WORD left = 1, right = 1;
    // Start is refused until the device is acquired exclusively.
    EXPECT_EQ(force->Start(1, 0), DIERR_NOTEXCLUSIVEACQUIRED);
    ASSERT_EQ(device->SetCooperativeLevel(hwnd_, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK);
    ASSERT_EQ(force->Start(1, 0), DI_OK);
    ASSERT_TRUE(control::PadMotors(slot, &left, &right));
    // A constant magnitude of 6000 out of 10000 scales to 6000 * 65535 / 10000 = 39321 on the left
    // motor; the constant force leaves the right motor at 0.
    EXPECT_EQ(left, 6000 * 65535 / 10000);
    EXPECT_EQ(right, 0);
    ASSERT_EQ(sine->Start(1, 0), DI_OK);
    ASSERT_TRUE(control::PadMotors(slot, &left, &right));
    EXPECT_EQ(right, 65535);
    DWORD status = 0;
    ASSERT_EQ(sine->GetEffectStatus(&status), DI_OK);
    EXPECT_EQ(status, DIEGES_PLAYING);

    // New parameters while playing: the force at half gain.
    constant.lMagnitude = -10000;
    effect.dwGain = 5000;
    effect.cbTypeSpecificParams = sizeof(constant);
    effect.lpvTypeSpecificParams = &constant;
    // A magnitude of -10000 at gain 5000 gives 5000 out of 10000, and 5000 * 65535 / 10000 =
    // 32767; the sign does not reach the motor.
    ASSERT_EQ(force->SetParameters(&effect, DIEP_GAIN | DIEP_TYPESPECIFICPARAMS), DI_OK);
    ASSERT_TRUE(control::PadMotors(slot, &left, &right));
    EXPECT_EQ(left, 32767);

    ASSERT_EQ(sine->Stop(), DI_OK);
    ASSERT_TRUE(control::PadMotors(slot, &left, &right));
    EXPECT_EQ(right, 0);
    // Giving up the device stops its effects.
    ASSERT_EQ(device->Unacquire(), DI_OK);
    ASSERT_TRUE(control::PadMotors(slot, &left, &right));
    EXPECT_EQ(left, 0);
    ASSERT_EQ(force->GetEffectStatus(&status), DI_OK);
    EXPECT_EQ(status, 0u);
    // Released while playing, an effect stops.
    ASSERT_EQ(device->Acquire(), DI_OK);
    ASSERT_EQ(force->Start(1, 0), DI_OK);
    // Releasing an effect while it plays stops it, so the left motor is back at 0.
    force->Release();
    ASSERT_TRUE(control::PadMotors(slot, &left, &right));
    EXPECT_EQ(left, 0);
    sine->Release();
}

TEST_F(Joysticks, PadsWithoutForceFeedbackAndKeyboardsTakeNoEffects)
{
    // The last shape field is false, so this pad has no force feedback.
    control::PlugJoystick("Plain", control::JoystickShape{2, 0, 2, 0, false});
    IDirectInputDevice8A* plain = Open("Plain");
    ASSERT_NE(plain, nullptr);
    IDirectInputEffect* effect = nullptr;
    // The effect parameters are null, but the call still answers DIERR_UNSUPPORTED, because the
    // device itself cannot play effects.
    EXPECT_EQ(plain->CreateEffect(GUID_ConstantForce, nullptr, &effect, nullptr), DIERR_UNSUPPORTED);
    IDirectInputDevice8A* keyboard = nullptr;
    ASSERT_EQ(directInput_->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    EXPECT_EQ(keyboard->CreateEffect(GUID_ConstantForce, nullptr, &effect, nullptr), DIERR_UNSUPPORTED);
    EXPECT_EQ(effect, nullptr);
    // Released by hand, since this keyboard was not made through Open.
    keyboard->Release();
}

TEST_F(Joysticks, DirectInput7MakesJoysticksThroughCreateDeviceEx)
{
    control::PlugJoystick("Stick", kStick);
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectInput, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput7A, &object), S_OK);
    auto* seven = static_cast<IDirectInput7A*>(object);
    ASSERT_EQ(seven->Initialize(GetModuleHandleA(nullptr), 0x0700), DI_OK);
    Listed listed;
    ASSERT_EQ(seven->EnumDevices(DIDEVCLASS_GAMECTRL, Collect, &listed, DIEDFL_ATTACHEDONLY), DI_OK);
    // The version-7 object reports the joystick with its own DIDEVTYPE_JOYSTICK type rather than
    // the version-8 type.
    ASSERT_EQ(listed.types, (std::vector<DWORD>{DIDEVTYPE_JOYSTICK}));
    void* made = nullptr;
    // Version-7 devices are made through CreateDeviceEx with the version-7 device interface.
    ASSERT_EQ(seven->CreateDeviceEx(listed.instances[0], IID_IDirectInputDevice7A, &made, nullptr), DI_OK);
    auto* device = static_cast<IDirectInputDevice7A*>(made);
    EXPECT_EQ(device->SetDataFormat(&c_dfDIJoystick), DI_OK);
    device->Release();
    seven->Release();
}

// ---- winmm's joystick calls ------------------------------------------------------------------

TEST(WinmmJoysticks, CapabilitiesAndPositionsOfThePadsBySlot)
{
    // This is a plain TEST with no fixture, so it loads winmm itself and has to unplug its own
    // pads before it ends.
    HMODULE winmm = LoadLibraryA("winmm.dll");
    ASSERT_NE(winmm, nullptr);
    using NumDevs = UINT (*)();
    using DevCaps = UINT (*)(uintptr_t, void*, UINT);
    using PosEx = UINT (*)(UINT, void*);
    // The three functions are looked up by name and called through local pointer types that match
    // their parameters.
    auto numDevs = reinterpret_cast<NumDevs>(GetProcAddress(winmm, "joyGetNumDevs"));
    auto devCaps = reinterpret_cast<DevCaps>(GetProcAddress(winmm, "joyGetDevCapsA"));
    auto posEx = reinterpret_cast<PosEx>(GetProcAddress(winmm, "joyGetPosEx"));
    ASSERT_NE(numDevs, nullptr);
    ASSERT_NE(devCaps, nullptr);
    ASSERT_NE(posEx, nullptr);
    // The count is 16 whether or not pads are plugged.
    EXPECT_EQ(numDevs(), 16u);

    unsigned char caps[404];
    EXPECT_EQ(devCaps(0, caps, sizeof(caps)), 167u);  // JOYERR_UNPLUGGED
    EXPECT_EQ(devCaps(16, caps, sizeof(caps)), 2u);   // MMSYSERR_BADDEVICEID
    // With every slot empty, pads are given slots 0 and 1 in the order they are plugged.
    const int full = control::PlugJoystick("Full", kStick);
    const int flat = control::PlugJoystick("Flat", control::JoystickShape{2, 0, 3, 0, false});
    ASSERT_EQ(full, 0);
    ASSERT_EQ(flat, 1);

    // The record is laid out by hand to match winmm's ANSI capability record; the static_assert
    // below checks that the layout adds up to 404 bytes.
    struct Caps {
        WORD mid, pid;
        char name[32];
        UINT xMin, xMax, yMin, yMax, zMin, zMax, buttons, periodMin, periodMax, rMin, rMax, uMin, uMax, vMin, vMax,
            caps, maxAxes, axes, maxButtons;
        char regKey[32];
        char oem[260];
    };
    static_assert(sizeof(Caps) == 404, "the capability record");
    Caps c{};
    ASSERT_EQ(devCaps(0, &c, sizeof(c)), 0u);
    EXPECT_STREQ(c.name, "Full");
    EXPECT_EQ(c.buttons, 12u);
    EXPECT_EQ(c.axes, 6u);
    EXPECT_EQ(c.caps & 0x1F, 0x1Fu);  // Z, R, U, V and a hat
    ASSERT_EQ(devCaps(1, &c, sizeof(c)), 0u);
    // Flat has two axes and no hat, so none of these five bits is set.
    EXPECT_EQ(c.caps & 0x1F, 0u);
    EXPECT_EQ(devCaps(1, &c, 100), 11u);  // MMSYSERR_INVALPARAM: the record is too small

    // Thirteen DWORDs, 52 bytes, in winmm's extended position layout.
    struct Info {
        DWORD size, flags, x, y, z, r, u, v, buttons, buttonNumber, pov, reserved1, reserved2;
    };
    const struct {
        int raw;
        DWORD position;
    } cases[] = {{-32768, 0}, {-1, 32766}, {0, 32767}, {1, 32768}, {32767, 65535}};
    for (const auto& k : cases) {
        control::JoystickPosition position = control::RestingJoystick();
        // Every axis gets the same raw value, so X, Y, Z, R and U are all checked against one
        // expected position.
        for (int32_t& axis : position.axes) axis = k.raw;
        position.buttons = 0x5;
        position.hats[0] = 18000;
        control::MoveJoystick(full, position);
        Info info{};
        info.size = sizeof(info);
        info.flags = 0xFF;  // JOY_RETURNALL
        ASSERT_EQ(posEx(0, &info), 0u);
        EXPECT_EQ(info.x, k.position) << k.raw;
        EXPECT_EQ(info.y, k.position) << k.raw;
        EXPECT_EQ(info.z, k.position) << k.raw;
        EXPECT_EQ(info.r, k.position) << k.raw;
        EXPECT_EQ(info.u, k.position) << k.raw;
        EXPECT_EQ(info.buttons, 0x5u);
        // 0x5 sets bits 0 and 2, so two buttons are pressed.
        EXPECT_EQ(info.buttonNumber, 2u);
        EXPECT_EQ(info.pov, 18000u);
    }
    Info info{};
    info.size = sizeof(info);
    info.flags = 0xFF;
    ASSERT_EQ(posEx(1, &info), 0u);
    EXPECT_EQ(info.z, 32767u);  // an axis the stick does not have rests in the middle
    // Flat has no hat, so its point of view reads 0xFFFF.
    EXPECT_EQ(info.pov, 0xFFFFu);
    // 12 bytes is shorter than the 52-byte record.
    info.size = 12;
    EXPECT_EQ(posEx(1, &info), 165u);  // JOYERR_PARMS
    info.size = sizeof(info);
    // Slot 5 holds no pad.
    EXPECT_EQ(posEx(5, &info), 167u);
    // The armed fault makes one position read report the pad as unplugged; the next read succeeds.
    control::FailCall("joyGetPosEx", 1);
    EXPECT_EQ(posEx(0, &info), 167u);
    EXPECT_EQ(posEx(0, &info), 0u);
    // Both pads are unplugged here, since no fixture TearDown runs for this test.
    control::UnplugPad(full);
    control::UnplugPad(flat);
    FreeLibrary(winmm);
}

// An optional hat the pad does not have is written as centred only where the program's
// buffer has room for it; an offset near the top of the 32-bit range must not wrap round
// into a "fits".
TEST_F(Joysticks, AMissingOptionalHatOutsideTheBufferIsNeverWritten)
{
    control::PlugJoystick("No Hat", control::JoystickShape{2, 0, 4, 0, false});
    const Listed listed = ListGameControllers();
    ASSERT_FALSE(listed.instances.empty());
    IDirectInputDevice8A* device = nullptr;
    // The device is created directly rather than through Open, because Open would install
    // c_dfDIJoystick and each case here sets its own format.
    ASSERT_EQ(directInput_->CreateDevice(listed.instances[0], &device, nullptr), DI_OK);
    devices_.push_back(device);

    struct Case {
        DWORD offset;
        bool mapped;
    };
    // Each offset is tested against the 8-byte buffer. Offset 4 covers bytes 4..7, which fit.
    // Offset 8 covers bytes 8..11, past the end. Offset 6 covers bytes 6..9, which straddle the
    // end. For 0xFFFFFFFC, the sum 0xFFFFFFFC + 4 wraps to 0 in a DWORD, and 0 is not beyond 8.
    for (const Case& c : {Case{4, true}, Case{8, false}, Case{0xFFFFFFFCu, false}, Case{6, false}}) {
        const DIOBJECTDATAFORMAT objects[] = {
            {&GUID_POV, c.offset, DIDFT_POV | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
        };
        const DIDATAFORMAT format = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT),
                                     DIDF_ABSAXIS, 8, 1, objects};
        // The format is accepted in every case, even though the hat lies outside the buffer,
        // because it is optional.
        ASSERT_EQ(device->SetDataFormat(&format), DI_OK) << c.offset;
        ASSERT_EQ(device->Acquire(), DI_OK);
        // The 8-byte buffer sits inside a larger block so that a stray write would show.
        DWORD block[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
        // The device is given block[1] and block[2] as its 8 bytes; block[0] and block[3] are
        // guards.
        EXPECT_EQ(device->GetDeviceState(8, &block[1]), DI_OK) << c.offset;
        EXPECT_EQ(block[0], 0x11111111u) << c.offset;
        EXPECT_EQ(block[3], 0x44444444u) << c.offset;
        // block[2] starts as 0x33333333 and is expected to read 0 when the hat is unmapped, so the
        // whole 8-byte buffer is cleared before the hat is written.
        EXPECT_EQ(block[2], c.mapped ? 0xFFFFFFFFu : 0u) << c.offset;
        // Unacquire is needed before the next case, because SetDataFormat is refused while the
        // device is acquired.
        ASSERT_EQ(device->Unacquire(), DI_OK);
    }
}
