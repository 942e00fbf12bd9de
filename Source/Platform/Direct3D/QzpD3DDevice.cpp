// The device: creation, the swap chain and presenting, resource creation, and the stored
// states (see QzpD3D9.h). Copies between surfaces are in QzpD3DDeviceCopy.cpp, drawing in
// QzpD3DDeviceDraw.cpp.
#include "QzpD3DDevice.h"

#include <cstring>
#include <new>

#include "../QzpFaults.h"
#include "../Window/QzpPresent.h"
#include "../Window/QzpWindow.h"
#include "QzpD3DFormats.h"
#include "QzpD3DSettings.h"
#include "QzpD3DShaders.h"

namespace qzp {

const IID IID_IDirect3DDevice9 = {0x51a70010, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x10}};
const IID IID_IDirect3DDevice9Ex = {0x51a70011, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x11}};

namespace d3d {

namespace {

const IID kIidSwapChain = {0x51a70012, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x12}};

template <typename T>
void Replace(T*& slot, T* value)
{
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
}

template <typename T>
void Drop(T*& slot)
{
    if (slot != nullptr) slot->Release();
    slot = nullptr;
}

uint32_t FloatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

bool IsColorTargetFormat(D3DFORMAT format)
{
    FormatInfo info{};
    return DescribeFormat(format, &info) && info.renderTarget && !IsFormatRefused(format);
}

}  // namespace

// ---- Swap chain ---------------------------------------------------------------------------

SwapChain::SwapChain(const D3DPRESENT_PARAMETERS& parameters, HWND focusWindow, uint64_t epoch,
                     std::shared_ptr<SurfaceStore> backBuffer)
    : ComObject(kIidSwapChain), parameters_(parameters), focusWindow_(focusWindow), epoch_(epoch),
      backBuffer_(std::move(backBuffer))
{
    backBufferSurface_ = new Surface(backBuffer_, nullptr);
}

SwapChain::~SwapChain() { backBufferSurface_->Release(); }

HRESULT SwapChain::Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA*, DWORD)
{
    if (faults::ShouldFail("Present")) return D3DERR_INVALIDCALL;
    if (epoch_ < LossEpoch()) return D3DERR_DEVICELOST;
    HWND window = overrideWindow != nullptr ? overrideWindow
                  : parameters_.hDeviceWindow != nullptr ? parameters_.hDeviceWindow
                                                         : focusWindow_;
    const SurfaceStore& store = *backBuffer_;
    // An X8R8G8B8 back buffer already holds 0x00RRGGBB (QzpD3DFormats.h) and goes out as it
    // is; the other formats are converted into a buffer kept from frame to frame.
    if (store.format == D3DFMT_X8R8G8B8) {
        if (!PresentToWindow(window, reinterpret_cast<const uint32_t*>(store.bytes.data()), store.width, store.height,
                             store.pitch, source, dest)) {
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }
    const size_t count = static_cast<size_t>(store.width) * store.height;
    if (frame_.size() != count) frame_.assign(count, 0);
    const int bytes = store.format == D3DFMT_A8R8G8B8 ? 4 : 2;
    for (int y = 0; y < store.height; ++y) {
        const uint8_t* row = store.bytes.data() + static_cast<size_t>(y) * store.pitch;
        uint32_t* out = frame_.data() + static_cast<size_t>(y) * store.width;
        for (int x = 0; x < store.width; ++x) out[x] = ReadArgb(store.format, row + x * bytes) & 0x00FFFFFFu;
    }
    if (!PresentToWindow(window, frame_.data(), store.width, store.height, store.width * 4, source, dest)) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT SwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (faults::ShouldFail("GetBackBuffer") || index != 0) return D3DERR_INVALIDCALL;
    backBufferSurface_->AddRef();
    *surface = backBufferSurface_;
    return D3D_OK;
}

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

HRESULT Device::Create(bool ex, HWND focusWindow, DWORD flags, D3DPRESENT_PARAMETERS* parameters, Device** device)
{
    *device = nullptr;
    const DWORD processing = flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                      D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    const D3DCAPS9 caps = CapsInUse();
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0) {
        return D3DERR_NOTAVAILABLE;
    }
    D3DPRESENT_PARAMETERS pp = *parameters;
    HWND window = pp.hDeviceWindow != nullptr ? pp.hDeviceWindow : focusWindow;
    if (window == nullptr || !IsWindow(window)) return D3DERR_INVALIDCALL;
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
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || !IsColorTargetFormat(pp.BackBufferFormat) ||
        pp.BackBufferCount > 3 || pp.MultiSampleType > 16) {
        return D3DERR_INVALIDCALL;
    }
    if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
    auto backBuffer = MakeSurfaceStore(pp.BackBufferFormat, static_cast<int>(pp.BackBufferWidth),
                                       static_cast<int>(pp.BackBufferHeight));
    if (backBuffer == nullptr) return E_OUTOFMEMORY;
    backBuffer->usage = D3DUSAGE_RENDERTARGET;
    backBuffer->lockable = (pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    backBuffer->multiSample = pp.MultiSampleType;
    backBuffer->multiSampleQuality = pp.MultiSampleQuality;

    IDirect3DSurface9* depth = nullptr;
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
        depth = new Surface(store, nullptr);
    }

    Device* d = new (std::nothrow) Device(ex, focusWindow, pp);
    if (d == nullptr) {
        if (depth != nullptr) depth->Release();
        return E_OUTOFMEMORY;
    }
    d->swapChain_ = new SwapChain(pp, focusWindow, d->epoch_, backBuffer);
    Replace(d->renderTargets_[0], d->swapChain_->BackBuffer());
    d->depthStencil_ = depth;
    d->viewport_ = D3DVIEWPORT9{0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    d->scissor_ = RECT{0, 0, static_cast<LONG>(pp.BackBufferWidth), static_cast<LONG>(pp.BackBufferHeight)};
    d->SetDefaultStates();
    *parameters = pp;
    *device = d;
    return D3D_OK;
}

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
    for (DWORD s = 0; s < kD3DSamplerCount; ++s) {
        DWORD* ss = samplerStates_[s];
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    material_ = D3DMATERIAL9{};
}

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
    return 512u * 1024u * 1024u;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (caps == nullptr || faults::ShouldFail("GetDeviceCaps")) return D3DERR_INVALIDCALL;
    *caps = CapsInUse();
    return D3D_OK;
}

HRESULT Device::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain)
{
    if (swapChain == nullptr) return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    if (faults::ShouldFail("GetSwapChain") || index != 0) return D3DERR_INVALIDCALL;
    swapChain_->AddRef();
    *swapChain = swapChain_;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirty)
{
    if (inScene_) return D3DERR_INVALIDCALL;
    return swapChain_->Present(source, dest, overrideWindow, dirty, 0);
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface)
{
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

// ---- Resource creation --------------------------------------------------------------------

namespace {

bool IsPow2(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// Texture sizes the capabilities allow.
bool TextureSizeAllowed(const D3DCAPS9& caps, UINT width, UINT height)
{
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight) return false;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0 && width != height) return false;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 &&
        (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) == 0 && (!IsPow2(width) || !IsPow2(height))) {
        return false;
    }
    return true;
}

UINT FullChain(UINT width, UINT height)
{
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE*)
{
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (faults::ShouldFail("CreateTexture")) return D3DERR_OUTOFVIDEOMEMORY;
    FormatInfo info{};
    if (!DescribeFormat(format, &info) || info.depth || !info.texture || IsFormatRefused(format)) {
        return D3DERR_INVALIDCALL;
    }
    const D3DCAPS9 caps = CapsInUse();
    if (!TextureSizeAllowed(caps, width, height) || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && (pool != D3DPOOL_DEFAULT || !info.renderTarget)) {
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (ex_ && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    const UINT chain = FullChain(width, height);
    if (levels == 0 || levels > chain) levels = chain;
    std::vector<std::shared_ptr<SurfaceStore>> stores;
    UINT w = width, h = height;
    for (UINT i = 0; i < levels; ++i) {
        auto store = MakeSurfaceStore(format, static_cast<int>(w), static_cast<int>(h));
        if (store == nullptr) return E_OUTOFMEMORY;
        store->type = D3DRTYPE_SURFACE;
        store->usage = usage;
        store->pool = pool;
        // Render-target textures in the default pool cannot be locked, as on a real card.
        store->lockable = !((usage & D3DUSAGE_RENDERTARGET) != 0);
        stores.push_back(store);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    *texture = new Texture(std::move(stores));
    return D3D_OK;
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE*)
{
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (faults::ShouldFail("CreateVolumeTexture")) return D3DERR_OUTOFVIDEOMEMORY;
    FormatInfo info{};
    if (!DescribeFormat(format, &info) || info.depth || info.bytesPerPixel == 0 || IsFormatRefused(format)) {
        return D3DERR_INVALIDCALL;
    }
    const D3DCAPS9 caps = CapsInUse();
    if ((caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) == 0) return D3DERR_NOTAVAILABLE;
    if (width == 0 || height == 0 || depth == 0 || width > caps.MaxVolumeExtent || height > caps.MaxVolumeExtent ||
        depth > caps.MaxVolumeExtent || pool > D3DPOOL_SYSTEMMEM || (usage & D3DUSAGE_RENDERTARGET) != 0) {
        return D3DERR_INVALIDCALL;
    }
    UINT chain = 1;
    for (UINT w = width, h = height, d = depth; w > 1 || h > 1 || d > 1; ++chain) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        d = d > 1 ? d / 2 : 1;
    }
    if (levels == 0 || levels > chain) levels = chain;
    std::vector<VolumeLevel> list;
    UINT w = width, h = height, d = depth;
    try {
        for (UINT i = 0; i < levels; ++i) {
            VolumeLevel level{static_cast<int>(w), static_cast<int>(h), static_cast<int>(d),
                              static_cast<int>(w) * info.bytesPerPixel,
                              static_cast<int>(w * h) * info.bytesPerPixel, false, {}};
            level.bytes.assign(static_cast<size_t>(level.slicePitch) * d, 0);
            list.push_back(std::move(level));
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            d = d > 1 ? d / 2 : 1;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *texture = new VolumeTexture(format, usage, pool, std::move(list));
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE*)
{
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (faults::ShouldFail("CreateVertexBuffer")) return D3DERR_OUTOFVIDEOMEMORY;
    if (length == 0 || length > (64u << 20) || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*)
{
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (faults::ShouldFail("CreateIndexBuffer")) return D3DERR_OUTOFVIDEOMEMORY;
    if (length == 0 || length > (64u << 20) || pool > D3DPOOL_SYSTEMMEM ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = new IndexBuffer(length, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                   DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE*)
{
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (faults::ShouldFail("CreateRenderTarget")) return D3DERR_OUTOFVIDEOMEMORY;
    if (!IsColorTargetFormat(format) || multiSample > 16) return D3DERR_INVALIDCALL;
    auto store = MakeSurfaceStore(format, static_cast<int>(width), static_cast<int>(height));
    if (store == nullptr) return width == 0 || height == 0 ? D3DERR_INVALIDCALL : E_OUTOFMEMORY;
    store->usage = D3DUSAGE_RENDERTARGET;
    store->multiSample = multiSample;
    store->multiSampleQuality = quality;
    store->lockable = lockable != 0;
    *surface = new Surface(store, nullptr);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD quality, BOOL, IDirect3DSurface9** surface, HANDLE*)
{
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (faults::ShouldFail("CreateDepthStencilSurface")) return D3DERR_OUTOFVIDEOMEMORY;
    FormatInfo info{};
    if (!DescribeFormat(format, &info) || !info.depth || IsFormatRefused(format) || multiSample > 16) {
        return D3DERR_INVALIDCALL;
    }
    auto store = MakeSurfaceStore(format, static_cast<int>(width), static_cast<int>(height));
    if (store == nullptr) return width == 0 || height == 0 ? D3DERR_INVALIDCALL : E_OUTOFMEMORY;
    store->usage = D3DUSAGE_DEPTHSTENCIL;
    store->multiSample = multiSample;
    store->multiSampleQuality = quality;
    *surface = new Surface(store, nullptr);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE*)
{
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (faults::ShouldFail("CreateOffscreenPlainSurface")) return D3DERR_OUTOFVIDEOMEMORY;
    FormatInfo info{};
    if (!DescribeFormat(format, &info) || info.depth || IsFormatRefused(format) || pool == D3DPOOL_MANAGED ||
        pool > D3DPOOL_SCRATCH) {
        return D3DERR_INVALIDCALL;
    }
    auto store = MakeSurfaceStore(format, static_cast<int>(width), static_cast<int>(height));
    if (store == nullptr) return width == 0 || height == 0 ? D3DERR_INVALIDCALL : E_OUTOFMEMORY;
    store->pool = pool;
    *surface = new Surface(store, nullptr);
    return D3D_OK;
}

// ---- Targets ------------------------------------------------------------------------------

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    if (faults::ShouldFail("SetRenderTarget")) return D3DERR_INVALIDCALL;
    const D3DCAPS9 caps = CapsInUse();
    if (index >= 4 || index >= caps.NumSimultaneousRTs) return D3DERR_INVALIDCALL;
    if (index == 0 && surface == nullptr) return D3DERR_INVALIDCALL;
    if (surface != nullptr && (StoreOf(surface)->usage & D3DUSAGE_RENDERTARGET) == 0) return D3DERR_INVALIDCALL;
    Replace(renderTargets_[index], surface);
    if (index == 0) {
        const SurfaceStore* store = StoreOf(surface);
        viewport_ = D3DVIEWPORT9{0, 0, static_cast<DWORD>(store->width), static_cast<DWORD>(store->height), 0.0f, 1.0f};
        scissor_ = RECT{0, 0, store->width, store->height};
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (surface == nullptr || index >= 4) return D3DERR_INVALIDCALL;
    *surface = renderTargets_[index];
    if (*surface == nullptr) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    if (faults::ShouldFail("SetDepthStencilSurface")) return D3DERR_INVALIDCALL;
    if (surface != nullptr && (StoreOf(surface)->usage & D3DUSAGE_DEPTHSTENCIL) == 0) return D3DERR_INVALIDCALL;
    Replace(depthStencil_, surface);
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = depthStencil_;
    if (depthStencil_ == nullptr) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    return D3D_OK;
}

// ---- Scenes -------------------------------------------------------------------------------

HRESULT Device::BeginScene()
{
    if (faults::ShouldFail("BeginScene") || inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (faults::ShouldFail("EndScene") || !inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// ---- Stored states ------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (matrix == nullptr || faults::ShouldFail("SetTransform")) return D3DERR_INVALIDCALL;
    transforms_[state] = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (matrix == nullptr) return D3DERR_INVALIDCALL;
    auto it = transforms_.find(state);
    if (it != transforms_.end()) {
        *matrix = it->second;
    } else {
        *matrix = D3DMATRIX{};
        for (int i = 0; i < 4; ++i) matrix->m[i][i] = 1.0f;
    }
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (viewport == nullptr || faults::ShouldFail("SetViewport")) return D3DERR_INVALIDCALL;
    const SurfaceStore* target = StoreOf(renderTargets_[0]);
    if (viewport->Width == 0 || viewport->Height == 0 ||
        static_cast<uint64_t>(viewport->X) + viewport->Width > static_cast<uint64_t>(target->width) ||
        static_cast<uint64_t>(viewport->Y) + viewport->Height > static_cast<uint64_t>(target->height)) {
        return D3DERR_INVALIDCALL;
    }
    viewport_ = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (viewport == nullptr) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material)
{
    if (material == nullptr || faults::ShouldFail("SetMaterial")) return D3DERR_INVALIDCALL;
    material_ = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material)
{
    if (material == nullptr || faults::ShouldFail("GetMaterial")) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (light == nullptr || faults::ShouldFail("SetLight")) return D3DERR_INVALIDCALL;
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    lights_[index] = *light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    if (faults::ShouldFail("LightEnable")) return D3DERR_INVALIDCALL;
    if (enable && CapsInUse().MaxActiveLights <= index) return D3DERR_INVALIDCALL;
    // Enabling a light that was never set gives it the default light: white, pointing along +z.
    if (lights_.find(index) == lights_.end()) {
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        lights_[index] = light;
    }
    lightEnabled_[index] = enable != 0;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (state >= kD3DRenderStateCount || faults::ShouldFail("SetRenderState")) return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (value == nullptr || state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= kD3DSamplerCount || faults::ShouldFail("SetTexture")) return D3DERR_INVALIDCALL;
    Replace(textures_[stage], texture);
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount ||
        faults::ShouldFail("SetTextureStageState")) {
        return D3DERR_INVALIDCALL;
    }
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (value == nullptr || stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount) {
        return D3DERR_INVALIDCALL;
    }
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= kD3DSamplerCount || type >= kD3DSamplerStateCount || faults::ShouldFail("SetSamplerState")) {
        return D3DERR_INVALIDCALL;
    }
    samplerStates_[sampler][type] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (value == nullptr || sampler >= kD3DSamplerCount || type >= kD3DSamplerStateCount) return D3DERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect)
{
    if (rect == nullptr || faults::ShouldFail("SetScissorRect")) return D3DERR_INVALIDCALL;
    if (rect->left > rect->right || rect->top > rect->bottom) return D3DERR_INVALIDCALL;
    scissor_ = *rect;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect)
{
    if (rect == nullptr) return D3DERR_INVALIDCALL;
    *rect = scissor_;
    return D3D_OK;
}

// ---- Declarations, shaders, streams -------------------------------------------------------

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    if (declaration == nullptr) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (elements == nullptr || faults::ShouldFail("CreateVertexDeclaration")) return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    for (size_t i = 0;; ++i) {
        if (i >= 65) return D3DERR_INVALIDCALL;
        list.push_back(elements[i]);
        if (elements[i].Stream == 0xFF) break;
    }
    *declaration = new VertexDeclaration(std::move(list));
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    if (faults::ShouldFail("SetVertexDeclaration")) return D3DERR_INVALIDCALL;
    Replace(declaration_, declaration);
    fvf_ = 0;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf)
{
    if (faults::ShouldFail("SetFVF")) return D3DERR_INVALIDCALL;
    fvf_ = fvf;
    Drop(declaration_);
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (fvf == nullptr) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    if (faults::ShouldFail("CreateVertexShader")) return D3DERR_INVALIDCALL;
    if (CapsInUse().VertexShaderVersion < D3DVS_VERSION(1, 1)) return D3DERR_INVALIDCALL;
    DWORD kind = 0;
    std::string name;
    size_t size = 0;
    if (!ParseShaderBlob(function, &kind, &name, &size) || kind != kVertexShaderKind ||
        !IsRegisteredVertexShader(name)) {
        return D3DERR_INVALIDCALL;
    }
    *shader = new VertexShader(name, std::vector<DWORD>(function, function + size / 4));
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader)
{
    if (faults::ShouldFail("SetVertexShader")) return D3DERR_INVALIDCALL;
    Replace(vertexShader_, shader);
    return D3D_OK;
}

namespace {

template <typename T>
HRESULT StoreConstants(std::vector<T>& table, UINT start, const T* data, UINT count, UINT perRegister)
{
    if (data == nullptr || static_cast<size_t>(start + count) * perRegister > table.size()) return D3DERR_INVALIDCALL;
    std::memcpy(table.data() + static_cast<size_t>(start) * perRegister, data,
                static_cast<size_t>(count) * perRegister * sizeof(T));
    return D3D_OK;
}

}  // namespace

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count4)
{
    if (faults::ShouldFail("SetVertexShaderConstantF")) return D3DERR_INVALIDCALL;
    return StoreConstants(vsConstF_, start, data, count4, 4);
}

HRESULT Device::SetVertexShaderConstantI(UINT start, const int* data, UINT count4)
{
    if (faults::ShouldFail("SetVertexShaderConstantI")) return D3DERR_INVALIDCALL;
    return StoreConstants(vsConstI_, start, data, count4, 4);
}

HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    if (faults::ShouldFail("SetVertexShaderConstantB")) return D3DERR_INVALIDCALL;
    return StoreConstants(vsConstB_, start, data, count, 1);
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (stream != 0 || faults::ShouldFail("SetStreamSource")) return D3DERR_INVALIDCALL;
    Replace(stream_, buffer);
    streamOffset_ = offset;
    streamStride_ = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    if (faults::ShouldFail("SetIndices")) return D3DERR_INVALIDCALL;
    Replace(indices_, buffer);
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    if (faults::ShouldFail("CreatePixelShader")) return D3DERR_INVALIDCALL;
    if (CapsInUse().PixelShaderVersion < D3DPS_VERSION(1, 1)) return D3DERR_INVALIDCALL;
    DWORD kind = 0;
    std::string name;
    size_t size = 0;
    if (!ParseShaderBlob(function, &kind, &name, &size) || kind != kPixelShaderKind) return D3DERR_INVALIDCALL;
    const PixelShaderEntry* entry = FindPixelShader(name);
    if (entry == nullptr) return D3DERR_INVALIDCALL;
    *shader = new PixelShader(name, std::vector<DWORD>(function, function + size / 4), entry);
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    if (faults::ShouldFail("SetPixelShader")) return D3DERR_INVALIDCALL;
    Replace(pixelShader_, shader);
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count4)
{
    if (faults::ShouldFail("SetPixelShaderConstantF")) return D3DERR_INVALIDCALL;
    return StoreConstants(psConstF_, start, data, count4, 4);
}

HRESULT Device::SetPixelShaderConstantI(UINT start, const int* data, UINT count4)
{
    if (faults::ShouldFail("SetPixelShaderConstantI")) return D3DERR_INVALIDCALL;
    return StoreConstants(psConstI_, start, data, count4, 4);
}

HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    if (faults::ShouldFail("SetPixelShaderConstantB")) return D3DERR_INVALIDCALL;
    return StoreConstants(psConstB_, start, data, count, 1);
}

}  // namespace d3d
}  // namespace qzp
