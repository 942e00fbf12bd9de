// The device's resources (see QzpD3DResources.h).
#include "QzpD3DResources.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "../QzpFaults.h"
#include "QzpD3DFormats.h"
#include "QzpD3DShaders.h"

namespace qzp {
namespace d3d {

namespace {

// Interface ids of the resources: values of our own.
const IID kIidSurface = {0x51a70001, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x01}};
// Each id here, including the surface id above, belongs to one resource class and is passed to
// that class's ComObject base in its constructor below.
const IID kIidTexture = {0x51a70002, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x02}};
const IID kIidVolumeTexture = {0x51a70003, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x03}};
const IID kIidVertexBuffer = {0x51a70004, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x04}};
const IID kIidIndexBuffer = {0x51a70005, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x05}};
const IID kIidDeclaration = {0x51a70006, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x06}};
const IID kIidVertexShader = {0x51a70007, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x07}};
const IID kIidPixelShader = {0x51a70008, 0x7a3d, 0x4d39, {0x9e, 0x01, 0x71, 0x7a, 0x90, 0x33, 0x00, 0x08}};

// Locks a region of a store: checks the rectangle (block formats: on block boundaries) and
// hands out the pointer and pitch.
HRESULT LockStore(SurfaceStore& store, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    // Surface and Texture locks share the fault name "LockRect".
    if (faults::ShouldFail("LockRect")) return D3DERR_INVALIDCALL;
    // Only one lock at a time is allowed per store. Depth stores are made non-lockable with empty
    // bytes, so they fail here.
    if (locked == nullptr || store.locked || !store.lockable || store.bytes.empty()) return D3DERR_INVALIDCALL;
    FormatInfo info{};
    // The result is not checked; stores made by MakeSurfaceStore always have a format
    // DescribeFormat accepts.
    DescribeFormat(store.format, &info);
    // A null rect locks the whole surface. Otherwise the rectangle must be non-empty and inside
    // the surface.
    RECT r = rect != nullptr ? *rect : RECT{0, 0, store.width, store.height};
    if (r.left < 0 || r.top < 0 || r.right > store.width || r.bottom > store.height || r.left >= r.right ||
        r.top >= r.bottom) {
        return D3DERR_INVALIDCALL;
    }
    size_t offset = 0;
    if (info.blockBytes != 0) {
        // Block formats need only left and top on block boundaries. DXT1 at width 16 has pitch 32,
        // so rect {4,8,...} gives offset 2*32+1*8=72.
        if ((r.left % 4) != 0 || (r.top % 4) != 0) return D3DERR_INVALIDCALL;
        offset = static_cast<size_t>(r.top / 4) * store.pitch + static_cast<size_t>(r.left / 4) * info.blockBytes;
    } else {
        // A8R8G8B8 at width 100 has pitch 400, so left 3, top 2 gives offset 2*400+3*4=812.
        offset = static_cast<size_t>(r.top) * store.pitch + static_cast<size_t>(r.left) * info.bytesPerPixel;
    }
    uint8_t* base = store.bytes.data();
    // A read-only lock hands out a snapshot copy, so writes through the pointer never reach the
    // store; the copy lives until unlock.
    if ((flags & D3DLOCK_READONLY) != 0) {
        store.readOnlyCopy = store.bytes;
        base = store.readOnlyCopy.data();
    }
    locked->pBits = base + offset;
    locked->Pitch = store.pitch;
    store.locked = true;
    return D3D_OK;
}

HRESULT UnlockStore(SurfaceStore& store)
{
    if (!store.locked) return D3DERR_INVALIDCALL;
    store.locked = false;
    // The snapshot is cleared and shrunk so its memory is released, not kept until the next lock.
    store.readOnlyCopy.clear();
    store.readOnlyCopy.shrink_to_fit();
    return D3D_OK;
}

void Describe(const SurfaceStore& store, D3DSURFACE_DESC* desc)
{
    desc->Format = store.format;
    desc->Type = store.type;
    desc->Usage = store.usage;
    desc->Pool = store.pool;
    desc->MultiSampleType = store.multiSample;
    desc->MultiSampleQuality = store.multiSampleQuality;
    desc->Width = static_cast<UINT>(store.width);
    desc->Height = static_cast<UINT>(store.height);
}

}  // namespace

std::shared_ptr<SurfaceStore> MakeSurfaceStore(D3DFORMAT format, int width, int height)
{
    FormatInfo info{};
    // Width and height must each be 1 to 16384, and the format must be one DescribeFormat accepts;
    // otherwise null is returned.
    if (!DescribeFormat(format, &info) || width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    // nothrow new returns null on failure instead of throwing, and the vector allocations below
    // catch bad_alloc, so every failure becomes a null result.
    auto store = std::shared_ptr<SurfaceStore>(new (std::nothrow) SurfaceStore);
    if (store == nullptr) return nullptr;
    store->format = format;
    store->width = width;
    store->height = height;
    try {
        if (info.depth) {
            store->lockable = false;
            // A depth store holds one float per pixel, set to 1.0 with depthFloor 1.0. A colour
            // store holds zeroed bytes of pitch times storage rows.
            store->depth.assign(static_cast<size_t>(width) * height, 1.0f);
            store->depthFloor = 1.0f;
        } else {
            store->pitch = RowBytes(format, width);
            store->bytes.assign(static_cast<size_t>(store->pitch) * StorageRows(format, height), 0);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return store;
}

void ClearDepthLater(SurfaceStore& store, const RECT& r, float value)
{
    // The rectangle is first clipped to the surface; one that is empty after clipping changes
    // nothing.
    const RECT cut{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, store.width),
                   std::min<LONG>(r.bottom, store.height)};
    if (cut.left >= cut.right || cut.top >= cut.bottom) return;
    const RECT& old = store.depthClearRect;
    // At most one clear is pending at a time. A new clear covering the pending rectangle replaces
    // it, so {0,0,128,128} replaces a pending {0,0,64,64}. A clear that does not cover it, such as
    // {32,32,96,96}, first writes the pending clear into the buffer.
    const bool covered = cut.left <= old.left && cut.top <= old.top && cut.right >= old.right && cut.bottom >= old.bottom;
    if (store.depthClearPending && !covered) ApplyPendingDepthClear(store);
    store.depthClearPending = true;
    store.depthClearRect = cut;
    store.depthClearValue = value;
}

void ApplyPendingDepthClear(SurfaceStore& store)
{
    if (!store.depthClearPending) return;
    store.depthClearPending = false;
    const RECT& r = store.depthClearRect;
    const bool whole = r.left == 0 && r.top == 0 && r.right == store.width && r.bottom == store.height;
    // A whole-surface clear sets depthFloor to its value; a partial clear can only lower it, to
    // the smaller of the old floor and the new value.
    store.depthFloor = whole ? store.depthClearValue : std::min(store.depthFloor, store.depthClearValue);
    for (LONG y = r.top; y < r.bottom; ++y) {
        // Depth is stored row-major, width floats per row.
        float* row = store.depth.data() + static_cast<size_t>(y) * static_cast<size_t>(store.width);
        std::fill(row + r.left, row + r.right, store.depthClearValue);
    }
}

uint32_t StorePixel(const SurfaceStore& store, int x, int y)
{
    FormatInfo info{};
    // Block, depth and unknown formats give 0. x and y are not checked against the store's size.
    if (!DescribeFormat(store.format, &info) || info.bytesPerPixel == 0 || info.depth) return 0;
    return ReadArgb(store.format, store.bytes.data() + static_cast<size_t>(y) * store.pitch +
                                      static_cast<size_t>(x) * info.bytesPerPixel);
}

// ---- Surface ------------------------------------------------------------------------------

Surface::Surface(std::shared_ptr<SurfaceStore> store, IUnknown* container)
    : ComObject(kIidSurface), store_(std::move(store)), container_(container)
{
    // The surface holds a reference to its container, such as the texture from GetSurfaceLevel,
    // and releases it in the destructor.
    if (container_ != nullptr) container_->AddRef();
}

Surface::~Surface()
{
    if (container_ != nullptr) container_->Release();
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    Describe(*store_, desc);
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return LockStore(*store_, locked, rect, flags);
}

HRESULT Surface::UnlockRect() { return UnlockStore(*store_); }

SurfaceStore* StoreOf(IDirect3DSurface9* surface)
{
    if (surface == nullptr) return nullptr;
    // The static_cast takes any IDirect3DSurface9 given here to be a Surface.
    return static_cast<Surface*>(surface)->Store().get();
}

// ---- Texture ------------------------------------------------------------------------------

Texture::Texture(std::vector<std::shared_ptr<SurfaceStore>> levels) : ComObject(kIidTexture), levels_(std::move(levels)) {}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (desc == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
    Describe(*levels_[level], desc);
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (faults::ShouldFail("GetSurfaceLevel") || level >= levels_.size()) return D3DERR_INVALIDCALL;
    // Each call makes a new Surface sharing the level's store, so its lock state is shared with
    // Texture::LockRect and with other surfaces of the same level.
    Surface* s = new (std::nothrow) Surface(levels_[level], this);
    if (s == nullptr) return E_OUTOFMEMORY;
    *surface = s;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return LockStore(*levels_[level], locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return UnlockStore(*levels_[level]);
}

// ---- Volume texture -----------------------------------------------------------------------

VolumeTexture::VolumeTexture(D3DFORMAT format, DWORD usage, D3DPOOL pool, std::vector<VolumeLevel> levels)
    : ComObject(kIidVolumeTexture), format_(format), usage_(usage), pool_(pool), levels_(std::move(levels))
{
}

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc)
{
    if (desc == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_VOLUME;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = static_cast<UINT>(levels_[level].width);
    desc->Height = static_cast<UINT>(levels_[level].height);
    desc->Depth = static_cast<UINT>(levels_[level].depth);
    return D3D_OK;
}

HRESULT VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD)
{
    if (faults::ShouldFail("LockBox")) return D3DERR_INVALIDCALL;
    // Each level has one lock at a time; the lock flags are ignored.
    if (locked == nullptr || level >= levels_.size() || levels_[level].locked) return D3DERR_INVALIDCALL;
    VolumeLevel& v = levels_[level];
    D3DBOX b = box != nullptr ? *box
                              : D3DBOX{0, 0, static_cast<UINT>(v.width), static_cast<UINT>(v.height), 0,
                                       static_cast<UINT>(v.depth)};
    if (b.Left >= b.Right || b.Top >= b.Bottom || b.Front >= b.Back || b.Right > static_cast<UINT>(v.width) ||
        b.Bottom > static_cast<UINT>(v.height) || b.Back > static_cast<UINT>(v.depth)) {
        return D3DERR_INVALIDCALL;
    }
    // Bytes per pixel come from the row pitch: rowPitch 256 at width 64 gives 4.
    const int bpp = v.rowPitch / v.width;
    // With slicePitch 4096 and rowPitch 256, box Front 1, Top 2, Left 3 points 4096+512+12=4620
    // bytes in.
    locked->pBits = v.bytes.data() + static_cast<size_t>(b.Front) * v.slicePitch + static_cast<size_t>(b.Top) * v.rowPitch +
                    static_cast<size_t>(b.Left) * bpp;
    locked->RowPitch = v.rowPitch;
    locked->SlicePitch = v.slicePitch;
    v.locked = true;
    return D3D_OK;
}

HRESULT VolumeTexture::UnlockBox(UINT level)
{
    if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
    levels_[level].locked = false;
    return D3D_OK;
}

// ---- Buffers ------------------------------------------------------------------------------

namespace {

HRESULT LockBytes(std::vector<uint8_t>& bytes, bool& locked, UINT offset, UINT size, void** data, const char* name)
{
    if (faults::ShouldFail(name)) return D3DERR_INVALIDCALL;
    // The offset may equal the buffer's size. A size of 0 skips the range check, taking the bytes
    // from the offset to the end; in a 64-byte buffer, offset 16 with size 0 is accepted.
    if (data == nullptr || locked || offset > bytes.size()) return D3DERR_INVALIDCALL;
    if (size != 0 && static_cast<size_t>(offset) + size > bytes.size()) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    locked = true;
    return D3D_OK;
}

}  // namespace

VertexBuffer::VertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : ComObject(kIidVertexBuffer), bytes_(length, 0), usage_(usage), fvf_(fvf), pool_(pool)
{
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD)
{
    // The lock flags are ignored, and the pointer is into the buffer's own bytes, with no copy.
    return LockBytes(bytes_, locked_, offset, size, data, "VertexBuffer.Lock");
}

HRESULT VertexBuffer::Unlock()
{
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_,
                                 static_cast<UINT>(bytes_.size()), fvf_};
    return D3D_OK;
}

IndexBuffer::IndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : ComObject(kIidIndexBuffer), bytes_(length, 0), usage_(usage), format_(format), pool_(pool)
{
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD)
{
    return LockBytes(bytes_, locked_, offset, size, data, "IndexBuffer.Lock");
}

HRESULT IndexBuffer::Unlock()
{
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = D3DINDEXBUFFER_DESC{format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, static_cast<UINT>(bytes_.size())};
    return D3D_OK;
}

// ---- Declarations and shaders -------------------------------------------------------------

VertexDeclaration::VertexDeclaration(std::vector<D3DVERTEXELEMENT9> elements)
    : ComObject(kIidDeclaration), elements_(std::move(elements))
{
}

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count)
{
    if (count == nullptr) return D3DERR_INVALIDCALL;
    // Null elements asks only for the count; otherwise the caller's array must hold that many
    // elements.
    if (elements != nullptr) std::memcpy(elements, elements_.data(), elements_.size() * sizeof(D3DVERTEXELEMENT9));
    *count = static_cast<UINT>(elements_.size());
    return D3D_OK;
}

namespace {

HRESULT CopyFunction(const std::vector<DWORD>& blob, void* data, UINT* size)
{
    if (size == nullptr) return D3DERR_INVALIDCALL;
    // The size is in bytes. Null data asks only for the size; too small a buffer is rejected
    // before anything is written.
    const UINT bytes = static_cast<UINT>(blob.size() * sizeof(DWORD));
    if (data != nullptr) {
        if (*size < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(data, blob.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

}  // namespace

VertexShader::VertexShader(std::string name, std::vector<DWORD> blob)
    : ComObject(kIidVertexShader), name_(std::move(name)), blob_(std::move(blob))
{
}

HRESULT VertexShader::GetFunction(void* data, UINT* size) { return CopyFunction(blob_, data, size); }

PixelShader::PixelShader(std::string name, std::vector<DWORD> blob, const PixelShaderEntry* entry)
    : ComObject(kIidPixelShader), name_(std::move(name)), blob_(std::move(blob)), entry_(entry)
{
}

HRESULT PixelShader::GetFunction(void* data, UINT* size) { return CopyFunction(blob_, data, size); }

}  // namespace d3d
}  // namespace qzp
