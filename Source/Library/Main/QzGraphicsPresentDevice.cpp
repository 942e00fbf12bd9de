// Creating the device itself: the present parameters for window mode and the two
// full-screen variants, multisample negotiation, and the chain of attempts (mixed vertex
// processing first when the adapter has shader model 2, then software vertex processing;
// a failing extended device turns the extended interfaces off for the rest of the run).
#include <cstring>

#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzMemImg.h"
#include "QzScreen.h"
#include "QzSystem.h"
#include "QzSystemReport.h"
#include "Windows/QzWindowAccess.h"

namespace {

// The back-buffer format for a full-screen depth; 0 for a depth the device cannot show.
qzp::D3DFORMAT FullScreenFormat()
{
    // A colour depth of 0 counts as 16, so a screen whose depth was never set gets a 16-bit back
    // buffer; any depth other than 16 or 32 returns 0, which the caller treats as unsupported.
    const int depth = g_screen.colorDepth != 0 ? g_screen.colorDepth : 16;
    if (depth == 32) return qzp::D3DFMT_X8R8G8B8;
    if (depth != 16) return 0;
    // For 16-bit, R5G6B5 is used when the chosen adapter lists at least one display mode in that
    // format; otherwise X1R5G5B5 is used.
    const bool has565 = g_device.direct3D->GetAdapterModeCount(ChosenAdapter(), qzp::D3DFMT_R5G6B5) > 0;
    return has565 ? qzp::D3DFMT_R5G6B5 : qzp::D3DFMT_X1R5G5B5;
}

// Window mode: the desktop's format decides the screen depth.
qzp::D3DFORMAT WindowedFormat()
{
    qzp::D3DDISPLAYMODE mode{};
    // If the display mode cannot be read, X8R8G8B8 is returned and the screen depth and image type
    // stay as they were.
    if (g_device.direct3D->GetAdapterDisplayMode(0, &mode) != qzp::D3D_OK) return qzp::D3DFMT_X8R8G8B8;
    // X8R8G8B8 sets depth 32 and image type 1, and the three 16-bit formats set depth 16 and type
    // 0. Any other format changes neither, but it is still returned as the back-buffer format.
    switch (mode.Format) {
    case qzp::D3DFMT_X8R8G8B8:
        g_screen.colorDepth = 32;
        SetMemImgDefaultType(1);
        break;
    case qzp::D3DFMT_R5G6B5:
    case qzp::D3DFMT_X1R5G5B5:
    case qzp::D3DFMT_A1R5G5B5:
        g_screen.colorDepth = 16;
        SetMemImgDefaultType(0);
        break;
    default:
        break;
    }
    return mode.Format;
}

// Tries one device; true when it was made.
bool TryCreate(qzp::DWORD flags, qzp::D3DPRESENT_PARAMETERS* params, qzp::D3DDISPLAYMODEEX* mode)
{
    qzp::HWND focus = GetMainWindowHandle();
    // With the extended interface, the device is stored in both deviceEx and device, so later code
    // can always call through device. A success code with a null device still counts as a failure.
    if (g_device.direct3DEx != nullptr) {
        qzp::IDirect3DDevice9Ex* device = nullptr;
        if (g_device.direct3DEx->CreateDeviceEx(ChosenAdapter(), qzp::D3DDEVTYPE_HAL, focus, flags, params, mode,
                                                &device) != qzp::D3D_OK ||
            device == nullptr) {
            return false;
        }
        g_device.deviceEx = device;
        g_device.device = device;
        return true;
    }
    qzp::IDirect3DDevice9* device = nullptr;
    if (g_device.direct3D->CreateDevice(ChosenAdapter(), qzp::D3DDEVTYPE_HAL, focus, flags, params, &device) !=
            qzp::D3D_OK ||
        device == nullptr) {
        return false;
    }
    g_device.device = device;
    return true;
}

}  // namespace

// Lowers the multisample type until the back-buffer format accepts it in pass 0, then until D16
// depth accepts it in pass 1. Pass 1 starts from the type pass 0 reached. If either pass reaches
// 0, type and quality are both zeroed. Otherwise quality is clamped to the smaller level count
// minus one. For example, colour with 3 levels, depth with 2 levels and a requested quality of 5
// ends at quality 1. The function returns 0 in every case.
int NegotiateMultiSample(qzp::D3DFORMAT format, int windowed, int* type, int* quality)
{
    qzp::DWORD levels[2] = {0, 0};
    const qzp::D3DFORMAT formats[2] = {format, qzp::D3DFMT_D16};
    for (int pass = 0; pass < 2; ++pass) {
        while (*type > 0 &&
               g_device.direct3D->CheckDeviceMultiSampleType(0, qzp::D3DDEVTYPE_HAL, formats[pass], windowed,
                                                             static_cast<qzp::DWORD>(*type),
                                                             &levels[pass]) != qzp::D3D_OK) {
            --*type;
        }
        if (*type <= 0) {
            *type = 0;
            *quality = 0;
            return 0;
        }
    }
    const int fewest = static_cast<int>(levels[0] < levels[1] ? levels[0] : levels[1]);
    if (*quality > fewest - 1) *quality = fewest - 1;
    if (*quality < 0) *quality = 0;
    return 0;
}

int CreatePresentDevice()
{
    const bool windowed = GetWindowModeFlag() != 0;
    // A full-screen request is built with windowed present parameters when the OS code is at least
    // 264 and a present rectangle, 320x240 emulation or automatic 320 emulation is in effect.
    const bool vistaFullScreen = !windowed && g_osCode >= 264 &&
                                 (g_deviceSettings.presentRectSet != 0 || g_deviceSettings.emulate320x240 != 0 ||
                                  g_screen.autoEmulation320 != 0);
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);

    qzp::D3DPRESENT_PARAMETERS params{};
    qzp::D3DDISPLAYMODEEX mode{};
    bool useMode = false;
    params.BackBufferWidth = static_cast<qzp::UINT>(width);
    params.BackBufferHeight = static_cast<qzp::UINT>(height);
    params.BackBufferCount = 1;
    params.hDeviceWindow = GetDrawWindow();
    params.PresentationInterval =
        g_deviceSettings.notWaitVSync == 0 ? qzp::D3DPRESENT_INTERVAL_ONE : qzp::D3DPRESENT_INTERVAL_IMMEDIATE;
    if (windowed) {
        params.Windowed = 1;
        params.BackBufferFormat = WindowedFormat();
        // Policy 2, which SetDesktopCompositionOff(nonzero) sets, skips the
        // SetDesktopComposition(1) call in window mode.
        if (g_deviceSettings.compositionPolicy != 2) SetDesktopComposition(1);
    } else {
        const qzp::D3DFORMAT format = FullScreenFormat();
        // Returns whatever LogAdd returns.
        if (format == 0) return LogAdd("非対応のバックバッファービット深度が指定されました\n");
        params.BackBufferFormat = format;
        if (vistaFullScreen) {
            params.Windowed = 1;
        } else {
            params.Windowed = 0;
            params.FullScreen_RefreshRateInHz = static_cast<qzp::UINT>(g_screen.refreshRate);
            // The extended display mode is filled only for true full-screen. TryCreate passes it
            // only to CreateDeviceEx; plain CreateDevice never receives it.
            mode.Size = 24;
            mode.Width = static_cast<qzp::UINT>(width);
            mode.Height = static_cast<qzp::UINT>(height);
            mode.RefreshRate = static_cast<qzp::UINT>(g_screen.refreshRate);
            mode.Format = format;
            mode.ScanLineOrdering = 1;  // progressive
            useMode = true;
            // Policy 1, which SetDesktopCompositionOff(0) sets, keeps composition as it is.
            // Otherwise composition is switched off, and the change is logged only when the call
            // returns 1.
            if (g_deviceSettings.compositionPolicy != 1 && SetDesktopComposition(0) == 1) {
                LogAdd("Desktop Window Manager を無効にしました\n");
            }
        }
    }
    // The negotiated type and quality are written back into the settings, so they record what the
    // device was really made with.
    if (g_deviceSettings.multiSampleType > 0) {
        int type = g_deviceSettings.multiSampleType;
        int quality = g_deviceSettings.multiSampleQuality;
        NegotiateMultiSample(params.BackBufferFormat, params.Windowed, &type, &quality);
        g_deviceSettings.multiSampleType = type;
        g_deviceSettings.multiSampleQuality = quality;
    } else {
        g_deviceSettings.multiSampleQuality = 0;
    }
    const bool multiSample = g_deviceSettings.multiSampleType > 0;
    params.MultiSampleType = static_cast<qzp::D3DMULTISAMPLE_TYPE>(g_deviceSettings.multiSampleType);
    params.MultiSampleQuality = static_cast<qzp::DWORD>(g_deviceSettings.multiSampleQuality);
    // A multisampled back buffer must use the discard swap effect and cannot be lockable. Without
    // multisampling, the back buffer is copied on present and made lockable.
    params.SwapEffect = multiSample ? qzp::D3DSWAPEFFECT_DISCARD : qzp::D3DSWAPEFFECT_COPY;
    params.Flags = multiSample ? 0 : qzp::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    g_device.backBufferFormat = params.BackBufferFormat;

    // These flags are added to every creation attempt.
    const qzp::DWORD common = (g_deviceSettings.multiThreaded != 0 ? qzp::D3DCREATE_MULTITHREADED : 0u) |
                              (GetFpuPreserve() != 0 ? qzp::D3DCREATE_FPU_PRESERVE : 0u);
    qzp::D3DDISPLAYMODEEX* modeArg = useMode ? &mode : nullptr;
    bool made = false;
    if (g_deviceSettings.notHardwareVertexProcessing == 0) {
        qzp::D3DCAPS9 caps{};
        g_device.direct3D->GetDeviceCaps(ChosenAdapter(), qzp::D3DDEVTYPE_HAL, &caps);
        // The low word of each version holds the major version in its high byte and the minor in
        // its low byte, so 0x200 is version 2.0.
        const int vs = static_cast<int>(caps.VertexShaderVersion & 0xFFFF);
        const int ps = static_cast<int>(caps.PixelShaderVersion & 0xFFFF);
        g_device.shaderModel2 = vs >= 0x200 && ps >= 0x200 ? 1 : 0;
        g_device.adapterVertexShaderVersion = vs;
        LogAdd(g_device.direct3DEx != nullptr ? "IDirect3DDevice9Ex オブジェクトを取得します.... "
                                              : "IDirect3DDevice9 オブジェクトを取得します.... ");
        // Mixed vertex processing is asked for only with shader model 2. Without it, this first
        // attempt already uses software vertex processing.
        const qzp::DWORD flags = (g_device.shaderModel2 != 0 ? qzp::D3DCREATE_MIXED_VERTEXPROCESSING
                                                             : qzp::D3DCREATE_SOFTWARE_VERTEXPROCESSING) |
                                 common;
        made = TryCreate(flags, &params, modeArg);
        if (made) LogAdd("ハードウエア頂点演算を使用します\n");
    }
    // This is the fallback attempt, reached when hardware processing was turned off or the first
    // attempt failed. Clearing shaderModel2 records that mixed processing is not in use.
    if (!made) {
        g_device.shaderModel2 = 0;
        made = TryCreate(qzp::D3DCREATE_SOFTWARE_VERTEXPROCESSING | common, &params, modeArg);
        if (!made) {
            // An extended-device failure returns -2, separate from the plain-device failure
            // result, and sets notAllowEx.
            if (g_device.direct3DEx != nullptr) {
                g_deviceSettings.notAllowEx = 1;
                LogAdd("Direct3DDevice9Ex の作成に失敗しました\n");
                return -2;
            }
            return LogAdd("Direct3DDevice9 の作成に失敗しました\n");
        }
        LogAdd("ソフトウエア頂点演算を使用します\n");
    }
    g_device.vistaFullScreen = vistaFullScreen ? 1 : 0;

    // A frame latency of 1 is set only on an extended device.
    if (g_device.deviceEx != nullptr) g_device.deviceEx->SetMaximumFrameLatency(1);
    g_device.device->SetRenderState(qzp::D3DRS_ZENABLE, qzp::D3DZB_TRUE);
    // Show the background colour at once, whatever the window held before.
    const qzp::D3DCOLOR clear = ClearColorValue();
    // Three clear-and-present cycles put the colour on screen. The final Clear leaves the back
    // buffer holding it as well.
    for (int i = 0; i < 3; ++i) {
        g_device.device->Clear(0, nullptr, qzp::D3DCLEAR_TARGET, clear, 1.0f, 0);
        g_device.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    g_device.device->Clear(0, nullptr, qzp::D3DCLEAR_TARGET, clear, 1.0f, 0);
    // swapChain is null whenever it could not be fetched.
    if (g_device.device->GetSwapChain(0, &g_device.swapChain) != qzp::D3D_OK) g_device.swapChain = nullptr;
    return 0;
}
