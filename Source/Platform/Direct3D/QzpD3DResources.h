// The device's resources: the pixel store behind every surface, and the surface, texture,
// volume texture, buffer, declaration and shader objects handed to the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../System/QzpComObject.h"
#include "QzpD3D9.h"
#include "QzpRaster.h"

namespace qzp {
namespace d3d {

// The pixels of one surface (or one texture level). Depth formats keep one float per pixel
// in `depth` instead of bytes.
struct SurfaceStore {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE type = D3DRTYPE_SURFACE;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    DWORD multiSampleQuality = 0;
    int width = 0, height = 0;
    int pitch = 0;
    bool lockable = true;
    bool locked = false;
    std::vector<uint8_t> bytes;
    std::vector<float> depth;
    // A depth clear not written yet: its rectangle (inside the store) and value. Clearing
    // only records it; ApplyPendingDepthClear writes it before depth values are used, so
    // frames that never test depth (the 2D pipeline's) never pay for clearing it.
    bool depthClearPending = false;
    RECT depthClearRect{0, 0, 0, 0};
    float depthClearValue = 1.0f;
    // No depth value of the store is below this: the value of the last clear of the whole
    // store (1 for a new one), lowered by every smaller value written since. A triangle of one
    // depth at or in front of it passes a LESSEQUAL test everywhere, which lets the rasteriser
    // skip the per-pixel test (RasterTarget::depthFloor).
    float depthFloor = 1.0f;
    // A read-only lock hands out this copy, so writes through it never reach the pixels.
    std::vector<uint8_t> readOnlyCopy;
};

// A new store, or null when the format is not kept or memory runs out.
std::shared_ptr<SurfaceStore> MakeSurfaceStore(D3DFORMAT format, int width, int height);

// Clears the depth values inside `r` (cut to the store) to `value`: recorded now, written by
// ApplyPendingDepthClear. An earlier pending clear is written first unless `r` covers it.
void ClearDepthLater(SurfaceStore& store, const RECT& r, float value);
// Writes the pending depth clear, if any; call before depth values are read or written.
void ApplyPendingDepthClear(SurfaceStore& store);

// 0xAARRGGBB of one pixel of a colour store.
uint32_t StorePixel(const SurfaceStore& store, int x, int y);

class Surface : public ComObject<IDirect3DSurface9> {
public:
    // `container` (may be null) is kept alive while the surface lives.
    Surface(std::shared_ptr<SurfaceStore> store, IUnknown* container);
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    const std::shared_ptr<SurfaceStore>& Store() const { return store_; }

protected:
    ~Surface() override;

private:
    std::shared_ptr<SurfaceStore> store_;
    IUnknown* container_;
};

// The store behind a surface the program hands to the device (null for null).
SurfaceStore* StoreOf(IDirect3DSurface9* surface);

class Texture : public ComObject<IDirect3DTexture9> {
public:
    explicit Texture(std::vector<std::shared_ptr<SurfaceStore>> levels);
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    const std::vector<std::shared_ptr<SurfaceStore>>& Levels() const { return levels_; }

private:
    std::vector<std::shared_ptr<SurfaceStore>> levels_;
};

struct VolumeLevel {
    int width, height, depth;
    int rowPitch, slicePitch;
    bool locked;
    std::vector<uint8_t> bytes;
};

class VolumeTexture : public ComObject<IDirect3DVolumeTexture9> {
public:
    VolumeTexture(D3DFORMAT format, DWORD usage, D3DPOOL pool, std::vector<VolumeLevel> levels);
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
    D3DFORMAT Format() const { return format_; }
    D3DPOOL Pool() const { return pool_; }
    std::vector<VolumeLevel>& Levels() { return levels_; }

private:
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    std::vector<VolumeLevel> levels_;
};

// Vertex and index buffers: plain bytes.
class VertexBuffer : public ComObject<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    DWORD usage_, fvf_;
    D3DPOOL pool_;
    bool locked_ = false;
};

class IndexBuffer : public ComObject<IDirect3DIndexBuffer9> {
public:
    IndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    D3DFORMAT Format() const { return format_; }

private:
    std::vector<uint8_t> bytes_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    bool locked_ = false;
};

class VertexDeclaration : public ComObject<IDirect3DVertexDeclaration9> {
public:
    explicit VertexDeclaration(std::vector<D3DVERTEXELEMENT9> elements);
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;

private:
    std::vector<D3DVERTEXELEMENT9> elements_;
};

class VertexShader : public ComObject<IDirect3DVertexShader9> {
public:
    VertexShader(std::string name, std::vector<DWORD> blob);
    HRESULT GetFunction(void* data, UINT* size) override;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::vector<DWORD> blob_;
};

struct PixelShaderEntry;  // QzpD3DShaders.h

class PixelShader : public ComObject<IDirect3DPixelShader9> {
public:
    PixelShader(std::string name, std::vector<DWORD> blob, const PixelShaderEntry* entry);
    HRESULT GetFunction(void* data, UINT* size) override;
    const std::string& Name() const { return name_; }
    const PixelShaderEntry& Entry() const { return *entry_; }

private:
    std::string name_;
    std::vector<DWORD> blob_;
    const PixelShaderEntry* entry_;
};

}  // namespace d3d
}  // namespace qzp
