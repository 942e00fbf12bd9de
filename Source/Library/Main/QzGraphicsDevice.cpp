// The device's start and stop: loading "d3d9.dll", the DirectDraw timing object, the
// Direct3D object (Ex first), the device with its capabilities and formats, the depth
// buffer, the engine's shaders, and the way back to software drawing when any of it fails.
#include "QzGraphicsDevice.h"

#include <cstring>

#include "../../Platform/System/QzpModule.h"
#include "QzDrawState.h"
#include "QzGraph.h"
#include "QzLib.h"
#include "QzScreen.h"
#include "QzSystemReport.h"

// Zero-initialised as a global. With the header's inverted flags, zero means the default options:
// Direct3D is tried, Ex is allowed, adapter 0 is used and no multisampling is set.
DeviceSettings g_deviceSettings;
GraphicsDevice g_device;  // zero: nothing made; the period is set to -1 by every start

namespace {

// Passed as the SDK version to both Direct3DCreate9Ex and Direct3DCreate9.
constexpr qzp::UINT kSdkVersion = 32;

// Releases the depth surface, the device and the Direct3D object after a failed attempt.
void ReleaseFailedDevice()
{
    // Surfaces go before the device, and the device before the Direct3D object. The Ex pointers
    // are only cleared, never released, because they are the same objects. The DLL and the
    // DirectDraw object stay for the software path that follows in StartGraphicsDevice.
    ReleaseObject(g_device.depthSurface);
    ReleaseObject(g_device.backBuffer);
    ReleaseObject(g_device.swapChain);
    g_device.deviceEx = nullptr;
    ReleaseObject(g_device.device);
    g_device.direct3DEx = nullptr;
    ReleaseObject(g_device.direct3D);
}

// True when any of the three settings asks for a presentation area or for 320x240 emulation.
// StartGraphicsDevice then switches the display mode itself before trying Direct3D in full screen.
bool FullScreenEmulationWanted()
{
    return g_deviceSettings.presentRectSet != 0 || g_deviceSettings.emulate320x240 != 0 ||
           g_screen.autoEmulation320 != 0;
}

}  // namespace

qzp::UINT ChosenAdapter()
{
    // adapterIndex counts only when adapterChosen is set; otherwise the caps and format queries
    // here go to adapter 0.
    return g_deviceSettings.adapterChosen != 0 ? static_cast<qzp::UINT>(g_deviceSettings.adapterIndex) : 0;
}

int ShaderLevel()
{
    if (g_device.direct3D == nullptr) return 0;
    // With a device present but the engine's shaders turned off, the answer is 0.
    // CreateRenderDevice calls this after releasing its device, so there the answer comes from the
    // adapter caps alone.
    if (g_device.device != nullptr && g_device.useProgrammableShaders == 0) return 0;
    qzp::D3DCAPS9 caps{};
    if (g_device.direct3D->GetDeviceCaps(ChosenAdapter(), qzp::D3DDEVTYPE_HAL, &caps) != qzp::D3D_OK) return 0;
    // In the low 16 bits of a Direct3D shader version the major number is the high byte and the
    // minor the low byte, so 0x200 is 2.0. For example, vs 0x300 with ps 0x200 gives 200, and 3.0
    // on both gives 300.
    const int vs = static_cast<int>(caps.VertexShaderVersion & 0xFFFF);
    const int ps = static_cast<int>(caps.PixelShaderVersion & 0xFFFF);
    if (vs < 0x200 && ps < 0x200) return 0;
    if (vs >= 0x300 && ps >= 0x300) return 300;
    return 200;
}

int LoadDirect3DLibrary()
{
    // A loaded DLL is kept, so repeated starts load it once. On failure the result is what LogAdd
    // returns, and callers test it against 0.
    if (g_device.library != nullptr) return 0;
    g_device.library = qzp::LoadLibraryA("d3d9.dll");
    if (g_device.library == nullptr) return LogAdd("d3d9.dll の読み込みに失敗しました\n");
    return 0;
}

int CreateDirect3DObject()
{
    // Any earlier object is released first, so a retry from StartGraphicsDevice gets a fresh one.
    // direct3DEx is only cleared because it is the same object as direct3D.
    ReleaseObject(g_device.direct3D);
    g_device.direct3DEx = nullptr;
    if (g_deviceSettings.notAllowEx == 0) {
        LogAdd("IDirect3D9Ex オブジェクトを取得します.... ");
        using CreateExFn = qzp::HRESULT (*)(qzp::UINT, qzp::IDirect3D9Ex**);
        // The entry points are looked up at run time. A d3d9.dll without Direct3DCreate9Ex, or a
        // failing Ex call, falls back to the plain object below.
        auto createEx = reinterpret_cast<CreateExFn>(qzp::GetProcAddress(g_device.library, "Direct3DCreate9Ex"));
        if (createEx != nullptr) {
            qzp::IDirect3D9Ex* object = nullptr;
            if (createEx(kSdkVersion, &object) == qzp::D3D_OK && object != nullptr) {
                g_device.direct3DEx = object;
                g_device.direct3D = object;
            }
        }
    }
    // Reached when Ex is disallowed or produced no object.
    if (g_device.direct3D == nullptr) {
        LogAdd("IDirect3D9 オブジェクトを取得します.... ");
        using CreateFn = qzp::IDirect3D9* (*)(qzp::UINT);
        auto create = reinterpret_cast<CreateFn>(qzp::GetProcAddress(g_device.library, "Direct3DCreate9"));
        if (create == nullptr) return LogAdd("Direct3DCreate9 APIのアドレス取得に失敗しました\n");
        g_device.direct3D = create(kSdkVersion);
        if (g_device.direct3D == nullptr) return LogAdd("IDirect3D9 オブジェクトの取得に失敗しました\n");
    }
    LogAdd("成功\n");
    return 0;
}

int CreateRenderDevice()
{
    if (g_device.direct3D == nullptr) return -1;
    // Everything tied to the previous device goes first. The back buffer and staging surfaces are
    // released before the device, and the state cache is forgotten so no cached state is taken as
    // already set on the new device.
    ReleaseObject(g_device.swapChain);
    ReleaseObject(g_device.backBuffer);
    ReleaseStagingSurfaces();
    g_device.deviceEx = nullptr;
    ReleaseObject(g_device.device);
    ForgetDeviceStateCache();

    // Multisampling is dropped before the device is made when the adapter lacks shader model 2.0
    // on both vertex and pixel side.
    if (ShaderLevel() < 200) {
        g_deviceSettings.multiSampleType = 0;
        g_deviceSettings.multiSampleQuality = 0;
    }
    const int created = CreatePresentDevice();
    // -2 passes through unchanged so StartGraphicsDevice can retry with a new Direct3D object; any
    // other negative value becomes -1.
    if (created == -2) return -2;
    if (created < 0) return -1;

    MeasureVBlankPeriod();
    // Forgotten again after the timing measurement, so the cache is empty when drawing begins on
    // the new device.
    ForgetDeviceStateCache();
    // A failed GetBackBuffer leaves backBuffer null. The depth and sub back buffers then read a
    // zeroed description, meaning no multisampling.
    if (g_device.device->GetBackBuffer(0, 0, qzp::D3DBACKBUFFER_TYPE_MONO, &g_device.backBuffer) != qzp::D3D_OK) {
        g_device.backBuffer = nullptr;
    }
    LogAdd("成功\n");

    // Capabilities are read before the format table is chosen. The read test's result is not
    // checked.
    if (ReadDeviceCapabilities() < 0) return -1;
    if (ChooseFormatTable() < 0) return -1;
    RunBackBufferReadTest();
    return 0;
}

int CreateDepthBuffer()
{
    // Needs a device and the depth row that ChooseFormatTable filled in.
    if (g_device.device == nullptr) return -1;
    ReleaseObject(g_device.depthSurface);
    LogAdd("Ｚバッファを作成します.... ");
    int width = 0, height = 0;
    // Without an explicit size each side is rounded up to a power of two; a 640x480 screen gives a
    // 1024x512 buffer.
    if (g_deviceSettings.depthSizeSet != 0) {
        width = g_deviceSettings.depthWidth;
        height = g_deviceSettings.depthHeight;
    } else {
        int screenW = 0, screenH = 0;
        ScreenPixelSize(&screenW, &screenH);
        width = PowerOfTwoAtLeast(screenW);
        height = PowerOfTwoAtLeast(screenH);
    }
    qzp::D3DSURFACE_DESC backDesc{};
    if (g_device.backBuffer != nullptr) g_device.backBuffer->GetDesc(&backDesc);
    qzp::IDirect3DSurface9* surface = nullptr;
    // The multisample type and quality are copied from the back buffer, because Direct3D requires
    // a depth buffer to match the render target it is used with.
    if (g_device.device->CreateDepthStencilSurface(static_cast<qzp::UINT>(width), static_cast<qzp::UINT>(height),
                                                   g_device.formats[kFormatDepth], backDesc.MultiSampleType,
                                                   backDesc.MultiSampleQuality, 1, &surface,
                                                   nullptr) != qzp::D3D_OK ||
        surface == nullptr) {
        return LogAdd("Ｚバッファの作成に失敗しました\n");
    }
    g_device.depthSurface = surface;
    // The new surface is bound and cleared to depth 1.0, the far end, so the first frame starts
    // from an empty depth buffer.
    g_device.device->SetDepthStencilSurface(surface);
    g_device.device->Clear(0, nullptr, qzp::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    LogAdd("成功\n");
    return 0;
}

int CreateSubBackBuffer()
{
    if (g_device.device == nullptr) return -1;
    ReleaseObject(g_device.subBackBuffer);
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);
    qzp::D3DSURFACE_DESC backDesc{};
    if (g_device.backBuffer != nullptr) g_device.backBuffer->GetDesc(&backDesc);
    qzp::IDirect3DSurface9* surface = nullptr;
    // Unlike the depth buffer, this surface has the exact screen size, the back buffer's format
    // and multisampling, and is not lockable.
    if (g_device.device->CreateRenderTarget(static_cast<qzp::UINT>(width), static_cast<qzp::UINT>(height),
                                            g_device.backBufferFormat, backDesc.MultiSampleType,
                                            backDesc.MultiSampleQuality, 0, &surface, nullptr) != qzp::D3D_OK ||
        surface == nullptr) {
        return LogAdd("サブバックバッファの作成に失敗しました\n");
    }
    g_device.subBackBuffer = surface;
    return 0;
}

int StartGraphicsDevice()
{
    // Reset on every start so the period reads as unmeasured until MeasureVBlankPeriod runs.
    g_device.vblankPeriod = -1;
    if (LoadDirect3DLibrary() < 0) return -1;
    // Without the DirectDraw object the start fails outright and the DLL is freed again.
    if (CreateDirectDrawObject() < 0) {
        qzp::FreeLibrary(g_device.library);
        g_device.library = nullptr;
        return -1;
    }

    g_device.hardwareActive = 0;
    if (g_deviceSettings.notUseDirect3D == 0) {
        bool tryDirect3D = true;
        const bool fullScreen = GetWindowModeFlag() == 0;
        // In full screen, when emulation or a presentation area is wanted and the OS code is at
        // least 264, the display mode is changed first. If that fails, Direct3D is skipped and the
        // software path below tries the change again.
        if (fullScreen && g_osCode >= 264 && FullScreenEmulationWanted()) {
            tryDirect3D = ChangeDisplayModeForScreen() == 0;
        }
        // The loop repeats only for -2. Every other outcome leaves through a break, and
        // hardwareActive is set only after the object, the device and the depth buffer all
        // succeed.
        while (tryDirect3D) {
            if (CreateDirect3DObject() < 0) break;
            const int result = CreateRenderDevice();
            if (result == -2) continue;  // Ex is off now: again with a plain object
            if (result < 0) break;
            if (CreateDepthBuffer() < 0) break;
            g_device.hardwareActive = 1;
            // Shaders are set up only once hardwareActive is set, and the brightness volume is
            // built only when they are in use.
            SetupProgrammableShaders();
            if (g_device.useProgrammableShaders != 0) BuildBrightnessLookupVolume();
            break;
        }
    }
    if (g_device.hardwareActive != 0) return 0;
    // Any failure drops all Direct3D objects before falling back to software drawing.
    ReleaseFailedDevice();

    // Software drawing mode.
    if (GetWindowModeFlag() == 0 && ChangeDisplayModeForScreen() < 0) return -1;
    // Measured here for the software path; the Direct3D path measures inside CreateRenderDevice.
    MeasureVBlankPeriod();
    return 0;
}

int StopGraphicsDevice()
{
    ReleaseProgrammableShaders();
    // The desktop mode is restored after software drawing or a switched-desktop full screen; other
    // hardware sessions skip it.
    if (g_device.hardwareActive == 0 || g_device.vistaFullScreen != 0) {
        RestoreDesktopDisplayMode();
    }
    g_device.vistaFullScreen = 0;
    // Release follows dependencies: surfaces and the volume texture, then the device, then the
    // Direct3D object, DirectDraw, and last the DLL. ReleaseObject skips nulls, so a stop after a
    // partial start works too.
    ReleaseObject(g_device.depthSurface);
    ReleaseObject(g_device.subBackBuffer);
    ReleaseObject(g_device.backBuffer);
    ReleaseObject(g_device.brightnessVolume);
    ReleaseObject(g_device.swapChain);
    ReleaseStagingSurfaces();
    if (g_device.device != nullptr) {
        g_device.deviceEx = nullptr;
        ReleaseObject(g_device.device);
        LogAdd("Direct3DDevice9 の解放 2\n");
    }
    ForgetDeviceStateCache();
    g_device.direct3DEx = nullptr;
    ReleaseObject(g_device.direct3D);
    ReleaseDirectDrawObject();
    if (g_device.library != nullptr) {
        qzp::FreeLibrary(g_device.library);
        g_device.library = nullptr;
        LogAdd("Direct3D9 DLL の解放 1\n");
    }
    g_device.hardwareActive = 0;
    // The mode list is forgotten so the next query rebuilds it.
    FreeDisplayModeList();
    return 0;
}
