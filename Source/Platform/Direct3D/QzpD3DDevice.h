// The device object and its swap chain (the calls are listed in QzpD3D9.h).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "../System/QzpComObject.h"
#include "QzpD3D9.h"
#include "QzpD3DResources.h"
#include "QzpRaster.h"
#include "QzpTextureStages.h"

namespace qzp {
namespace d3d {

// Presents one back buffer surface, backed by a SurfaceStore that the swap chain shares with that
// surface and with the device's render target slot.
class SwapChain : public ComObject<IDirect3DSwapChain9> {
public:
    SwapChain(const D3DPRESENT_PARAMETERS& parameters, HWND focusWindow, uint64_t epoch,
              std::shared_ptr<SurfaceStore> backBuffer);
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirty,
                    DWORD flags) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;
    // Returns a borrowed pointer with no AddRef. Callers that keep it must add their own
    // reference, as Device::Create does through Replace.
    IDirect3DSurface9* BackBuffer() const { return backBufferSurface_; }

protected:
    // The destructor is protected, so the object can only be destroyed through Release.
    ~SwapChain() override;

private:
    // A copy of the filled-in creation parameters. It supplies the device window to Present and is
    // returned by GetPresentParameters.
    D3DPRESENT_PARAMETERS parameters_;
    // Present falls back to this window when neither an override nor hDeviceWindow is given.
    HWND focusWindow_;
    // The loss epoch at creation. Present compares it with LossEpoch() and reports DEVICELOST once
    // that has moved past it.
    uint64_t epoch_;
    std::shared_ptr<SurfaceStore> backBuffer_;
    // The swap chain owns one reference to this surface and releases it in its destructor.
    IDirect3DSurface9* backBufferSurface_;
    std::vector<uint32_t> frame_;  // the back buffer as 0x00RRGGBB, kept between frames
};

// Creation, scenes and presenting live in QzpD3DDevice.cpp. The remaining calls are spread over
// the Create, States, Copy and Draw source files, and all of them share the private state below.
class Device : public ComObject<IDirect3DDevice9Ex> {
public:
    // Made by CreateDevice / CreateDeviceEx after the parameters were checked and filled in.
    static HRESULT Create(bool ex, HWND focusWindow, DWORD flags, D3DPRESENT_PARAMETERS* parameters, Device** device);

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirty) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT SetDialogBoxMode(BOOL enable) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;

    // These calls refuse locked surfaces. UpdateSurface and UpdateTexture copy only from system
    // memory into the default pool.
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                          const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    // These calls only toggle inScene_. Present checks that flag and refuses to run while it is
    // set.
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    // Clears render target 0 and, with the Z flag, the depth surface, limited to the viewport and,
    // when the scissor test is on, the scissor rectangle. The stencil value is accepted but
    // ignored.
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    // count4 counts four-component registers. The vertex store holds 256 of them (1024 floats),
    // and the pixel store, set by SetPixelShaderConstantF, holds 224.
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count4) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count4) override;
    // Boolean constants have 16 slots for each shader type.
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count4) override;
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count4) override;
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;

    HRESULT SetMaximumFrameLatency(UINT frames) override;
    HRESULT GetMaximumFrameLatency(UINT* frames) override;

    // For the control surface and tests.
    bool IsLost() const;
    // Returns a raw pointer into the constant vector, four floats per register, sized when the
    // device is constructed.
    const float* VertexConstants() const { return vsConstF_.data(); }
    const float* PixelConstants() const { return psConstF_.data(); }
    bool DialogBoxMode() const { return dialogBoxMode_; }

protected:
    ~Device() override;

private:
    // The constructor is private, so Create, which validates the parameters and builds the back
    // buffer, is the only way to make a device.
    Device(bool ex, HWND focusWindow, const D3DPRESENT_PARAMETERS& parameters);
    void SetDefaultStates();
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices, size_t vertexBytes,
                 UINT stride, const void* indices, D3DFORMAT indexFormat, size_t indexCount, int baseVertex);
    bool BuildRasterState(RasterState* state, RasterTarget* target);

    bool ex_;
    HWND focusWindow_;
    D3DPRESENT_PARAMETERS parameters_;
    // The loss epoch at construction. IsLost compares it with LossEpoch(), and it is also stamped
    // on the swap chain.
    uint64_t epoch_;
    // The device owns one reference to its swap chain, dropped in the destructor.
    SwapChain* swapChain_ = nullptr;
    // Slot 0 starts as the back buffer. Every non-null slot holds a reference, and Clear writes
    // only to slot 0.
    IDirect3DSurface9* renderTargets_[4] = {};
    // Holds the automatic depth surface when one was requested, otherwise null. Clear with the Z
    // flag fails while this is null.
    IDirect3DSurface9* depthStencil_ = nullptr;
    IDirect3DBaseTexture9* textures_[kD3DSamplerCount] = {};
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    // Indexed directly by D3DRENDERSTATETYPE. States that SetDefaultStates does not set stay 0.
    DWORD renderStates_[kD3DRenderStateCount] = {};
    // Indexed first by stage and then by D3DTEXTURESTAGESTATETYPE.
    DWORD stageStates_[kD3DTextureStageCount][kD3DTextureStageStateCount] = {};
    DWORD samplerStates_[kD3DSamplerCount][kD3DSamplerStateCount] = {};
    // Keyed by transform state. Only transforms that have been set have entries.
    std::map<DWORD, D3DMATRIX> transforms_;
    D3DMATERIAL9 material_{};
    std::map<DWORD, D3DLIGHT9> lights_;
    std::map<DWORD, bool> lightEnabled_;
    DWORD fvf_ = 0;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    // Sized once in the constructor: 256 x 4 vertex floats and 224 x 4 pixel floats, 16 x 4
    // integers per shader type and 16 booleans per shader type.
    std::vector<float> vsConstF_, psConstF_;
    std::vector<int> vsConstI_, psConstI_;
    std::vector<BOOL> vsConstB_, psConstB_;
    IDirect3DVertexBuffer9* stream_ = nullptr;
    // The offset and stride given with the current vertex stream.
    UINT streamOffset_ = 0, streamStride_ = 0;
    IDirect3DIndexBuffer9* indices_ = nullptr;
    bool inScene_ = false;
    bool dialogBoxMode_ = false;
    // Defaults to 3. SetMaximumFrameLatency keeps it between 1 and 16.
    UINT maxFrameLatency_ = 3;
    ShadeContext shade_{};  // filled for each draw
    std::vector<RasterVertex> drawVertices_;  // a draw's vertices, kept so draws do not allocate
};

}  // namespace d3d
}  // namespace qzp
