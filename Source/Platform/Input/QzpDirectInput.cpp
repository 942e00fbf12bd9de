// The DirectInput 7 and 8 objects, the ids they answer to and the standard data formats.
#include "QzpDirectInput.h"

#include <initializer_list>

#include "../QzpFaults.h"
#include "../System/QzpComObject.h"
#include "QzpInputHardware.h"

namespace qzp {

// ---- Ids: the platform's own values ("QZI" in the first word) -------------------------
const CLSID CLSID_DirectInput = {0x515A4901, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x49, 0x4E, 0x50, 0x07}};
const CLSID CLSID_DirectInput8 = {0x515A4902, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x49, 0x4E, 0x50, 0x08}};
const IID IID_IDirectInput7A = {0x515A4911, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x49, 0x4E, 0x50, 0x07}};
const IID IID_IDirectInput8A = {0x515A4912, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x49, 0x4E, 0x50, 0x08}};
const IID IID_IDirectInputDevice7A = {0x515A4921, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x49, 0x44, 0x56, 0x07}};
const IID IID_IDirectInputDevice8A = {0x515A4922, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x49, 0x44, 0x56, 0x08}};
// The keyboard and mouse device ids. FillInstance reports each one as both the instance and the
// product GUID, and CreateInputDevice tells the two kinds apart by comparing against them.
const GUID GUID_SysKeyboard = {0x515A4931, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4B, 0x42, 0x44, 0x00}};
const GUID GUID_SysMouse = {0x515A4932, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4D, 0x4F, 0x55, 0x00}};
// Object type ids that data format entries name in pguid; the devices' object lists use the same
// ids, so matching can compare them.
const GUID GUID_XAxis = {0x515A4941, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x41, 0x58, 0x58, 0x00}};
const GUID GUID_YAxis = {0x515A4942, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x41, 0x58, 0x59, 0x00}};
const GUID GUID_ZAxis = {0x515A4943, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x41, 0x58, 0x5A, 0x00}};
const GUID GUID_Button = {0x515A4944, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x42, 0x54, 0x4E, 0x00}};
const GUID GUID_Key = {0x515A4945, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x4B, 0x45, 0x59, 0x00}};
const GUID GUID_RxAxis = {0x515A4946, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x41, 0x52, 0x58, 0x00}};
const GUID GUID_RyAxis = {0x515A4947, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x41, 0x52, 0x59, 0x00}};
const GUID GUID_RzAxis = {0x515A4948, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x41, 0x52, 0x5A, 0x00}};
const GUID GUID_Slider = {0x515A4949, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x53, 0x4C, 0x44, 0x00}};
const GUID GUID_POV = {0x515A494A, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x50, 0x4F, 0x56, 0x00}};
// Effect types that joystick devices take in CreateEffect.
const GUID GUID_ConstantForce = {0x515A4951, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x46, 0x46, 0x43, 0x00}};
const GUID GUID_Sine = {0x515A4952, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x46, 0x46, 0x53, 0x00}};

// ---- Standard data formats ----------------------------------------------------------
namespace {

// Entry i of the keyboard format selects the key whose instance is i and puts its byte at offset
// i, so the 256-byte buffer is indexed by key code. Every entry is optional, so keys the device
// lacks read as zero instead of failing SetDataFormat.
struct KeyboardFormatObjects {
    DIOBJECTDATAFORMAT objects[256];
    // The member array is value-initialised first, so the constexpr constructor starts from
    // defined contents before the loop overwrites each entry.
    constexpr KeyboardFormatObjects() : objects()
    {
        for (DWORD i = 0; i < 256; ++i) {
            objects[i] = {&GUID_Key, i, DIDFT_BUTTON | DIDFT_OPTIONAL | DIDFT_MAKEINSTANCE(i), 0};
        }
    }
};
// A constexpr object is filled at compile time, so c_dfDIKeyboard can point at its array without
// depending on the order in which globals of other files are initialised.
constexpr KeyboardFormatObjects kKeyboardObjects;

// DIDFT_AXIS sets both the relative and absolute bits and DIDFT_ANYINSTANCE fills the whole
// instance field. Entries built from these masks therefore take any axis or any button, whatever
// its instance number.
constexpr DWORD kAnyAxis = DIDFT_AXIS | DIDFT_ANYINSTANCE;
constexpr DWORD kAnyButton = DIDFT_BUTTON | DIDFT_ANYINSTANCE;

// The extended mouse's axes and eight buttons; the plain mouse format is its first seven
// objects (three axes, four buttons), at the same offsets.
constexpr DIOBJECTDATAFORMAT kMouseObjects[] = {
    {&GUID_XAxis, 0, kAnyAxis, 0},
    {&GUID_YAxis, 4, kAnyAxis, 0},
    {&GUID_ZAxis, 8, kAnyAxis | DIDFT_OPTIONAL, 0},
    {nullptr, 12, kAnyButton, 0},
    {nullptr, 13, kAnyButton, 0},
    {nullptr, 14, kAnyButton | DIDFT_OPTIONAL, 0},
    {nullptr, 15, kAnyButton | DIDFT_OPTIONAL, 0},
    {nullptr, 16, kAnyButton | DIDFT_OPTIONAL, 0},
    {nullptr, 17, kAnyButton | DIDFT_OPTIONAL, 0},
    {nullptr, 18, kAnyButton | DIDFT_OPTIONAL, 0},
    {nullptr, 19, kAnyButton | DIDFT_OPTIONAL, 0},
};

// The joystick: six axes, two sliders, four hats, 32 buttons; every object optional.
struct JoystickFormatObjects {
    // 6 axes + 2 sliders + 4 hats + 32 buttons = 44 entries, laid out to mirror DIJOYSTATE: axes
    // at 0..20, sliders at 24 and 28, hats at 32..44, and buttons one byte each from 48 to 79,
    // ending at the struct's 80 bytes.
    DIOBJECTDATAFORMAT objects[44];
    constexpr JoystickFormatObjects() : objects()
    {
        const GUID* const axes[6] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
        DWORD n = 0;
        // n counts the entries written so far, so each loop appends after the previous one; it
        // ends at 44, the array's length.
        for (DWORD i = 0; i < 6; ++i) objects[n++] = {axes[i], i * 4, kAnyAxis | DIDFT_OPTIONAL, 0};
        for (DWORD i = 0; i < 2; ++i) objects[n++] = {&GUID_Slider, 24 + i * 4, kAnyAxis | DIDFT_OPTIONAL, 0};
        for (DWORD i = 0; i < 4; ++i) {
            // Hats are four-byte values like the axes, so each takes a four-byte step.
            objects[n++] = {&GUID_POV, 32 + i * 4, DIDFT_POV | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0};
        }
        for (DWORD i = 0; i < 32; ++i) objects[n++] = {nullptr, 48 + i, kAnyButton | DIDFT_OPTIONAL, 0};
    }
};
constexpr JoystickFormatObjects kJoystickObjects;

}  // namespace

// The data size equals the object count because each key takes one byte.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 256,
                                     kKeyboardObjects.objects};
// The plain mouse format uses only the first seven mouse entries (X, Y, optional Z and four
// buttons), which end at byte 15 of the 16-byte DIMOUSESTATE. X, Y and the first two buttons are
// required, so a device lacking them fails SetDataFormat.
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                  sizeof(DIMOUSESTATE), 7, kMouseObjects};
// The same array with all eleven entries; the last button sits at byte 19 of the 20-byte
// DIMOUSESTATE2.
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                   sizeof(DIMOUSESTATE2), 11, kMouseObjects};
// Joystick axes are absolute here, while the keyboard and mouse formats ask for relative axes.
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS,
                                     sizeof(DIJOYSTATE), 44, kJoystickObjects.objects};

// ---- The DirectInput objects --------------------------------------------------------
namespace {

// Which of the system's devices a class filter of EnumDevices takes.
bool ClassTakes(DWORD deviceClass, bool keyboard)
{
    // Splits the system devices into the keyboard and the mouse. DIDEVCLASS_DEVICE and any unknown
    // class list neither.
    switch (deviceClass) {
    case DIDEVCLASS_ALL:
        return true;
    case DIDEVCLASS_POINTER:
        return !keyboard;
    case DIDEVCLASS_KEYBOARD:
        return keyboard;
    default:
        return false;  // game controllers are listed apart; no other devices are attached
    }
}

bool ClassTakesGameControllers(DWORD deviceClass)
{
    // Only the all-devices class and the game-controller class list joysticks.
    return deviceClass == DIDEVCLASS_ALL || deviceClass == DIDEVCLASS_GAMECTRL;
}

// Both DirectInput versions share this base. version8_ picks the accepted version window, the
// device interface handed out, the device type numbering in enumeration and the fault names.
template <typename Interface>
class DirectInputObjectBase : public ComObject<Interface> {
public:
    DirectInputObjectBase(const IID& iid, bool version8) : ComObject<Interface>(iid), version8_(version8) {}

    // Initialize must succeed before EnumDevices, GetDeviceStatus or device creation will work. An
    // injected fault is reported first, before the arguments are looked at.
    HRESULT Initialize(HINSTANCE instance, DWORD version) override
    {
        if (faults::ShouldFail(version8_ ? "DirectInput8.Initialize" : "DirectInput7.Initialize")) return E_FAIL;
        if (instance == nullptr) return DIERR_INVALIDPARAM;
        // Version 8 accepts only 0x0800; version 7 accepts 0x0300 to 0x0700. For example, 0x0500
        // succeeds on a version 7 object but returns DIERR_OLDDIRECTINPUTVERSION on a version 8
        // one, and 0x0900 gives DIERR_BETADIRECTINPUTVERSION on both.
        const DWORD newest = version8_ ? 0x0800 : 0x0700;
        const DWORD oldest = version8_ ? 0x0800 : 0x0300;
        if (version > newest) return DIERR_BETADIRECTINPUTVERSION;
        if (version < oldest) return DIERR_OLDDIRECTINPUTVERSION;
        initialised_ = true;
        return DI_OK;
    }

    // The flags argument is ignored. The mouse is offered before the keyboard, and the game
    // controllers come last.
    HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* reference, DWORD) override
    {
        if (!initialised_) return DIERR_NOTINITIALIZED;
        if (callback == nullptr) return DIERR_INVALIDPARAM;
        for (bool keyboard : {false, true}) {
            if (!ClassTakes(deviceClass, keyboard)) continue;
            DIDEVICEINSTANCEA instance{};
            instance.dwSize = sizeof(instance);
            input::FillDeviceInstance(keyboard ? GUID_SysKeyboard : GUID_SysMouse, version8_, &instance);
            // Stopping on the mouse or keyboard also skips the game controllers, and the call
            // still returns DI_OK.
            if (callback(&instance, reference) == DIENUM_STOP) return DI_OK;
        }
        if (ClassTakesGameControllers(deviceClass)) input::EnumJoysticks(version8_, callback, reference);
        return DI_OK;
    }

    HRESULT GetDeviceStatus(const GUID& device) override
    {
        if (!initialised_) return DIERR_NOTINITIALIZED;
        // A GUID counts as present if it is the system keyboard, the system mouse or an instance
        // the joystick code recognises.
        if (input::IsKnownInputDevice(device) || input::IsJoystickInstance(device)) return DI_OK;
        return DIERR_DEVICENOTREG;
    }

protected:
    ~DirectInputObjectBase() override = default;

    // Clears *object before any other check, so every failing path leaves the caller's pointer
    // null. Joystick instances go to the joystick code; every other GUID goes to
    // CreateInputDevice, which rejects unknown ids with DIERR_DEVICENOTREG.
    HRESULT MakeDevice(const GUID& device, void** object, IUnknown* outer)
    {
        if (object == nullptr) return DIERR_INVALIDPARAM;
        *object = nullptr;
        if (!initialised_) return DIERR_NOTINITIALIZED;
        if (outer != nullptr) return DIERR_NOINTERFACE;  // devices cannot be aggregated
        if (input::IsJoystickInstance(device)) return input::CreateJoystickDevice(device, version8_, object);
        return input::CreateInputDevice(device, version8_, object);
    }

private:
    const bool version8_;
    // Set by a successful Initialize and never cleared.
    bool initialised_ = false;
};

class DirectInput7Object final : public DirectInputObjectBase<IDirectInput7A> {
public:
    DirectInput7Object() : DirectInputObjectBase(IID_IDirectInput7A, false) {}

    // Clears the out pointer itself because an interface mismatch returns before MakeDevice would.
    // Only the version 7 device interface is offered.
    HRESULT CreateDeviceEx(const GUID& device, const IID& iid, void** object, IUnknown* outer) override
    {
        if (object != nullptr) *object = nullptr;
        if (!IsEqualGUID(iid, IID_IDirectInputDevice7A)) return DIERR_NOINTERFACE;
        return MakeDevice(device, object, outer);
    }
};

class DirectInput8Object final : public DirectInputObjectBase<IDirectInput8A> {
public:
    DirectInput8Object() : DirectInputObjectBase(IID_IDirectInput8A, true) {}

    // NewDeviceObject converts the new object to IDirectInputDevice8A* before storing it in a
    // void*, so the cast back yields the same interface pointer. On failure made stays null, and
    // so does *object.
    HRESULT CreateDevice(const GUID& device, IDirectInputDevice8A** object, IUnknown* outer) override
    {
        void* made = nullptr;
        HRESULT result = MakeDevice(device, &made, outer);
        if (object != nullptr) *object = static_cast<IDirectInputDevice8A*>(made);
        return result;
    }
};

// Factory COM calls for CLSID_DirectInput. An injected fault looks like an unregistered class, and
// only the exact version 7 interface id is accepted.
HRESULT CreateDirectInput7(const IID& iid, void** object)
{
    if (faults::ShouldFail("DirectInput7.Create")) return REGDB_E_CLASSNOTREG;
    if (!IsEqualGUID(iid, IID_IDirectInput7A)) return E_NOINTERFACE;
    *object = static_cast<IDirectInput7A*>(new DirectInput7Object());
    return S_OK;
}

// The version 8 counterpart, for CLSID_DirectInput8 and IID_IDirectInput8A.
HRESULT CreateDirectInput8(const IID& iid, void** object)
{
    if (faults::ShouldFail("DirectInput8.Create")) return REGDB_E_CLASSNOTREG;
    if (!IsEqualGUID(iid, IID_IDirectInput8A)) return E_NOINTERFACE;
    *object = static_cast<IDirectInput8A*>(new DirectInput8Object());
    return S_OK;
}

// DirectInput is part of the system: its classes are known to COM from the start.
struct RegisterDirectInputClasses {
    // Runs while this file's globals are initialised, so both class ids are registered with COM at
    // start-up, without any call from the program.
    RegisterDirectInputClasses()
    {
        RegisterComClass(CLSID_DirectInput, CreateDirectInput7);
        RegisterComClass(CLSID_DirectInput8, CreateDirectInput8);
    }
};
// Never read; constructing it is what performs the registration.
const RegisterDirectInputClasses g_registration;

}  // namespace
}  // namespace qzp
