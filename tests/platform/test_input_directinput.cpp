// DirectInput 7 and 8 objects and their keyboard and mouse devices.
#include <gtest/gtest.h>

#include <vector>

#include "Control/QzpControl.h"
#include "Input/QzpDirectInput.h"
#include "Input/QzpHostKeys.h"
#include "System/QzpCom.h"
#include "System/QzpModule.h"
#include "System/QzpThread.h"
#include "Window/QzpMessages.h"
#include "Window/QzpWindow.h"
#include "QzTestPlatform.h"

using namespace qzp;

namespace {

// A DirectInput object of one version, made through COM and initialised.
template <typename Interface>
Interface* MakeDirectInput(const CLSID& clsid, const IID& iid, DWORD version)
{
    // CoCreateInstance writes the new interface pointer here and leaves it null on failure, so a
    // caller's ASSERT_NE on the result stops the test.
    void* object = nullptr;
    // The checks here are EXPECT rather than ASSERT because gtest's fatal assertions need a
    // function returning void, and this one returns the interface.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object), S_OK);
    auto* directInput = static_cast<Interface*>(object);
    // Initialize is skipped on a null object, so a failed creation is reported once, by the
    // caller's null check.
    if (directInput != nullptr) {
        // GetModuleHandleA(nullptr) gives the running executable's handle; a null instance handle
        // is refused with DIERR_INVALIDPARAM, as the NothingWorksBeforeInitialize test shows.
        EXPECT_EQ(directInput->Initialize(GetModuleHandleA(nullptr), version), DI_OK);
    }
    return directInput;
}

IDirectInput8A* MakeDirectInput8()
{
    // The class id, the interface and the version number must all belong to the same version:
    // asking CLSID_DirectInput8 for the version-7 interface gives E_NOINTERFACE.
    return MakeDirectInput<IDirectInput8A>(CLSID_DirectInput8, IID_IDirectInput8A, 0x0800);
}

IDirectInput7A* MakeDirectInput7()
{
    return MakeDirectInput<IDirectInput7A>(CLSID_DirectInput, IID_IDirectInput7A, 0x0700);
}

// Builds a DWORD property addressed to the whole device (DIPH_DEVICE, with dwObj left zero by the
// value-initialisation). Besides buffer sizes, it also serves as the DIPROP_AXISMODE request for
// the absolute mouse and as an empty target for GetProperty to fill.
DIPROPDWORD BufferSize(DWORD events)
{
    DIPROPDWORD property{};
    // SetProperty and GetProperty receive only a pointer to the header, so dwSize (whole
    // structure) and dwHeaderSize (header alone) are how they learn how large the enclosing
    // DIPROPDWORD is.
    property.diph.dwSize = sizeof(property);
    property.diph.dwHeaderSize = sizeof(property.diph);
    property.diph.dwHow = DIPH_DEVICE;
    property.dwData = events;
    return property;
}

// Each test gets a headless window class, a small window to pass to SetCooperativeLevel and an
// initialised version-8 object. Devices made through Device() are kept in devices_ and released in
// TearDown, so tests need not release them.
class DirectInputDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failing ASSERT in SetUp ends the test before its body runs, so the body can use hwnd_
        // and directInput_ without checking them.
        ASSERT_NE(platformtest::UseHeadlessWithClass("DirectInputTestClass", DefWindowProcA), 0);
        hwnd_ = platformtest::CreateSmallWindow("DirectInputTestClass");
        ASSERT_NE(hwnd_, nullptr);
        directInput_ = MakeDirectInput8();
        ASSERT_NE(directInput_, nullptr);
    }
    void TearDown() override
    {
        // Devices are released before the DirectInput object that created them.
        for (IDirectInputDevice8A* device : devices_) device->Release();
        if (directInput_ != nullptr) directInput_->Release();
        // This runs after every device is gone; some tests end with a key still pressed through
        // control::KeyDown (the keyboard-state test never releases one of its two keys).
        input::OnHostKeysReleased();
        // The window and its class are removed only after the devices that were given hwnd_ are
        // released.
        platformtest::DestroyWindowAndClass(hwnd_, "DirectInputTestClass");
        platformtest::DrainMessages();
        control::ClearFaults();
    }

    // The device goes into devices_ before its data format is set, so it is released even if
    // SetDataFormat fails. A null format leaves the device without one; the keyboard-state and
    // data-format tests rely on that.
    IDirectInputDevice8A* Device(const GUID& which, const DIDATAFORMAT* format)
    {
        IDirectInputDevice8A* device = nullptr;
        EXPECT_EQ(directInput_->CreateDevice(which, &device, nullptr), DI_OK);
        // On a failed creation nothing is stored and null is returned.
        if (device == nullptr) return nullptr;
        devices_.push_back(device);
        if (format != nullptr) {
            EXPECT_EQ(device->SetDataFormat(format), DI_OK);
        }
        return device;
    }

    // Steps run in a fixed order: format, cooperative level, buffer size, then Acquire.
    // DIPROP_BUFFERSIZE is refused with DIERR_ACQUIRED once the device is acquired. With
    // bufferEvents 0 the device stays unbuffered, and GetDeviceData returns DIERR_NOTBUFFERED.
    IDirectInputDevice8A* AcquiredKeyboard(DWORD bufferEvents)
    {
        IDirectInputDevice8A* keyboard = Device(GUID_SysKeyboard, &c_dfDIKeyboard);
        // Non-exclusive background is the one level accepted both with and without a window in the
        // cooperative-level table.
        EXPECT_EQ(keyboard->SetCooperativeLevel(hwnd_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
        if (bufferEvents > 0) {
            DIPROPDWORD property = BufferSize(bufferEvents);
            EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &property.diph), DI_OK);
        }
        EXPECT_EQ(keyboard->Acquire(), DI_OK);
        return keyboard;
    }

    HWND hwnd_ = nullptr;
    IDirectInput8A* directInput_ = nullptr;
    // Holds one reference for each device made by Device(); TearDown releases each one once.
    std::vector<IDirectInputDevice8A*> devices_;
};

}  // namespace

TEST(DirectInputObjects, BothVersionsAreCreatedByClassIdWithTheirOwnInterface)
{
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DirectInput, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8A, &object),
              E_NOINTERFACE);
    // A failed CoCreateInstance leaves the out pointer null.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput7A, &object),
              E_NOINTERFACE);

    // The count of 1 fails only the next version-7 creation, so MakeDirectInput7 just below
    // succeeds.
    control::FailCall("DirectInput7.Create", 1);
    EXPECT_EQ(CoCreateInstance(CLSID_DirectInput, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput7A, &object),
              REGDB_E_CLASSNOTREG);
    IDirectInput7A* seven = MakeDirectInput7();
    ASSERT_NE(seven, nullptr);
    void* again = nullptr;
    // QueryInterface for the same interface returns the same pointer and adds a reference, which
    // is why two Release calls are needed below.
    EXPECT_EQ(seven->QueryInterface(IID_IDirectInput7A, &again), S_OK);
    EXPECT_EQ(again, static_cast<void*>(seven));
    // The count drops from 2 to 1, then to 0 on the second call, which frees the object.
    EXPECT_EQ(seven->Release(), 1u);
    EXPECT_EQ(seven->Release(), 0u);
}

TEST(DirectInputObjects, NothingWorksBeforeInitializeAndVersionsAreChecked)
{
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8A, &object), S_OK);
    auto* eight = static_cast<IDirectInput8A*>(object);
    IDirectInputDevice8A* device = nullptr;
    // Until Initialize succeeds, CreateDevice is refused whatever the device.
    EXPECT_EQ(eight->CreateDevice(GUID_SysKeyboard, &device, nullptr), DIERR_NOTINITIALIZED);
    EXPECT_EQ(eight->Initialize(nullptr, 0x0800), DIERR_INVALIDPARAM);
    // A version below the object's own is reported as old, one above it as beta.
    EXPECT_EQ(eight->Initialize(GetModuleHandleA(nullptr), 0x0700), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(eight->Initialize(GetModuleHandleA(nullptr), 0x0900), DIERR_BETADIRECTINPUTVERSION);
    control::FailCall("DirectInput8.Initialize", 1);
    // The armed fault fails this Initialize once; the retry right after succeeds, so a failed
    // Initialize can be repeated.
    EXPECT_TRUE(FAILED(eight->Initialize(GetModuleHandleA(nullptr), 0x0800)));
    EXPECT_EQ(eight->Initialize(GetModuleHandleA(nullptr), 0x0800), DI_OK);
    // GUID_XAxis names an axis object, not a device, so no device is registered under it, and the
    // out pointer stays null.
    EXPECT_EQ(eight->CreateDevice(GUID_XAxis, &device, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(device, nullptr);
    eight->Release();

    IDirectInput7A* seven = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectInput, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput7A, &object), S_OK);
    seven = static_cast<IDirectInput7A*>(object);
    // For the version-7 object, 0x0800 is the newer, beta version.
    EXPECT_EQ(seven->Initialize(GetModuleHandleA(nullptr), 0x0800), DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(seven->Initialize(GetModuleHandleA(nullptr), 0x0700), DI_OK);
    void* made = nullptr;
    // CreateDeviceEx on a version-7 object hands out only the version-7 device interface.
    EXPECT_EQ(seven->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice8A, &made, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(seven->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, &made, nullptr), DI_OK);
    ASSERT_NE(made, nullptr);
    // Released by hand: devices made outside the fixture's Device() are not in devices_.
    static_cast<IDirectInputDevice7A*>(made)->Release();
    seven->Release();
}

TEST(DirectInputObjects, EnumDevicesListsTheKeyboardAndMouseByClass)
{
    IDirectInput8A* eight = MakeDirectInput8();
    ASSERT_NE(eight, nullptr);
    struct Seen {
        std::vector<DWORD> types;
    } seen;
    // A lambda without captures converts to the plain function pointer that EnumDevices takes; the
    // reference argument carries the Seen struct in.
    auto collect = [](const DIDEVICEINSTANCEA* instance, void* reference) -> BOOL {
        static_cast<Seen*>(reference)->types.push_back(instance->dwDevType);
        return DIENUM_CONTINUE;
    };
    EXPECT_EQ(eight->EnumDevices(DIDEVCLASS_ALL, collect, &seen, DIEDFL_ATTACHEDONLY), DI_OK);
    // With DIDEVCLASS_ALL the mouse is listed before the keyboard; no pads are plugged, so these
    // two are all there is.
    EXPECT_EQ(seen.types, (std::vector<DWORD>{DI8DEVTYPE_MOUSE, DI8DEVTYPE_KEYBOARD}));
    seen.types.clear();
    EXPECT_EQ(eight->EnumDevices(DIDEVCLASS_KEYBOARD, collect, &seen, DIEDFL_ATTACHEDONLY), DI_OK);
    EXPECT_EQ(seen.types, (std::vector<DWORD>{DI8DEVTYPE_KEYBOARD}));
    seen.types.clear();
    EXPECT_EQ(eight->EnumDevices(DIDEVCLASS_GAMECTRL, collect, &seen, DIEDFL_ATTACHEDONLY), DI_OK);
    EXPECT_TRUE(seen.types.empty());
    EXPECT_EQ(eight->GetDeviceStatus(GUID_SysKeyboard), DI_OK);
    // GUID_Key names a keyboard object rather than a device, so its status is DIERR_DEVICENOTREG.
    EXPECT_EQ(eight->GetDeviceStatus(GUID_Key), DIERR_DEVICENOTREG);
    eight->Release();
}

TEST_F(DirectInputDevices, CooperativeLevelsAreChecked)
{
    IDirectInputDevice8A* keyboard = Device(GUID_SysKeyboard, &c_dfDIKeyboard);
    struct Row {
        bool withWindow;
        DWORD flags;
        HRESULT expected;
    };
    // The rows require exactly one of exclusive or non-exclusive and one of foreground or
    // background. A null window is accepted only for non-exclusive background. Exclusive
    // background is unsupported for the keyboard, and an unknown bit (0x100) is invalid.
    const Row rows[] = {
        {true, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, DI_OK},
        {true, DISCL_EXCLUSIVE | DISCL_FOREGROUND, DI_OK},
        {true, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY, DI_OK},
        {false, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, DI_OK},
        {false, DISCL_EXCLUSIVE | DISCL_FOREGROUND, DIERR_HANDLE},
        {true, DISCL_EXCLUSIVE | DISCL_BACKGROUND, DIERR_UNSUPPORTED},
        {true, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, DIERR_INVALIDPARAM},
        {true, DISCL_NONEXCLUSIVE, DIERR_INVALIDPARAM},
        {true, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND | 0x100, DIERR_INVALIDPARAM},
    };
    for (const Row& row : rows) {
        // The flags are printed in hex so that a failing row can be identified.
        EXPECT_EQ(keyboard->SetCooperativeLevel(row.withWindow ? hwnd_ : nullptr, row.flags), row.expected)
            << std::hex << row.flags;
    }
    // The window is created and destroyed at once, so its handle no longer names a window, and
    // SetCooperativeLevel answers DIERR_HANDLE.
    HWND gone = CreateWindowExA(0, "DirectInputTestClass", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    EXPECT_EQ(keyboard->SetCooperativeLevel(gone, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_HANDLE);
    // Not while acquired.
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // While the device is acquired, both the cooperative level and the data format are locked.
    EXPECT_EQ(keyboard->SetCooperativeLevel(hwnd_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    // A repeated Acquire or Unacquire is not an error; it reports DI_NOEFFECT.
    EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(keyboard->Unacquire(), DI_OK);
    EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);
}

TEST_F(DirectInputDevices, TheKeyboardStateShowsHeldKeysOnceAcquired)
{
    IDirectInputDevice8A* keyboard = Device(GUID_SysKeyboard, nullptr);
    BYTE state[256];
    // Acquire needs a data format first.
    EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(state), state), DIERR_NOTACQUIRED);

    // A key pressed before Acquire still shows in the state, since the state reflects the keys
    // held now and not the events since acquisition.
    control::KeyDown(57);  // held before the device is acquired
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    control::KeyDown(203);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(state), state), DI_OK);
    // Each of the 256 bytes is checked, so a byte left unwritten for a key not held would also
    // fail.
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(state[code], (code == 57 || code == 203) ? 0x80 : 0x00) << code;
    }
    control::KeyUp(57);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(state), state), DI_OK);
    EXPECT_EQ(state[57], 0);
    EXPECT_EQ(state[203], 0x80);
    // The size must match the 256-byte keyboard format exactly; 255 is refused, and so is a null
    // buffer.
    EXPECT_EQ(keyboard->GetDeviceState(255, state), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(state), nullptr), DIERR_INVALIDPARAM);
}

TEST_F(DirectInputDevices, TheBufferHoldsItsSizeInEventsAndReportsTheOverflow)
{
    IDirectInputDevice8A* keyboard = AcquiredKeyboard(0);
    DWORD count = 5;
    DIDEVICEOBJECTDATA records[128];
    // An unbuffered device refuses GetDeviceData.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DIERR_NOTBUFFERED);
    DIPROPDWORD property = BufferSize(100);
    EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &property.diph), DIERR_ACQUIRED);
    keyboard->Unacquire();
    ASSERT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &property.diph), DI_OK);
    // The header is built only for GetProperty to fill in; its dwData of 0 is overwritten.
    DIPROPDWORD read = BufferSize(0);
    ASSERT_EQ(keyboard->GetProperty(DIPROP_BUFFERSIZE, &read.diph), DI_OK);
    EXPECT_EQ(read.dwData, 100u);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);

    // 60 presses and releases: 120 events, of which the first 100 are kept.
    const int codes[3] = {30, 57, 205};
    // Each pass presses and releases one code, and i % 3 cycles through them: i=0 gives 30, i=1
    // gives 57, i=2 gives 205, i=3 gives 30 again.
    for (int i = 0; i < 60; ++i) {
        control::KeyDown(codes[i % 3]);
        control::KeyUp(codes[i % 3]);
    }
    count = 128;
    // The 20 events past the 100-event buffer are dropped, and this read reports the loss with
    // DI_BUFFEROVERFLOW.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_BUFFEROVERFLOW);
    ASSERT_EQ(count, 100u);
    for (DWORD i = 0; i < count; ++i) {
        // Record i belongs to press-and-release pair i / 2. For example, record 5 is pair 2, which
        // is codes[2] = 205, and since 5 is odd it is the release, with dwData 0.
        EXPECT_EQ(records[i].dwOfs, static_cast<DWORD>(codes[(i / 2) % 3])) << i;
        EXPECT_EQ(records[i].dwData, i % 2 == 0 ? 0x80u : 0u) << i;
        if (i > 0) {
            // Sequence numbers rise strictly, one event after another.
            EXPECT_GT(records[i].dwSequence, records[i - 1].dwSequence);
        }
    }
    count = 128;
    // The overflow is reported once: the next read, with the buffer empty, returns DI_OK and a
    // count of 0.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(DirectInputDevices, PeekLeavesEventsAndNullRecordsDropThem)
{
    IDirectInputDevice8A* keyboard = AcquiredKeyboard(100);
    control::KeyDown(44);
    control::KeyUp(44);
    control::KeyDown(45);
    // DIDEVICEOBJECTDATA_DX3 is the shorter record; the version-8 device accepts it as well as the
    // full record.
    DIDEVICEOBJECTDATA_DX3 small[4];
    DWORD count = 2;
    // DIGDD_PEEK copies the oldest two events, the press and release of 44, and leaves them in the
    // buffer.
    ASSERT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA_DX3), small, &count, DIGDD_PEEK), DI_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(small[0].dwOfs, 44u);
    EXPECT_EQ(small[1].dwData, 0u);
    // A null buffer with a count of INFINITE discards every buffered event and returns how many
    // were dropped: 3, because the peek removed none.
    count = INFINITE;
    ASSERT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA_DX3), nullptr, &count, 0), DI_OK);
    EXPECT_EQ(count, 3u);
    count = 4;
    ASSERT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA_DX3), small, &count, 0), DI_OK);
    EXPECT_EQ(count, 0u);
    // A record size of 12 matches neither record type and is refused, as is a null count.
    EXPECT_EQ(keyboard->GetDeviceData(12, small, &count, 0), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA_DX3), small, nullptr, 0), DIERR_INVALIDPARAM);
}

TEST_F(DirectInputDevices, DirectInput7DevicesTakeOnlyTheShortEventRecord)
{
    IDirectInput7A* seven = MakeDirectInput7();
    void* made = nullptr;
    // No SetCooperativeLevel call is made before Acquire; the device's default level is accepted.
    ASSERT_EQ(seven->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, &made, nullptr), DI_OK);
    auto* keyboard = static_cast<IDirectInputDevice7A*>(made);
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    DIPROPDWORD property = BufferSize(10);
    ASSERT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &property.diph), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    control::KeyDown(203);
    DIDEVICEOBJECTDATA records[2];
    DWORD count = 2;
    // A version-7 device refuses the full version-8 record size with DIERR_INVALIDPARAM.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DIERR_INVALIDPARAM);
    count = 2;
    DIDEVICEOBJECTDATA_DX3 small[2];
    ASSERT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA_DX3), small, &count, 0), DI_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(small[0].dwOfs, 203u);
    EXPECT_EQ(small[0].dwData, 0x80u);
    // Released by hand, because devices_ only holds devices made by Device().
    keyboard->Release();
    seven->Release();
}

TEST_F(DirectInputDevices, TheNotificationEventIsSignalledOnChangesWhileAcquired)
{
    IDirectInputDevice8A* keyboard = Device(GUID_SysKeyboard, &c_dfDIKeyboard);
    // Manual reset (TRUE) keeps the event signalled until ResetEvent, so the zero-timeout waits
    // below can see a signal set earlier.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(keyboard->SetEventNotification(event), DI_OK);
    // The device is not yet acquired, so this key change does not signal the event.
    control::KeyDown(57);  // not acquired: nothing
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // The notification handle cannot be changed while the device is acquired.
    EXPECT_EQ(keyboard->SetEventNotification(nullptr), DIERR_ACQUIRED);
    control::KeyUp(57);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    // The device keeps its own reference: closing the program's handle is safe.
    CloseHandle(event);
    // These key changes arrive after the program's handle is closed; the test expects nothing from
    // them.
    control::KeyDown(57);
    control::KeyUp(57);
}

TEST_F(DirectInputDevices, TheMouseReportsMovementSinceTheLastReadingAndItsButtons)
{
    IDirectInputDevice8A* mouse = Device(GUID_SysMouse, &c_dfDIMouse2);
    ASSERT_EQ(mouse->SetCooperativeLevel(hwnd_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // In relative mode, movements add up between reads: x is 5 + 2 = 7, y is -3 + 0 = -3, and the
    // wheel is 120.
    control::MouseMove(5, -3, 120);
    control::MouseMove(2, 0, 0);
    control::MouseButton(1, true);
    DIMOUSESTATE2 state{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 7);
    EXPECT_EQ(state.lY, -3);
    EXPECT_EQ(state.lZ, 120);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    // The read above consumed the movement, so lX is back to 0, while a button still held keeps
    // reading 0x80.
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    // The button is released so that it is not still held when the test ends.
    control::MouseButton(1, false);

    // The four-button format on a second mouse, in absolute mode.
    IDirectInputDevice8A* other = Device(GUID_SysMouse, &c_dfDIMouse);
    // BufferSize is used here only as a whole-device DWORD property, with dwData set to
    // DIPROPAXISMODE_ABS.
    DIPROPDWORD mode = BufferSize(DIPROPAXISMODE_ABS);
    ASSERT_EQ(other->SetProperty(DIPROP_AXISMODE, &mode.diph), DI_OK);
    // This move comes before Acquire but still counts: absolute mode reports the position
    // accumulated since the device was made, 7 + 10 = 17 in x and -3 + 4 = 1 in y.
    control::MouseMove(7, -3, 0);
    ASSERT_EQ(other->Acquire(), DI_OK);
    control::MouseMove(10, 4, 0);
    DIMOUSESTATE small{};
    ASSERT_EQ(other->GetDeviceState(sizeof(small), &small), DI_OK);
    EXPECT_EQ(small.lX, 17);  // every movement since the device was made
    // Unlike relative mode, reading in absolute mode does not reset the axes.
    ASSERT_EQ(other->GetDeviceState(sizeof(small), &small), DI_OK);
    EXPECT_EQ(small.lX, 17);
    EXPECT_EQ(small.lY, 1);
}

TEST_F(DirectInputDevices, DataFormatsAreValidated)
{
    IDirectInputDevice8A* mouse = Device(GUID_SysMouse, nullptr);
    EXPECT_EQ(mouse->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
    DIDATAFORMAT format = c_dfDIMouse2;
    // dwSize must equal sizeof(DIDATAFORMAT); 8 is refused.
    format.dwSize = 8;
    EXPECT_EQ(mouse->SetDataFormat(&format), DIERR_INVALIDPARAM);
    format = c_dfDIMouse2;
    // 18 % 4 = 2, so this size is rejected.
    format.dwDataSize = 18;  // not a multiple of 4
    EXPECT_EQ(mouse->SetDataFormat(&format), DIERR_INVALIDPARAM);

    // A point-of-view hat the mouse does not have: refused unless optional.
    DIOBJECTDATAFORMAT hat[1] = {{nullptr, 0, DIDFT_POV | DIDFT_ANYINSTANCE, 0}};
    // The fields are structure size, object record size, relative axes, a 4-byte data buffer, one
    // object, and the object array.
    DIDATAFORMAT withHat = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 4, 1, hat};
    EXPECT_EQ(mouse->SetDataFormat(&withHat), DIERR_INVALIDPARAM);
    // With DIDFT_OPTIONAL the missing hat is allowed and simply left unmapped.
    hat[0].dwType |= DIDFT_OPTIONAL;
    EXPECT_EQ(mouse->SetDataFormat(&withHat), DI_OK);

    // An axis must sit on a 4-byte boundary inside the buffer.
    DIOBJECTDATAFORMAT axis[1] = {{&GUID_XAxis, 2, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0}};
    // The buffer is 8 bytes, so a 4-byte axis can only sit at offset 0 or 4.
    DIDATAFORMAT misplaced = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 8, 1, axis};
    // Offset 2 is not on a 4-byte boundary and is refused.
    EXPECT_EQ(mouse->SetDataFormat(&misplaced), DIERR_INVALIDPARAM);
    axis[0].dwOfs = 8;
    // Offset 8 would put the axis at bytes 8..11, past the end of the 8-byte buffer.
    EXPECT_EQ(mouse->SetDataFormat(&misplaced), DIERR_INVALIDPARAM);
    axis[0].dwOfs = 4;
    EXPECT_EQ(mouse->SetDataFormat(&misplaced), DI_OK);
}

TEST_F(DirectInputDevices, OnlyOneKeyboardIsExclusiveAtATime)
{
    IDirectInputDevice8A* first = Device(GUID_SysKeyboard, &c_dfDIKeyboard);
    IDirectInputDevice8A* second = Device(GUID_SysKeyboard, &c_dfDIKeyboard);
    // Both devices are allowed to set the same exclusive level; the conflict only appears at
    // Acquire.
    ASSERT_EQ(first->SetCooperativeLevel(hwnd_, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(second->SetCooperativeLevel(hwnd_, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(first->Acquire(), DI_OK);
    // While the first keyboard holds exclusive access, the second is refused with
    // DIERR_OTHERAPPHASPRIO, until the first one unacquires.
    EXPECT_EQ(second->Acquire(), DIERR_OTHERAPPHASPRIO);
    first->Unacquire();
    EXPECT_EQ(second->Acquire(), DI_OK);
}

TEST_F(DirectInputDevices, ALostDeviceMustBeAcquiredAgain)
{
    IDirectInputDevice8A* keyboard = AcquiredKeyboard(0);
    BYTE state[256];
    // The armed fault makes the next keyboard state read report the input as lost.
    control::FailCall("DirectInputDevice.GetDeviceState.Keyboard", 1);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(state), state), DIERR_INPUTLOST);
    // A lost device is left unacquired, so it must be acquired again before reads succeed.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(state), state), DIERR_NOTACQUIRED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(state), state), DI_OK);
}

TEST_F(DirectInputDevices, ArmedFaultsFailTheNamedCallOnce)
{
    // Each row names a fault and a call that fault fails. The calls are lambdas without captures,
    // converted to plain function pointers.
    struct Row {
        const char* fault;
        HRESULT (*call)(IDirectInputDevice8A*, HWND);
    };
    // Acquire comes last, and its row unacquires after each attempt, because SetDataFormat,
    // SetCooperativeLevel, SetProperty and SetEventNotification are refused while the device is
    // acquired.
    const Row rows[] = {
        {"DirectInputDevice.SetDataFormat.Keyboard",
         [](IDirectInputDevice8A* d, HWND) { return d->SetDataFormat(&c_dfDIKeyboard); }},
        {"DirectInputDevice.SetCooperativeLevel.Keyboard",
         [](IDirectInputDevice8A* d, HWND w) { return d->SetCooperativeLevel(w, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND); }},
        {"DirectInputDevice.SetProperty.Keyboard",
         [](IDirectInputDevice8A* d, HWND) {
             DIPROPDWORD property = BufferSize(100);
             return d->SetProperty(DIPROP_BUFFERSIZE, &property.diph);
         }},
        {"DirectInputDevice.SetEventNotification.Keyboard",
         [](IDirectInputDevice8A* d, HWND) { return d->SetEventNotification(nullptr); }},
        {"DirectInputDevice.Acquire.Keyboard", [](IDirectInputDevice8A* d, HWND) {
             HRESULT result = d->Acquire();
             d->Unacquire();
             return result;
         }},
    };
    IDirectInputDevice8A* keyboard = Device(GUID_SysKeyboard, &c_dfDIKeyboard);
    for (const Row& row : rows) {
        control::FailCall(row.fault, 1);
        // An armed fault fails its call only once: the same call made again right after succeeds.
        EXPECT_TRUE(FAILED(row.call(keyboard, hwnd_))) << row.fault;
        EXPECT_TRUE(SUCCEEDED(row.call(keyboard, hwnd_))) << row.fault;
    }
    IDirectInputDevice8A* mouse = nullptr;
    control::FailCall("DirectInput.CreateDevice.Mouse", 1);
    // The mouse fault makes CreateDevice fail with DIERR_DEVICENOTREG and leave the out pointer
    // null.
    EXPECT_EQ(directInput_->CreateDevice(GUID_SysMouse, &mouse, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(mouse, nullptr);
}
