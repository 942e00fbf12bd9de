// The software rasteriser (rules in QzpRaster.h).
#include "QzpRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "QzpD3DFormats.h"
#include "QzpRasterFixed.h"
#include "QzpRasterSpans.h"
#include "QzpTextureStages.h"

namespace qzp {
namespace d3d {

namespace {

// ---- Pixels ---------------------------------------------------------------------------

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// The factor (0..255) for one channel: `shift` 24 is alpha, 16 red, 8 green, 0 blue.
uint32_t Factor(DWORD blend, uint32_t src, uint32_t dst, uint32_t blendFactor, int shift)
{
    const uint32_t sa = src >> 24, da = dst >> 24;
    switch (blend) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return Channel(src, shift);
    case D3DBLEND_INVSRCCOLOR: return 255 - Channel(src, shift);
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return Channel(dst, shift);
    case D3DBLEND_INVDESTCOLOR: return 255 - Channel(dst, shift);
    case D3DBLEND_SRCALPHASAT: return shift == 24 ? 255 : std::min(sa, 255 - da);
    case D3DBLEND_BOTHSRCALPHA: return sa;
    case D3DBLEND_BOTHINVSRCALPHA: return 255 - sa;
    case D3DBLEND_BLENDFACTOR: return Channel(blendFactor, shift);
    case D3DBLEND_INVBLENDFACTOR: return 255 - Channel(blendFactor, shift);
    default: return 0;
    }
}

uint32_t Combine(DWORD op, uint32_t s, uint32_t sf, uint32_t d, uint32_t df)
{
    int32_t v = 0;
    switch (op) {
    case D3DBLENDOP_SUBTRACT: v = static_cast<int32_t>(s * sf) - static_cast<int32_t>(d * df); break;
    case D3DBLENDOP_REVSUBTRACT: v = static_cast<int32_t>(d * df) - static_cast<int32_t>(s * sf); break;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: v = static_cast<int32_t>(s * sf + d * df); break;
    }
    if (v <= 0) return 0;
    const uint32_t r = (static_cast<uint32_t>(v) + 127) / 255;
    return r > 255 ? 255 : r;
}

}  // namespace

uint32_t BlendPixel(const RasterState& state, uint32_t src, uint32_t dst)
{
    // The blend of almost every 2D draw, without the factor tables.
    if (state.srcBlend == D3DBLEND_SRCALPHA && state.destBlend == D3DBLEND_INVSRCALPHA &&
        state.blendOp == D3DBLENDOP_ADD && !state.separateAlpha) {
        const uint32_t a = src >> 24, ia = 255 - a;
        uint32_t out = 0;
        for (int shift = 0; shift <= 24; shift += 8) {
            const uint32_t v = (((src >> shift) & 0xFF) * a + ((dst >> shift) & 0xFF) * ia + 127) / 255;
            out |= v << shift;
        }
        return out;
    }
    const DWORD srcA = state.separateAlpha ? state.srcBlendAlpha : state.srcBlend;
    const DWORD dstA = state.separateAlpha ? state.destBlendAlpha : state.destBlend;
    const DWORD opA = state.separateAlpha ? state.blendOpAlpha : state.blendOp;
    // BOTHSRCALPHA and BOTHINVSRCALPHA set the destination factor too.
    DWORD srcBlend = state.srcBlend, destBlend = state.destBlend;
    if (srcBlend == D3DBLEND_BOTHSRCALPHA) { srcBlend = D3DBLEND_SRCALPHA; destBlend = D3DBLEND_INVSRCALPHA; }
    if (srcBlend == D3DBLEND_BOTHINVSRCALPHA) { srcBlend = D3DBLEND_INVSRCALPHA; destBlend = D3DBLEND_SRCALPHA; }
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t sf = Factor(srcBlend, src, dst, state.blendFactor, shift);
        const uint32_t df = Factor(destBlend, src, dst, state.blendFactor, shift);
        out |= Combine(state.blendOp, Channel(src, shift), sf, Channel(dst, shift), df) << shift;
    }
    const uint32_t saf = Factor(srcA, src, dst, state.blendFactor, 24);
    const uint32_t daf = Factor(dstA, src, dst, state.blendFactor, 24);
    out |= Combine(opA, src >> 24, saf, dst >> 24, daf) << 24;
    return out;
}

namespace {

// The comparison of the alpha test (8-bit values) and the depth test (floats).
template <typename T>
bool CompareValues(DWORD func, T value, T reference)
{
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < reference;
    case D3DCMP_EQUAL: return value == reference;
    case D3DCMP_LESSEQUAL: return value <= reference;
    case D3DCMP_GREATER: return value > reference;
    case D3DCMP_NOTEQUAL: return value != reference;
    case D3DCMP_GREATEREQUAL: return value >= reference;
    default: return true;
    }
}

}  // namespace

bool Compare(DWORD func, uint32_t value, uint32_t reference) { return CompareValues(func, value, reference); }

namespace {

// Writes one shaded pixel through the alpha test, depth test, blending and write mask.
// (x, y) is inside the clip rectangle.
void WritePixel(const RasterTarget& target, const RasterState& state, int x, int y, uint32_t color, float z)
{
    if (state.alphaTest && !Compare(state.alphaFunc, color >> 24, state.alphaRef)) return;
    float* depth = nullptr;
    if (state.depthTest && target.depth != nullptr) {
        if (x >= target.depthWidth || y >= target.depthHeight) return;
        depth = target.depth + static_cast<size_t>(y) * target.depthWidth + x;
        const float zc = std::min(1.0f, std::max(0.0f, z));
        if (!CompareValues(state.depthFunc, zc, *depth)) return;
        if (state.depthWrite) {
            *depth = zc;
            if (target.depthFloor != nullptr && zc < *target.depthFloor) *target.depthFloor = zc;
        }
    }
    uint8_t* p = target.bits + static_cast<size_t>(y) * target.pitch;
    const bool wide = target.format == D3DFMT_A8R8G8B8 || target.format == D3DFMT_X8R8G8B8;
    p += wide ? x * 4 : x * 2;
    if (!state.blend && state.colorWrite == 0xF && wide) {
        const uint32_t v = target.format == D3DFMT_X8R8G8B8 ? (color & 0x00FFFFFFu) : color;
        std::memcpy(p, &v, 4);
        return;
    }
    const uint32_t dst = ReadArgb(target.format, p);
    uint32_t out = state.blend ? BlendPixel(state, color, dst) : color;
    if (state.colorWrite != 0xF) {
        uint32_t keep = 0;
        if ((state.colorWrite & D3DCOLORWRITEENABLE_RED) == 0) keep |= 0x00FF0000u;
        if ((state.colorWrite & D3DCOLORWRITEENABLE_GREEN) == 0) keep |= 0x0000FF00u;
        if ((state.colorWrite & D3DCOLORWRITEENABLE_BLUE) == 0) keep |= 0x000000FFu;
        if ((state.colorWrite & D3DCOLORWRITEENABLE_ALPHA) == 0) keep |= 0xFF000000u;
        out = (out & ~keep) | (dst & keep);
    }
    WriteArgb(target.format, p, out);
}

// The texel coordinates of the sampled units from a vertex's float coordinates (points and
// lines).
void CoordinatesFromFloats(const RasterState& state, const RasterVertex& v, PixelInput* in)
{
    if (state.context == nullptr) return;
    for (DWORD s = 0; s < kD3DTextureStageCount; ++s) {
        const int set = state.context->unitSet[s];
        if (set < 0) continue;
        const TextureView& t = state.context->textures[s];
        in->tu[s] = Fixed256(set == 1 ? v.u1 : v.u, t.width);
        in->tv[s] = Fixed256(set == 1 ? v.v1 : v.v, t.height);
    }
}

uint32_t ShadeAt(const RasterState& state, uint32_t diffuse, uint32_t specular, const RasterVertex& coordinates)
{
    if (state.shade == nullptr) return diffuse;
    PixelInput in{};
    in.diffuse = diffuse;
    in.specular = specular;
    in.context = state.context;
    CoordinatesFromFloats(state, coordinates, &in);
    return state.shade(in);
}

float Interpolate(const int64_t* w, float a, float b, float c, double inv)
{
    return static_cast<float>((w[0] * static_cast<double>(a) + w[1] * static_cast<double>(b) +
                               w[2] * static_cast<double>(c)) * inv);
}

// Positions in 1/16 pixel, rounded half up.
int64_t Snap(float v) { return RoundToInt(static_cast<double>(v) * 16.0); }  // floor(16 v + 0.5)
int64_t FloorDiv16(int64_t v) { return v >> 4; }  // arithmetic shift floors
int64_t CeilDiv16(int64_t v) { return -((-v) >> 4); }

// floor(a / b) for b > 0, given inv = 1 / b: a quotient from doubles (quicker than a 64-bit
// division, which every row of every triangle needs), corrected to the exact integer.
int64_t FloorDiv(int64_t a, int64_t b, double inv)
{
    int64_t q = static_cast<int64_t>(static_cast<double>(a) * inv);  // truncated, off by little
    while (q * b > a) --q;
    while ((q + 1) * b <= a) ++q;
    return q;
}
int64_t CeilDiv(int64_t a, int64_t b, double inv) { return -FloorDiv(-a, b, inv); }  // b > 0

// The pixels [*first, *last] of a row where every edge function w_k + t * dx_k (t = x - x0)
// reaches its bias; false when there are none. inv holds 1 / |dx_k| (for dx_k not 0).
bool RowSpan(const int64_t* w, const int64_t* dx, const double* inv, const int64_t* bias, int64_t x0, int64_t x1,
             int64_t* first, int64_t* last)
{
    int64_t lo = x0, hi = x1;
    for (int k = 0; k < 3; ++k) {
        if (dx[k] == 0) {
            if (w[k] < bias[k]) return false;
        } else if (dx[k] > 0) {
            lo = std::max(lo, x0 + CeilDiv(bias[k] - w[k], dx[k], inv[k]));
        } else {
            hi = std::min(hi, x0 + FloorDiv(w[k] - bias[k], -dx[k], inv[k]));
        }
        if (lo > hi) return false;
    }
    *first = lo;
    *last = hi;
    return lo <= hi;
}

// Blending of one constant source colour whose factors do not read the destination: the
// source terms and the destination factors are worked out once per triangle.
struct ConstantBlend {
    bool usable;
    uint32_t sourceTerm[4];  // s * S per channel (blue, green, red, alpha)
    uint32_t destFactor[4];
    DWORD op[4];

    ConstantBlend(const RasterState& state, uint32_t src) : usable(false), sourceTerm{}, destFactor{}, op{}
    {
        const auto constant = [](DWORD f) {
            return f == D3DBLEND_ZERO || f == D3DBLEND_ONE || f == D3DBLEND_SRCCOLOR || f == D3DBLEND_INVSRCCOLOR ||
                   f == D3DBLEND_SRCALPHA || f == D3DBLEND_INVSRCALPHA || f == D3DBLEND_BLENDFACTOR ||
                   f == D3DBLEND_INVBLENDFACTOR;
        };
        const auto linear = [](DWORD o) {
            return o == D3DBLENDOP_ADD || o == D3DBLENDOP_SUBTRACT || o == D3DBLENDOP_REVSUBTRACT;
        };
        const DWORD sA = state.separateAlpha ? state.srcBlendAlpha : state.srcBlend;
        const DWORD dA = state.separateAlpha ? state.destBlendAlpha : state.destBlend;
        const DWORD oA = state.separateAlpha ? state.blendOpAlpha : state.blendOp;
        if (!constant(state.srcBlend) || !constant(state.destBlend) || !constant(sA) || !constant(dA) ||
            !linear(state.blendOp) || !linear(oA)) {
            return;
        }
        for (int i = 0; i < 4; ++i) {
            const int shift = i * 8;
            const DWORD sf = i == 3 ? sA : state.srcBlend, df = i == 3 ? dA : state.destBlend;
            sourceTerm[i] = Channel(src, shift) * Factor(sf, src, 0, state.blendFactor, shift);
            destFactor[i] = Factor(df, src, 0, state.blendFactor, shift);
            op[i] = i == 3 ? oA : state.blendOp;
        }
        usable = true;
    }

    uint32_t Apply(uint32_t dst) const
    {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) {
            const int32_t d = static_cast<int32_t>(((dst >> (i * 8)) & 0xFF) * destFactor[i]);
            const int32_t s = static_cast<int32_t>(sourceTerm[i]);
            int32_t v = op[i] == D3DBLENDOP_ADD ? s + d : op[i] == D3DBLENDOP_SUBTRACT ? s - d : d - s;
            if (v < 0) v = 0;
            uint32_t r = (static_cast<uint32_t>(v) + 127) / 255;
            out |= (r > 255 ? 255 : r) << (i * 8);
        }
        return out;
    }
};

// The depth a triangle of one depth stores (its z clamped to 0..1, as WritePixel does), and
// whether its depth test is known to pass at every pixel it covers without looking at the
// buffer: ALWAYS, or LESS / LESSEQUAL with the depth in front of the buffer's floor. The span
// functions then draw it; they are only chosen for draws whose depth buffer lies under the
// whole clip rectangle (ChooseSpanProgram).
bool DepthPassesEverywhere(const RasterTarget& target, const RasterState& state, const RasterVertex* const* v,
                           float* zc)
{
    const float z = v[0]->z;
    if (!(v[1]->z == z && v[2]->z == z)) return false;  // a slope, or no number
    *zc = std::min(1.0f, std::max(0.0f, z));
    if (state.depthFunc == D3DCMP_ALWAYS) return true;
    if (target.depthFloor == nullptr) return false;
    if (state.depthFunc == D3DCMP_LESSEQUAL) return *zc <= *target.depthFloor;
    if (state.depthFunc == D3DCMP_LESS) return *zc < *target.depthFloor;
    return false;
}

// A span of one colour on a 32-bit target with nothing but (optional) blending between the
// colour and the pixels: the common case of untextured 2D drawing.
void FillSpan(const RasterTarget& target, const RasterState& state, const ConstantBlend& blend, int64_t y,
              int64_t first, int64_t last, uint32_t color)
{
    uint32_t* row = reinterpret_cast<uint32_t*>(target.bits + static_cast<size_t>(y) * target.pitch);
    const bool x8 = target.format == D3DFMT_X8R8G8B8;
    if (!state.blend) {
        std::fill(row + first, row + last + 1, x8 ? (color & 0x00FFFFFFu) : color);
        return;
    }
    for (int64_t x = first; x <= last; ++x) {
        uint32_t dst = row[x];
        if (x8) dst |= 0xFF000000u;
        const uint32_t out = blend.Apply(dst);
        row[x] = x8 ? (out & 0x00FFFFFFu) : out;
    }
}

}  // namespace

void DrawTriangle(const RasterTarget& target, const RasterState& state, const RasterVertex& a,
                  const RasterVertex& b, const RasterVertex& c)
{
    const RasterVertex* v[3] = {&a, &b, &c};
    int64_t X[3] = {Snap(a.x), Snap(b.x), Snap(c.x)};
    int64_t Y[3] = {Snap(a.y), Snap(b.y), Snap(c.y)};
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return;
    // A positive area is clockwise on the screen (y grows downwards).
    if (state.cullMode == D3DCULL_CCW && area < 0) return;
    if (state.cullMode == D3DCULL_CW && area > 0) return;
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        std::swap(v[1], v[2]);
        area = -area;
    }
    const int64_t minX = std::max<int64_t>(state.clipX0, CeilDiv16(std::min({X[0], X[1], X[2]})));
    const int64_t maxX = std::min<int64_t>(state.clipX1 - 1, FloorDiv16(std::max({X[0], X[1], X[2]})));
    const int64_t minY = std::max<int64_t>(state.clipY0, CeilDiv16(std::min({Y[0], Y[1], Y[2]})));
    const int64_t maxY = std::min<int64_t>(state.clipY1 - 1, FloorDiv16(std::max({Y[0], Y[1], Y[2]})));
    if (minX > maxX || minY > maxY) return;

    // Edge k runs from vertex k+1 to vertex k+2 and weighs vertex k.
    int64_t e0[3], dx[3], dy[3], bias[3];
    double invDx[3];
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const int64_t ex = X[j] - X[i], ey = Y[j] - Y[i];
        const int64_t px = minX * 16, py = minY * 16;
        e0[k] = ex * (py - Y[i]) - ey * (px - X[i]);
        dx[k] = -ey * 16;
        dy[k] = ex * 16;
        const bool top = ey == 0 && ex > 0;
        const bool left = ey < 0;
        bias[k] = (top || left) ? 0 : 1;
        invDx[k] = dx[k] != 0 ? 1.0 / static_cast<double>(dx[k] < 0 ? -dx[k] : dx[k]) : 0.0;
    }

    const uint32_t flat = a.diffuse;  // flat shading: the first vertex as given
    const uint32_t c0 = v[0]->diffuse, c1 = v[1]->diffuse, c2 = v[2]->diffuse;
    const bool smooth = state.gouraud && !(c0 == c1 && c1 == c2);
    const double inv = 1.0 / static_cast<double>(area);
    const bool needZ = state.depthTest && target.depth != nullptr;
    // A triangle of one depth stores exactly its vertices' z (clamped), not an interpolation
    // of it that could come out an ulp away, so every drawing path writes the same bits.
    const bool flatZ = v[0]->z == v[1]->z && v[1]->z == v[2]->z;

    // One colour, no per-pixel tests, a 32-bit target: whole spans at once.
    const uint32_t single = state.gouraud ? c0 : flat;
    const bool wide = target.format == D3DFMT_X8R8G8B8 || target.format == D3DFMT_A8R8G8B8;
    const ConstantBlend constantBlend(state, single);
    const bool spans = !smooth && state.shade == nullptr && !state.alphaTest && !needZ && state.colorWrite == 0xF &&
                       wide && (!state.blend || constantBlend.usable);

    // The texture planes of the sampled units, anchored at the top-left pixel of the
    // unclipped bounding box so that clipping does not move them.
    const int64_t anchorX = CeilDiv16(std::min({X[0], X[1], X[2]}));
    const int64_t anchorY = CeilDiv16(std::min({Y[0], Y[1], Y[2]}));
    TexturePlane planeU[kD3DTextureStageCount], planeV[kD3DTextureStageCount];
    int units[kD3DTextureStageCount];
    int unitCount = 0;
    if (state.shade != nullptr && state.context != nullptr) {
        for (DWORD s = 0; s < kD3DTextureStageCount; ++s) {
            const int set = state.context->unitSet[s];
            if (set < 0) continue;
            const TextureView& t = state.context->textures[s];
            double us[3], vs[3];
            for (int k = 0; k < 3; ++k) {
                us[k] = static_cast<double>(set == 1 ? v[k]->u1 : v[k]->u) * t.width;
                vs[k] = static_cast<double>(set == 1 ? v[k]->v1 : v[k]->v) * t.height;
            }
            planeU[s] = MakeTexturePlane(X, Y, area, us, anchorX, anchorY);
            planeV[s] = MakeTexturePlane(X, Y, area, vs, anchorX, anchorY);
            units[unitCount++] = static_cast<int>(s);
        }
    }
    // A specialised span function for the textured triangle of one colour; under a depth test
    // only when the test passes everywhere, its depth form when depth is written.
    const SpanProgram* program = smooth ? nullptr : state.spans;
    SpanFn run = program != nullptr ? program->run : nullptr;
    float spanZ = 0.0f;
    bool spanWritesZ = false;
    if (program != nullptr && needZ) {
        if (!DepthPassesEverywhere(target, state, v, &spanZ)) {
            program = nullptr;
        } else if (state.depthWrite) {
            run = program->runDepth;
            spanWritesZ = true;
        }
    }
    const uint32_t modulate = program != nullptr ? (single | program->diffuseOr) : 0;
    uint64_t spanRows = 0;
    // The rows of a textured triangle go to its span function in batches.
    constexpr int kSpanBatch = 64;
    SpanRow spanBatch[kSpanBatch];
    int batched = 0;

    for (int64_t y = minY; y <= maxY; ++y) {
        const int64_t rowW[3] = {e0[0] + (y - minY) * dy[0], e0[1] + (y - minY) * dy[1], e0[2] + (y - minY) * dy[2]};
        int64_t first = 0, last = 0;
        if (!RowSpan(rowW, dx, invDx, bias, minX, maxX, &first, &last)) continue;
        if (spans) {
            FillSpan(target, state, constantBlend, y, first, last, single);
            continue;
        }
        if (program != nullptr) {
            SpanRow& row = spanBatch[batched++];
            row.dst = reinterpret_cast<uint32_t*>(target.bits + static_cast<size_t>(y) * target.pitch) + first;
            row.count = static_cast<int>(last - first + 1);
            row.u = SpanStartAt(planeU[0], anchorX, anchorY, first, y);
            row.v = SpanStartAt(planeV[0], anchorX, anchorY, first, y);
            row.stepU = planeU[0].stepX;
            row.stepV = planeV[0].stepX;
            row.modulate = modulate;
            row.depth = spanWritesZ ? target.depth + static_cast<size_t>(y) * target.depthWidth + first : nullptr;
            row.z = spanZ;
            if (batched == kSpanBatch) {
                run(*program, spanBatch, batched);
                spanRows += static_cast<uint64_t>(batched);
                batched = 0;
            }
            continue;
        }
        int64_t w[3] = {rowW[0] + (first - minX) * dx[0], rowW[1] + (first - minX) * dx[1],
                        rowW[2] + (first - minX) * dx[2]};
        // Texel coordinates step from the row's first pixel as a span function's do.
        int64_t rowU[kD3DTextureStageCount] = {}, rowV[kD3DTextureStageCount] = {};
        for (int i = 0; i < unitCount; ++i) {
            rowU[units[i]] = SpanStartAt(planeU[units[i]], anchorX, anchorY, first, y);
            rowV[units[i]] = SpanStartAt(planeV[units[i]], anchorX, anchorY, first, y);
        }
        PixelInput in{};
        in.specular = a.specular;  // passed on flat, from the first vertex
        in.context = state.context;
        for (int64_t x = first; x <= last; ++x, w[0] += dx[0], w[1] += dx[1], w[2] += dx[2]) {
            uint32_t color = single;
            if (smooth) {
                color = 0;
                for (int shift = 0; shift <= 24; shift += 8) {
                    const int64_t sum = w[0] * Channel(c0, shift) + w[1] * Channel(c1, shift) + w[2] * Channel(c2, shift);
                    color |= static_cast<uint32_t>((sum + area / 2) / area) << shift;
                }
            }
            const float z = !needZ ? 0.0f : flatZ ? v[0]->z : Interpolate(w, v[0]->z, v[1]->z, v[2]->z, inv);
            if (state.shade == nullptr) {
                WritePixel(target, state, static_cast<int>(x), static_cast<int>(y), color, z);
                continue;
            }
            in.diffuse = color;
            for (int i = 0; i < unitCount; ++i) {
                const int s = units[i];
                in.tu[s] = To256(rowU[s] + (x - first) * planeU[s].stepX);
                in.tv[s] = To256(rowV[s] + (x - first) * planeV[s].stepX);
            }
            WritePixel(target, state, static_cast<int>(x), static_cast<int>(y), state.shade(in), z);
        }
    }
    if (batched != 0) {
        run(*program, spanBatch, batched);
        spanRows += static_cast<uint64_t>(batched);
    }
    if (spanRows != 0) CountSpanRows(spanRows);
    // The span functions may have stored the triangle's depth: the floor comes down to it.
    if (spanWritesZ && spanRows != 0 && target.depthFloor != nullptr && spanZ < *target.depthFloor) {
        *target.depthFloor = spanZ;
    }
}

namespace {

// Corner k of a rectangle: bit 0 picks the right side, bit 1 the bottom.
struct RectangleCorners {
    int64_t x[2], y[2];  // snapped left/right, top/bottom (1/16 pixel)
};

// Which corner of `r` the snapped point (X, Y) is, or -1 when it is none.
int CornerOf(const RectangleCorners& r, int64_t X, int64_t Y)
{
    const int side = X == r.x[0] ? 0 : X == r.x[1] ? 1 : -1;
    const int edge = Y == r.y[0] ? 0 : Y == r.y[1] ? 2 : -1;
    return side < 0 || edge < 0 ? -1 : side | edge;
}

bool SameCoordinates(const RasterVertex& a, const RasterVertex& b)
{
    return a.u == b.u && a.v == b.v && a.u1 == b.u1 && a.v1 == b.v1;
}

// The clipped rectangle (minX..maxX, minY..maxY) drawn by the program's blit function when
// it copies the texture one texel per pixel: u starts on a texel centre and steps one texel to
// the right, v holds along a row and lands on the centre of the next texel row from one row to
// the next, and every texel is inside the texture. The pixels are those of its rows drawn by
// the point form (each row is on texel centres). False, with nothing drawn, otherwise.
bool BlitRectangle(const RasterTarget& target, const SpanProgram& program, const TexturePlane& planeV, int64_t anchorX,
                   int64_t anchorY, int64_t minX, int64_t maxX, int64_t minY, int64_t maxY, int64_t startU,
                   int64_t stepU, uint32_t modulate, bool writeZ, float z)
{
    const BlitFn run = writeZ ? program.runBlitDepth : program.runBlit;
    if (run == nullptr || stepU != kTexelOne || planeV.stepX != 0) return false;
    const int64_t pu = To256(startU);
    const int64_t column = pu >> 8, width = maxX - minX + 1, height = maxY - minY + 1;
    if ((pu & 255) != 128 || column < 0 || column + width > program.width) return false;
    const int64_t firstRow = To256(SpanStartAt(planeV, anchorX, anchorY, minX, minY)) >> 8;
    if (firstRow < 0 || firstRow + height > program.height) return false;
    for (int64_t y = minY; y <= maxY; ++y) {
        const int64_t pv = To256(SpanStartAt(planeV, anchorX, anchorY, minX, y));
        if ((pv & 255) != 128 || (pv >> 8) != firstRow + (y - minY)) return false;
    }
    SpanBlit blit{};
    blit.dst = reinterpret_cast<uint32_t*>(target.bits + static_cast<size_t>(minY) * target.pitch) + minX;
    blit.dstPitch = target.pitch;
    blit.src = program.texels + static_cast<size_t>(firstRow) * program.pitch + static_cast<size_t>(column) * 4;
    blit.width = static_cast<int>(width);
    blit.height = static_cast<int>(height);
    blit.modulate = modulate;
    if (writeZ) {
        blit.depth = target.depth + static_cast<size_t>(minY) * target.depthWidth + minX;
        blit.depthPitch = target.depthWidth;
        blit.z = z;
    }
    run(program, blit);
    CountSpanRows(static_cast<uint64_t>(height));
    CountSpanBlit();
    return true;
}

}  // namespace

bool DrawRectangle(const RasterTarget& target, const RasterState& state, const RasterVertex* six)
{
    const SpanProgram* program = state.spans;
    if (program == nullptr || state.context == nullptr) return false;
    const uint32_t color = six[0].diffuse;
    for (int i = 1; i < 6; ++i) {
        if (six[i].diffuse != color || six[i].z != six[0].z) return false;
    }
    int64_t X[6], Y[6];
    for (int i = 0; i < 6; ++i) {
        X[i] = Snap(six[i].x);
        Y[i] = Snap(six[i].y);
    }
    // Both triangles kept by the culling, and each one three corners of the bounding box.
    for (int t = 0; t < 6; t += 3) {
        const int64_t area = (X[t + 1] - X[t]) * (Y[t + 2] - Y[t]) - (Y[t + 1] - Y[t]) * (X[t + 2] - X[t]);
        if (area == 0 || (state.cullMode == D3DCULL_CCW && area < 0) || (state.cullMode == D3DCULL_CW && area > 0)) {
            return false;
        }
    }
    const RectangleCorners r{{*std::min_element(X, X + 6), *std::max_element(X, X + 6)},
                             {*std::min_element(Y, Y + 6), *std::max_element(Y, Y + 6)}};
    // Each triangle leaves out one corner; the two left out must be opposite, so that the
    // triangles share the diagonal and cover the rectangle once.
    const RasterVertex* at[4] = {};
    int missing[2] = {};
    for (int t = 0; t < 2; ++t) {
        int seen = 0;
        for (int i = 3 * t; i < 3 * t + 3; ++i) {
            const int k = CornerOf(r, X[i], Y[i]);
            if (k < 0) return false;
            if (at[k] != nullptr && !SameCoordinates(*at[k], six[i])) return false;
            at[k] = &six[i];
            seen |= 1 << k;
        }
        if (seen == 0xF) return false;
        missing[t] = 0;
        while ((seen >> missing[t] & 1) != 0) ++missing[t];
    }
    if ((missing[0] ^ missing[1]) != 3) return false;
    // Texture coordinates that follow the sides: u by column, v by row, so that one plane
    // holds both triangles.
    if (at[0]->u != at[2]->u || at[1]->u != at[3]->u || at[0]->v != at[1]->v || at[2]->v != at[3]->v ||
        at[0]->u1 != at[2]->u1 || at[1]->u1 != at[3]->u1 || at[0]->v1 != at[1]->v1 || at[2]->v1 != at[3]->v1) {
        return false;
    }

    const bool needZ = state.depthTest && target.depth != nullptr;
    SpanFn run = program->run, runCentred = program->runCentred;
    float spanZ = 0.0f;
    bool spanWritesZ = false;
    if (needZ) {
        const RasterVertex* first[3] = {&six[0], &six[1], &six[2]};
        if (!DepthPassesEverywhere(target, state, first, &spanZ)) return false;
        if (state.depthWrite) {
            run = program->runDepth;
            runCentred = program->runCentredDepth;
            spanWritesZ = true;
        }
    }
    const int64_t minX = std::max<int64_t>(state.clipX0, CeilDiv16(r.x[0]));
    const int64_t maxX = std::min<int64_t>(state.clipX1 - 1, CeilDiv16(r.x[1]) - 1);
    const int64_t minY = std::max<int64_t>(state.clipY0, CeilDiv16(r.y[0]));
    const int64_t maxY = std::min<int64_t>(state.clipY1 - 1, CeilDiv16(r.y[1]) - 1);
    if (minX > maxX || minY > maxY) return true;  // drawn: nothing of it is inside the clip

    // The planes of unit 0 through the top-left, top-right and bottom-left corners, anchored
    // where a triangle of the rectangle anchors them.
    const int set = state.context->unitSet[0];
    const TextureView& texture = state.context->textures[0];
    const int64_t cx[3] = {r.x[0], r.x[1], r.x[0]}, cy[3] = {r.y[0], r.y[0], r.y[1]};
    const RasterVertex* corner[3] = {at[0], at[1], at[2]};
    double us[3], vs[3];
    for (int k = 0; k < 3; ++k) {
        us[k] = static_cast<double>(set == 1 ? corner[k]->u1 : corner[k]->u) * texture.width;
        vs[k] = static_cast<double>(set == 1 ? corner[k]->v1 : corner[k]->v) * texture.height;
    }
    const int64_t area = (r.x[1] - r.x[0]) * (r.y[1] - r.y[0]);
    const int64_t anchorX = CeilDiv16(r.x[0]), anchorY = CeilDiv16(r.y[0]);
    const TexturePlane planeU = MakeTexturePlane(cx, cy, area, us, anchorX, anchorY);
    const TexturePlane planeV = MakeTexturePlane(cx, cy, area, vs, anchorX, anchorY);

    const uint32_t modulate = color | program->diffuseOr;
    const int count = static_cast<int>(maxX - minX + 1);
    // u follows the columns alone: its plane has no slope down (exactly 0, the corners below
    // one another having equal u), so every row starts alike.
    const bool uPerRow = planeU.perY != 0.0;
    const int64_t startU = SpanStartAt(planeU, anchorX, anchorY, minX, minY);
    if (!uPerRow && BlitRectangle(target, *program, planeV, anchorX, anchorY, minX, maxX, minY, maxY, startU,
                                  planeU.stepX, modulate, spanWritesZ, spanZ)) {
        if (spanWritesZ && target.depthFloor != nullptr && spanZ < *target.depthFloor) *target.depthFloor = spanZ;
        return true;
    }
    constexpr int kSpanBatch = 64;
    SpanRow batch[kSpanBatch];
    int batched = 0;
    // A batch of rows all on texel centres (a picture drawn 1:1 at whole pixels) is drawn by
    // the point form: the same pixels, without weighing four texels each.
    bool centred = true;
    for (int64_t y = minY; y <= maxY; ++y) {
        SpanRow& row = batch[batched++];
        row.dst = reinterpret_cast<uint32_t*>(target.bits + static_cast<size_t>(y) * target.pitch) + minX;
        row.count = count;
        row.u = uPerRow ? SpanStartAt(planeU, anchorX, anchorY, minX, y) : startU;
        row.v = SpanStartAt(planeV, anchorX, anchorY, minX, y);
        row.stepU = planeU.stepX;
        row.stepV = planeV.stepX;
        row.modulate = modulate;
        row.depth = spanWritesZ ? target.depth + static_cast<size_t>(y) * target.depthWidth + minX : nullptr;
        row.z = spanZ;
        centred = centred && RowOnTexelCentres(row.u, row.v, row.stepU, row.stepV);
        if (batched == kSpanBatch) {
            (centred ? runCentred : run)(*program, batch, batched);
            batched = 0;
            centred = true;
        }
    }
    if (batched != 0) (centred ? runCentred : run)(*program, batch, batched);
    CountSpanRows(static_cast<uint64_t>(maxY - minY + 1));
    if (spanWritesZ && target.depthFloor != nullptr && spanZ < *target.depthFloor) *target.depthFloor = spanZ;
    return true;
}

void DrawLine(const RasterTarget& target, const RasterState& state, const RasterVertex& a, const RasterVertex& b)
{
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    const bool xMajor = std::fabs(bx - ax) >= std::fabs(by - ay);
    const double s0 = xMajor ? ax : ay, s1 = xMajor ? bx : by;
    const double m0 = xMajor ? ay : ax, m1 = xMajor ? by : bx;
    if (s0 == s1) return;
    const int step = s1 > s0 ? 1 : -1;
    // Pixel centres c with c in [s0, s1) (or (s1, s0] going backwards).
    const int64_t first = step > 0 ? static_cast<int64_t>(std::ceil(s0)) : static_cast<int64_t>(std::floor(s0));
    const double length = s1 - s0;
    for (int64_t cpos = first; step > 0 ? cpos < s1 : cpos > s1; cpos += step) {
        const double t = (static_cast<double>(cpos) - s0) / length;
        const int64_t minor = static_cast<int64_t>(std::floor(m0 + (m1 - m0) * t + 0.5));
        const int64_t x = xMajor ? cpos : minor, y = xMajor ? minor : cpos;
        if (x < state.clipX0 || x >= state.clipX1 || y < state.clipY0 || y >= state.clipY1) continue;
        uint32_t color = a.diffuse;
        if (state.gouraud) {
            color = 0;
            for (int shift = 0; shift <= 24; shift += 8) {
                const double ch = Channel(a.diffuse, shift) + (static_cast<double>(Channel(b.diffuse, shift)) -
                                                               Channel(a.diffuse, shift)) * t;
                color |= static_cast<uint32_t>(std::floor(ch + 0.5)) << shift;
            }
        }
        const float z = static_cast<float>(a.z + (b.z - a.z) * t);
        RasterVertex at = a;
        at.u = static_cast<float>(a.u + (b.u - a.u) * t);
        at.v = static_cast<float>(a.v + (b.v - a.v) * t);
        at.u1 = static_cast<float>(a.u1 + (b.u1 - a.u1) * t);
        at.v1 = static_cast<float>(a.v1 + (b.v1 - a.v1) * t);
        WritePixel(target, state, static_cast<int>(x), static_cast<int>(y), ShadeAt(state, color, a.specular, at), z);
    }
}

void DrawPoint(const RasterTarget& target, const RasterState& state, const RasterVertex& a)
{
    const int64_t x = CeilDiv16(Snap(a.x) - 8), y = CeilDiv16(Snap(a.y) - 8);
    if (x < state.clipX0 || x >= state.clipX1 || y < state.clipY0 || y >= state.clipY1) return;
    WritePixel(target, state, static_cast<int>(x), static_cast<int>(y), ShadeAt(state, a.diffuse, a.specular, a), a.z);
}

}  // namespace d3d
}  // namespace qzp
