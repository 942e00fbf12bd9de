// The device's resource creation: textures, volumes, vertex and index buffers, surfaces,
// vertex declarations and shaders (see QzpD3D9.h).
#include <new>
#include <string>
#include <vector>

#include "../QzpFaults.h"
#include "QzpD3DDevice.h"
#include "QzpD3DDeviceCommon.h"
#include "QzpD3DShaders.h"

namespace qzp {
namespace d3d {

namespace {

// True only for a nonzero power of two, because v & (v - 1) clears the lowest set bit: 64 & 63 is
// 0, while 48 & 47 is 32.
bool IsPow2(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// Texture sizes the capabilities allow.
bool TextureSizeAllowed(const D3DCAPS9& caps, UINT width, UINT height)
{
    // Zero sides and sides past the caps' maxima are refused first. The square-only and
    // power-of-two flags can then only narrow the result.
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight) return false;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0 && width != height) return false;
    // Power-of-two sides are demanded only when POW2 is set and NONPOW2CONDITIONAL is clear. So
    // 100x60 passes on caps that report both flags but fails when only POW2 is set.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 &&
        (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) == 0 && (!IsPow2(width) || !IsPow2(height))) {
        return false;
    }
    return true;
}

// Counts mip levels down to 1x1 by halving each side, with a side stopping at 1. For 8x2 the
// levels are 8x2, 4x1, 2x1 and 1x1, giving 4.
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

// Checks run in order: the output pointer, the fault hook, the format, then size and pool, then
// usage against pool. One surface store is then built per mip level and the stores are wrapped in
// a Texture. Every early return leaves *texture null.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE*)
{
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The named fault hook lets a caller force an out-of-video-memory result before anything is
    // allocated.
    if (faults::ShouldFail("CreateTexture")) return D3DERR_OUTOFVIDEOMEMORY;
    FormatInfo info{};
    // Depth formats, formats not marked as texture formats, and formats IsFormatRefused reports
    // are all invalid calls here.
    if (!DescribeFormat(format, &info) || info.depth || !info.texture || IsFormatRefused(format)) {
        return D3DERR_INVALIDCALL;
    }
    const D3DCAPS9 caps = CapsInUse();
    // pool > D3DPOOL_SYSTEMMEM turns away scratch and any out-of-range value, because the
    // enumeration runs default, managed, system memory, scratch.
    if (!TextureSizeAllowed(caps, width, height) || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    // A render-target texture must be in the default pool, and its format must be marked
    // renderable.
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && (pool != D3DPOOL_DEFAULT || !info.renderTarget)) {
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // When ex_ is set, the managed pool is refused for every usage.
    if (ex_ && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    const UINT chain = FullChain(width, height);
    // Zero levels and too many levels both mean the full chain. For example, 256x256 with levels 0
    // or 20 gets 9 levels.
    if (levels == 0 || levels > chain) levels = chain;
    std::vector<std::shared_ptr<SurfaceStore>> stores;
    UINT w = width, h = height;
    for (UINT i = 0; i < levels; ++i) {
        auto store = MakeSurfaceStore(format, static_cast<int>(w), static_cast<int>(h));
        // If a level's store cannot be made, the call fails with E_OUTOFMEMORY. The stores already
        // built are dropped along with the vector.
        if (store == nullptr) return E_OUTOFMEMORY;
        store->type = D3DRTYPE_SURFACE;
        store->usage = usage;
        store->pool = pool;
        // Render-target textures in the default pool cannot be locked, as on a real card.
        store->lockable = !((usage & D3DUSAGE_RENDERTARGET) != 0);
        stores.push_back(store);
        // Halving clamps at 1 exactly as FullChain does, so each of the levels gets a nonzero
        // size.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    *texture = new Texture(std::move(stores));
    return D3D_OK;
}

// Follows the CreateTexture pattern for three-dimensional textures. Each level owns a zero-filled
// byte array, and a failed allocation is turned into an HRESULT rather than thrown.
HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE*)
{
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (faults::ShouldFail("CreateVolumeTexture")) return D3DERR_OUTOFVIDEOMEMORY;
    FormatInfo info{};
    // A bytesPerPixel of 0 is refused because the row and slice pitches below are derived from it.
    if (!DescribeFormat(format, &info) || info.depth || info.bytesPerPixel == 0 || IsFormatRefused(format)) {
        return D3DERR_INVALIDCALL;
    }
    const D3DCAPS9 caps = CapsInUse();
    // When volume maps are missing from the caps, the result is D3DERR_NOTAVAILABLE rather than an
    // invalid call.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) == 0) return D3DERR_NOTAVAILABLE;
    if (width == 0 || height == 0 || depth == 0 || width > caps.MaxVolumeExtent || height > caps.MaxVolumeExtent ||
        depth > caps.MaxVolumeExtent || pool > D3DPOOL_SYSTEMMEM || (usage & D3DUSAGE_RENDERTARGET) != 0) {
        return D3DERR_INVALIDCALL;
    }
    // Uses the same halving count as FullChain, with a third side. For 4x4x16 the levels are
    // 4x4x16, 2x2x8, 1x1x4, 1x1x2 and 1x1x1, so chain is 5.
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
            // The row pitch is width times bytes per pixel, and the slice pitch is width times
            // height times bytes per pixel. For example, 8x4 at 4 bytes gives 32 and 128.
            VolumeLevel level{static_cast<int>(w), static_cast<int>(h), static_cast<int>(d),
                              static_cast<int>(w) * info.bytesPerPixel,
                              static_cast<int>(w * h) * info.bytesPerPixel, false, {}};
            // Each level holds slicePitch times depth bytes, all set to zero.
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
    // The length must lie between 1 byte and 64u << 20, which is 67108864 bytes.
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
    // The format must pass IsColorTargetFormat, and the multisample type may be at most 16.
    if (!IsColorTargetFormat(format) || multiSample > 16) return D3DERR_INVALIDCALL;
    auto store = MakeSurfaceStore(format, static_cast<int>(width), static_cast<int>(height));
    // MakeSurfaceStore returns null both for a zero side and for a failed allocation. The side
    // test tells them apart, so 0x100 is an invalid call while a size too large to allocate is out
    // of memory.
    if (store == nullptr) return width == 0 || height == 0 ? D3DERR_INVALIDCALL : E_OUTOFMEMORY;
    store->usage = D3DUSAGE_RENDERTARGET;
    store->multiSample = multiSample;
    store->multiSampleQuality = quality;
    // The lockable flag comes from the caller. The depth-stencil path below leaves it as
    // MakeSurfaceStore set it.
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
    // Default, system memory and scratch pools are allowed. Managed, and any value past scratch,
    // are refused.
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

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    if (declaration == nullptr) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    // A forced fault here yields an invalid call, not an out-of-memory error.
    if (elements == nullptr || faults::ShouldFail("CreateVertexDeclaration")) return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    for (size_t i = 0;; ++i) {
        // At most 65 entries are copied, counting the 0xFF-stream end marker. So 64 elements plus
        // the marker succeed, and a missing marker fails at the 66th entry.
        if (i >= 65) return D3DERR_INVALIDCALL;
        list.push_back(elements[i]);
        if (elements[i].Stream == 0xFF) break;
    }
    *declaration = new VertexDeclaration(std::move(list));
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    if (faults::ShouldFail("CreateVertexShader")) return D3DERR_INVALIDCALL;
    // Vertex shaders need the caps in use to report vertex shader version 1.1 or higher.
    if (CapsInUse().VertexShaderVersion < D3DVS_VERSION(1, 1)) return D3DERR_INVALIDCALL;
    DWORD kind = 0;
    std::string name;
    size_t size = 0;
    // The blob must parse, be of the vertex kind, and carry a name registered as a vertex shader.
    // The size from the parse is in bytes.
    if (!ParseShaderBlob(function, &kind, &name, &size) || kind != kVertexShaderKind ||
        !IsRegisteredVertexShader(name)) {
        return D3DERR_INVALIDCALL;
    }
    *shader = new VertexShader(name, std::vector<DWORD>(function, function + size / 4));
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
    // The pixel path looks up a registry entry by name and passes it to the shader.
    // BuildRasterState later reads that entry's variant and shade function.
    const PixelShaderEntry* entry = FindPixelShader(name);
    if (entry == nullptr) return D3DERR_INVALIDCALL;
    *shader = new PixelShader(name, std::vector<DWORD>(function, function + size / 4), entry);
    return D3D_OK;
}

}  // namespace d3d
}  // namespace qzp
