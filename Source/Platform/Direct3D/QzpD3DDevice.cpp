// The device: creation, the swap chain and presenting, device-level calls and scenes (see
// QzpD3D9.h). Resource creation is in QzpD3DDeviceCreate.cpp, the stored states in
// QzpD3DDeviceStates.cpp, copies between surfaces in QzpD3DDeviceCopy.cpp, drawing in
// QzpD3DDeviceDraw.cpp.
#include "QzpD3DDevice.h"

#include <cstring>
#include <new>

#include "../QzpFaults.h"
#include "../Window/QzpPresent.h"
#include "../Window/QzpWindow.h"
#include "QzpD3DDeviceCommon.h"

namespace qzp {

// Interface identifiers for the device; Device's constructor passes the Ex one as its first
// ComObject argument only when ex is set, and always passes the plain one as its second.
const IID IID_IDirect3DDevice9 = {0x51a70010, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x10}};
const IID IID_IDirect3DDevice9Ex = {0x51a70011, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x11}};

namespace d3d {

namespace {

// Identifier given to the ComObject base of every SwapChain.
const IID kIidSwapChain = {0x51a70012, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x12}};

// Returns the raw bit pattern of a float so float-valued render states can be stored in the DWORD
// state array; memcpy keeps the reinterpretation well defined, where a pointer cast would break
// aliasing rules.
uint32_t FloatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

}  // namespace

// ---- Swap chain ---------------------------------------------------------------------------

SwapChain::SwapChain(const D3DPRESENT_PARAMETERS& parameters, HWND focusWindow, uint64_t epoch,
                     std::shared_ptr<SurfaceStore> backBuffer)
    : ComObject(kIidSwapChain), parameters_(parameters), focusWindow_(focusWindow), epoch_(epoch),
      backBuffer_(std::move(backBuffer))
{
    // The swap chain keeps the reference it creates here and gives it up in its destructor. The
    // Surface shares backBuffer_'s store, so writes through it are the bytes that Present sends to
    // the window.
    backBufferSurface_ = new Surface(backBuffer_, nullptr);
}

// Only the swap chain's own reference is released here; callers of GetBackBuffer each got an
// AddRef and still hold theirs.
SwapChain::~SwapChain() { backBufferSurface_->Release(); }

// The region and flags arguments are ignored. The fault check runs before the loss check, so an
// injected fault reports INVALIDCALL even on a lost device.
HRESULT SwapChain::Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA*, DWORD)
{
    if (faults::ShouldFail("Present")) return D3DERR_INVALIDCALL;
    // The chain is stamped with the loss epoch current at creation. Once LossEpoch() moves past
    // it, every Present fails with DEVICELOST and nothing is drawn.
    if (epoch_ < LossEpoch()) return D3DERR_DEVICELOST;
    // The window is chosen in order: the override if given, then the device window from the
    // parameters, then the focus window.
    HWND window = overrideWindow != nullptr ? overrideWindow
                  : parameters_.hDeviceWindow != nullptr ? parameters_.hDeviceWindow
                                                         : focusWindow_;
    const SurfaceStore& store = *backBuffer_;
    // An X8R8G8B8 back buffer already holds 0x00RRGGBB (QzpD3DFormats.h) and goes out as it
    // is; the other formats are converted into a buffer kept from frame to frame.
    if (store.format == D3DFMT_X8R8G8B8) {
        // The store's rows go straight out with the store's own pitch, which may be wider than
        // width * 4, and no copy is made.
        if (!PresentToWindow(window, reinterpret_cast<const uint32_t*>(store.bytes.data()), store.width, store.height,
                             store.pitch, source, dest)) {
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }
    // frame_ is resized only when the pixel count changes, so equal-sized frames reuse one
    // allocation. For example, 640 x 480 gives 307200 entries. The zero fill does not matter
    // because the loop below overwrites every entry.
    const size_t count = static_cast<size_t>(store.width) * store.height;
    if (frame_.size() != count) frame_.assign(count, 0);
    // A8R8G8B8 is read at 4 bytes per pixel, and every other format at 2.
    const int bytes = store.format == D3DFMT_A8R8G8B8 ? 4 : 2;
    for (int y = 0; y < store.height; ++y) {
        // The source row is found through the store's pitch. The output row in frame_ is packed at
        // exactly width entries.
        const uint8_t* row = store.bytes.data() + static_cast<size_t>(y) * store.pitch;
        uint32_t* out = frame_.data() + static_cast<size_t>(y) * store.width;
        // Masking off the alpha byte gives each pixel the same 0x00RRGGBB layout as the X8R8G8B8
        // path.
        for (int x = 0; x < store.width; ++x) out[x] = ReadArgb(store.format, row + x * bytes) & 0x00FFFFFFu;
    }
    // frame_ is packed, so its pitch is width * 4 bytes; for example, 640 pixels give 2560.
    if (!PresentToWindow(window, frame_.data(), store.width, store.height, store.width * 4, source, dest)) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// The type argument is ignored. Only index 0 exists, because one surface stands for the back
// buffer whatever BackBufferCount says.
HRESULT SwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    // The out pointer is cleared before the later checks, so every failure after this line leaves
    // the caller holding null.
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (faults::ShouldFail("GetBackBuffer") || index != 0) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it.
    backBufferSurface_->AddRef();
    *surface = backBufferSurface_;
    return D3D_OK;
}

// The parameters returned are the ones Device::Create filled in (defaulted size, format and
// count), not the caller's raw input.
HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters)
{
    if (parameters == nullptr) return D3DERR_INVALIDCALL;
    *parameters = parameters_;
    return D3D_OK;
}

// ---- Creation -----------------------------------------------------------------------------

Device::Device(bool ex, HWND focusWindow, const D3DPRESENT_PARAMETERS& parameters)
    : ComObject(ex ? IID_IDirect3DDevice9Ex : IID_IDirect3DDevice9, IID_IDirect3DDevice9),
      ex_(ex), focusWindow_(focusWindow), parameters_(parameters), epoch_(LossEpoch()),
      vsConstF_(256 * 4, 0.0f), psConstF_(224 * 4, 0.0f), vsConstI_(16 * 4, 0), psConstI_(16 * 4, 0),
      vsConstB_(16, 0), psConstB_(16, 0)
{
}

// Both pointers are dereferenced without a check. *device is nulled first, so every failure leaves
// it null. The caller's parameters are overwritten with the filled-in copy only on success.
HRESULT Device::Create(bool ex, HWND focusWindow, DWORD flags, D3DPRESENT_PARAMETERS* parameters, Device** device)
{
    *device = nullptr;
    // Exactly one vertex-processing flag must be set. Zero flags, or two such as
    // SOFTWARE|HARDWARE, give a masked value that matches none of the three cases, so the call
    // returns INVALIDCALL.
    const DWORD processing = flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                      D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    const D3DCAPS9 caps = CapsInUse();
    // Hardware and mixed processing need hardware transform and lighting in the caps. Their
    // absence is reported as NOTAVAILABLE rather than INVALIDCALL.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0) {
        return D3DERR_NOTAVAILABLE;
    }
    // The checks and defaults work on a copy, so a failed call leaves the caller's struct
    // unchanged.
    D3DPRESENT_PARAMETERS pp = *parameters;
    HWND window = pp.hDeviceWindow != nullptr ? pp.hDeviceWindow : focusWindow;
    if (window == nullptr || !IsWindow(window)) return D3DERR_INVALIDCALL;
    // Only windowed mode gets defaults. A zero size takes the client area (for example, an 800 x
    // 600 client gives an 800 x 600 back buffer), and an UNKNOWN format takes the desktop's
    // format. Full-screen zeros fail the check below.
    if (pp.Windowed) {
        RECT client{};
        GetClientRect(window, &client);
        if (pp.BackBufferWidth == 0) pp.BackBufferWidth = static_cast<UINT>(client.right - client.left);
        if (pp.BackBufferHeight == 0) pp.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
        if (pp.BackBufferFormat == D3DFMT_UNKNOWN) {
            D3DDISPLAYMODE mode{};
            DesktopDisplayMode(&mode);
            pp.BackBufferFormat = mode.Format;
        }
    }
    // The limits are: a non-zero size, a format usable as a colour target, at most 3 back buffers,
    // and a multisample type of at most 16.
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || !IsColorTargetFormat(pp.BackBufferFormat) ||
        pp.BackBufferCount > 3 || pp.MultiSampleType > 16) {
        return D3DERR_INVALIDCALL;
    }
    // A BackBufferCount of 0 means one buffer, and the caller sees 1 in the returned parameters.
    if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
    auto backBuffer = MakeSurfaceStore(pp.BackBufferFormat, static_cast<int>(pp.BackBufferWidth),
                                       static_cast<int>(pp.BackBufferHeight));
    if (backBuffer == nullptr) return E_OUTOFMEMORY;
    backBuffer->usage = D3DUSAGE_RENDERTARGET;
    backBuffer->lockable = (pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    backBuffer->multiSample = pp.MultiSampleType;
    backBuffer->multiSampleQuality = pp.MultiSampleQuality;

    IDirect3DSurface9* depth = nullptr;
    // The automatic depth buffer must have a known depth format that is not refused, and it is
    // always made the same size as the back buffer.
    if (pp.EnableAutoDepthStencil) {
        FormatInfo info{};
        if (!DescribeFormat(pp.AutoDepthStencilFormat, &info) || !info.depth ||
            IsFormatRefused(pp.AutoDepthStencilFormat)) {
            return D3DERR_INVALIDCALL;
        }
        auto store = MakeSurfaceStore(pp.AutoDepthStencilFormat, static_cast<int>(pp.BackBufferWidth),
                                      static_cast<int>(pp.BackBufferHeight));
        if (store == nullptr) return E_OUTOFMEMORY;
        store->usage = D3DUSAGE_DEPTHSTENCIL;
        // This reference passes to the device's depthStencil_ without an extra AddRef. The
        // destructor's Drop releases it.
        depth = new Surface(store, nullptr);
    }

    // If allocation fails, the depth surface is released here. The back buffer store is freed when
    // its shared_ptr leaves scope.
    Device* d = new (std::nothrow) Device(ex, focusWindow, pp);
    if (d == nullptr) {
        if (depth != nullptr) depth->Release();
        return E_OUTOFMEMORY;
    }
    // The swap chain gets the device's own epoch, so the device and the chain become lost
    // together.
    d->swapChain_ = new SwapChain(pp, focusWindow, d->epoch_, backBuffer);
    // Replace adds a reference, so render target 0 holds the back buffer independently of the swap
    // chain's own reference.
    Replace(d->renderTargets_[0], d->swapChain_->BackBuffer());
    d->depthStencil_ = depth;
    d->viewport_ = D3DVIEWPORT9{0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    d->scissor_ = RECT{0, 0, static_cast<LONG>(pp.BackBufferWidth), static_cast<LONG>(pp.BackBufferHeight)};
    // This must run after parameters_ is set, because the default ZENABLE depends on
    // EnableAutoDepthStencil.
    d->SetDefaultStates();
    *parameters = pp;
    *device = d;
    return D3D_OK;
}

// The state arrays start zeroed from their initialisers, so only states with a non-zero default
// are written. Every other state stays 0.
void Device::SetDefaultStates()
{
    DWORD* rs = renderStates_;
    rs[D3DRS_ZENABLE] = parameters_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Fog end and density are float states, so they are stored as the bits of 1.0f.
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = 2;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    // Stage 0 multiplies the texture colour by the current colour and takes the texture's alpha.
    // Later stages start disabled. Each stage reads the texture coordinate set with its own index.
    for (DWORD stage = 0; stage < kD3DTextureStageCount; ++stage) {
        DWORD* ts = stageStates_[stage];
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    // Every sampler starts with wrap addressing, point filtering, no mip filtering and anisotropy
    // 1.
    for (DWORD s = 0; s < kD3DSamplerCount; ++s) {
        DWORD* ss = samplerStates_[s];
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    material_ = D3DMATERIAL9{};
}

// Each Drop releases the slot's reference and nulls the slot. Render target 0 and the swap chain
// each release their own reference to the back buffer surface.
Device::~Device()
{
    for (auto& rt : renderTargets_) Drop(rt);
    Drop(depthStencil_);
    for (auto& t : textures_) Drop(t);
    Drop(declaration_);
    Drop(vertexShader_);
    Drop(pixelShader_);
    Drop(stream_);
    Drop(indices_);
    Drop(swapChain_);
}

// The device counts as lost once the global LossEpoch() has advanced past the value captured at
// construction.
bool Device::IsLost() const { return epoch_ < LossEpoch(); }

// ---- Device-level calls -------------------------------------------------------------------

HRESULT Device::TestCooperativeLevel()
{
    if (IsLost() || faults::ShouldFail("TestCooperativeLevel")) return D3DERR_DEVICELOST;
    return D3D_OK;
}

UINT Device::GetAvailableTextureMem()
{
    if (faults::ShouldFail("GetAvailableTextureMem")) return 0;
    // A fixed 512 MiB (536870912 bytes) is reported; an injected fault makes the call report 0.
    return 512u * 1024u * 1024u;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    // The same caps that Create checked hardware vertex processing against.
    if (caps == nullptr || faults::ShouldFail("GetDeviceCaps")) return D3DERR_INVALIDCALL;
    *caps = CapsInUse();
    return D3D_OK;
}

HRESULT Device::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain)
{
    if (swapChain == nullptr) return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    // The device has one swap chain, so any index other than 0 fails. A successful call hands out
    // an added reference.
    if (faults::ShouldFail("GetSwapChain") || index != 0) return D3DERR_INVALIDCALL;
    swapChain_->AddRef();
    *swapChain = swapChain_;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirty)
{
    // Presenting between BeginScene and EndScene is refused. The swap chain's Present receives
    // flags of 0.
    if (inScene_) return D3DERR_INVALIDCALL;
    return swapChain_->Present(source, dest, overrideWindow, dirty, 0);
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface)
{
    // The out pointer is cleared before the swapChain check, so a bad chain index also leaves
    // null.
    if (surface != nullptr) *surface = nullptr;
    if (swapChain != 0) return D3DERR_INVALIDCALL;
    return swapChain_->GetBackBuffer(index, type, surface);
}

HRESULT Device::SetDialogBoxMode(BOOL enable)
{
    if (faults::ShouldFail("SetDialogBoxMode")) return D3DERR_INVALIDCALL;
    // Dialogs over a full-screen device need a lockable back buffer.
    if (enable && (parameters_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) == 0 && !parameters_.Windowed) {
        return D3DERR_INVALIDCALL;
    }
    dialogBoxMode_ = enable != 0;
    return D3D_OK;
}

HRESULT Device::SetMaximumFrameLatency(UINT frames)
{
    // Values above 16 fail. A value of 0 selects the default of 3.
    if (faults::ShouldFail("SetMaximumFrameLatency") || frames > 16) return D3DERR_INVALIDCALL;
    maxFrameLatency_ = frames == 0 ? 3 : frames;
    return D3D_OK;
}

HRESULT Device::GetMaximumFrameLatency(UINT* frames)
{
    if (frames == nullptr) return D3DERR_INVALIDCALL;
    *frames = maxFrameLatency_;
    return D3D_OK;
}

// ---- Scenes -------------------------------------------------------------------------------

HRESULT Device::BeginScene()
{
    // Scenes do not nest: a second BeginScene fails while inScene_ is set.
    if (faults::ShouldFail("BeginScene") || inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    // EndScene without a matching BeginScene fails and leaves the state unchanged.
    if (faults::ShouldFail("EndScene") || !inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

}  // namespace d3d
}  // namespace qzp
