// The SSE2 form of the span functions (QzpRasterSpans.h): four pixels at a time, coordinates
// in 32-bit lanes, channels in 16-bit lanes, texels fetched one by one. The arithmetic is the
// plain form's step for step, so the pixels are the same; a span whose coordinates do not fit
// 32-bit lanes, and the last pixels of a span, go through the plain form. The depth form
// stores the span's depth in the lanes the alpha test keeps (all four without the test).
#include "QzpRasterSpans.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace qzp {
namespace d3d {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Clamps four 32-bit indices to 0 ... max.
__m128i Clamp(__m128i i, __m128i max)
{
    i = _mm_and_si128(i, _mm_cmpgt_epi32(i, _mm_set1_epi32(-1)));
    const __m128i over = _mm_cmpgt_epi32(i, max);
    return _mm_or_si128(_mm_and_si128(over, max), _mm_andnot_si128(over, i));
}

__m128i Fetch4(const SpanProgram& p, __m128i x, __m128i y)
{
    alignas(16) int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), x);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), y);
    return _mm_set_epi32(static_cast<int>(TexelAt(p, xs[3], ys[3])), static_cast<int>(TexelAt(p, xs[2], ys[2])),
                         static_cast<int>(TexelAt(p, xs[1], ys[1])), static_cast<int>(TexelAt(p, xs[0], ys[0])));
}

// x / 255 in 16-bit lanes, for every x: (x * 0x8081) >> 23, the high half of the product shifted by 7.
__m128i Div255x(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }
// m(a, b) in 16-bit lanes.
__m128i Mul255x(__m128i a, __m128i b) { return Div255x(_mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(127))); }

// (c0 (256 - f) + c1 f + 128) >> 8 in 16-bit lanes.
__m128i Lerp(__m128i c0, __m128i c1, __m128i f)
{
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), f);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c0, inv), _mm_mullo_epi16(c1, f)), _mm_set1_epi16(128)), 8);
}

// Four weights (32-bit lanes, 0..255) as 16-bit lanes: pixels 0 and 1 (lo), 2 and 3 (hi).
void Spread(__m128i w, __m128i* lo, __m128i* hi)
{
    const __m128i pair = _mm_or_si128(w, _mm_slli_epi32(w, 16));
    *lo = _mm_unpacklo_epi32(pair, pair);
    *hi = _mm_unpackhi_epi32(pair, pair);
}

// The alpha of each pixel in all four of its 16-bit lanes.
__m128i AlphaLanes(__m128i c)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

template <SpanBlend B>
__m128i BlendLanes(__m128i s, __m128i d)
{
    const __m128i full = _mm_set1_epi16(255);
    switch (B) {
    case SpanBlend::kAlpha: {
        const __m128i a = AlphaLanes(s);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a)));
        return Div255x(_mm_add_epi16(sum, _mm_set1_epi16(127)));
    }
    case SpanBlend::kAdditive: return _mm_add_epi16(d, Mul255x(s, AlphaLanes(s)));  // saturated by the pack
    case SpanBlend::kInvDest: return Mul255x(s, _mm_sub_epi16(full, d));
    case SpanBlend::kMultiply: return Mul255x(d, s);
    case SpanBlend::kKeep: return d;
    case SpanBlend::kPremul: return _mm_add_epi16(s, Mul255x(d, _mm_sub_epi16(full, AlphaLanes(s))));
    case SpanBlend::kRevSubtract: return _mm_subs_epu16(d, Mul255x(s, AlphaLanes(s)));
    default: return s;
    }
}

template <SpanFilter F, SpanBlend B, bool Test, bool X8, bool Z>
void Sse2Row(const SpanProgram& p, const SpanRow& row)
{
    const int n = row.count;
    // Steps below 2^28 keep the three lanes past the last pixel inside 32 bits.
    const LaneStart start = SplitForLanes(row, int64_t{1} << 28);
    if (n < 4 || !start.fits) {
        PlainSpan<F, B, Test, X8, Z>(p, &row, 1);
        return;
    }
    const int32_t su = static_cast<int32_t>(row.stepU), sv = static_cast<int32_t>(row.stepV);
    __m128i u = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(start.relU)), _mm_set_epi32(3 * su, 2 * su, su, 0));
    __m128i v = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(start.relV)), _mm_set_epi32(3 * sv, 2 * sv, sv, 0));
    const __m128i baseU = _mm_set1_epi32(static_cast<int32_t>(start.baseU));
    const __m128i baseV = _mm_set1_epi32(static_cast<int32_t>(start.baseV));
    const __m128i su4 = _mm_set1_epi32(4 * su), sv4 = _mm_set1_epi32(4 * sv);
    const __m128i maxX = _mm_set1_epi32(p.width - 1), maxY = _mm_set1_epi32(p.height - 1);
    const __m128i toSampler = _mm_set1_epi32(1 << (kTo256Shift - 1));  // rounds a coordinate to 1/256 texel
    const __m128i half = _mm_set1_epi32(128), byte = _mm_set1_epi32(255), one = _mm_set1_epi32(1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i texelOr = _mm_set1_epi32(static_cast<int32_t>(p.texelOr));
    const __m128i modulate = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(row.modulate)), zero);
    const __m128i ref = _mm_set1_epi32(p.alphaRef);
    const __m128i x8Or = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i x8And = _mm_set1_epi32(0x00FFFFFF);
    const __m128 depthValue = _mm_set1_ps(row.z);
    uint32_t* dst = row.dst;
    int i = 0;
    for (; i + 4 <= n; i += 4, dst += 4, u = _mm_add_epi32(u, su4), v = _mm_add_epi32(v, sv4)) {
        const __m128i pu = _mm_srai_epi32(_mm_add_epi32(u, toSampler), kTo256Shift);
        const __m128i pv = _mm_srai_epi32(_mm_add_epi32(v, toSampler), kTo256Shift);
        __m128i srcLo, srcHi;
        if (F == SpanFilter::kPoint) {
            const __m128i t = _mm_or_si128(
                Fetch4(p, Clamp(_mm_add_epi32(_mm_srai_epi32(pu, 8), baseU), maxX),
                       Clamp(_mm_add_epi32(_mm_srai_epi32(pv, 8), baseV), maxY)), texelOr);
            srcLo = _mm_unpacklo_epi8(t, zero);
            srcHi = _mm_unpackhi_epi8(t, zero);
        } else {
            const __m128i lu = _mm_sub_epi32(pu, half), lv = _mm_sub_epi32(pv, half);
            const __m128i x0 = _mm_add_epi32(_mm_srai_epi32(lu, 8), baseU);
            const __m128i y0 = _mm_add_epi32(_mm_srai_epi32(lv, 8), baseV);
            const __m128i cx0 = Clamp(x0, maxX), cx1 = Clamp(_mm_add_epi32(x0, one), maxX);
            const __m128i cy0 = Clamp(y0, maxY), cy1 = Clamp(_mm_add_epi32(y0, one), maxY);
            const __m128i c00 = Fetch4(p, cx0, cy0), c10 = Fetch4(p, cx1, cy0);
            const __m128i c01 = Fetch4(p, cx0, cy1), c11 = Fetch4(p, cx1, cy1);
            __m128i fxLo, fxHi, fyLo, fyHi;
            Spread(_mm_and_si128(lu, byte), &fxLo, &fxHi);
            Spread(_mm_and_si128(lv, byte), &fyLo, &fyHi);
            const __m128i topLo = Lerp(_mm_unpacklo_epi8(c00, zero), _mm_unpacklo_epi8(c10, zero), fxLo);
            const __m128i topHi = Lerp(_mm_unpackhi_epi8(c00, zero), _mm_unpackhi_epi8(c10, zero), fxHi);
            const __m128i botLo = Lerp(_mm_unpacklo_epi8(c01, zero), _mm_unpacklo_epi8(c11, zero), fxLo);
            const __m128i botHi = Lerp(_mm_unpackhi_epi8(c01, zero), _mm_unpackhi_epi8(c11, zero), fxHi);
            const __m128i orLo = _mm_unpacklo_epi8(texelOr, zero);
            srcLo = _mm_or_si128(Lerp(topLo, botLo, fyLo), orLo);
            srcHi = _mm_or_si128(Lerp(topHi, botHi, fyHi), orLo);
        }
        srcLo = Mul255x(srcLo, modulate);
        srcHi = Mul255x(srcHi, modulate);
        __m128i keep = _mm_set1_epi32(-1);
        if (Test) {
            const __m128i alpha = _mm_srli_epi32(_mm_packus_epi16(srcLo, srcHi), 24);
            keep = _mm_cmpgt_epi32(alpha, ref);
            if (_mm_movemask_epi8(keep) == 0) continue;
        }
        if (Z) {
            float* depth = row.depth + i;
            __m128 z = depthValue;
            if (Test) {
                const __m128 k = _mm_castsi128_ps(keep);
                z = _mm_or_ps(_mm_and_ps(k, depthValue), _mm_andnot_ps(k, _mm_loadu_ps(depth)));
            }
            _mm_storeu_ps(depth, z);
        }
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        const __m128i d = X8 ? _mm_or_si128(old, x8Or) : old;
        __m128i out = _mm_packus_epi16(BlendLanes<B>(srcLo, _mm_unpacklo_epi8(d, zero)),
                                       BlendLanes<B>(srcHi, _mm_unpackhi_epi8(d, zero)));
        if (X8) out = _mm_and_si128(out, x8And);
        if (Test) out = _mm_or_si128(_mm_and_si128(keep, out), _mm_andnot_si128(keep, old));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
    }
    for (; i < n; ++i) {
        SpanPixel<F, B, Test, X8, Z>(p, row.dst + i, Z ? row.depth + i : nullptr, row.u + i * row.stepU,
                                     row.v + i * row.stepV, row.modulate, row.z);
    }
}

template <SpanFilter F, SpanBlend B, bool Test, bool X8, bool Z>
void Sse2Span(const SpanProgram& p, const SpanRow* rows, int count)
{
    for (int r = 0; r < count; ++r) Sse2Row<F, B, Test, X8, Z>(p, rows[r]);
}

// This file's span functions, for FillSpanTable.
struct Sse2Form {
    template <SpanFilter F, SpanBlend B, bool Test, bool X8, bool Z>
    static SpanFn Get()
    {
        return Sse2Span<F, B, Test, X8, Z>;
    }
};

}  // namespace

const SpanTable& Sse2Spans()
{
    static const SpanTable& table = *[] {
        static SpanTable t{};
        FillSpanTable<Sse2Form>(t);
        return &t;
    }();
    return table;
}

#else

const SpanTable& Sse2Spans()
{
    static const SpanTable table{};
    return table;
}

#endif

}  // namespace d3d
}  // namespace qzp
