// The engine calls that set up the device: whether Direct3D and its extended interfaces are
// used, vertex processing, the adapter, multisampling, desktop composition, the vertical-
// blank wait, the full-screen present rectangle, 320x240 emulation, the depth buffer size
// and dialog-box support.
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzSystem.h"

namespace {

// The settings below are read when the device is made. Setters guarded by this return -1 once the
// engine is initialised.
bool EngineRunning() { return g_engine.engineInitialised != 0; }

}  // namespace

// Setters without this guard (multithreading, adapter, vsync wait, 320x240 emulation) only change
// the settings. CreatePresentDevice reads these when it next makes a device.
int SetUseDirect3D(int flag)
{
    if (EngineRunning()) return -1;
    // Stored as a "not" flag: a flag of 0 stores 1.
    g_deviceSettings.notUseDirect3D = flag == 0 ? 1 : 0;
    return 0;
}

int SetAllowDirect3DEx(int flag)
{
    if (EngineRunning()) return -1;
    g_deviceSettings.notAllowEx = flag == 0 ? 1 : 0;
    return 0;
}

int SetHardwareVertexProcessing(int flag)
{
    if (EngineRunning()) return -1;
    g_deviceSettings.notHardwareVertexProcessing = flag == 0 ? 1 : 0;
    return 0;
}

int SetMultiThreadedDevice(int flag)
{
    g_deviceSettings.multiThreaded = flag != 0 ? 1 : 0;
    return 0;
}

int SetGraphicsAdapter(int index)
{
    g_deviceSettings.adapterIndex = index;
    g_deviceSettings.adapterChosen = 1;
    return 0;
}

int SetFullSceneMultiSample(int type, int quality)
{
    // Unlike the other guarded setters, this returns 0 rather than -1 once the engine runs.
    if (EngineRunning()) return 0;  // the device keeps what it was made with
    g_deviceSettings.multiSampleType = type;
    g_deviceSettings.multiSampleQuality = quality;
    return 0;
}

int SetDesktopCompositionOff(int flag)
{
    if (EngineRunning()) return -1;
    // Value 2 makes CreateDirectDrawObject turn composition off and window-mode creation leave it
    // alone. Value 1 makes full-screen creation keep composition.
    g_deviceSettings.compositionPolicy = flag != 0 ? 2 : 1;
    return 0;
}

int SetWaitVSync(int flag)
{
    g_deviceSettings.notWaitVSync = flag == 0 ? 1 : 0;
    return 0;
}

int SetFullScreenPresentRect(int left, int top, int right, int bottom)
{
    if (EngineRunning()) return -1;
    // An empty or inverted rectangle also clears any rectangle set earlier.
    if (left >= right || top >= bottom) {
        g_deviceSettings.presentRectSet = 0;
        return -1;
    }
    g_deviceSettings.presentRect[0] = left;
    g_deviceSettings.presentRect[1] = top;
    g_deviceSettings.presentRect[2] = right;
    g_deviceSettings.presentRect[3] = bottom;
    g_deviceSettings.presentRectSet = 1;
    return 0;
}

int SetEmulate320x240(int flag)
{
    g_deviceSettings.emulate320x240 = flag != 0 ? 1 : 0;
    return 0;
}

int SetDepthBufferSize(int width, int height)
{
    // Without a device, the call returns 0 and nothing is recorded. Both sizes pass through
    // PowerOfTwoAtLeast before they are used.
    if (width <= 0 || height <= 0) return -1;
    qzp::IDirect3DDevice9* device = g_device.device;
    if (device == nullptr) return 0;
    width = PowerOfTwoAtLeast(width);
    height = PowerOfTwoAtLeast(height);
    qzp::IDirect3DSurface9* current = nullptr;
    device->GetDepthStencilSurface(&current);
    // GetDepthStencilSurface adds a reference, which is dropped at once. The device is detached
    // from the old surface only when that surface is the one in use, before the surface is
    // released.
    const bool wasCurrent = current != nullptr && current == g_device.depthSurface;
    if (current != nullptr) current->Release();
    if (wasCurrent) device->SetDepthStencilSurface(nullptr);
    ReleaseObject(g_device.depthSurface);
    // The size is recorded before creation, so it stays recorded even if creation fails.
    g_deviceSettings.depthSizeSet = 1;
    g_deviceSettings.depthWidth = width;
    g_deviceSettings.depthHeight = height;

    qzp::D3DSURFACE_DESC backDesc{};
    // The depth surface takes the back buffer's multisample type and quality. Without a back
    // buffer, the zeroed description gives a surface with no multisampling.
    if (g_device.backBuffer != nullptr) g_device.backBuffer->GetDesc(&backDesc);
    qzp::IDirect3DSurface9* surface = nullptr;
    if (device->CreateDepthStencilSurface(static_cast<qzp::UINT>(width), static_cast<qzp::UINT>(height),
                                          g_device.formats[kFormatDepth], backDesc.MultiSampleType,
                                          backDesc.MultiSampleQuality, 1, &surface, nullptr) != qzp::D3D_OK ||
        surface == nullptr) {
        return LogAdd("Ｚバッファの作成に失敗しました\n");
    }
    g_device.depthSurface = surface;
    device->SetDepthStencilSurface(surface);
    device->Clear(0, nullptr, qzp::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    return 0;
}

int SetDialogBoxSupport(int flag)
{
    g_deviceSettings.dialogBoxSupport = flag != 0 ? 1 : 0;
    if (g_device.device != nullptr) {
        // The mode is always reset to 0 first and set to 1 only for a nonzero flag.
        g_device.device->SetDialogBoxMode(0);
        if (flag != 0) g_device.device->SetDialogBoxMode(1);
    }
    return 0;
}

int GetShaderLevel() { return ShaderLevel(); }
