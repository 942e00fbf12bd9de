// Specialised span functions for the textured triangles of 2D drawing: texture 0 with clamp
// addressing and 32-bit texels, sampled point or linear, times the diffuse colour of the
// triangle, through an alpha test "alpha > reference" and one of the blend factor sets the 2D
// pipeline uses, into an X8R8G8B8 or A8R8G8B8 target without write mask.
//
// A depth-tested draw uses them only for triangles whose depth test is known to pass at every
// pixel (one depth across the triangle, ALWAYS, or LESS / LESSEQUAL in front of the depth
// buffer's floor; see DrawTriangle): the test then decides nothing, and with depth writes on
// the functions of the depth form store the triangle's depth at each pixel they keep.
//
// One function is chosen per draw from those states (ChooseSpanProgram); it then runs the rows
// of a triangle (handed over in batches) with nothing decided per pixel but the data. Each
// exists as plain C++ and, where the processor has them, in SSE2 and AVX2 forms (chosen at run
// time; QZP_RASTER_PATH or SetRasterPath can force one); all give the pixels of the generic
// path, since they share its arithmetic (QzpRasterFixed.h) and the blends below are the blend
// table's formulas rewritten exactly for 8-bit channels:
//   ALPHA        SRCALPHA, INVSRCALPHA, ADD     (s a + d (255 - a) + 127) / 255
//   ADDITIVE     SRCALPHA, ONE, ADD             min(255, d + m(s, a))
//   INVDEST      INVDESTCOLOR, ZERO, ADD        m(s, 255 - d)
//   MULTIPLY     ZERO, SRCCOLOR, ADD            m(d, s)
//   KEEP         ZERO, ONE, ADD                 d
//   PREMUL       ONE, INVSRCALPHA, ADD          min(255, s + m(d, 255 - a))
//   REVSUBTRACT  SRCALPHA, ONE, REVSUBTRACT     max(0, d - m(s, a))
//   REPLACE      blending off, or ONE, ZERO, ADD   s
// (x * 255 is a multiple of 255, so (x * 255 + y + 127) / 255 = x + (y + 127) / 255.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "QzpRaster.h"
#include "QzpRasterFixed.h"

namespace qzp {
namespace d3d {

enum class SpanFilter { kPoint, kLinear, kCount };
enum class SpanBlend { kReplace, kAlpha, kAdditive, kInvDest, kMultiply, kKeep, kPremul, kRevSubtract, kCount };

// Which implementation the span functions use: the best the processor has, or one forced
// (for tests and benchmarks); kGeneric turns the span functions off altogether.
enum class RasterPath { kAuto, kGeneric, kPlain, kSse2, kAvx2 };

// One row of a triangle; the rows handed to a span function together share stepU, stepV and
// modulate.
struct SpanRow {
    uint32_t* dst;       // the first pixel of the span
    int count;           // pixels, > 0
    int64_t u, v;        // texel coordinate at the first pixel, 1/2^24 texel
    int64_t stepU, stepV;  // per pixel to the right
    uint32_t modulate;   // the triangle's diffuse colour | diffuseOr
    float* depth;        // the depth of the first pixel (the depth form only)
    float z;             // the depth the depth form stores
};

struct SpanProgram;
using SpanFn = void (*)(const SpanProgram& program, const SpanRow* rows, int count);

// A rectangle drawn one texel per pixel: each row of the target takes texels side by side from
// one texture row, the next row from the next texture row, every sample on a texel centre and
// inside the texture (an upright picture at its own size and at whole pixels). Point and linear
// sampling give the texels themselves there, so no coordinate is walked at all.
struct SpanBlit {
    uint32_t* dst;         // the top-left pixel
    ptrdiff_t dstPitch;    // bytes
    const uint8_t* src;    // the texel drawn there; rows SpanProgram::pitch apart
    int width, height;     // pixels, > 0
    uint32_t modulate;     // the rectangle's diffuse colour | diffuseOr
    float* depth;          // the depth of the top-left pixel (the depth form only)
    ptrdiff_t depthPitch;  // depth values from one row to the next
    float z;               // the depth the depth form stores
};
using BlitFn = void (*)(const SpanProgram& program, const SpanBlit& blit);

struct SpanProgram {
    const uint8_t* texels;  // texture 0, level 0
    int pitch;              // bytes
    int width, height;
    uint32_t texelOr;       // channels the texture does not give (see StagesModulateForm)
    uint32_t diffuseOr;
    int alphaRef;           // a pixel is written when its alpha > alphaRef (-1: always)
    SpanFilter filter;
    SpanBlend blend;
    bool x8Target;          // X8R8G8B8: read with alpha 255, written with alpha 0
    SpanFn run;
    SpanFn runDepth;        // the same, storing SpanRow::z at each pixel it keeps
    // The point-sampling forms of the same draw, for rows whose texel coordinates all fall on
    // texel centres, where linear filtering gives each texel unweighted (the same as run and
    // runDepth when the draw samples points).
    SpanFn runCentred, runCentredDepth;
    // The same draw over a SpanBlit rectangle, and its depth form; null where this
    // implementation has no such form, and the rows go to runCentred instead.
    BlitFn runBlit, runBlitDepth;
};

// True when every pixel of a row starting at texel coordinate (u, v) and stepping by (stepU,
// stepV) samples at a texel centre, in the sampler's 1/256 texel: linear filtering then
// returns each texel as it is, exactly what point sampling returns.
inline bool RowOnTexelCentres(int64_t u, int64_t v, int64_t stepU, int64_t stepV)
{
    const bool wholeSteps = (stepU == kTexelOne || stepU == -kTexelOne || stepU == 0) &&
                            (stepV == kTexelOne || stepV == -kTexelOne || stepV == 0);
    return wholeSteps && (To256(u) & 255) == 128 && (To256(v) & 255) == 128;
}

// Fills `program` for a draw with these states, false when its triangles need the generic path.
bool ChooseSpanProgram(const RasterTarget& target, const RasterState& state, RasterPath path, SpanProgram* program);

// The implementation in use: QZP_RASTER_PATH (generic, plain, sse2, avx2) when set, else the
// best the processor supports; SetRasterPath overrides both (kAuto returns to them).
RasterPath ActiveRasterPath();
void SetRasterPath(RasterPath path);
// True when `path` can run on this processor.
bool RasterPathSupported(RasterPath path);
// The rows drawn by a span function so far (for tests that must know the span path ran).
uint64_t SpanRowsDrawn();
void CountSpanRows(uint64_t rows);
// The rectangles drawn by a blit function so far (their rows count as span rows too).
uint64_t SpanBlitsDrawn();
void CountSpanBlit();

// ---- The shared per-pixel steps -------------------------------------------------------

inline uint32_t ClampIndex(int64_t i, int size) { return static_cast<uint32_t>(i < 0 ? 0 : (i >= size ? size - 1 : i)); }

inline uint32_t TexelAt(const SpanProgram& p, uint32_t x, uint32_t y)
{
    const uint32_t* row = reinterpret_cast<const uint32_t*>(p.texels + static_cast<size_t>(y) * p.pitch);
    return row[x];
}

// The texel at coordinate (u, v) (1/2^24 texel) under the program's filter.
template <SpanFilter F>
inline uint32_t SpanSample(const SpanProgram& p, int64_t u, int64_t v)
{
    const int64_t pu = To256(u), pv = To256(v);
    if (F == SpanFilter::kPoint) return TexelAt(p, ClampIndex(pu >> 8, p.width), ClampIndex(pv >> 8, p.height));
    const int64_t lu = pu - 128, lv = pv - 128;
    const uint32_t x0 = ClampIndex(lu >> 8, p.width), x1 = ClampIndex((lu >> 8) + 1, p.width);
    const uint32_t y0 = ClampIndex(lv >> 8, p.height), y1 = ClampIndex((lv >> 8) + 1, p.height);
    const uint32_t fx = static_cast<uint32_t>(lu & 255), fy = static_cast<uint32_t>(lv & 255);
    return Bilinear(TexelAt(p, x0, y0), TexelAt(p, x1, y0), TexelAt(p, x0, y1), TexelAt(p, x1, y1), fx, fy);
}

inline uint32_t ModulatePixel(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) out |= Mul255((a >> shift) & 0xFF, (b >> shift) & 0xFF) << shift;
    return out;
}

// One 8-bit channel of the blend (s, d the source and destination channel, a the source alpha).
template <SpanBlend B>
inline uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t a)
{
    switch (B) {
    case SpanBlend::kAlpha: return Div255(s * a + d * (255 - a) + 127);
    case SpanBlend::kAdditive: { const uint32_t v = d + Mul255(s, a); return v > 255 ? 255 : v; }
    case SpanBlend::kInvDest: return Mul255(s, 255 - d);
    case SpanBlend::kMultiply: return Mul255(d, s);
    case SpanBlend::kKeep: return d;
    case SpanBlend::kPremul: { const uint32_t v = s + Mul255(d, 255 - a); return v > 255 ? 255 : v; }
    case SpanBlend::kRevSubtract: { const uint32_t m = Mul255(s, a); return d > m ? d - m : 0; }
    default: return s;
    }
}

template <SpanBlend B>
inline uint32_t SpanBlendPixel(uint32_t src, uint32_t dst)
{
    if (B == SpanBlend::kReplace) return src;
    const uint32_t a = src >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        out |= BlendChannel<B>((src >> shift) & 0xFF, (dst >> shift) & 0xFF, a) << shift;
    }
    return out;
}

// One whole pixel of a span from its texel: modulate, test, blend, store (and with Z, store the
// depth z).
template <SpanBlend B, bool Test, bool X8, bool Z>
inline void SpanTexel(const SpanProgram& p, uint32_t* dst, float* depth, uint32_t texel, uint32_t modulate, float z)
{
    const uint32_t src = ModulatePixel(texel | p.texelOr, modulate);
    if (Test && static_cast<int>(src >> 24) <= p.alphaRef) return;
    if (Z) *depth = z;
    const uint32_t d = X8 ? (*dst | 0xFF000000u) : *dst;
    const uint32_t out = SpanBlendPixel<B>(src, d);
    *dst = X8 ? (out & 0x00FFFFFFu) : out;
}

// One whole pixel of a span: sample, then as SpanTexel.
template <SpanFilter F, SpanBlend B, bool Test, bool X8, bool Z>
inline void SpanPixel(const SpanProgram& p, uint32_t* dst, float* depth, int64_t u, int64_t v, uint32_t modulate,
                      float z)
{
    SpanTexel<B, Test, X8, Z>(p, dst, depth, SpanSample<F>(p, u, v), modulate, z);
}

// The plain C++ span function for one set of states.
template <SpanFilter F, SpanBlend B, bool Test, bool X8, bool Z>
void PlainSpan(const SpanProgram& p, const SpanRow* rows, int count)
{
    for (int r = 0; r < count; ++r) {
        const SpanRow& row = rows[r];
        int64_t u = row.u, v = row.v;
        for (int i = 0; i < row.count; ++i, u += row.stepU, v += row.stepV) {
            SpanPixel<F, B, Test, X8, Z>(p, row.dst + i, Z ? row.depth + i : nullptr, u, v, row.modulate, row.z);
        }
    }
}

// The plain C++ blit function for one set of states.
template <SpanBlend B, bool Test, bool X8, bool Z>
void PlainBlit(const SpanProgram& p, const SpanBlit& b)
{
    for (int y = 0; y < b.height; ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(b.src + static_cast<ptrdiff_t>(y) * p.pitch);
        uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(b.dst) + y * b.dstPitch);
        float* depth = Z ? b.depth + y * b.depthPitch : nullptr;
        for (int x = 0; x < b.width; ++x) {
            SpanTexel<B, Test, X8, Z>(p, dst + x, Z ? depth + x : nullptr, src[x], b.modulate, b.z);
        }
    }
}

// A span's coordinates as the SIMD forms hold them in 32-bit lanes: from the whole texel of
// its first pixel (base), so that a fine fraction still leaves room for the span's length.
// A lane's texel index is its own (relative) index plus the base, exactly what the plain form
// gets from the whole coordinate. `fits` is false when a span would leave the lanes' range
// (with `extra` more steps past its end), and the plain form draws it instead.
struct LaneStart {
    int64_t baseU, baseV;  // whole texels
    int64_t relU, relV;    // 1/2^24 texel from the base, first pixel
    bool fits;
};
inline LaneStart SplitForLanes(const SpanRow& row, int64_t stepLimit)
{
    constexpr int64_t kLaneLimit = int64_t{1} << 30;
    const auto inside = [](int64_t v, int64_t limit) { return v > -limit && v < limit; };
    LaneStart s{};
    s.baseU = row.u >> kTexelBits;
    s.baseV = row.v >> kTexelBits;
    s.relU = row.u - s.baseU * kTexelOne;
    s.relV = row.v - s.baseV * kTexelOne;
    const int64_t last = row.count - 1;
    s.fits = inside(row.stepU, stepLimit) && inside(row.stepV, stepLimit) && inside(s.baseU, kLaneLimit) &&
             inside(s.baseV, kLaneLimit) && inside(s.relU + last * row.stepU, kLaneLimit) &&
             inside(s.relV + last * row.stepV, kLaneLimit);
    return s;
}

// The tables of span functions, indexed [filter][blend][test][x8][depth]; an entry of the
// SSE2 or AVX2 table is null when that form was not built.
using SpanTable = SpanFn[static_cast<int>(SpanFilter::kCount)][static_cast<int>(SpanBlend::kCount)][2][2][2];
// Fills a table with every instance of one form of the span functions: `Form` names it by a
// static member template Get<F, B, Test, X8, Z>() returning that instance.
template <class Form, SpanFilter F, SpanBlend B, bool Test, bool X8>
void FillSpanDepth(SpanTable& table)
{
    const int f = static_cast<int>(F), b = static_cast<int>(B), t = Test ? 1 : 0, x = X8 ? 1 : 0;
    table[f][b][t][x][0] = Form::template Get<F, B, Test, X8, false>();
    table[f][b][t][x][1] = Form::template Get<F, B, Test, X8, true>();
}

template <class Form, SpanFilter F, SpanBlend B>
void FillSpanBlend(SpanTable& table)
{
    FillSpanDepth<Form, F, B, false, false>(table);
    FillSpanDepth<Form, F, B, false, true>(table);
    FillSpanDepth<Form, F, B, true, false>(table);
    FillSpanDepth<Form, F, B, true, true>(table);
}

template <class Form, SpanFilter F>
void FillSpanFilter(SpanTable& table)
{
    FillSpanBlend<Form, F, SpanBlend::kReplace>(table);
    FillSpanBlend<Form, F, SpanBlend::kAlpha>(table);
    FillSpanBlend<Form, F, SpanBlend::kAdditive>(table);
    FillSpanBlend<Form, F, SpanBlend::kInvDest>(table);
    FillSpanBlend<Form, F, SpanBlend::kMultiply>(table);
    FillSpanBlend<Form, F, SpanBlend::kKeep>(table);
    FillSpanBlend<Form, F, SpanBlend::kPremul>(table);
    FillSpanBlend<Form, F, SpanBlend::kRevSubtract>(table);
}

template <class Form>
void FillSpanTable(SpanTable& table)
{
    FillSpanFilter<Form, SpanFilter::kPoint>(table);
    FillSpanFilter<Form, SpanFilter::kLinear>(table);
}

const SpanTable& PlainSpans();
const SpanTable& Sse2Spans();
const SpanTable& Avx2Spans();

// The tables of blit functions, indexed [blend][test][x8][depth]; an entry is null where that
// form has none.
using BlitTable = BlitFn[static_cast<int>(SpanBlend::kCount)][2][2][2];
template <class Form, SpanBlend B, bool Test, bool X8>
void FillBlitDepth(BlitTable& table)
{
    const int b = static_cast<int>(B), t = Test ? 1 : 0, x = X8 ? 1 : 0;
    table[b][t][x][0] = Form::template Get<B, Test, X8, false>();
    table[b][t][x][1] = Form::template Get<B, Test, X8, true>();
}
template <class Form, SpanBlend B>
void FillBlitBlend(BlitTable& table)
{
    FillBlitDepth<Form, B, false, false>(table);
    FillBlitDepth<Form, B, false, true>(table);
    FillBlitDepth<Form, B, true, false>(table);
    FillBlitDepth<Form, B, true, true>(table);
}
// Fills a table with every instance of one form of the blit functions: `Form` names it by a
// static member template Get<B, Test, X8, Z>() returning that instance.
template <class Form>
void FillBlitTable(BlitTable& table)
{
    FillBlitBlend<Form, SpanBlend::kReplace>(table);
    FillBlitBlend<Form, SpanBlend::kAlpha>(table);
    FillBlitBlend<Form, SpanBlend::kAdditive>(table);
    FillBlitBlend<Form, SpanBlend::kInvDest>(table);
    FillBlitBlend<Form, SpanBlend::kMultiply>(table);
    FillBlitBlend<Form, SpanBlend::kKeep>(table);
    FillBlitBlend<Form, SpanBlend::kPremul>(table);
    FillBlitBlend<Form, SpanBlend::kRevSubtract>(table);
}

const BlitTable& PlainBlits();
const BlitTable& Avx2Blits();

}  // namespace d3d
}  // namespace qzp
