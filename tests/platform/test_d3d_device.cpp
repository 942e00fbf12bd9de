// The rendering device as the engine meets it: the "d3d9.dll" module and its two exports,
// the adapter, the format checks, device creation, presenting to the window (seen in the
// headless frame store), device loss, shaders, and every fault and capability override the
// control surface offers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Backend/QzpBackend.h"
#include "Direct3D/QzpD3DShaders.h"
#include "QzD3DTestDevice.h"
#include "System/QzpModule.h"
#include "Control/QzpControlDisplay.h"
#include "Window/QzpDisplayMode.h"

using namespace qzp;

namespace {

// ---- Module and adapter -------------------------------------------------------------------

using Create9Fn = IDirect3D9* (*)(UINT);
using Create9ExFn = HRESULT (*)(UINT, IDirect3D9Ex**);

class D3DModule : public ::testing::Test {
protected:
    // Every test here starts from the headless backend, so presented frames go to the frame store
    // that control::LastPresentedFrame reads instead of a real screen.
    void SetUp() override { control::UseBackend("headless"); }
    // The control settings are set through free functions and are not tied to one test. Resetting
    // faults, refused formats and the desktop depth here keeps a fault, a refused format or the
    // 16-bit desktop from one test out of the next. The display-mode list is not reset here, so
    // the test that sets it empties it itself.
    void TearDown() override
    {
        control::ClearFaults();
        control::AllowAllDeviceFormats();
        control::SetDesktopColorDepth(32);
    }
};

TEST_F(D3DModule, TheLibraryExportsBothCreationFunctions)
{
    // The module name is matched without regard to case: this test loads "D3D9.DLL" and the next
    // one loads and hides "d3d9.dll".
    HMODULE module = LoadLibraryA("D3D9.DLL");
    ASSERT_NE(module, nullptr);
    auto create9 = reinterpret_cast<Create9Fn>(GetProcAddress(module, "Direct3DCreate9"));
    auto create9Ex = reinterpret_cast<Create9ExFn>(GetProcAddress(module, "Direct3DCreate9Ex"));
    ASSERT_NE(create9, nullptr);
    ASSERT_NE(create9Ex, nullptr);
    // Only the two D3D9 entry points exist. Asking for the older creation function returns null,
    // just as for any unknown name.
    EXPECT_EQ(GetProcAddress(module, "Direct3DCreate8"), nullptr);

    IDirect3D9* plain = create9(D3D_SDK_VERSION);
    ASSERT_NE(plain, nullptr);
    // Any SDK version other than D3D_SDK_VERSION, such as 31 here, is refused with a null object
    // rather than an error code.
    EXPECT_EQ(create9(31), nullptr);  // another SDK version
    IDirect3D9Ex* ex = nullptr;
    ASSERT_EQ(create9Ex(D3D_SDK_VERSION, &ex), D3D_OK);
    ASSERT_NE(ex, nullptr);
    // The Ex object answers both interfaces, the plain one only its own.
    void* asked = nullptr;
    // Asking the Ex object for the plain interface adds a reference to it. The returned pointer
    // must be released, or the later Release calls would not bring the object to zero.
    EXPECT_EQ(ex->QueryInterface(IID_IDirect3D9, &asked), S_OK);
    static_cast<IUnknown*>(asked)->Release();
    EXPECT_EQ(plain->QueryInterface(IID_IDirect3D9Ex, &asked), E_NOINTERFACE);
    ex->Release();
    plain->Release();
    // FreeLibrary succeeds only because this load is balanced by this free.
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(D3DModule, HiddenModuleOrFunctionIsNotFound)
{
    control::HideModule("d3d9.dll");
    // A hidden module makes LoadLibraryA fail outright, so the engine sees the same thing as a
    // machine with no such library.
    EXPECT_EQ(LoadLibraryA("d3d9.dll"), nullptr);
    // ClearFaults also lifts the hidden module, which is why the load just below succeeds.
    control::ClearFaults();

    // Hiding a single export leaves the module loadable and its other export reachable.
    control::HideFunction("d3d9.dll", "Direct3DCreate9Ex");
    HMODULE module = LoadLibraryA("d3d9.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "Direct3DCreate9Ex"), nullptr);
    EXPECT_NE(GetProcAddress(module, "Direct3DCreate9"), nullptr);
    FreeLibrary(module);
}

TEST_F(D3DModule, CreationFailsWhenToldTo)
{
    // The count 1 makes only the next call fail. Without a count, as for Direct3DCreate9Ex below,
    // the fault stays in place until ClearFaults.
    control::FailCall("Direct3DCreate9", 1);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    IDirect3D9* again = Direct3DCreate9(D3D_SDK_VERSION);  // the failure was used up
    ASSERT_NE(again, nullptr);
    again->Release();
    control::FailCall("Direct3DCreate9Ex");
    // The output pointer is preset to a non-null value so the check below proves that a failed
    // creation writes null to it and does not leave it untouched.
    IDirect3D9Ex* ex = reinterpret_cast<IDirect3D9Ex*>(1);
    EXPECT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &ex), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(ex, nullptr);
}

TEST_F(D3DModule, OneAdapterWithAFixedIdentityAndTheDesktopMode)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Exactly one adapter is reported, so adapter index 1 is out of range everywhere below.
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 first{}, second{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &first), D3D_OK);
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &second), D3D_OK);
    EXPECT_NE(std::string(first.Description).find("software rasteriser"), std::string::npos);
    EXPECT_TRUE(IsEqualGUID(first.DeviceIdentifier, second.DeviceIdentifier));
    const GUID zero{};
    EXPECT_FALSE(IsEqualGUID(first.DeviceIdentifier, zero));
    // Any adapter index other than 0 is rejected with D3DERR_INVALIDCALL.
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &first), D3DERR_INVALIDCALL);

    // The adapter's display format follows the desktop colour depth: a depth of 32 reports
    // X8R8G8B8 and a depth of 16 reports R5G6B5. Width and height come from the backend's desktop
    // mode in both cases.
    struct Case {
        int depth;
        D3DFORMAT format;
    } cases[] = {{32, D3DFMT_X8R8G8B8}, {16, D3DFMT_R5G6B5}};
    for (const Case& c : cases) {
        control::SetDesktopColorDepth(c.depth);
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
        EXPECT_EQ(mode.Format, c.format);
        int w = 0, h = 0, bits = 0;
        Backend().desktopMode(&w, &h, &bits);
        EXPECT_EQ(mode.Width, static_cast<UINT>(w));
        EXPECT_EQ(mode.Height, static_cast<UINT>(h));
    }
    d3d->Release();
}

TEST_F(D3DModule, AdapterModesListCommonSizesForBothDesktopFormats)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Only the two display formats have mode lists. Each list has at least two modes, and 640×480
    // must be among them.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        const UINT count = d3d->GetAdapterModeCount(0, format);
        ASSERT_GE(count, 2u);
        bool has640 = false;
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode{};
            ASSERT_EQ(d3d->EnumAdapterModes(0, format, i, &mode), D3D_OK);
            EXPECT_EQ(mode.Format, format);
            has640 = has640 || (mode.Width == 640 && mode.Height == 480);
        }
        EXPECT_TRUE(has640);
        D3DDISPLAYMODE past{};
        // An index equal to the count is one past the end and must be rejected.
        EXPECT_EQ(d3d->EnumAdapterModes(0, format, count, &past), D3DERR_INVALIDCALL);
    }
    // A8R8G8B8 is not a display format, so it has no modes at all.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    // Refusing a device format also empties that format's mode list. The refusal is lifted by
    // AllowAllDeviceFormats in TearDown.
    control::RefuseDeviceFormat(D3DFMT_R5G6B5);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    d3d->Release();
}

// The adapter sees the display: its modes are the display's at each format's depth, and its
// display mode follows a full-screen switch and the way back.
TEST_F(D3DModule, AdapterModesAndDisplayModeFollowTheDisplay)
{
    // Each entry gives width, height, depth and refresh rate. Both adapter formats list the same
    // two modes in the same order, each reported with its own format.
    control::SetDisplayModes({{1024, 768, 32, 75}, {800, 600, 32, 75}});
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        ASSERT_EQ(d3d->GetAdapterModeCount(0, format), 2u);
        D3DDISPLAYMODE first{}, second{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, format, 0, &first), D3D_OK);
        ASSERT_EQ(d3d->EnumAdapterModes(0, format, 1, &second), D3D_OK);
        EXPECT_EQ(first.Width, 1024u);
        EXPECT_EQ(first.Height, 768u);
        EXPECT_EQ(second.Width, 800u);
        EXPECT_EQ(second.Height, 600u);
        EXPECT_EQ(second.RefreshRate, 75u);
        EXPECT_EQ(second.Format, format);
    }

    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    mode.dmBitsPerPel = 16;
    // A 16-bit full-screen mode makes the adapter report R5G6B5, the same mapping the desktop
    // depth uses.
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    D3DDISPLAYMODE shown{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &shown), D3D_OK);
    EXPECT_EQ(shown.Width, 800u);
    EXPECT_EQ(shown.Height, 600u);
    EXPECT_EQ(shown.RefreshRate, 75u);
    EXPECT_EQ(shown.Format, D3DFMT_R5G6B5);

    // Passing null with no flags goes back to the desktop mode. With the depth reset to 32 that
    // reads as X8R8G8B8 at the backend's desktop size.
    ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &shown), D3D_OK);
    int w = 0, h = 0, bits = 0;
    Backend().desktopMode(&w, &h, &bits);
    EXPECT_EQ(shown.Width, static_cast<UINT>(w));
    EXPECT_EQ(shown.Height, static_cast<UINT>(h));
    EXPECT_EQ(shown.Format, D3DFMT_X8R8G8B8);
    d3d->Release();
    // An empty list puts the display modes back to their default for the tests that follow.
    control::SetDisplayModes({});
}

// One row of a format-check table: the usage flags and resource type asked about, the format
// checked, and the exact HRESULT expected.
struct CheckCase {
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
};

TEST_F(D3DModule, CheckDeviceFormatAnswersForWhatTheRasteriserKeeps)
{
    // Plain textures accept the 16- and 32-bit RGB formats and all five DXT formats. As render
    // targets, only the uncompressed 16- and 32-bit RGB formats pass, with float and wide formats
    // refused. Depth surfaces accept D16, D24X8 and D32 but not D24S8. Volume textures take
    // uncompressed formats only.
    const DWORD rt = D3DUSAGE_RENDERTARGET;
    const CheckCase cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},          {0, D3DRTYPE_TEXTURE, D3DFMT_X1R5G5B5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},        {0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},            {0, D3DRTYPE_TEXTURE, D3DFMT_DXT2, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT3, D3D_OK},            {0, D3DRTYPE_TEXTURE, D3DFMT_DXT4, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},            {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_L8, D3DERR_NOTAVAILABLE}, {rt, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
        {rt, D3DRTYPE_TEXTURE, D3DFMT_X1R5G5B5, D3D_OK},       {rt, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {rt, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},       {rt, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
        {rt, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {rt, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16, D3DERR_NOTAVAILABLE},
        {rt, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3DERR_NOTAVAILABLE},
        {rt, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F, D3DERR_NOTAVAILABLE},
        {rt, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3DERR_NOTAVAILABLE}, {rt, D3DRTYPE_TEXTURE, D3DFMT_L16, D3DERR_NOTAVAILABLE},
        {rt, D3DRTYPE_TEXTURE, D3DFMT_V8U8, D3DERR_NOTAVAILABLE}, {rt, D3DRTYPE_TEXTURE, D3DFMT_G16R16F, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_D16, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
    };
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "usage " << c.usage << " type " << c.type << " format " << c.format);
        // Each case is run against both display formats, which shows the answer depends only on
        // the checked format and usage, not on the adapter format.
        for (D3DFORMAT adapter : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
            EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapter, c.usage, c.type, c.format), c.expected);
        }
    }
    // The adapter format must be one of the two display formats. A8R8G8B8 there is a call error,
    // not a missing format.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5),
              D3DERR_INVALIDCALL);  // not a display format

    // Depth with every colour target; multisampling: one sample only.
    for (D3DFORMAT depth : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32}) {
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, depth), D3D_OK);
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, depth), D3D_OK);
    }
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    DWORD levels = 99;
    // levels is preset to 99 so the checks show the call always overwrites it: 1 when single
    // sampling succeeds, 0 when a multisample count is refused.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, 4, &levels),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(levels, 0u);
    // Single sampling is also accepted when the surface format is a depth format.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D16, TRUE, D3DMULTISAMPLE_NONE, &levels), D3D_OK);
    d3d->Release();
}

TEST_F(D3DModule, RefusedFormatsFailEveryCheck)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    const D3DFORMAT refused[] = {D3DFMT_A4R4G4B4, D3DFMT_DXT3, D3DFMT_D16, D3DFMT_X8R8G8B8};
    for (D3DFORMAT f : refused) control::RefuseDeviceFormat(f);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_X8R8G8B8),
              D3DERR_NOTAVAILABLE);
    // The render-target format R5G6B5 differs from the adapter format here. The match fails only
    // because D16 is refused, as the D24X8 check two lines down succeeds with the same pair.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    // What is not refused still passes.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D24X8), D3D_OK);
    // After AllowAllDeviceFormats, a format refused a moment ago passes again on the same object,
    // so refusals are looked up on each check rather than remembered in the object.
    control::AllowAllDeviceFormats();
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4), D3D_OK);
    d3d->Release();
}

// ---- Devices ------------------------------------------------------------------------------

class Device9 : public d3dtest::DeviceTest {
protected:
    // The DeviceTest base supplies d3d_, device_, hwnd_ and backBuffer_. The tests in this fixture
    // rely on the 8×4 size passed here: back-buffer sizes of 8 and 4, and 32-pixel presented
    // frames.
    void SetUp() override { Open(8, 4); }
};

TEST_F(Device9, CreationFillsTheParametersAndChecksThem)
{
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice9* device = nullptr;
    // No window at all.
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_INVALIDCALL);
    // Size and format come from the focus window's client area and the desktop.
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    // Width, height and format left at zero in the parameters are filled in by CreateDevice: 8×4
    // from the window's client area and X8R8G8B8 from the 32-bit desktop.
    EXPECT_EQ(pp.BackBufferWidth, 8u);
    EXPECT_EQ(pp.BackBufferHeight, 4u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    DWORD zenable = 0;
    ASSERT_EQ(device->GetRenderState(D3DRS_ZENABLE, &zenable), D3D_OK);
    // Asking for an automatic depth buffer also turns depth testing on, and the depth surface has
    // the requested D16 format.
    EXPECT_EQ(zenable, D3DZB_TRUE);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(depth->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_D16);
    depth->Release();
    device->Release();

    struct Bad {
        const char* name;
        UINT adapter;
        D3DDEVTYPE type;
        DWORD flags;
        D3DFORMAT format;
        HRESULT expected;
    } bad[] = {
        {"second adapter", 1, D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
        {"reference device", 0, D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
        {"no vertex processing", 0, D3DDEVTYPE_HAL, 0, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
        {"two vertex processings", 0, D3DDEVTYPE_HAL,
         D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
        {"float back buffer", 0, D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DFMT_A16B16G16R16F,
         D3DERR_INVALIDCALL},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        D3DPRESENT_PARAMETERS p{};
        p.Windowed = TRUE;
        p.BackBufferFormat = b.format;
        p.hDeviceWindow = hwnd_;
        // The output is preset to a non-null value before each bad call to prove that every
        // refusal writes null. The reference device is reported as not available, while a bad
        // adapter, bad vertex-processing flags or a float back buffer are call errors.
        device = reinterpret_cast<IDirect3DDevice9*>(1);
        EXPECT_EQ(d3d_->CreateDevice(b.adapter, b.type, hwnd_, b.flags, &p, &device), b.expected);
        EXPECT_EQ(device, nullptr);
    }
}

TEST_F(Device9, PresentHandsTheBackBufferToTheWindow)
{
    // The frame store numbers each present, so comparing against the number read before shows
    // exactly one new frame.
    const long before = control::LastPresentedFrame().number;
    ClearTarget(0x80112233u);
    const D3DRECT right{4, 0, 8, 4};
    // The rectangle {4, 0, 8, 4} covers columns 4 to 7, the right half of the 8×4 buffer. The
    // presented pixels drop the alpha byte: 0x80112233 is shown as 0x112233.
    ASSERT_EQ(device_->Clear(1, &right, D3DCLEAR_TARGET, 0x00445566u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    control::PresentedFrame frame = control::LastPresentedFrame();
    EXPECT_EQ(frame.number, before + 1);
    EXPECT_EQ(frame.hwnd, hwnd_);
    ASSERT_EQ(frame.width, 8);
    ASSERT_EQ(frame.height, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(frame.pixels[y * 8 + x], x < 4 ? 0x112233u : 0x445566u) << x << "," << y;
        }
    }

    // The swap chain with a source rectangle: the right half stretched over the whole client area.
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device_->GetSwapChain(0, &chain), D3D_OK);
    // Stretching the 4×4 right half over the 8×4 client area fills all 32 pixels with 0x445566.
    const RECT source{4, 0, 8, 4};
    ASSERT_EQ(chain->Present(&source, nullptr, nullptr, nullptr, 0), D3D_OK);
    frame = control::LastPresentedFrame();
    EXPECT_EQ(frame.pixels, std::vector<uint32_t>(32, 0x445566u));

    // A destination rectangle: the left half of the picture into the client's right half; the
    // left half keeps what was shown before.
    const RECT left{0, 0, 4, 4};
    // The source is now the left half (0x112233) and the destination the client's right half.
    // Columns 0 to 3 keep the 0x445566 from the previous present, and columns 4 to 7 get 0x112233.
    ASSERT_EQ(chain->Present(&left, &source, nullptr, nullptr, 0), D3D_OK);
    frame = control::LastPresentedFrame();
    for (int x = 0; x < 8; ++x) EXPECT_EQ(frame.pixels[x], x < 4 ? 0x445566u : 0x112233u) << x;

    // An override window takes the picture instead.
    HWND other = CreateWindowExA(0, "D3DTest", "other", WS_POPUP, 0, 0, 8, 4, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // The destination window override changes which window is recorded in the frame, not which
    // back buffer is shown.
    ASSERT_EQ(device_->Present(nullptr, nullptr, other, nullptr), D3D_OK);
    EXPECT_EQ(control::LastPresentedFrame().hwnd, other);
    DestroyWindow(other);
    // Presenting to a window that is gone fails.
    EXPECT_NE(device_->Present(nullptr, nullptr, other, nullptr), D3D_OK);
    // Not inside a scene.
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Present between BeginScene and EndScene is a call error. EndScene still runs afterwards so
    // the device is not left inside a scene.
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    chain->Release();
}

TEST_F(Device9, SixteenBitBackBuffersPresentWidened)
{
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(CreateDevice(8, 4, D3DFMT_R5G6B5, &device), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF8000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // 0x00FF8000 stored as R5G6B5 keeps red 31, green 32 and blue 0. Widening repeats the top bits
    // into the low bits: 31 becomes 0xFF, and 32 becomes (32 << 2) | (32 >> 4) = 0x82. So every
    // pixel reads 0xFF8200.
    EXPECT_EQ(control::LastPresentedFrame().pixels, std::vector<uint32_t>(32, 0xFF8200u));
    device->Release();
}

TEST_F(Device9, ALostDeviceStaysLostUntilANewOneIsMade)
{
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    // LoseDevice marks the existing device lost. Present through the device or its swap chain then
    // fails, and the frame number does not advance.
    control::LoseDevice();
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    const long before = control::LastPresentedFrame().number;
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device_->GetSwapChain(0, &chain), D3D_OK);
    EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3DERR_DEVICELOST);
    chain->Release();
    EXPECT_EQ(control::LastPresentedFrame().number, before);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);

    IDirect3DDevice9* fresh = nullptr;
    // A device created after the loss starts out fine and presents, while the old one stays lost.
    // The loss belongs to that one device and is not cleared by a later creation.
    ASSERT_EQ(CreateDevice(8, 4, D3DFMT_X8R8G8B8, &fresh), D3D_OK);
    EXPECT_EQ(fresh->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(fresh->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(control::LastPresentedFrame().number, before + 1);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    fresh->Release();
}

TEST_F(Device9, EveryCallFailsByItsNameAndWorksOnceTheFaultIsCleared)
{
    IDirect3DSurface9* rt = nullptr;
    // These objects are made before any fault is set, so cases such as ColorFill, StretchRect,
    // LockRect and GetSurfaceLevel have something to act on.
    ASSERT_EQ(device_->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &rt, nullptr), D3D_OK);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    const auto quad = Quad(0, 0, 2, 2, 0xFFFFFFFFu);
    const std::vector<float> constants(8, 1.0f);
    const D3DMATERIAL9 material{};
    D3DMATERIAL9 materialOut{};
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    const D3DMATRIX identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const D3DVIEWPORT9 viewport{0, 0, 4, 4, 0.0f, 1.0f};
    const RECT scissor{0, 0, 2, 2};
    const std::vector<DWORD> psBlob = d3d::BuildShaderBlob(d3d::kPixelShaderKind, "ps_nonetex_type0");
    const std::vector<DWORD> vsBlob = d3d::BuildShaderBlob(d3d::kVertexShaderKind, "vs_base");
    // The second element uses the same values as D3DDECL_END and ends the declaration.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, 3, 0, 9, 0}, {0xFF, 0, 17, 0, 0, 0}};

    struct Case {
        const char* name;
        std::function<HRESULT()> call;
    };
    // Releasing only non-null objects matters because a failed creation leaves its output null.
    const auto release = [](IUnknown* object) {
        if (object != nullptr) object->Release();
    };
    // Each case is keyed by the call name that FailCall uses. A lambda wraps the call, releases
    // whatever it created, and pairs BeginScene with EndScene, so the case can run three times in
    // a row without leaking or leaving a scene open.
    const std::vector<Case> cases = {
        {"CreateDevice", [&] {
             IDirect3DDevice9* d = nullptr;
             HRESULT hr = CreateDevice(8, 4, D3DFMT_X8R8G8B8, &d);
             release(d);
             return hr;
         }},
        {"CreateTexture", [&] {
             IDirect3DTexture9* t = nullptr;
             HRESULT hr = device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
             release(t);
             return hr;
         }},
        {"CreateVolumeTexture", [&] {
             IDirect3DVolumeTexture9* t = nullptr;
             HRESULT hr = device_->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &t, nullptr);
             release(t);
             return hr;
         }},
        {"CreateVertexBuffer", [&] {
             IDirect3DVertexBuffer9* b = nullptr;
             HRESULT hr = device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &b, nullptr);
             release(b);
             return hr;
         }},
        {"CreateIndexBuffer", [&] {
             IDirect3DIndexBuffer9* b = nullptr;
             HRESULT hr = device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &b, nullptr);
             release(b);
             return hr;
         }},
        {"CreateRenderTarget", [&] {
             IDirect3DSurface9* s = nullptr;
             HRESULT hr = device_->CreateRenderTarget(4, 4, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr);
             release(s);
             return hr;
         }},
        {"CreateDepthStencilSurface", [&] {
             IDirect3DSurface9* s = nullptr;
             HRESULT hr = device_->CreateDepthStencilSurface(4, 4, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr);
             release(s);
             return hr;
         }},
        {"CreateOffscreenPlainSurface", [&] {
             IDirect3DSurface9* s = nullptr;
             HRESULT hr = device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr);
             release(s);
             return hr;
         }},
        {"LockRect", [&] {
             D3DLOCKED_RECT locked{};
             HRESULT hr = tex->LockRect(0, &locked, nullptr, 0);
             if (hr == D3D_OK) tex->UnlockRect(0);
             return hr;
         }},
        {"GetSurfaceLevel", [&] {
             IDirect3DSurface9* s = nullptr;
             HRESULT hr = tex->GetSurfaceLevel(0, &s);
             release(s);
             return hr;
         }},
        {"Present", [&] { return device_->Present(nullptr, nullptr, nullptr, nullptr); }},
        {"GetBackBuffer", [&] {
             IDirect3DSurface9* s = nullptr;
             HRESULT hr = device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
             release(s);
             return hr;
         }},
        {"GetSwapChain", [&] {
             IDirect3DSwapChain9* c = nullptr;
             HRESULT hr = device_->GetSwapChain(0, &c);
             release(c);
             return hr;
         }},
        {"GetDeviceCaps", [&] {
             D3DCAPS9 caps{};
             return device_->GetDeviceCaps(&caps);
         }},
        {"TestCooperativeLevel", [&] { return device_->TestCooperativeLevel(); }},
        {"Clear", [&] { return device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); }},
        {"ColorFill", [&] { return device_->ColorFill(rt, nullptr, 0); }},
        {"StretchRect", [&] { return device_->StretchRect(backBuffer_, nullptr, rt, nullptr, D3DTEXF_POINT); }},
        {"SetRenderTarget", [&] { return device_->SetRenderTarget(0, backBuffer_); }},
        {"SetDepthStencilSurface", [&] { return device_->SetDepthStencilSurface(nullptr); }},
        {"BeginScene", [&] {
             HRESULT hr = device_->BeginScene();
             if (hr == D3D_OK) device_->EndScene();
             return hr;
         }},
        {"SetRenderState", [&] { return device_->SetRenderState(D3DRS_ALPHAREF, 1); }},
        {"SetTexture", [&] { return device_->SetTexture(1, nullptr); }},
        {"SetTextureStageState", [&] { return device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE); }},
        {"SetSamplerState", [&] { return device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR); }},
        {"SetScissorRect", [&] { return device_->SetScissorRect(&scissor); }},
        {"SetViewport", [&] { return device_->SetViewport(&viewport); }},
        {"SetTransform", [&] { return device_->SetTransform(D3DTS_WORLD, &identity); }},
        {"SetMaterial", [&] { return device_->SetMaterial(&material); }},
        {"GetMaterial", [&] { return device_->GetMaterial(&materialOut); }},
        {"SetLight", [&] { return device_->SetLight(0, &light); }},
        {"LightEnable", [&] { return device_->LightEnable(0, TRUE); }},
        {"SetFVF", [&] { return device_->SetFVF(d3dtest::kColorFvf); }},
        {"CreateVertexDeclaration", [&] {
             IDirect3DVertexDeclaration9* d = nullptr;
             HRESULT hr = device_->CreateVertexDeclaration(elements, &d);
             release(d);
             return hr;
         }},
        {"CreateVertexShader", [&] {
             IDirect3DVertexShader9* s = nullptr;
             HRESULT hr = device_->CreateVertexShader(vsBlob.data(), &s);
             release(s);
             return hr;
         }},
        {"CreatePixelShader", [&] {
             IDirect3DPixelShader9* s = nullptr;
             HRESULT hr = device_->CreatePixelShader(psBlob.data(), &s);
             release(s);
             return hr;
         }},
        {"SetPixelShaderConstantF", [&] { return device_->SetPixelShaderConstantF(0, constants.data(), 2); }},
        {"SetVertexShaderConstantF", [&] { return device_->SetVertexShaderConstantF(0, constants.data(), 2); }},
        {"DrawPrimitiveUP", [&] {
             // The draw runs inside its own scene, and EndScene is called even when the draw
             // fails.
             device_->BeginScene();
             HRESULT hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(d3dtest::ColorVertex));
             device_->EndScene();
             return hr;
         }},
        {"SetDialogBoxMode", [&] { return device_->SetDialogBoxMode(TRUE); }},
    };
    // Each case must succeed, then fail while its fault is set, then succeed again after
    // ClearFaults. That shows the fault alone caused the failure and left no lasting harm.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), D3D_OK);
        // With no count the fault is not used up, so it would go on failing until ClearFaults two
        // lines below.
        control::FailCall(c.name);
        EXPECT_NE(c.call(), D3D_OK);
        control::ClearFaults();
        EXPECT_EQ(c.call(), D3D_OK);
    }
    // A counted failure is used up.
    control::FailCall("CreateTexture", 1);
    IDirect3DTexture9* t = nullptr;
    EXPECT_NE(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    t->Release();
    EXPECT_EQ(device_->GetAvailableTextureMem() > 0, true);
    // GetAvailableTextureMem returns a size rather than an HRESULT, so its fault shows up as 0.
    control::FailCall("GetAvailableTextureMem");
    EXPECT_EQ(device_->GetAvailableTextureMem(), 0u);
    tex->Release();
    rt->Release();
}

TEST_F(Device9, TheExObjectMakesExDevicesWithFrameLatency)
{
    IDirect3D9Ex* ex = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &ex), D3D_OK);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.hDeviceWindow = hwnd_;
    IDirect3DDevice9Ex* device = nullptr;
    // The parameters leave size and format at zero, as CreateDevice fills them in. Mixed vertex
    // processing is accepted here.
    ASSERT_EQ(ex->CreateDeviceEx(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, nullptr, &device),
              D3D_OK);
    EXPECT_EQ(device->SetMaximumFrameLatency(1), D3D_OK);
    UINT latency = 0;
    ASSERT_EQ(device->GetMaximumFrameLatency(&latency), D3D_OK);
    EXPECT_EQ(latency, 1u);
    // Ex devices have no managed pool.
    IDirect3DTexture9* t = nullptr;
    // On an Ex device the managed pool is a call error, so the same texture must go in the default
    // pool.
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    t->Release();
    device->Release();

    control::FailCall("CreateDeviceEx");
    device = reinterpret_cast<IDirect3DDevice9Ex*>(1);
    EXPECT_EQ(ex->CreateDeviceEx(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, nullptr, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    // The plain creation still works on the same object.
    IDirect3DDevice9* plain = nullptr;
    ASSERT_EQ(ex->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &plain), D3D_OK);
    plain->Release();
    ex->Release();
}

TEST_F(Device9, LoweredCapsAreReportedAndEnforced)
{
    // DefaultDeviceCaps gives the unlowered caps, which meet the checks below: textures at least
    // 2048 wide, blend-op and temp-argument support, non-power-of-two textures allowed with
    // conditions, and shader versions of at least 2.0. The low 16 bits of a shader version hold
    // major << 8 | minor, so 0x200 is 2.0.
    D3DCAPS9 caps = control::DefaultDeviceCaps();
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP, 0u);
    EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP, 0u);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 0u);
    EXPECT_GE(caps.VertexShaderVersion & 0xFFFF, 0x200u);
    EXPECT_GE(caps.PixelShaderVersion & 0xFFFF, 0x200u);

    caps.MaxTextureWidth = 256;
    caps.MaxTextureHeight = 128;
    caps.PrimitiveMiscCaps &= ~(D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_TSSARGTEMP);
    caps.TextureCaps = (caps.TextureCaps & ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL) | D3DPTEXTURECAPS_POW2;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps.PixelShaderVersion = 0;
    caps.NumSimultaneousRTs = 1;
    caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // SetDeviceCaps changes what both the device and the Direct3D object report, and what creation
    // and state calls enforce, until ResetDeviceCaps.
    control::SetDeviceCaps(caps);

    D3DCAPS9 seen{};
    ASSERT_EQ(device_->GetDeviceCaps(&seen), D3D_OK);
    EXPECT_EQ(seen.MaxTextureWidth, 256u);
    EXPECT_EQ(seen.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP, 0u);
    EXPECT_NE(seen.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    D3DCAPS9 adapterCaps{};
    ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &adapterCaps), D3D_OK);
    EXPECT_EQ(adapterCaps.PixelShaderVersion, 0u);

    struct Size {
        UINT w, h;
        bool ok;
    } sizes[] = {{256, 128, true}, {512, 64, false}, {64, 256, false}, {100, 64, false}, {64, 32, true}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        IDirect3DTexture9* t = nullptr;
        const HRESULT hr = device_->CreateTexture(s.w, s.h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
        EXPECT_EQ(hr == D3D_OK, s.ok);
        if (t != nullptr) t->Release();
    }
    // Adding the square-only cap makes even the 64×32 texture that passed above fail.
    caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    control::SetDeviceCaps(caps);
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);

    const std::vector<DWORD> ps = d3d::BuildShaderBlob(d3d::kPixelShaderKind, "ps_nonetex_type0");
    IDirect3DPixelShader9* shader = nullptr;
    // With the pixel-shader version at 0, any pixel shader is refused.
    EXPECT_EQ(device_->CreatePixelShader(ps.data(), &shader), D3DERR_INVALIDCALL);
    IDirect3DDevice9* hardware = nullptr;
    // Without the hardware transform-and-lighting cap, asking for hardware vertex processing fails
    // as not available.
    EXPECT_EQ(CreateDevice(8, 4, D3DFMT_X8R8G8B8, &hardware, D3DCREATE_HARDWARE_VERTEXPROCESSING), D3DERR_NOTAVAILABLE);
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    // NumSimultaneousRTs of 1 leaves only render-target index 0, so index 1 is rejected.
    EXPECT_EQ(device_->SetRenderTarget(1, rt), D3DERR_INVALIDCALL);

    // ResetDeviceCaps restores the default caps, which allow pixel shaders and hardware vertex
    // processing again.
    control::ResetDeviceCaps();
    EXPECT_EQ(device_->CreatePixelShader(ps.data(), &shader), D3D_OK);
    shader->Release();
    ASSERT_EQ(CreateDevice(8, 4, D3DFMT_X8R8G8B8, &hardware, D3DCREATE_HARDWARE_VERTEXPROCESSING), D3D_OK);
    hardware->Release();
    caps = control::DefaultDeviceCaps();
    // Raising NumSimultaneousRTs to 4 makes index 1 valid, and clearing that slot with null is
    // accepted too.
    caps.NumSimultaneousRTs = 4;
    control::SetDeviceCaps(caps);
    EXPECT_EQ(device_->SetRenderTarget(1, rt), D3D_OK);
    EXPECT_EQ(device_->SetRenderTarget(1, nullptr), D3D_OK);
    rt->Release();
}

TEST_F(Device9, StoredStatesReadBackAsSet)
{
    const D3DMATERIAL9 material{{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f, 1.0f}, {}, {}, 2.0f};
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    D3DMATERIAL9 back{};
    ASSERT_EQ(device_->GetMaterial(&back), D3D_OK);
    // Materials and transforms are stored bytewise and read back as set, so memcmp can compare
    // them.
    EXPECT_EQ(std::memcmp(&back, &material, sizeof(material)), 0);
    const D3DMATRIX m{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}}};
    ASSERT_EQ(device_->SetTransform(D3DTS_PROJECTION, &m), D3D_OK);
    D3DMATRIX got{};
    ASSERT_EQ(device_->GetTransform(D3DTS_PROJECTION, &got), D3D_OK);
    EXPECT_EQ(std::memcmp(&got, &m, sizeof(m)), 0);
    ASSERT_EQ(device_->GetTransform(D3DTS_VIEW, &got), D3D_OK);  // never set: identity
    EXPECT_EQ(got.m[0][0], 1.0f);
    EXPECT_EQ(got.m[3][0], 0.0f);

    DWORD v = 0;
    ASSERT_EQ(device_->GetRenderState(D3DRS_SRCBLEND, &v), D3D_OK);
    // Render, sampler and stage states start at their standard defaults: SRCBLEND is ONE, stage 0
    // COLOROP is MODULATE, and later stages are DISABLE.
    EXPECT_EQ(v, D3DBLEND_ONE);  // the default
    ASSERT_EQ(device_->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    ASSERT_EQ(device_->GetSamplerState(3, D3DSAMP_ADDRESSU, &v), D3D_OK);
    EXPECT_EQ(v, D3DTADDRESS_CLAMP);
    ASSERT_EQ(device_->GetTextureStageState(0, D3DTSS_COLOROP, &v), D3D_OK);
    EXPECT_EQ(v, D3DTOP_MODULATE);
    ASSERT_EQ(device_->GetTextureStageState(1, D3DTSS_COLOROP, &v), D3D_OK);
    EXPECT_EQ(v, D3DTOP_DISABLE);
    // Indexes at or past the table ends are rejected: kD3DRenderStateCount for render states,
    // stage 8 and sampler 16.
    EXPECT_EQ(device_->SetRenderState(kD3DRenderStateCount, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetSamplerState(16, D3DSAMP_MAGFILTER, 0), D3DERR_INVALIDCALL);

    const std::vector<float> constants(4 * 224, 0.5f);
    // A range is checked as start plus count. Pixel float constants end at 224, so 0+224 fits and
    // 1+224 does not. Vertex float constants end at 256, vertex int constants and pixel bool
    // constants at 16: 14+2 fits and 15+2 does not.
    EXPECT_EQ(device_->SetPixelShaderConstantF(0, constants.data(), 224), D3D_OK);
    EXPECT_EQ(device_->SetPixelShaderConstantF(1, constants.data(), 224), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetVertexShaderConstantF(255, constants.data(), 1), D3D_OK);
    EXPECT_EQ(device_->SetVertexShaderConstantF(256, constants.data(), 1), D3DERR_INVALIDCALL);
    const int ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const BOOL bools[2] = {TRUE, FALSE};
    EXPECT_EQ(device_->SetVertexShaderConstantI(14, ints, 2), D3D_OK);
    EXPECT_EQ(device_->SetVertexShaderConstantI(15, ints, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetPixelShaderConstantB(14, bools, 2), D3D_OK);
    EXPECT_EQ(device_->SetPixelShaderConstantB(15, bools, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetPixelShaderConstantI(0, ints, 2), D3D_OK);
    EXPECT_EQ(device_->SetVertexShaderConstantB(0, bools, 2), D3D_OK);

    D3DLIGHT9 light{};
    // A zero-filled light has no valid type and is rejected. Setting any type, point here, is
    // enough to make it valid.
    EXPECT_EQ(device_->SetLight(0, &light), D3DERR_INVALIDCALL);  // no light type
    light.Type = D3DLIGHT_POINT;
    EXPECT_EQ(device_->SetLight(0, &light), D3D_OK);
    EXPECT_EQ(device_->LightEnable(0, TRUE), D3D_OK);
    // Enabling light 100 fails because it is beyond the active lights.
    EXPECT_EQ(device_->LightEnable(100, TRUE), D3DERR_INVALIDCALL);  // beyond the active lights
    EXPECT_EQ(device_->SetDialogBoxMode(TRUE), D3D_OK);
}

// ---- Shaders ------------------------------------------------------------------------------

TEST(D3DShaderBlob, BuildsAndReadsBackTheNamedBlob)
{
    // A blob is 3 header words, the name with its terminating zero padded to whole words, and one
    // end word. "ps_blend3_type3_igcolor1_igtalpha1" is 34 characters, so 35 bytes round up to 9
    // words. "abc" with its terminator fits in 1 word.
    struct Case {
        DWORD kind;
        std::string name;
        size_t words;
    } cases[] = {
        {d3d::kPixelShaderKind, "ps_nonetex_type0", 3 + 5 + 1},  // 16 bytes of name + terminator -> 5 words
        {d3d::kPixelShaderKind, "ps_blend3_type3_igcolor1_igtalpha1", 3 + 9 + 1},
        {d3d::kVertexShaderKind, "vs_base", 3 + 2 + 1},
        {d3d::kPixelShaderKind, "abc", 3 + 1 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DWORD> blob = d3d::BuildShaderBlob(c.kind, c.name);
        ASSERT_EQ(blob.size(), c.words);
        EXPECT_EQ(blob[0], MakeFourCC('Q', 'Z', 'S', 'H'));
        EXPECT_EQ(blob.back(), 0x0000FFFFu);
        DWORD kind = 0;
        std::string name;
        size_t size = 0;
        ASSERT_TRUE(d3d::ParseShaderBlob(blob.data(), &kind, &name, &size));
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(name, c.name);
        // The size reported by ParseShaderBlob is in bytes: the word count times 4.
        EXPECT_EQ(size, c.words * 4);
    }
    // An empty name and a 64-character name both produce an empty blob rather than a malformed
    // one.
    EXPECT_TRUE(d3d::BuildShaderBlob(d3d::kPixelShaderKind, "").empty());
    EXPECT_TRUE(d3d::BuildShaderBlob(d3d::kPixelShaderKind, std::string(64, 'x')).empty());

    // Damaged blobs: magic, kind, length, padding, end word.
    const std::vector<DWORD> good = d3d::BuildShaderBlob(d3d::kPixelShaderKind, "ps_base");
    // Words 0, 1, 2 and the last are the magic, kind, length and end word. Word 4 holds "ase" and
    // the terminator of "ps_base". Flipping the top byte of word 4 makes the terminator nonzero on
    // the little-endian Windows layout. Words 1 and 2 are overwritten with 77 instead of flipped.
    for (size_t word : {size_t{0}, size_t{1}, size_t{2}, size_t{4}, good.size() - 1}) {
        std::vector<DWORD> bad = good;
        bad[word] ^= 0x01000000u;
        if (word == 1 || word == 2) bad[word] = 77;
        // Passing null for every output shows ParseShaderBlob can be used as a plain validity
        // check.
        EXPECT_FALSE(d3d::ParseShaderBlob(bad.data(), nullptr, nullptr, nullptr)) << word;
    }
}

TEST_F(Device9, ShadersAreMadeOnlyForRegisteredNamesOfTheirKind)
{
    struct Case {
        DWORD kind;
        const char* name;
        // A blob is accepted only by the create call of its own kind and only for a registered
        // name. The pixel names checked range from ps_base to ps_nonetex_type3, while
        // ps_nonetex_type4 and ps_unknown are not registered. A vertex-kind blob carrying a pixel
        // name is refused by both calls.
        bool pixelOk, vertexOk;
    } cases[] = {
        {d3d::kPixelShaderKind, "ps_base", true, false},
        {d3d::kPixelShaderKind, "ps_nonetex_type0", true, false},
        {d3d::kPixelShaderKind, "ps_nonetex_type3", true, false},
        {d3d::kPixelShaderKind, "ps_nonetex_type4", false, false},
        {d3d::kPixelShaderKind, "ps_unknown", false, false},
        {d3d::kVertexShaderKind, "vs_base", false, true},
        {d3d::kVertexShaderKind, "ps_base", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DWORD> blob = d3d::BuildShaderBlob(c.kind, c.name);
        IDirect3DPixelShader9* ps = nullptr;
        IDirect3DVertexShader9* vs = nullptr;
        EXPECT_EQ(device_->CreatePixelShader(blob.data(), &ps) == D3D_OK, c.pixelOk);
        EXPECT_EQ(device_->CreateVertexShader(blob.data(), &vs) == D3D_OK, c.vertexOk);
        if (ps != nullptr) {
            UINT size = 0;
            // GetFunction with a null buffer only reports the size in bytes. The second call
            // copies the exact words that were passed to CreatePixelShader.
            ASSERT_EQ(ps->GetFunction(nullptr, &size), D3D_OK);
            EXPECT_EQ(size, blob.size() * 4);
            std::vector<DWORD> copy(size / 4);
            ASSERT_EQ(ps->GetFunction(copy.data(), &size), D3D_OK);
            EXPECT_EQ(copy, blob);
            ps->Release();
        }
        if (vs != nullptr) vs->Release();
    }
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device_->CreatePixelShader(nullptr, &ps), D3DERR_INVALIDCALL);
}

TEST_F(Device9, UntexturedPixelShadersShadeTheDiffuseColourByType)
{
    IDirect3DSurface9* target = nullptr;
    // UseTarget switches rendering to a new 2×2 target, which is why the back buffer is set back
    // as the render target at the end of the test.
    ASSERT_NO_FATAL_FAILURE(UseTarget(2, 2, &target));
    struct Case {
        const char* name;
        uint32_t expected;
    } cases[] = {
        {"ps_nonetex_type0", 0x80402000u},
        {"ps_nonetex_type1", 0x809F8F7Fu},  // 255 - (255 - c) * 128 / 255
        {"ps_nonetex_type2", 0x80201000u},  // c * 128 / 255
        {"ps_nonetex_type3", 0xFF201000u},  // the same, opaque
        {"ps_base", 0x80402000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_NO_FATAL_FAILURE(UsePixelShader(c.name, &ps));
        // The target is cleared to 0 before each draw, so the pixel read back comes only from this
        // shader.
        ASSERT_EQ(device_->ColorFill(target, nullptr, 0), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0x80402000u)), D3D_OK);
        EXPECT_EQ(Pixel(target, 0, 0), c.expected) << std::hex << Pixel(target, 0, 0);
        // The shader is unbound before it is released so the device is never left pointing at a
        // released shader.
        ASSERT_EQ(device_->SetPixelShader(nullptr), D3D_OK);
        ps->Release();
    }
    // A pixel shader replaces the stages, so a bound texture does not stop the draw.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_NO_FATAL_FAILURE(UsePixelShader("ps_nonetex_type0", &ps));
    // ps_nonetex_type0 passes the diffuse colour through unchanged, so 0x11223344 lands as is
    // despite the texture bound on stage 0.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0x11223344u)), D3D_OK);
    EXPECT_EQ(Pixel(target, 0, 0), 0x11223344u);
    ASSERT_EQ(device_->SetPixelShader(nullptr), D3D_OK);
    // The texture and render target are unbound before the final releases, leaving the device with
    // only the state the fixture set up.
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, backBuffer_), D3D_OK);
    ps->Release();
    texture->Release();
    target->Release();
}

}  // namespace
