// The device's drawing calls: the four Draw*Primitive* forms turned into rasteriser points,
// lines and triangles (rules in QzpRaster.h).
//
// Vertices must be pre-transformed (D3DFVF_XYZRHW) and are read through the FVF: position,
// optional point size, diffuse (white when absent), specular, then the first texture
// and second texture coordinate pairs (two floats each). Fill mode is always solid. The
// colour of a pixel comes from the texture stages (QzpTextureStages.h) or the bound pixel
// shader (QzpD3DShaders.h); a textured draw of the kind 2D drawing makes runs through a span
// function chosen once for the draw (QzpRasterSpans.h). A vertex declaration without an FVF and untransformed vertices
// are refused with D3DERR_NOTAVAILABLE: the 3D path is not built.
#include <algorithm>
#include <cstring>

#include "../QzpFaults.h"
#include "QzpD3DDevice.h"
#include "QzpD3DSettings.h"
#include "QzpD3DShaders.h"
#include "QzpRasterSpans.h"

namespace qzp {
namespace d3d {

namespace {

// Records where each optional field sits inside one vertex. size is the full vertex length the FVF
// implies.
struct VertexLayout {
    UINT size;
    int diffuse, specular, texcoord, texcoord1;  // byte offsets, -1 when absent
};

// Offsets follow FVF order after the 16-byte x, y, z, rhw position. For example,
// XYZRHW|DIFFUSE|TEX1 puts diffuse at 16 and texcoord at 20, for a size of 28.
bool LayoutOf(DWORD fvf, VertexLayout* layout)
{
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW) return false;
    UINT offset = 16;
    if ((fvf & D3DFVF_PSIZE) != 0) offset += 4;
    layout->diffuse = layout->specular = layout->texcoord = layout->texcoord1 = -1;
    if ((fvf & D3DFVF_DIFFUSE) != 0) { layout->diffuse = static_cast<int>(offset); offset += 4; }
    if ((fvf & D3DFVF_SPECULAR) != 0) { layout->specular = static_cast<int>(offset); offset += 4; }
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Every coordinate set is counted as 8 bytes. Sets past the second add to size but are never
    // read.
    if (sets > 8) return false;
    if (sets > 0) layout->texcoord = static_cast<int>(offset);
    if (sets > 1) layout->texcoord1 = static_cast<int>(offset + 8);
    offset += sets * 8;
    layout->size = offset;
    return true;
}

// Fields are copied with memcpy, so vertex data need not be aligned. Bytes 12 to 15 (rhw) are
// skipped. Specular and texture coordinates that are absent stay zero from value-initialisation.
RasterVertex ReadVertex(const uint8_t* p, const VertexLayout& layout)
{
    RasterVertex v{};
    std::memcpy(&v.x, p, 4);
    std::memcpy(&v.y, p + 4, 4);
    std::memcpy(&v.z, p + 8, 4);
    v.diffuse = 0xFFFFFFFFu;
    if (layout.diffuse >= 0) std::memcpy(&v.diffuse, p + layout.diffuse, 4);
    if (layout.specular >= 0) std::memcpy(&v.specular, p + layout.specular, 4);
    if (layout.texcoord >= 0) {
        std::memcpy(&v.u, p + layout.texcoord, 4);
        std::memcpy(&v.v, p + layout.texcoord + 4, 4);
    }
    if (layout.texcoord1 >= 0) {
        std::memcpy(&v.u1, p + layout.texcoord1, 4);
        std::memcpy(&v.v1, p + layout.texcoord1 + 4, 4);
    }
    return v;
}

// Gives the number of vertices a primitive count needs. For example, 10 triangles need 30 list
// vertices but only 12 strip or fan vertices. Unknown types give 0, which Draw refuses.
size_t VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return static_cast<size_t>(primitives) * 2;
    case D3DPT_LINESTRIP: return static_cast<size_t>(primitives) + 1;
    case D3DPT_TRIANGLELIST: return static_cast<size_t>(primitives) * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return static_cast<size_t>(primitives) + 2;
    default: return 0;
    }
}

}  // namespace

// Copies device state into the rasteriser's target and state: render target 0, the depth buffer
// when z is enabled, the clip rectangle, the blend, alpha and depth render states, and the shading
// context in shade_. Its only return is true.
bool Device::BuildRasterState(RasterState* state, RasterTarget* target)
{
    SurfaceStore& rt = *StoreOf(renderTargets_[0]);
    *target = RasterTarget{rt.bytes.data(), rt.pitch, rt.format, rt.width, rt.height, nullptr, 0, 0, nullptr};
    SurfaceStore* depth = StoreOf(depthStencil_);
    const DWORD* rs = renderStates_;
    // The depth buffer is used only when one is bound and ZENABLE is not false. Any pending clear
    // is applied first, so the rasteriser reads the cleared values.
    if (depth != nullptr && rs[D3DRS_ZENABLE] != D3DZB_FALSE) {
        ApplyPendingDepthClear(*depth);
        target->depth = depth->depth.data();
        target->depthWidth = depth->width;
        target->depthHeight = depth->height;
        target->depthFloor = &depth->depthFloor;
    }
    RasterState s{};
    s.clipX0 = static_cast<int>(viewport_.X);
    s.clipY0 = static_cast<int>(viewport_.Y);
    // The clip rectangle is the viewport cut to the target's size. For example, a viewport at X 0
    // and width 1024 on an 800-wide target gives clipX1 of 800.
    s.clipX1 = std::min<int>(rt.width, static_cast<int>(viewport_.X + viewport_.Width));
    s.clipY1 = std::min<int>(rt.height, static_cast<int>(viewport_.Y + viewport_.Height));
    if (rs[D3DRS_SCISSORTESTENABLE] != 0) {
        s.clipX0 = std::max<int>(s.clipX0, scissor_.left);
        s.clipY0 = std::max<int>(s.clipY0, scissor_.top);
        s.clipX1 = std::min<int>(s.clipX1, scissor_.right);
        s.clipY1 = std::min<int>(s.clipY1, scissor_.bottom);
    }
    s.cullMode = rs[D3DRS_CULLMODE];
    s.gouraud = rs[D3DRS_SHADEMODE] != D3DSHADE_FLAT;
    s.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    s.srcBlend = rs[D3DRS_SRCBLEND];
    s.destBlend = rs[D3DRS_DESTBLEND];
    s.blendOp = rs[D3DRS_BLENDOP];
    s.separateAlpha = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    s.srcBlendAlpha = rs[D3DRS_SRCBLENDALPHA];
    s.destBlendAlpha = rs[D3DRS_DESTBLENDALPHA];
    s.blendOpAlpha = rs[D3DRS_BLENDOPALPHA];
    s.blendFactor = rs[D3DRS_BLENDFACTOR];
    s.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    s.alphaFunc = rs[D3DRS_ALPHAFUNC];
    // Only the low byte of the alpha reference is kept, and only the low four channel bits of the
    // colour write mask.
    s.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    s.colorWrite = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    // The depth test follows whether a depth buffer was attached above, which already took ZENABLE
    // into account.
    s.depthTest = target->depth != nullptr;
    s.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
    s.depthFunc = rs[D3DRS_ZFUNC];
    // The shading context: level 0 of each stage's 2D texture with its sampler states.
    ShadeContext& c = shade_;
    for (DWORD stage = 0; stage < kD3DTextureStageCount; ++stage) {
        TextureView& view = c.textures[stage];
        view = TextureView{};
        IDirect3DBaseTexture9* bound = textures_[stage];
        // Only plain 2D textures are sampled, and only at level 0. Any other bound type leaves the
        // stage's view empty.
        if (bound != nullptr && bound->GetType() == D3DRTYPE_TEXTURE) {
            const SurfaceStore& level = *static_cast<Texture*>(bound)->Levels()[0];
            const DWORD* ss = samplerStates_[stage];
            view = TextureView{level.bytes.data(), level.pitch, level.format, level.width, level.height,
                               ss[D3DSAMP_ADDRESSU], ss[D3DSAMP_ADDRESSV], ss[D3DSAMP_MAGFILTER],
                               ss[D3DSAMP_BORDERCOLOR]};
        }
        std::memcpy(c.stages[stage], stageStates_[stage], sizeof(c.stages[stage]));
    }
    // PrepareStages runs only after every stage's view and states are in the context.
    PrepareStages(c);
    c.textureFactor = rs[D3DRS_TEXTUREFACTOR];
    c.constants = psConstF_.data();
    s.context = &c;
    if (pixelShader_ != nullptr) {
        const PixelShaderEntry& entry = static_cast<PixelShader*>(pixelShader_)->Entry();
        std::memcpy(c.variant, entry.variant, sizeof(c.variant));
        s.shade = entry.shade;
    } else {
        // Without a pixel shader, shade is null when StagesPassDiffuse holds; otherwise it is
        // ShadeStages.
        s.shade = StagesPassDiffuse(c) ? nullptr : ShadeStages;
    }
    // A pixel shader samples texture 0 at coordinate set 0 and, when it reads a blend graphic or
    // a mask, texture 1 at set 1; the stages said for themselves in PrepareStages.
    if (pixelShader_ != nullptr) {
        const PixelShaderEntry& entry = static_cast<PixelShader*>(pixelShader_)->Entry();
        // A bound shader overrides the unit-to-set mapping that PrepareStages chose. Every unit is
        // reset to -1 before units 0 and 1 are set.
        for (int& set : c.unitSet) set = -1;
        c.unitSet[0] = 0;
        if (ShaderReadsSecondUnit(entry)) c.unitSet[1] = 1;
    }
    // spans stays null here; Draw may point it at a span program once the clip rectangle is known
    // to be non-empty.
    s.spans = nullptr;
    *state = s;
    return true;
}

// The shared path for the four public draw calls. It validates the inputs, reads every vertex,
// through the indices when given, into drawVertices_, and then rasterises by primitive type.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices, size_t vertexBytes,
                     UINT stride, const void* indices, D3DFORMAT indexFormat, size_t indexCount, int baseVertex)
{
    if (!inScene_ || primitiveCount == 0 || vertices == nullptr) return D3DERR_INVALIDCALL;
    if (primitiveCount > CapsInUse().MaxPrimitiveCount) return D3DERR_INVALIDCALL;
    const size_t count = VertexCountFor(type, primitiveCount);
    if (count == 0) return D3DERR_INVALIDCALL;
    VertexLayout layout{};
    if (declaration_ != nullptr || !LayoutOf(fvf_, &layout)) return D3DERR_NOTAVAILABLE;
    if (stride < layout.size) return D3DERR_INVALIDCALL;
    // Counts the whole vertices that fit: the last vertex needs only layout.size bytes and each
    // earlier one a full stride. For example, 100 bytes with stride 32 and size 28 gives (100 -
    // 28) / 32 + 1 = 3.
    const size_t available = vertexBytes < layout.size ? 0 : (vertexBytes - layout.size) / stride + 1;
    // Indexed draws need at least count indices. Each index is then bounds-checked against
    // available in the loop below.
    if (indices != nullptr && indexCount < count) return D3DERR_INVALIDCALL;
    if (indices == nullptr && available < count) return D3DERR_INVALIDCALL;

    RasterState state{};
    RasterTarget target{};
    if (!BuildRasterState(&state, &target)) return D3DERR_NOTAVAILABLE;

    // drawVertices_ is a device member, so its storage carries over from one draw to the next.
    std::vector<RasterVertex>& list = drawVertices_;
    list.resize(count);
    for (size_t i = 0; i < count; ++i) {
        int64_t index = static_cast<int64_t>(i);
        if (indices != nullptr) {
            if (indexFormat == D3DFMT_INDEX16) {
                uint16_t v;
                std::memcpy(&v, static_cast<const uint8_t*>(indices) + i * 2, 2);
                index = v;
            } else {
                uint32_t v;
                std::memcpy(&v, static_cast<const uint8_t*>(indices) + i * 4, 4);
                index = v;
            }
            // The index is held as int64_t, so a negative baseVertex can be caught. Any index
            // below 0 or at or past available fails the whole draw before anything is drawn.
            index += baseVertex;
        }
        if (index < 0 || static_cast<size_t>(index) >= available) return D3DERR_INVALIDCALL;
        list[i] = ReadVertex(vertices + static_cast<size_t>(index) * stride, layout);
    }

    // An empty clip rectangle succeeds without drawing, but only after every vertex has been
    // checked.
    if (state.clipX0 >= state.clipX1 || state.clipY0 >= state.clipY1) return D3D_OK;
    SpanProgram program{};
    // When a span program fits the target, state and active raster path, state.spans points at
    // this local program. It is valid only for the rest of this call.
    if (ChooseSpanProgram(target, state, ActiveRasterPath(), &program)) state.spans = &program;
    switch (type) {
    case D3DPT_POINTLIST:
        for (size_t i = 0; i < count; ++i) DrawPoint(target, state, list[i]);
        break;
    case D3DPT_LINELIST:
        for (size_t i = 0; i + 1 < count; i += 2) DrawLine(target, state, list[i], list[i + 1]);
        break;
    case D3DPT_LINESTRIP:
        for (size_t i = 0; i + 1 < count; ++i) DrawLine(target, state, list[i], list[i + 1]);
        break;
    case D3DPT_TRIANGLELIST:
        for (size_t i = 0; i + 2 < count;) {
            // When six vertices remain, DrawRectangle gets the first try and consumes them all if
            // it accepts. Otherwise a single triangle is drawn, and the next attempt starts three
            // vertices on.
            if (i + 5 < count && DrawRectangle(target, state, &list[i])) {
                i += 6;
                continue;
            }
            DrawTriangle(target, state, list[i], list[i + 1], list[i + 2]);
            i += 3;
        }
        break;
    case D3DPT_TRIANGLESTRIP:
        // Every other triangle is taken in the order that keeps the strip's winding.
        for (size_t i = 0; i + 2 < count; ++i) {
            if ((i & 1) == 0) {
                DrawTriangle(target, state, list[i], list[i + 1], list[i + 2]);
            } else {
                // For example, at i = 1 the triangle drawn is (2, 1, 3).
                DrawTriangle(target, state, list[i + 1], list[i], list[i + 2]);
            }
        }
        break;
    case D3DPT_TRIANGLEFAN:
        // Every triangle shares vertex 0, so five vertices give (0, 1, 2), (0, 2, 3) and (0, 3,
        // 4).
        for (size_t i = 1; i + 1 < count; ++i) DrawTriangle(target, state, list[0], list[i], list[i + 1]);
        break;
    default: break;
    }
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    if (faults::ShouldFail("DrawPrimitiveUP")) return D3DERR_INVALIDCALL;
    const size_t count = VertexCountFor(type, primitiveCount);
    // vertexBytes is exactly count times stride. For example, three list triangles at stride 28
    // give 9 * 28 = 252 bytes, so Draw's availability check sees exactly count vertices.
    return Draw(type, primitiveCount, static_cast<const uint8_t*>(vertices), count * stride, stride, nullptr, 0, 0, 0);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                       const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride)
{
    if (faults::ShouldFail("DrawIndexedPrimitiveUP")) return D3DERR_INVALIDCALL;
    if (indices == nullptr || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    const size_t count = VertexCountFor(type, primitiveCount);
    // The vertex range runs from the start of vertices through minIndex + numVertices vertices,
    // and each index is checked against that range.
    return Draw(type, primitiveCount, static_cast<const uint8_t*>(vertices),
                static_cast<size_t>(minIndex + numVertices) * stride, stride, indices, indexFormat, count, 0);
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    if (faults::ShouldFail("DrawPrimitive")) return D3DERR_INVALIDCALL;
    if (stream_ == nullptr || streamStride_ == 0) return D3DERR_INVALIDCALL;
    const auto& bytes = static_cast<VertexBuffer*>(stream_)->Bytes();
    // The start is a byte offset. For example, a stream offset of 64 with startVertex 10 and
    // stride 32 gives 64 + 320 = 384.
    const size_t start = static_cast<size_t>(streamOffset_) + static_cast<size_t>(startVertex) * streamStride_;
    if (start >= bytes.size()) return D3DERR_INVALIDCALL;
    return Draw(type, primitiveCount, bytes.data() + start, bytes.size() - start, streamStride_, nullptr, 0, 0, 0);
}

// The two unnamed parameters (minimum vertex index and vertex count) are not read. Bounds come
// from the buffer sizes instead.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount)
{
    if (faults::ShouldFail("DrawIndexedPrimitive")) return D3DERR_INVALIDCALL;
    if (stream_ == nullptr || streamStride_ == 0 || indices_ == nullptr) return D3DERR_INVALIDCALL;
    const auto& bytes = static_cast<VertexBuffer*>(stream_)->Bytes();
    auto* ib = static_cast<IndexBuffer*>(indices_);
    const size_t indexSize = ib->Format() == D3DFMT_INDEX16 ? 2 : 4;
    const size_t first = static_cast<size_t>(startIndex) * indexSize;
    if (streamOffset_ >= bytes.size() || first >= ib->Bytes().size()) return D3DERR_INVALIDCALL;
    // The index count passed is every index left after startIndex, so Draw compares the
    // primitive's needs with what remains in the buffer.
    return Draw(type, primitiveCount, bytes.data() + streamOffset_, bytes.size() - streamOffset_, streamStride_,
                ib->Bytes().data() + first, ib->Format(), (ib->Bytes().size() - first) / indexSize, baseVertex);
}

}  // namespace d3d
}  // namespace qzp
