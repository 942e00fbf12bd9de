// Choosing a specialised span function for a draw (see QzpRasterSpans.h), and the plain C++
// table of them.
#include "QzpRasterSpans.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "QzpD3DShaders.h"
#include "QzpTextureStages.h"

namespace qzp {
namespace d3d {

namespace {

// This file's span functions, for FillSpanTable.
struct PlainForm {
    // Hands FillSpanTable the plain span function for one combination of filter, blend, alpha
    // test, X8R8G8B8 target and depth store, the same five indices ChooseSpanProgram later reads
    // the table with.
    template <SpanFilter F, SpanBlend B, bool Test, bool X8, bool Z>
    static SpanFn Get()
    {
        return PlainSpan<F, B, Test, X8, Z>;
    }
};

// The blit table has no filter index, since a blit copies one texel per pixel.
struct PlainBlitForm {
    template <SpanBlend B, bool Test, bool X8, bool Z>
    static BlitFn Get()
    {
        return PlainBlit<B, Test, X8, Z>;
    }
};

// The blend factor set of the state as one of the span blends; false for any other.
bool BlendOf(const RasterState& s, SpanBlend* blend)
{
    // With blending off the source overwrites the destination, which is what kReplace does.
    if (!s.blend) {
        *blend = SpanBlend::kReplace;
        return true;
    }
    // Separate alpha factors cannot be expressed as a single row of the table below, so such a
    // state gets no span program.
    if (s.separateAlpha) return false;
    struct Row {
        DWORD src, dst, op;
        SpanBlend blend;
    };
    static const Row rows[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, SpanBlend::kAlpha},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, SpanBlend::kAdditive},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, SpanBlend::kInvDest},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, SpanBlend::kMultiply},
        {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, SpanBlend::kKeep},
        {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, SpanBlend::kReplace},
        {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, SpanBlend::kPremul},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, SpanBlend::kRevSubtract},
    };
    // The factors and operation must all match one row; any other combination returns false and
    // leaves `blend` unwritten.
    for (const Row& row : rows) {
        if (row.src == s.srcBlend && row.dst == s.destBlend && row.op == s.blendOp) {
            *blend = row.blend;
            return true;
        }
    }
    return false;
}

// The alpha test as "alpha > reference"; false for a comparison that is not of that form.
bool AlphaRefOf(const RasterState& s, int* ref)
{
    // A reference of -1 passes every 8-bit alpha, and ChooseSpanProgram reads any negative
    // reference as "no test" when it picks the untested functions.
    if (!s.alphaTest) {
        *ref = -1;
        return true;
    }
    const int r = static_cast<int>(s.alphaRef);
    switch (s.alphaFunc) {
    case D3DCMP_GREATER: *ref = r; return true;
    // For integers, alpha >= r is the same as alpha > r - 1. For example, r = 128 becomes alpha >
    // 127, and r = 0 becomes -1, which drops the test entirely.
    case D3DCMP_GREATEREQUAL: *ref = r - 1; return true;
    case D3DCMP_ALWAYS: *ref = -1; return true;
    // No 8-bit alpha is above 255, so every pixel fails, yet the tested functions are still
    // chosen.
    case D3DCMP_NEVER: *ref = 255; return true;
    // LESS, EQUAL, NOTEQUAL and the rest are not of the form "alpha > reference".
    default: return false;
    }
}

// An unset or unrecognised value means automatic choice. ActiveRasterPath reads this only once per
// process.
RasterPath PathFromEnvironment()
{
    const char* value = std::getenv("QZP_RASTER_PATH");
    if (value == nullptr) return RasterPath::kAuto;
    if (std::strcmp(value, "generic") == 0) return RasterPath::kGeneric;
    if (std::strcmp(value, "plain") == 0) return RasterPath::kPlain;
    if (std::strcmp(value, "sse2") == 0) return RasterPath::kSse2;
    if (std::strcmp(value, "avx2") == 0) return RasterPath::kAvx2;
    return RasterPath::kAuto;
}

// The path set by SetRasterPath, kept as an int; kAuto means nothing is forced.
std::atomic<int> forcedPath{static_cast<int>(RasterPath::kAuto)};
// Relaxed counters only tally work and order no other memory.
std::atomic<uint64_t> spanRows{0};
std::atomic<uint64_t> spanBlits{0};

}  // namespace

bool RasterPathSupported(RasterPath path)
{
    switch (path) {
    case RasterPath::kSse2:
#if defined(__x86_64__) || defined(__i386__)
        // A non-null first entry shows the table was built with these instructions. On i386 the
        // AVX2 table is empty because QZP_AVX2 is defined for x86_64 alone, so AVX2 is reported
        // unsupported there.
        return Sse2Spans()[0][0][0][0][0] != nullptr && __builtin_cpu_supports("sse2");
#else
        return false;
#endif
    case RasterPath::kAvx2:
#if defined(__x86_64__) || defined(__i386__)
        return Avx2Spans()[0][0][0][0][0] != nullptr && __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    // The generic and plain paths, and kAuto, need nothing from the processor.
    default: return true;
    }
}

uint64_t SpanRowsDrawn() { return spanRows.load(std::memory_order_relaxed); }
void CountSpanRows(uint64_t rows) { spanRows.fetch_add(rows, std::memory_order_relaxed); }

uint64_t SpanBlitsDrawn() { return spanBlits.load(std::memory_order_relaxed); }
void CountSpanBlit() { spanBlits.fetch_add(1, std::memory_order_relaxed); }

void SetRasterPath(RasterPath path) { forcedPath.store(static_cast<int>(path)); }

RasterPath ActiveRasterPath()
{
    // A forced path overrides the environment, which is consulted only while nothing is forced.
    RasterPath path = static_cast<RasterPath>(forcedPath.load());
    if (path == RasterPath::kAuto) {
        static const RasterPath fromEnvironment = PathFromEnvironment();
        path = fromEnvironment;
    }
    // A requested path the processor lacks falls back to the best available one: AVX2, then SSE2,
    // then plain. kGeneric is returned only when asked for.
    if (path != RasterPath::kAuto && RasterPathSupported(path)) return path;
    if (RasterPathSupported(RasterPath::kAvx2)) return RasterPath::kAvx2;
    if (RasterPathSupported(RasterPath::kSse2)) return RasterPath::kSse2;
    return RasterPath::kPlain;
}

const SpanTable& PlainSpans()
{
    // The lambda fills the table once, on the first call; function-local static initialisation
    // makes that single fill thread-safe.
    static const SpanTable& table = *[] {
        static SpanTable t{};
        FillSpanTable<PlainForm>(t);
        return &t;
    }();
    return table;
}

const BlitTable& PlainBlits()
{
    static const BlitTable& table = *[] {
        static BlitTable t{};
        FillBlitTable<PlainBlitForm>(t);
        return &t;
    }();
    return table;
}

bool ChooseSpanProgram(const RasterTarget& target, const RasterState& state, RasterPath path, SpanProgram* program)
{
    // Returning false leaves the draw without a span program, and `program` is not written.
    if (path == RasterPath::kGeneric || state.shade == nullptr || state.context == nullptr) return false;
    if (target.format != D3DFMT_X8R8G8B8 && target.format != D3DFMT_A8R8G8B8) return false;
    // Only draws that write all four channels qualify.
    if (state.colorWrite != 0xF) return false;
    // With a depth test only triangles whose test passes everywhere go to the span functions
    // (DrawTriangle decides per triangle); that needs a comparison a floor can settle and a
    // depth buffer under every pixel the draw may touch.
    if (state.depthTest && target.depth != nullptr) {
        if (state.depthFunc != D3DCMP_ALWAYS && state.depthFunc != D3DCMP_LESS && state.depthFunc != D3DCMP_LESSEQUAL) {
            return false;
        }
        // The clip rectangle must lie inside the depth buffer.
        if (state.clipX0 < 0 || state.clipY0 < 0 || state.clipX1 > target.depthWidth ||
            state.clipY1 > target.depthHeight) {
            return false;
        }
    }
    const ShadeContext& c = *state.context;
    SpanProgram p{};
    bool formOk = false;
    if (state.shade == ShadeStages) {
        formOk = StagesModulateForm(c, &p.texelOr, &p.diffuseOr);
    } else {
        formOk = ShaderModulateForm(state.shade, c.variant, &p.texelOr, &p.diffuseOr);
    }
    if (!formOk) return false;
    const TextureView& t = c.textures[0];
    // Only 32-bit textures with texels present and clamped addressing are handled.
    if (t.bits == nullptr || (t.format != D3DFMT_A8R8G8B8 && t.format != D3DFMT_X8R8G8B8)) return false;
    if (t.addressU != D3DTADDRESS_CLAMP || t.addressV != D3DTADDRESS_CLAMP) return false;
    // An X8R8G8B8 texture's undefined alpha byte is forced to 255 by ORing it into every texel.
    if (t.format == D3DFMT_X8R8G8B8) p.texelOr |= 0xFF000000u;
    if (!BlendOf(state, &p.blend) || !AlphaRefOf(state, &p.alphaRef)) return false;
    p.filter = (t.filter == D3DTEXF_LINEAR || t.filter == D3DTEXF_ANISOTROPIC) ? SpanFilter::kLinear : SpanFilter::kPoint;
    p.texels = t.bits;
    p.pitch = t.pitch;
    p.width = t.width;
    p.height = t.height;
    p.x8Target = target.format == D3DFMT_X8R8G8B8;
    // `test` is 1 for any reference of 0 or more, including the 255 of D3DCMP_NEVER.
    const int f = static_cast<int>(p.filter), b = static_cast<int>(p.blend), test = p.alphaRef >= 0 ? 1 : 0,
              x8 = p.x8Target ? 1 : 0;
    const SpanTable& table = path == RasterPath::kAvx2 ? Avx2Spans() : path == RasterPath::kSse2 ? Sse2Spans() : PlainSpans();
    // A null entry in the chosen table falls back to the plain function with the same indices.
    p.run = table[f][b][test][x8][0];
    if (p.run == nullptr) p.run = PlainSpans()[f][b][test][x8][0];
    p.runDepth = table[f][b][test][x8][1];
    if (p.runDepth == nullptr) p.runDepth = PlainSpans()[f][b][test][x8][1];
    // The centred functions are always the point-filtered ones, whatever filter the texture asks
    // for.
    const int point = static_cast<int>(SpanFilter::kPoint);
    p.runCentred = table[point][b][test][x8][0];
    if (p.runCentred == nullptr) p.runCentred = PlainSpans()[point][b][test][x8][0];
    p.runCentredDepth = table[point][b][test][x8][1];
    if (p.runCentredDepth == nullptr) p.runCentredDepth = PlainSpans()[point][b][test][x8][1];
    // Only the plain and AVX2 forms have blit functions; SSE2 draws such rectangles by rows.
    const BlitTable* blits = path == RasterPath::kAvx2 ? &Avx2Blits() : path == RasterPath::kPlain ? &PlainBlits() : nullptr;
    if (blits != nullptr) {
        // Unlike the span functions, the blits get no plain fallback when an entry is null.
        p.runBlit = (*blits)[b][test][x8][0];
        p.runBlitDepth = (*blits)[b][test][x8][1];
    }
    *program = p;
    return true;
}

}  // namespace d3d
}  // namespace qzp
