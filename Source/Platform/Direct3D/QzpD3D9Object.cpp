// The Direct3D object (and its Ex form) and the "d3d9.dll" module that makes it: one
// adapter, its display modes, the format checks and device creation.
#include <cstdio>
#include <cstring>
#include <new>

#include "../QzpFaults.h"
#include "../System/QzpComObject.h"
#include "../System/QzpModuleTable.h"
#include "QzpD3D9.h"
#include "QzpD3DDevice.h"
#include "QzpD3DFormats.h"
#include "QzpD3DSettings.h"

namespace qzp {

// Implements the plain and Ex Direct3D entry objects for a single software adapter and publishes
// the two creation functions as the exports of a "d3d9.dll" module. Direct3DCreate9 and
// Direct3DCreate9Ex each build a Direct3D object, and its ex_ flag decides whether CreateDeviceEx
// can succeed. Every method that takes an adapter accepts only 0, and where a device type is
// checked, only D3DDEVTYPE_HAL. Mode, format and capability answers come from the d3d helpers.
// Most methods consult faults::ShouldFail under their own name, so a failure can be forced per
// call. Both device paths funnel through Make into d3d::Device::Create, and the two IIDs below are
// the ones the object is constructed with.
const IID IID_IDirect3D9 = {0x51a70020, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x20}};
const IID IID_IDirect3D9Ex = {0x51a70021, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x21}};

namespace {

// The adapter's fixed identity.
const GUID kAdapterGuid = {0x71a5e0d3, 0x3f0a, 0x4c2e, {0x8d, 0x7b, 0x51, 0x0a, 0x2f, 0x96, 0xd3, 0x09}};
// Copied into Description through a "%s" format, so its text is never read as a format string.
constexpr char kAdapterDescription[] = "qz software rasteriser";

// These are the only two formats accepted as an adapter or display format; mode enumeration and
// the Check* methods reject any other adapterFormat.
bool IsDisplayFormat(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5; }

class Direct3D : public ComObject<IDirect3D9Ex> {
public:
    // The plain form passes IID_IDirect3D9 for both ComObject arguments; only the Ex form passes
    // IID_IDirect3D9Ex first.
    explicit Direct3D(bool ex) : ComObject(ex ? IID_IDirect3D9Ex : IID_IDirect3D9, IID_IDirect3D9), ex_(ex) {}

    // There is exactly one adapter, which is why every method taking an adapter ordinal rejects
    // anything but 0.
    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        // Every rejection happens before identifier is touched, so a rejected call leaves the
        // caller's record unchanged.
        if (adapter != 0 || identifier == nullptr || faults::ShouldFail("GetAdapterIdentifier")) {
            return D3DERR_INVALIDCALL;
        }
        // Zeroing first leaves VendorId, DeviceId, SubSysId, Revision and WHQLLevel at 0.
        std::memset(identifier, 0, sizeof(*identifier));
        std::snprintf(identifier->Driver, sizeof(identifier->Driver), "qzraster");
        std::snprintf(identifier->Description, sizeof(identifier->Description), "%s", kAdapterDescription);
        std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY1");
        // Puts 1 in the top 16 bits and 1 in the lowest bit, giving 0x0001000000000001.
        identifier->DriverVersion = (int64_t{1} << 48) | 1;
        identifier->DeviceIdentifier = kAdapterGuid;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        // An unknown adapter or unsupported format reports zero modes rather than an error, so a
        // loop over this count runs no times.
        if (adapter != 0 || !IsDisplayFormat(format) || d3d::IsFormatRefused(format)) return 0;
        return static_cast<UINT>(d3d::DisplayModesOf(format).size());
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override
    {
        // Unlike GetAdapterModeCount, this path can be forced to fail, so a caller may see a
        // positive count yet fail on an index inside it.
        if (displayMode == nullptr || faults::ShouldFail("EnumAdapterModes")) return D3DERR_INVALIDCALL;
        if (adapter != 0 || !IsDisplayFormat(format) || d3d::IsFormatRefused(format)) return D3DERR_INVALIDCALL;
        // This is a local copy of the list, and mode is checked against its size: with 3 modes,
        // indices 0 to 2 succeed and 3 returns D3DERR_INVALIDCALL.
        const std::vector<D3DDISPLAYMODE> modes = d3d::DisplayModesOf(format);
        if (mode >= modes.size()) return D3DERR_INVALIDCALL;
        *displayMode = modes[mode];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override
    {
        if (adapter != 0 || displayMode == nullptr || faults::ShouldFail("GetAdapterDisplayMode")) {
            return D3DERR_INVALIDCALL;
        }
        d3d::DesktopDisplayMode(displayMode);
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* displayMode, DWORD* rotation) override
    {
        // The caller must set Size to sizeof(D3DDISPLAYMODEEX); a zero or mismatched Size is
        // rejected before anything is written, and Size is left as given.
        if (displayMode == nullptr || displayMode->Size != sizeof(D3DDISPLAYMODEEX)) return D3DERR_INVALIDCALL;
        D3DDISPLAYMODE mode{};
        // Delegating reuses the adapter check and the GetAdapterDisplayMode fault hook, so both
        // methods fail together.
        const HRESULT hr = GetAdapterDisplayMode(adapter, &mode);
        if (FAILED(hr)) return hr;
        displayMode->Width = mode.Width;
        displayMode->Height = mode.Height;
        displayMode->RefreshRate = mode.RefreshRate;
        displayMode->Format = mode.Format;
        displayMode->ScanLineOrdering = 1;
        // rotation is optional; a null pointer is simply not written.
        if (rotation != nullptr) *rotation = 1;
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override
    {
        // The fault hook runs before the argument checks, so a forced failure reports
        // D3DERR_NOTAVAILABLE even for invalid arguments.
        if (faults::ShouldFail("CheckDeviceFormat")) return D3DERR_NOTAVAILABLE;
        if (adapter != 0 || type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat)) return D3DERR_INVALIDCALL;
        d3d::FormatInfo info{};
        // An unknown format, or one refused by d3d::IsFormatRefused, is unavailable whatever the
        // usage or resource type.
        if (!d3d::DescribeFormat(checkFormat, &info) || d3d::IsFormatRefused(checkFormat)) return D3DERR_NOTAVAILABLE;
        // Depth-stencil usage is granted only for a depth format as a plain surface; a depth
        // format asked for as a texture returns D3DERR_NOTAVAILABLE.
        if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0) {
            return info.depth && resourceType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
        // Without depth-stencil usage a depth format is unavailable for every resource type.
        if (info.depth) return D3DERR_NOTAVAILABLE;
        if ((usage & D3DUSAGE_RENDERTARGET) != 0 && !info.renderTarget) return D3DERR_NOTAVAILABLE;
        switch (resourceType) {
        case D3DRTYPE_SURFACE:
        // Surfaces and 2D textures share the texture flag; cube textures, volumes and buffers fall
        // to the default and are unavailable.
        case D3DRTYPE_TEXTURE: return info.texture ? D3D_OK : D3DERR_NOTAVAILABLE;
        case D3DRTYPE_VOLUMETEXTURE:
            // Volume textures accept any format with a nonzero pixel size, but never with
            // D3DUSAGE_RENDERTARGET.
            return info.bytesPerPixel != 0 && (usage & D3DUSAGE_RENDERTARGET) == 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
        default: return D3DERR_NOTAVAILABLE;
        }
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override
    {
        // qualityLevels is cleared first, so every failure path, the fault hook included, leaves
        // it at 0.
        if (qualityLevels != nullptr) *qualityLevels = 0;
        if (faults::ShouldFail("CheckDeviceMultiSampleType")) return D3DERR_NOTAVAILABLE;
        // A type above 16 is an argument error, while a type from 1 to 16 above
        // d3d::MultiSampleLimit is only unavailable; D3DMULTISAMPLE_NONE always passes the limit
        // test.
        if (adapter != 0 || type != D3DDEVTYPE_HAL || multiSample > 16) return D3DERR_INVALIDCALL;
        d3d::FormatInfo info{};
        if (!d3d::DescribeFormat(surfaceFormat, &info) || d3d::IsFormatRefused(surfaceFormat) ||
            !(info.renderTarget || info.depth)) {
            return D3DERR_NOTAVAILABLE;
        }
        // The rasteriser draws one sample per pixel; multisample surfaces are offered only when
        // the control surface asks for them.
        if (multiSample != D3DMULTISAMPLE_NONE && static_cast<int>(multiSample) > d3d::MultiSampleLimit()) {
            return D3DERR_NOTAVAILABLE;
        }
        // A supported type reports one quality level.
        if (qualityLevels != nullptr) *qualityLevels = 1;
        return D3D_OK;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override
    {
        if (faults::ShouldFail("CheckDepthStencilMatch")) return D3DERR_NOTAVAILABLE;
        if (adapter != 0 || type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat)) return D3DERR_INVALIDCALL;
        d3d::FormatInfo target{}, depth{};
        // The pair passes whenever the target is a known, unrefused render-target format and the
        // depth format is a known, unrefused depth format; their sizes are not compared.
        if (!d3d::DescribeFormat(renderTargetFormat, &target) || !target.renderTarget ||
            d3d::IsFormatRefused(renderTargetFormat) || !d3d::DescribeFormat(depthStencilFormat, &depth) ||
            !depth.depth || d3d::IsFormatRefused(depthStencilFormat)) {
            return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (adapter != 0 || caps == nullptr || faults::ShouldFail("GetDeviceCaps")) return D3DERR_INVALIDCALL;
        // A null caps pointer or a forced failure is an argument error here, but a non-HAL type is
        // D3DERR_NOTAVAILABLE. The whole record is then copied from d3d::CapsInUse.
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        *caps = d3d::CapsInUse();
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        // Once device is known to be non-null it is set to null before any other check, so every
        // failure leaves the caller holding null.
        if (device == nullptr) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (faults::ShouldFail("CreateDevice")) return D3DERR_NOTAVAILABLE;
        d3d::Device* made = nullptr;
        // made starts null, so *device stays null unless Make stores a device; Make's HRESULT is
        // returned unchanged.
        const HRESULT hr = Make(false, adapter, type, focusWindow, behaviourFlags, parameters, &made);
        *device = made;
        return hr;
    }

    HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                           D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* fullScreenMode,
                           IDirect3DDevice9Ex** device) override
    {
        if (device == nullptr) return D3DERR_INVALIDCALL;
        *device = nullptr;
        // Objects made by Direct3DCreate9 have ex_ false, so this call is refused with
        // D3DERR_NOTAVAILABLE on them.
        if (!ex_ || faults::ShouldFail("CreateDeviceEx")) return D3DERR_NOTAVAILABLE;
        // A full-screen request needs a display mode and a windowed one must not pass one; a null
        // parameters pointer skips both tests and is rejected in Make.
        if (parameters != nullptr && !parameters->Windowed && fullScreenMode == nullptr) return D3DERR_INVALIDCALL;
        if (parameters != nullptr && parameters->Windowed && fullScreenMode != nullptr) return D3DERR_INVALIDCALL;
        d3d::Device* made = nullptr;
        const HRESULT hr = Make(true, adapter, type, focusWindow, behaviourFlags, parameters, &made);
        *device = made;
        return hr;
    }

private:
    // Shared by both creation paths. A bad adapter or null parameters gives D3DERR_INVALIDCALL, a
    // non-HAL type gives D3DERR_NOTAVAILABLE, and only then is d3d::Device::Create called.
    HRESULT Make(bool ex, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                 D3DPRESENT_PARAMETERS* parameters, d3d::Device** device)
    {
        if (adapter != 0 || parameters == nullptr) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        return d3d::Device::Create(ex, focusWindow, flags, parameters, device);
    }

    // Set only by the constructor; it is true for objects made by Direct3DCreate9Ex.
    bool ex_;
};

}  // namespace

// Returns null for a mismatched SDK version, a forced failure or a failed allocation, so the
// caller cannot tell which of these occurred.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION || faults::ShouldFail("Direct3DCreate9")) return nullptr;
    return new (std::nothrow) Direct3D(false);
}

// Unlike Direct3DCreate9, this reports the reason: D3DERR_INVALIDCALL for a null out pointer,
// D3DERR_NOTAVAILABLE for a version mismatch or forced failure, and E_OUTOFMEMORY when allocation
// fails.
HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** object)
{
    if (object == nullptr) return D3DERR_INVALIDCALL;
    *object = nullptr;
    if (sdkVersion != D3D_SDK_VERSION || faults::ShouldFail("Direct3DCreate9Ex")) return D3DERR_NOTAVAILABLE;
    Direct3D* made = new (std::nothrow) Direct3D(true);
    if (made == nullptr) return E_OUTOFMEMORY;
    *object = made;
    return D3D_OK;
}

namespace {

// Name-to-function pairs for the module definition below.
const ModuleExport kD3D9Exports[] = {
    {"Direct3DCreate9", AsProc(Direct3DCreate9)},
    {"Direct3DCreate9Ex", AsProc(Direct3DCreate9Ex)},
};

}  // namespace

// The export count is computed from the array size, 2 here, so adding an entry to kD3D9Exports
// needs no other change.
const ModuleDefinition kD3D9Module = {"d3d9.dll", kD3D9Exports, sizeof(kD3D9Exports) / sizeof(kD3D9Exports[0])};

}  // namespace qzp
