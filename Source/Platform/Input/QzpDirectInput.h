// DirectInput 7 and 8 style objects: the input object, created by class id through
// CoCreateInstance, and its keyboard, mouse and joystick devices.
//
// Joysticks are the system's game controllers (QzpPads.h), listed by EnumDevices under the
// game-controller class and created by their instance GUID. A joystick reports absolute
// axes scaled into each axis's range (DIPROP_RANGE, default 0..65535) with its dead zone
// and saturation (DIPROP_DEADZONE, DIPROP_SATURATION, 0..10000 of the half range), its hats
// and buttons; it signals its event when the pad moves; a pad taken away reports
// DIERR_INPUTLOST, then DIERR_UNPLUGGED. Pads with force feedback take constant-force and
// sine effects; a playing constant force drives the pad's left motor and a playing sine
// the right one (only while the device is acquired exclusively).
//
// A device reads the platform's keyboard and mouse as the host reports them
// (QzpHostKeys.h). It hands out its state through the data format the program chose, keeps
// a buffer of events once the program gave it a size (DIPROP_BUFFERSIZE), and signals the
// program's event when its state changes while it is acquired.
//
// What the platform does not model: other programs and the foreground window. Exclusive
// levels conflict only between devices of this process, and a foreground device stays
// acquired when the window loses the focus.
//
// Failures can be injected with control::FailCall under "DirectInput7.Create",
// "DirectInput8.Create", "DirectInput7.Initialize", "DirectInput8.Initialize",
// "DirectInput.CreateDevice.Keyboard", "DirectInput.CreateDevice.Mouse" and
// "DirectInputDevice.<Method>.Keyboard" / ".Mouse" for the device calls SetDataFormat,
// SetCooperativeLevel, SetProperty, SetEventNotification, Acquire, GetDeviceState and
// GetDeviceData. A failed GetDeviceState reports the input as lost and unacquires the
// device, as the system does when another program takes the device. Joysticks answer to
// "DirectInput.CreateDevice.Joystick", "DirectInputDevice.<Method>.Joystick" (also Poll and
// CreateEffect; CreateEffect.Joystick.ConstantForce / .Sine for one kind) and, for one
// property of one axis, "DirectInputDevice.SetProperty.Joystick.<Range|DeadZone|
// Saturation><X|Y|Z|Rx|Ry|Rz>".
#pragma once

#include "../QzpTypes.h"
#include "../System/QzpCom.h"

namespace qzp {

// ---- Class, interface and device ids (values of our own) ----------------------------
extern const CLSID CLSID_DirectInput;
extern const CLSID CLSID_DirectInput8;
extern const IID IID_IDirectInput7A;
extern const IID IID_IDirectInput8A;
extern const IID IID_IDirectInputDevice7A;
extern const IID IID_IDirectInputDevice8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
// Object types inside a device.
extern const GUID GUID_XAxis;
extern const GUID GUID_YAxis;
extern const GUID GUID_ZAxis;
extern const GUID GUID_Button;
extern const GUID GUID_Key;
extern const GUID GUID_RxAxis;
extern const GUID GUID_RyAxis;
extern const GUID GUID_RzAxis;
extern const GUID GUID_Slider;
extern const GUID GUID_POV;
// Effect types.
extern const GUID GUID_ConstantForce;
extern const GUID GUID_Sine;

// ---- Results ------------------------------------------------------------------------
constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DI_POLLEDDEVICE = 2;
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x800704DFu);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);
constexpr HRESULT DIERR_DEVICENOTREG = REGDB_E_CLASSNOTREG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = static_cast<HRESULT>(0x80040205u);
constexpr HRESULT DIERR_INCOMPLETEEFFECT = static_cast<HRESULT>(0x80040206u);
constexpr HRESULT DIERR_NOTDOWNLOADED = static_cast<HRESULT>(0x80040208u);

// ---- Cooperative levels -------------------------------------------------------------
constexpr DWORD DISCL_EXCLUSIVE = 0x01;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;
constexpr DWORD DISCL_NOWINKEY = 0x10;

// ---- Data formats -------------------------------------------------------------------
constexpr DWORD DIDFT_RELAXIS = 0x00000001;
constexpr DWORD DIDFT_ABSAXIS = 0x00000002;
constexpr DWORD DIDFT_AXIS = 0x00000003;
constexpr DWORD DIDFT_PSHBUTTON = 0x00000004;
constexpr DWORD DIDFT_TGLBUTTON = 0x00000008;
constexpr DWORD DIDFT_BUTTON = 0x0000000C;
constexpr DWORD DIDFT_POV = 0x00000010;
constexpr DWORD DIDFT_ANYINSTANCE = 0x00FFFF00;
constexpr DWORD DIDFT_OPTIONAL = 0x80000000;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) { return (n & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD type) { return (type >> 8) & 0xFFFF; }
constexpr DWORD DIDF_ABSAXIS = 0x00000001;
constexpr DWORD DIDF_RELAXIS = 0x00000002;

struct DIOBJECTDATAFORMAT {
    const GUID* pguid;  // object type, or null for any
    DWORD dwOfs;        // where the object's value goes in the program's buffer
    DWORD dwType;       // DIDFT_ type bits, instance, DIDFT_OPTIONAL
    DWORD dwFlags;
};

struct DIDATAFORMAT {
    DWORD dwSize;      // sizeof(DIDATAFORMAT)
    DWORD dwObjSize;   // sizeof(DIOBJECTDATAFORMAT)
    DWORD dwFlags;     // DIDF_ABSAXIS or DIDF_RELAXIS
    DWORD dwDataSize;  // size of the program's buffer, a multiple of 4
    DWORD dwNumObjs;
    const DIOBJECTDATAFORMAT* rgodf;
};

// The standard formats: 256 key bytes; the mouse with three axes and four buttons (16
// bytes, 7 objects) or eight buttons (20 bytes, 11 objects); the joystick with six axes,
// two sliders, four hats and 32 buttons (80 bytes, 44 objects, all optional).
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIMouse2;
extern const DIDATAFORMAT c_dfDIJoystick;

struct DIJOYSTATE {
    LONG lX, lY, lZ;
    LONG lRx, lRy, lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];  // hundredths of a degree clockwise from up; 0xFFFFFFFF centred or absent
    BYTE rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80, "DIJOYSTATE keeps the system's layout");
constexpr DWORD DIJOFS_X = 0;
constexpr DWORD DIJOFS_Y = 4;
constexpr DWORD DIJOFS_Z = 8;
constexpr DWORD DIJOFS_RX = 12;
constexpr DWORD DIJOFS_RY = 16;
constexpr DWORD DIJOFS_RZ = 20;

struct DIMOUSESTATE {
    LONG lX, lY, lZ;
    BYTE rgbButtons[4];
};
struct DIMOUSESTATE2 {
    LONG lX, lY, lZ;
    BYTE rgbButtons[8];
};

// ---- Buffered data ------------------------------------------------------------------
// One event. DirectInput 7 devices take the first four fields (16 bytes); DirectInput 8
// devices also take the record with the program's value (20 bytes).
struct DIDEVICEOBJECTDATA_DX3 {
    DWORD dwOfs;        // the object's offset in the data format
    DWORD dwData;       // 0x80 / 0 for keys and buttons, the movement for relative axes
    DWORD dwTimeStamp;  // milliseconds (timeGetTime)
    DWORD dwSequence;   // rising across all devices
};
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    DWORD uAppData;
};
constexpr DWORD DIGDD_PEEK = 0x00000001;

// ---- Properties ---------------------------------------------------------------------
using DIPROPID = int;
constexpr DIPROPID DIPROP_BUFFERSIZE = 1;
constexpr DIPROPID DIPROP_AXISMODE = 2;
constexpr DIPROPID DIPROP_RANGE = 4;
constexpr DIPROPID DIPROP_DEADZONE = 5;
constexpr DIPROPID DIPROP_SATURATION = 6;
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;  // dwObj is the object's offset in the data format
constexpr DWORD DIPROPAXISMODE_ABS = 0;
constexpr DWORD DIPROPAXISMODE_REL = 1;

struct DIPROPHEADER {
    DWORD dwSize;        // size of the whole property record
    DWORD dwHeaderSize;  // sizeof(DIPROPHEADER)
    DWORD dwObj;         // 0 with DIPH_DEVICE
    DWORD dwHow;         // DIPH_DEVICE: the property of the whole device
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};

// ---- Devices and their description --------------------------------------------------
// Device types: DirectInput 7 numbering, and DirectInput 8's in the second byte.
constexpr DWORD DIDEVTYPE_MOUSE = 2;
constexpr DWORD DIDEVTYPE_KEYBOARD = 3;
constexpr DWORD DIDEVTYPE_JOYSTICK = 4;
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;
// Classes for EnumDevices (the same numbers for both versions).
constexpr DWORD DIDEVCLASS_ALL = 0;
constexpr DWORD DIDEVCLASS_DEVICE = 1;
constexpr DWORD DIDEVCLASS_POINTER = 2;
constexpr DWORD DIDEVCLASS_KEYBOARD = 3;
constexpr DWORD DIDEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x00000001;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    char tszInstanceName[260];
    char tszProductName[260];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* reference);

struct DIDEVCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
};
constexpr DWORD DIDC_ATTACHED = 0x00000001;
constexpr DWORD DIDC_POLLEDDEVICE = 0x00000002;
constexpr DWORD DIDC_FORCEFEEDBACK = 0x00000100;

// ---- Force feedback -------------------------------------------------------------------
constexpr DWORD DI_FFNOMINALMAX = 10000;
constexpr DWORD DI_SECONDS = 1000000;  // durations are in microseconds
constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFF;
constexpr DWORD DIEFF_OBJECTIDS = 0x01;
constexpr DWORD DIEFF_OBJECTOFFSETS = 0x02;
constexpr DWORD DIEFF_CARTESIAN = 0x10;
constexpr DWORD DIEFF_POLAR = 0x20;
constexpr DWORD DIEFF_SPHERICAL = 0x40;
constexpr DWORD DIEP_DURATION = 0x001;
constexpr DWORD DIEP_SAMPLEPERIOD = 0x002;
constexpr DWORD DIEP_GAIN = 0x004;
constexpr DWORD DIEP_TRIGGERBUTTON = 0x008;
constexpr DWORD DIEP_TRIGGERREPEATINTERVAL = 0x010;
constexpr DWORD DIEP_AXES = 0x020;
constexpr DWORD DIEP_DIRECTION = 0x040;
constexpr DWORD DIEP_ENVELOPE = 0x080;
constexpr DWORD DIEP_TYPESPECIFICPARAMS = 0x100;
constexpr DWORD DIEP_START = 0x20000000;
constexpr DWORD DIES_SOLO = 0x01;
constexpr DWORD DIEGES_PLAYING = 0x01;

struct DIENVELOPE {
    DWORD dwSize;  // sizeof(DIENVELOPE)
    DWORD dwAttackLevel;
    DWORD dwAttackTime;  // microseconds
    DWORD dwFadeLevel;
    DWORD dwFadeTime;
};
struct DICONSTANTFORCE {
    LONG lMagnitude;  // -10000..10000
};
struct DIPERIODIC {
    DWORD dwMagnitude;  // 0..10000
    LONG lOffset;
    DWORD dwPhase;
    DWORD dwPeriod;  // microseconds
};
struct DIEFFECT {
    DWORD dwSize;  // sizeof(DIEFFECT)
    DWORD dwFlags;
    DWORD dwDuration;  // microseconds, INFINITE for ever
    DWORD dwSamplePeriod;
    DWORD dwGain;      // 0..10000
    DWORD dwTriggerButton;
    DWORD dwTriggerRepeatInterval;
    DWORD cAxes;
    DWORD* rgdwAxes;
    LONG* rglDirection;
    DIENVELOPE* lpEnvelope;
    DWORD cbTypeSpecificParams;
    void* lpvTypeSpecificParams;
    DWORD dwStartDelay;
};

struct IDirectInputEffect : IUnknown {
    virtual HRESULT GetEffectGuid(GUID* guid) = 0;
    virtual HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) = 0;
    virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetEffectStatus(DWORD* status) = 0;

protected:
    ~IDirectInputEffect() = default;
};

// ---- Interfaces ---------------------------------------------------------------------
// The calls both device versions share.
struct IDirectInputDeviceA : IUnknown {
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header) = 0;
    virtual HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    // `records` is an array of `recordSize`-byte events (DIDEVICEOBJECTDATA_DX3 or
    // DIDEVICEOBJECTDATA); *inOut is its length on entry and the count delivered on return.
    // With null records the events are removed without being copied (all of them when
    // *inOut is INFINITE).
    virtual HRESULT GetDeviceData(DWORD recordSize, void* records, DWORD* inOut, DWORD flags) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetEventNotification(HANDLE event) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) = 0;
    virtual HRESULT Poll() = 0;
    // Force feedback (joysticks that have it; DIERR_UNSUPPORTED elsewhere): makes an effect
    // of the type with the given parameters; it plays once started with Start.
    virtual HRESULT CreateEffect(const GUID& type, const DIEFFECT* effect, IDirectInputEffect** out,
                                 IUnknown* outer) = 0;

protected:
    ~IDirectInputDeviceA() = default;
};
struct IDirectInputDevice7A : IDirectInputDeviceA {
protected:
    ~IDirectInputDevice7A() = default;
};
struct IDirectInputDevice8A : IDirectInputDeviceA {
protected:
    ~IDirectInputDevice8A() = default;
};

struct IDirectInput7A : IUnknown {
    virtual HRESULT Initialize(HINSTANCE instance, DWORD version) = 0;
    // DirectInput 7 makes devices of the interface asked for (IID_IDirectInputDevice7A).
    virtual HRESULT CreateDeviceEx(const GUID& device, const IID& iid, void** object,
                                   IUnknown* outer) = 0;
    virtual HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback,
                                void* reference, DWORD flags) = 0;
    virtual HRESULT GetDeviceStatus(const GUID& device) = 0;

protected:
    ~IDirectInput7A() = default;
};

struct IDirectInput8A : IUnknown {
    virtual HRESULT Initialize(HINSTANCE instance, DWORD version) = 0;
    virtual HRESULT CreateDevice(const GUID& device, IDirectInputDevice8A** object,
                                 IUnknown* outer) = 0;
    virtual HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback,
                                void* reference, DWORD flags) = 0;
    virtual HRESULT GetDeviceStatus(const GUID& device) = 0;

protected:
    ~IDirectInput8A() = default;
};

}  // namespace qzp
