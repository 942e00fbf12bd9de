// The device's stored states: render targets, transforms, viewport, material, lights,
// render, stage and sampler states, the scissor rectangle, the vertex format and streams,
// the bound shaders and their constants (see QzpD3D9.h).
#include <cstring>
#include <vector>

#include "../QzpFaults.h"
#include "QzpD3DDevice.h"
#include "QzpD3DDeviceCommon.h"

namespace qzp {
namespace d3d {

// ---- Targets ------------------------------------------------------------------------------

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    // The fault point is checked before any argument, so an injected failure returns
    // D3DERR_INVALIDCALL and leaves every stored state as it was, whatever the arguments.
    if (faults::ShouldFail("SetRenderTarget")) return D3DERR_INVALIDCALL;
    const D3DCAPS9 caps = CapsInUse();
    // The index must be below both the four slots of renderTargets_ and the caps'
    // NumSimultaneousRTs; with caps reporting 1, only index 0 is accepted.
    if (index >= 4 || index >= caps.NumSimultaneousRTs) return D3DERR_INVALIDCALL;
    // Slot 0 can never be emptied, so once a surface is set there, later code that reads
    // renderTargets_[0], such as SetViewport below, always finds a surface.
    if (index == 0 && surface == nullptr) return D3DERR_INVALIDCALL;
    // A null surface passes this check and empties slots 1 to 3; a non-null surface must have a
    // store created with D3DUSAGE_RENDERTARGET.
    if (surface != nullptr && (StoreOf(surface)->usage & D3DUSAGE_RENDERTARGET) == 0) return D3DERR_INVALIDCALL;
    Replace(renderTargets_[index], surface);
    // Setting target 0 resets the viewport and scissor to the whole new surface, discarding any
    // earlier ones, so set them after the target. For example, a 640x480 target gives viewport
    // {0,0,640,480,0,1} and scissor {0,0,640,480}.
    if (index == 0) {
        const SurfaceStore* store = StoreOf(surface);
        viewport_ = D3DVIEWPORT9{0, 0, static_cast<DWORD>(store->width), static_cast<DWORD>(store->height), 0.0f, 1.0f};
        scissor_ = RECT{0, 0, store->width, store->height};
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    // Only the four-slot bound is checked here, not the caps count, so slots the caps forbid still
    // read back as empty (D3DERR_NOTFOUND).
    if (surface == nullptr || index >= 4) return D3DERR_INVALIDCALL;
    *surface = renderTargets_[index];
    if (*surface == nullptr) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    if (faults::ShouldFail("SetDepthStencilSurface")) return D3DERR_INVALIDCALL;
    // Null is accepted and unbinds the depth-stencil surface; a non-null surface needs
    // D3DUSAGE_DEPTHSTENCIL in its store's usage.
    if (surface != nullptr && (StoreOf(surface)->usage & D3DUSAGE_DEPTHSTENCIL) == 0) return D3DERR_INVALIDCALL;
    Replace(depthStencil_, surface);
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    // As in GetRenderTarget, *surface is written before the null test: an unbound depth-stencil
    // gives D3DERR_NOTFOUND with null, and a bound one gains a reference the caller must Release.
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = depthStencil_;
    if (depthStencil_ == nullptr) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    return D3D_OK;
}

// ---- Stored states ------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (matrix == nullptr || faults::ShouldFail("SetTransform")) return D3DERR_INVALIDCALL;
    // transforms_ is looked up by state, so any state value is stored, and its entry is created on
    // the first set.
    transforms_[state] = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (matrix == nullptr) return D3DERR_INVALIDCALL;
    // A transform never set reads back as the identity matrix: all entries zero, then 1.0 on the
    // four diagonal entries.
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
    // The viewport must fit inside render target 0. X+Width and Y+Height are summed in 64 bits so
    // they cannot wrap: X=0xFFFFFFFF with Width=2 gives 0x100000001 and is rejected. Zero width or
    // height is rejected too; MinZ and MaxZ are not checked.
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
    // Unlike the other getters in this file, GetMaterial has its own fault point, so it can fail
    // even with a valid pointer.
    if (material == nullptr || faults::ShouldFail("GetMaterial")) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (light == nullptr || faults::ShouldFail("SetLight")) return D3DERR_INVALIDCALL;
    // The type must lie between D3DLIGHT_POINT and D3DLIGHT_DIRECTIONAL. The index is not bounded,
    // and any DWORD becomes a key of lights_.
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    lights_[index] = *light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    if (faults::ShouldFail("LightEnable")) return D3DERR_INVALIDCALL;
    // The caps limit applies only when enabling. Disabling is allowed at any index, and it still
    // creates the default light below if none was set there.
    if (enable && CapsInUse().MaxActiveLights <= index) return D3DERR_INVALIDCALL;
    // Enabling a light that was never set gives it the default light: white, pointing along +z.
    if (lights_.find(index) == lights_.end()) {
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        lights_[index] = light;
    }
    // Any nonzero BOOL enables the light, because the value is folded to true or false.
    lightEnabled_[index] = enable != 0;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The state is used directly as an index into renderStates_, so it must be below
    // kD3DRenderStateCount; the getter below uses the same bound.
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
    // The stage is bounded by kD3DSamplerCount, while the texture-stage-state calls below are
    // bounded by kD3DTextureStageCount.
    if (stage >= kD3DSamplerCount || faults::ShouldFail("SetTexture")) return D3DERR_INVALIDCALL;
    Replace(textures_[stage], texture);
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    // Both indices of the two-level table are checked before the fault point, so an out-of-range
    // call fails without consulting it.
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
    // Equal edges are accepted, so an empty rectangle is stored; only inverted edges are rejected.
    // The rectangle is not clipped to the render target.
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

// ---- Vertex format, shaders, streams -----------------------------------------------------

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    if (faults::ShouldFail("SetVertexDeclaration")) return D3DERR_INVALIDCALL;
    // The declaration and the FVF exclude each other: setting a declaration clears the FVF to 0,
    // and SetFVF drops the declaration. The one set last describes the vertices.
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
    // start+count registers, times the values per register, must fit in the table. For a
    // 1024-float table (256 registers), start 250 with count 6 gives 256*4=1024 and is accepted;
    // count 7 is rejected and nothing is copied.
    if (data == nullptr || static_cast<size_t>(start + count) * perRegister > table.size()) return D3DERR_INVALIDCALL;
    // Copies count*perRegister elements into the table, beginning at element start*perRegister.
    std::memcpy(table.data() + static_cast<size_t>(start) * perRegister, data,
                static_cast<size_t>(count) * perRegister * sizeof(T));
    return D3D_OK;
}

}  // namespace

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count4)
{
    if (faults::ShouldFail("SetVertexShaderConstantF")) return D3DERR_INVALIDCALL;
    // Float and integer constants take four values per register, so count4 counts registers; the
    // boolean setters pass 1 per register.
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
    // Only stream 0 exists. The offset and stride are stored without checking them against the
    // buffer's size.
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
