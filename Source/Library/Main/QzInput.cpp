// Input start-up and shut-down: the DirectInput object (version 7, else 8), the XInput
// library, the mouse and keyboard devices; or, without DirectInput, the Win32 keyboard.
#include "QzInput.h"

#include <cstdio>
#include <cstring>

#include "../../Platform/Input/QzpDirectInput.h"
#include "../../Platform/Input/QzpXInput.h"
#include "../../Platform/System/QzpCom.h"
#include "../../Platform/System/QzpModule.h"
#include "../../Platform/System/QzpThread.h"
#include "QzLog.h"
#include "QzSystemFunctions.h"
#include "Windows/QzWindowAccess.h"

// The one input state every input function shares. inputObject tells how far start-up got: null
// means not started, NoDirectInputMarker() means the Win32 path, and anything else is the
// DirectInput object whose interface inputVersion8 names.
InputState g_input;

namespace {

// The same non-exclusive, background cooperative level is given to both mouse and keyboard. The
// devices share input with other programs and go on reading while the main window is not in front.
constexpr qzp::DWORD kSharedBackground = qzp::DISCL_NONEXCLUSIVE | qzp::DISCL_BACKGROUND;  // 10
// The size of the keyboard's buffered event queue, set through DIPROP_BUFFERSIZE when the keyboard
// starts.
constexpr qzp::DWORD kKeyboardBufferEvents = 100;

// Only its address is used: it gives inputObject a non-null value that no DirectInput object can
// have.
char g_noDirectInputMarker;

// Clears the state at start-up, keeping the settings that outlive a restart.
void ClearInputStateKeepingSettings()
{
    // The settings that SetUseDirectInput and the key map leave before start-up are copied out and
    // written back after the memset, together with inInit, which InitInput has already set to 1. A
    // restart keeps them, while devices, XInput pointers and everything else start from zero.
    const int noDirectInput = g_input.noDirectInput;
    const int useOnVista = g_input.useDirectInputKeyboardOnVista;
    const int keyMapFilled = g_input.joypadKeyMapFilled;
    const int forceFeedbackOff = g_input.joypadForceFeedbackOff;
    int keyMap[kJoypadMax][kJoypadMaskBits][kJoypadKeysPerBit];
    std::memcpy(keyMap, g_input.joypadKeyMap, sizeof(keyMap));
    const int inInit = g_input.inInit;

    std::memset(&g_input, 0, sizeof(g_input));

    g_input.noDirectInput = noDirectInput;
    g_input.useDirectInputKeyboardOnVista = useOnVista;
    g_input.joypadKeyMapFilled = keyMapFilled;
    g_input.joypadForceFeedbackOff = forceFeedbackOff;
    std::memcpy(g_input.joypadKeyMap, keyMap, sizeof(keyMap));
    g_input.inInit = inInit;
}

// Both views cast the same inputObject pointer, so a caller must pick the one that inputVersion8
// says the object was created as.
qzp::IDirectInput7A* DirectInput7() { return static_cast<qzp::IDirectInput7A*>(g_input.inputObject); }
qzp::IDirectInput8A* DirectInput8() { return static_cast<qzp::IDirectInput8A*>(g_input.inputObject); }

void ReleaseDirectInputObject()
{
    // With inputObject null or the marker there is nothing to release. Otherwise Release goes
    // through the interface matching inputVersion8.
    if (IsDirectInputUsed() == 0) return;
    if (g_input.inputVersion8 != 0) {
        DirectInput8()->Release();
    } else {
        DirectInput7()->Release();
    }
    g_input.inputObject = nullptr;
}

// The caller's field is released and nulled through the pointer, so a second call on the same
// field does nothing.
void ReleaseDevice(qzp::IDirectInputDeviceA** device)
{
    if (*device == nullptr) return;
    (*device)->Release();
    *device = nullptr;
}

void LoadXInput()
{
    LogAdd("XInput DLL の読み込み中... ");
    // xinput1_3.dll is tried first and xinput9_1_0.dll second. When neither loads, the get and set
    // pointers keep the nulls that start-up cleared.
    g_input.xinputLibrary = qzp::LoadLibraryA("xinput1_3.dll");
    if (g_input.xinputLibrary == nullptr) g_input.xinputLibrary = qzp::LoadLibraryA("xinput9_1_0.dll");
    if (g_input.xinputLibrary == nullptr) {
        LogAdd("失敗、XInputは使用しません\n");
        return;
    }
    LogAdd("成功\n");
    g_input.xinputGetState =
        reinterpret_cast<qzp::XInputGetStateProc>(qzp::GetProcAddress(g_input.xinputLibrary, "XInputGetState"));
    g_input.xinputSetState =
        reinterpret_cast<qzp::XInputSetStateProc>(qzp::GetProcAddress(g_input.xinputLibrary, "XInputSetState"));
}

void FreeXInput()
{
    // All three fields are reset even when no library was loaded, so calling this twice is
    // harmless.
    if (g_input.xinputLibrary != nullptr) qzp::FreeLibrary(g_input.xinputLibrary);
    g_input.xinputLibrary = nullptr;
    g_input.xinputGetState = nullptr;
    g_input.xinputSetState = nullptr;
}

qzp::HRESULT CreateComObject(const qzp::CLSID& clsid, const qzp::IID& iid, void** object)
{
    *object = nullptr;
    // Without CoCreateInstance the call reports the class as not registered, so callers take their
    // ordinary failed-creation path; object has already been nulled.
    if (g_sys.CoCreateInstance == nullptr) return qzp::REGDB_E_CLASSNOTREG;
    return g_sys.CoCreateInstance(clsid, nullptr, qzp::CLSCTX_INPROC_SERVER, iid, object);
}

// Initialises a DirectInput object that was just created and keeps it as the input
// object; a refused initialisation releases it.
template <typename DirectInput>
bool InitialiseDirectInput(DirectInput* directInput, qzp::DWORD version, int version8)
{
    // This runs only after creation succeeded, so its first text completes the caller's open log
    // line.
    LogAdd("成功\n");
    LogIndentIncrease();
    LogAdd("引き続き初期化処理... ");
    // Initialize gets this program's module handle and the version the interface was made for. On
    // success the object becomes the input object; on refusal it is released, so a failed attempt
    // holds no reference.
    if (qzp::SUCCEEDED(directInput->Initialize(qzp::GetModuleHandleA(nullptr), version))) {
        LogAdd("初期化成功\n");
        g_input.inputObject = directInput;
        g_input.inputVersion8 = version8;
        return true;
    }
    LogAdd("初期化に失敗。");
    directInput->Release();
    return false;
}

// DirectInput 7 first, DirectInput 8 when 7 cannot be had. On success inputObject and
// inputVersion8 are set.
bool CreateDirectInput()
{
    LogAdd("DirectInput7 の取得中... ");
    void* object = nullptr;
    qzp::HRESULT result = CreateComObject(qzp::CLSID_DirectInput, qzp::IID_IDirectInput7A, &object);
    // A failed creation logs the HRESULT and falls through to version 8, as does a version 7
    // object that refused initialisation.
    if (qzp::FAILED(result)) {
        LogAdd("取得に失敗。\n");
        LogAddFormattedNoNewline("エラーコード 0x%x\n", static_cast<unsigned int>(result));
    } else {
        if (InitialiseDirectInput(static_cast<qzp::IDirectInput7A*>(object), 0x0700, 0)) return true;
    }

    LogAdd("DirectInput8 の取得を試みます...");
    // object is reused; CreateComObject nulls it before trying again.
    result = CreateComObject(qzp::CLSID_DirectInput8, qzp::IID_IDirectInput8A, &object);
    if (qzp::FAILED(result)) {
        LogAdd("取得に失敗。");
        return false;
    }
    return InitialiseDirectInput(static_cast<qzp::IDirectInput8A*>(object), 0x0800, 1);
}

// GUID_SysMouse or GUID_SysKeyboard, through the interface of the DirectInput version.
qzp::HRESULT CreateSystemDevice(const qzp::GUID& which, qzp::IDirectInputDeviceA** device)
{
    *device = nullptr;
    // Version 8 returns its device interface directly, while version 7 goes through CreateDeviceEx
    // with the 7A device IID. In both cases *device stays null on failure.
    if (g_input.inputVersion8 != 0) {
        qzp::IDirectInputDevice8A* made = nullptr;
        qzp::HRESULT result = DirectInput8()->CreateDevice(which, &made, nullptr);
        if (qzp::SUCCEEDED(result)) *device = made;
        return result;
    }
    void* made = nullptr;
    qzp::HRESULT result = DirectInput7()->CreateDeviceEx(which, qzp::IID_IDirectInputDevice7A, &made, nullptr);
    if (qzp::SUCCEEDED(result)) *device = static_cast<qzp::IDirectInputDevice7A*>(made);
    return result;
}

// A device step that cannot go on: what was made is released and the program ends.
[[noreturn]] void FailDeviceStep(qzp::IDirectInputDeviceA** device, const char* message)
{
    // ReleaseDevice accepts a null device, so a failure at creation is handled like a failure at a
    // later step.
    ReleaseDevice(device);
    g_input.inInit = 0;
    FatalErrorExit(message);
}

// Makes a system device with its data format, shared and in the background, logging the
// start of its set-up. A step that fails ends the program with a message naming the device
// ("マウス", "キーボード") and the step.
qzp::IDirectInputDeviceA* StartSharedSystemDevice(const qzp::GUID& which, const qzp::DIDATAFORMAT* format,
                                                  const char* name)
{
    // The log line is left open; the caller writes the success text once the device is made.
    LogAddFormattedNoNewline("%sデバイスの初期化... ", name);
    qzp::IDirectInputDeviceA* device = nullptr;
    const char* failedStep = nullptr;
    // The three steps run in order and stop at the first failure. That step's text is joined after
    // the device name, e.g. "マウス" with "の取得" gives "マウスデバイスの取得に失敗しました".
    if (qzp::FAILED(CreateSystemDevice(which, &device))) {
        failedStep = "の取得";
    } else if (qzp::FAILED(device->SetDataFormat(format))) {
        failedStep = "のデータ形式の設定";
    } else if (qzp::FAILED(device->SetCooperativeLevel(GetMainWindowHandle(), kSharedBackground))) {
        failedStep = "の協調レベルの設定";
    }
    if (failedStep != nullptr) {
        // snprintf cuts a message longer than 128 bytes instead of overrunning it.
        char message[128];
        std::snprintf(message, sizeof(message), "%sデバイス%sに失敗しました", name, failedStep);
        FailDeviceStep(&device, message);
    }
    return device;
}

void StartMouseDevice()
{
    // The mouse uses the extended c_dfDIMouse2 format and, unlike the keyboard, is not acquired
    // here.
    g_input.mouseDevice = StartSharedSystemDevice(qzp::GUID_SysMouse, &qzp::c_dfDIMouse2, "マウス");
    LogAdd("初期化成功\n");
    g_input.lastKeyboardTime = GetTickMs(0);
}

// 0, or -1 when the device refused the event notification (the device stays, not acquired).
int StartKeyboardDevice()
{
    qzp::IDirectInputDeviceA* keyboard =
        StartSharedSystemDevice(qzp::GUID_SysKeyboard, &qzp::c_dfDIKeyboard, "キーボード");
    // The device is stored before the buffer and event steps, so EndInput can still release it
    // when this returns -1.
    g_input.keyboardExclusive = 0;
    g_input.keyboardDevice = keyboard;

    // dwObj 0 with DIPH_DEVICE applies the property to the whole device. A refused buffer size is
    // only logged and start-up goes on.
    qzp::DIPROPDWORD bufferSize{};
    bufferSize.diph.dwSize = sizeof(bufferSize);
    bufferSize.diph.dwHeaderSize = sizeof(bufferSize.diph);
    bufferSize.diph.dwObj = 0;
    bufferSize.diph.dwHow = qzp::DIPH_DEVICE;
    bufferSize.dwData = kKeyboardBufferEvents;
    if (qzp::FAILED(keyboard->SetProperty(qzp::DIPROP_BUFFERSIZE, &bufferSize.diph))) {
        LogAdd("キーボードのプロパティ設定に失敗しました\n");
    }

    // A manual-reset event that starts unsignalled. Besides DI_OK, DI_POLLEDDEVICE also counts as
    // success for the notification.
    g_input.keyboardEvent = qzp::CreateEventA(nullptr, qzp::TRUE, qzp::FALSE, nullptr);
    qzp::HRESULT result = keyboard->SetEventNotification(g_input.keyboardEvent);
    if (result != qzp::DI_OK && result != qzp::DI_POLLEDDEVICE) {
        LogAdd("キーボードイベントのセットアップが失敗しました\n");
        g_input.inInit = 0;
        return -1;
    }

    // Acquire gets a second try before giving up. FailDeviceStep releases only the device, so the
    // stored field and the event are cleared here first.
    if (qzp::FAILED(keyboard->Acquire()) && qzp::FAILED(keyboard->Acquire())) {
        g_input.keyboardDevice = nullptr;
        qzp::CloseHandle(g_input.keyboardEvent);
        g_input.keyboardEvent = nullptr;
        FailDeviceStep(&keyboard, "キーボードデバイスの取得に失敗しました");
    }
    LogAdd("初期化成功\n");
    g_input.lastKeyboardTime = GetTickMs(0);
    return 0;
}

}  // namespace

int IsDirectInputUsed()
{
    // 1 only for a real DirectInput object, never for null or the marker.
    return g_input.inputObject != nullptr && g_input.inputObject != NoDirectInputMarker() ? 1 : 0;
}

void* NoDirectInputMarker() { return &g_noDirectInputMarker; }

int InitInput()
{
    // Once any inputObject is set, the marker included, or while a start is in progress, the call
    // returns 0 at once and changes nothing.
    if (g_input.inputObject != nullptr || g_input.inInit != 0) return 0;
    g_input.inInit = 1;
    ClearInputStateKeepingSettings();

    // noDirectInput, set by SetUseDirectInput(0) or by an earlier failed start, skips straight to
    // the Win32 path.
    if (g_input.noDirectInput == 0) {
        LogAdd("DirectInput関係初期化処理\n");
        LogIndentIncrease();
        LoadXInput();
        if (CreateDirectInput()) {
            LogIndentDecrease();
            PumpWindowMessagesBody();
            StartJoypads();
            StartMouseDevice();
            if (StartKeyboardDevice() == -1) return -1;
            LogIndentDecrease();
            LogAdd("DirectInput 関連の初期化は正常に終了しました\n");
        } else {
            LogAdd("DirectInput を使用しません。\n");
            LogIndentDecrease();
            // noDirectInput survives the state clearing, so later starts skip DirectInput as well.
            ReleaseDirectInputObject();
            g_input.noDirectInput = 1;
        }
    }

    // This is reached both when DirectInput was turned off and when it could not be had. Storing
    // the marker makes InitInput and EndInput treat input as started.
    if (IsDirectInputUsed() == 0) {
        LogIndentIncrease();
        g_input.joypadCount = CountWin32Joypads();
        LogAddFormattedNoNewline("パッドの数は %d 個です\n", g_input.joypadCount);
        LogIndentDecrease();
        g_input.inputObject = NoDirectInputMarker();
        LogAdd("入力関連の初期化をしました\n");
    }

    // The key map outlives restarts, so the defaults are filled once and never overwrite a map
    // that is already filled.
    if (g_input.joypadKeyMapFilled == 0) {
        FillDefaultJoypadKeyMap();
        g_input.joypadKeyMapFilled = 1;
    }
    g_input.inInit = 0;
    return 0;
}

int EndInput()
{
    // The Win32 path owns no devices; it only drops the marker and frees XInput.
    if (g_input.inputObject == nullptr) return 0;
    if (IsDirectInputUsed() == 0) {
        LogAdd("入力関連の終了処理... 完了\n");
        g_input.inputObject = nullptr;
        // The XInput library may have been loaded before DirectInput turned out missing.
        FreeXInput();
        return 0;
    }
    LogAdd("DirectInput 関連の終了処理... 完了\n");
    // Joypads, keyboard and mouse are released before the DirectInput object that created them,
    // and XInput comes last.
    StopJoypads();
    if (g_input.keyboardDevice != nullptr) {
        g_input.keyboardDevice->Unacquire();
        ReleaseDevice(&g_input.keyboardDevice);
    }
    if (g_input.keyboardEvent != nullptr) {
        qzp::CloseHandle(g_input.keyboardEvent);
        g_input.keyboardEvent = nullptr;
    }
    if (g_input.mouseDevice != nullptr) {
        g_input.mouseDevice->Unacquire();
        ReleaseDevice(&g_input.mouseDevice);
    }
    ReleaseDirectInputObject();
    FreeXInput();
    return 0;
}

int ReacquireInputDevices()
{
    // Only joypads and the keyboard are re-acquired; the mouse is left as it is.
    if (IsDirectInputUsed() == 0) return 0;
    ReacquireJoypadDevices();
    if (g_input.keyboardDevice != nullptr) {
        g_input.keyboardDevice->Unacquire();
        g_input.keyboardDevice->Acquire();
    }
    return 0;
}

int SetUseDirectInput(int flag)
{
    // A non-zero flag allows DirectInput and 0 sets noDirectInput. InitInput keeps both settings,
    // so they take effect at the next start.
    g_input.useDirectInputKeyboardOnVista = flag;
    g_input.noDirectInput = flag == 0 ? 1 : 0;
    return 0;
}

int SetKeyboardViaWin32(int flag)
{
    g_input.keyboardViaWin32 = flag;
    return 0;
}

int OnInputNotification(qzp::UINT message, qzp::WPARAM wParam)
{
    // Only wParam equal to 1 sets a flag; any other value clears it, and other messages change
    // nothing.
    const int on = wParam == 1 ? 1 : 0;
    if (message == 0x46F) g_input.f10Notification = on;
    if (message == 0x470) g_input.secondNotification = on;
    return 0;
}

// ---- Joypads ------------------------------------------------------------------------------

int FillDefaultJoypadKeyMap()
{
    // Every pad's bits are first reset to -1, -1, 0, 0, so only pad 1 receives keys below and the
    // other pads keep these values.
    for (auto& pad : g_input.joypadKeyMap) {
        for (auto& entry : pad) {
            entry[0] = -1;
            entry[1] = -1;
            entry[2] = 0;
            entry[3] = 0;
        }
    }
    // Pad 1: the keypad and arrows for the directions, then Z X C A S D Q W, Esc, space.
    static const int kPairs[4][2] = {{80, 208}, {75, 203}, {77, 205}, {72, 200}};
    // Bits 0-3 get two codes each, in entries 0 and 1. Bits 4-13 then get one code each in entry
    // 0, and their entry 1 stays -1.
    for (int bit = 0; bit < 4; ++bit) {
        g_input.joypadKeyMap[0][bit][0] = kPairs[bit][0];
        g_input.joypadKeyMap[0][bit][1] = kPairs[bit][1];
    }
    static const int kSingles[10] = {44, 45, 46, 30, 31, 32, 16, 17, 1, 57};
    for (int i = 0; i < 10; ++i) g_input.joypadKeyMap[0][4 + i][0] = kSingles[i];
    return 0;
}
