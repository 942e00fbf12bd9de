// The AVX2 form of the span functions (QzpRasterSpans.h): eight pixels at a time (the last
// group of a span masked), coordinates in 32-bit lanes, texels gathered (or loaded side by side
// for a span that walks a texel row one texel per pixel), channels in 16-bit lanes. The
// arithmetic is the plain form's step for step, so the pixels are the same; a span whose
// coordinates do not fit 32-bit lanes goes through the plain form. The depth form stores the
// span's depth with a masked store in the lanes inside the span that the alpha test keeps.
// Compiled for AVX2 function by function and chosen only when the processor reports it.
#include "QzpRasterAvx2Lanes.h"

namespace qzp {
namespace d3d {

#ifdef QZP_AVX2

namespace {

using namespace avx2;

QZP_AVX2 inline __m256i Clamp(__m256i i, __m256i max)
{
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), max);
}

QZP_AVX2 inline __m256i Gather(const SpanProgram& p, __m256i x, __m256i y, __m256i stride)
{
    const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(y, stride), x);
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(p.texels), index, 4);
}

template <SpanFilter F, SpanBlend B, bool Test, bool X8, bool Z>
QZP_AVX2 void Avx2Span(const SpanProgram& p, const SpanRow* rows, int rowCount)
{
    // What every row of the call shares (the steps and the colour) is set up once.
    const SpanRow& first = rows[0];
    const int64_t stepLimit = int64_t{1} << 27;
    const int64_t texels = static_cast<int64_t>(p.pitch / 4) * p.height;
    if ((p.pitch & 3) != 0 || texels >= (int64_t{1} << 31) || first.stepU >= stepLimit || first.stepU <= -stepLimit ||
        first.stepV >= stepLimit || first.stepV <= -stepLimit) {
        PlainSpan<F, B, Test, X8, Z>(p, rows, rowCount);
        return;
    }
    // Lanes past the end of a span step on at most 7 more times: still inside 32 bits, and
    // their texel indices are clamped into the texture, so only the target is masked.
    const int32_t su = static_cast<int32_t>(first.stepU), sv = static_cast<int32_t>(first.stepV);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneU = _mm256_mullo_epi32(lane, _mm256_set1_epi32(su));
    const __m256i laneV = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sv));
    const __m256i su8 = _mm256_set1_epi32(8 * su), sv8 = _mm256_set1_epi32(8 * sv);
    const __m256i maxX = _mm256_set1_epi32(p.width - 1), maxY = _mm256_set1_epi32(p.height - 1);
    const __m256i stride = _mm256_set1_epi32(p.pitch / 4);
    const __m256i toSampler = _mm256_set1_epi32(1 << (kTo256Shift - 1));  // rounds a coordinate to 1/256 texel
    const __m256i half = _mm256_set1_epi32(128), byte = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i texelOr = _mm256_set1_epi32(static_cast<int32_t>(p.texelOr));
    const __m256i modulate = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int32_t>(first.modulate)), zero);
    const bool identity = first.modulate == 0xFFFFFFFFu;  // m(x, 255) = x: the product changes nothing
    const __m256i ref = _mm256_set1_epi32(p.alphaRef);
    const __m256i x8Or = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m256i x8And = _mm256_set1_epi32(0x00FFFFFF);
    // A span one texel per pixel along a texel row (an upright sprite at its own size): its
    // texels lie side by side, read with plain loads where the whole group is inside the row.
    const bool straight = first.stepU == kTexelOne && first.stepV == 0;
    const int lastInside = F == SpanFilter::kPoint ? p.width - 8 : p.width - 9;  // first texel of a group
    for (int r = 0; r < rowCount; ++r) {
        const SpanRow& row = rows[r];
        const int n = row.count;
        const LaneStart start = SplitForLanes(row, stepLimit);
        if (!start.fits) {
            PlainSpan<F, B, Test, X8, Z>(p, &row, 1);
            continue;
        }
        __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(start.relU)), laneU);
        __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(start.relV)), laneV);
        const __m256i baseU = _mm256_set1_epi32(static_cast<int32_t>(start.baseU));
        const __m256i baseV = _mm256_set1_epi32(static_cast<int32_t>(start.baseV));
        const int64_t pu0 = To256(row.u), pv0 = To256(row.v);
        const int64_t sx0 = F == SpanFilter::kPoint ? (pu0 >> 8) : ((pu0 - 128) >> 8);
        const int64_t sy0 = F == SpanFilter::kPoint ? (pv0 >> 8) : ((pv0 - 128) >> 8);
        const uint32_t* row0 = reinterpret_cast<const uint32_t*>(p.texels + static_cast<size_t>(ClampIndex(sy0, p.height)) * p.pitch);
        const uint32_t* row1 = reinterpret_cast<const uint32_t*>(p.texels + static_cast<size_t>(ClampIndex(sy0 + 1, p.height)) * p.pitch);
        uint32_t* dst = row.dst;
        const __m256 depthValue = _mm256_set1_ps(row.z);
        for (int i = 0; i < n; i += 8, dst += 8, u = _mm256_add_epi32(u, su8), v = _mm256_add_epi32(v, sv8)) {
            const int left = n - i;
            const __m256i inSpan = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lane);
            const int64_t gx = sx0 + i;
            const bool loads = straight && gx >= 0 && gx <= lastInside;
            const __m256i pu = _mm256_srai_epi32(_mm256_add_epi32(u, toSampler), kTo256Shift);
            const __m256i pv = _mm256_srai_epi32(_mm256_add_epi32(v, toSampler), kTo256Shift);
            // The source as packed pixels; in 16-bit lanes (srcLo, srcHi) once it is to be blended.
            __m256i packed, srcLo = zero, srcHi = zero;
            if (F == SpanFilter::kPoint) {
                const __m256i t = loads ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + gx))
                                        : Gather(p, Clamp(_mm256_add_epi32(_mm256_srai_epi32(pu, 8), baseU), maxX),
                                                 Clamp(_mm256_add_epi32(_mm256_srai_epi32(pv, 8), baseV), maxY), stride);
                packed = _mm256_or_si256(t, texelOr);
                if (!identity) {
                    srcLo = Mul255x(_mm256_unpacklo_epi8(packed, zero), modulate);
                    srcHi = Mul255x(_mm256_unpackhi_epi8(packed, zero), modulate);
                    packed = _mm256_packus_epi16(srcLo, srcHi);
                }
            } else {
                const __m256i lu = _mm256_sub_epi32(pu, half), lv = _mm256_sub_epi32(pv, half);
                __m256i c00, c10, c01, c11;
                if (loads) {
                    c00 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + gx));
                    c10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + gx + 1));
                    c01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + gx));
                    c11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + gx + 1));
                } else {
                    const __m256i x0 = _mm256_add_epi32(_mm256_srai_epi32(lu, 8), baseU);
                    const __m256i y0 = _mm256_add_epi32(_mm256_srai_epi32(lv, 8), baseV);
                    const __m256i cx0 = Clamp(x0, maxX), cx1 = Clamp(_mm256_add_epi32(x0, one), maxX);
                    const __m256i cy0 = Clamp(y0, maxY), cy1 = Clamp(_mm256_add_epi32(y0, one), maxY);
                    c00 = Gather(p, cx0, cy0, stride);
                    c10 = Gather(p, cx1, cy0, stride);
                    c01 = Gather(p, cx0, cy1, stride);
                    c11 = Gather(p, cx1, cy1, stride);
                }
                __m256i fxLo, fxHi, fyLo, fyHi;
                Spread(_mm256_and_si256(lu, byte), &fxLo, &fxHi);
                Spread(_mm256_and_si256(lv, byte), &fyLo, &fyHi);
                const __m256i topLo = Lerp(_mm256_unpacklo_epi8(c00, zero), _mm256_unpacklo_epi8(c10, zero), fxLo);
                const __m256i topHi = Lerp(_mm256_unpackhi_epi8(c00, zero), _mm256_unpackhi_epi8(c10, zero), fxHi);
                const __m256i botLo = Lerp(_mm256_unpacklo_epi8(c01, zero), _mm256_unpacklo_epi8(c11, zero), fxLo);
                const __m256i botHi = Lerp(_mm256_unpackhi_epi8(c01, zero), _mm256_unpackhi_epi8(c11, zero), fxHi);
                const __m256i orLanes = _mm256_unpacklo_epi8(texelOr, zero);
                srcLo = _mm256_or_si256(Lerp(topLo, botLo, fyLo), orLanes);
                srcHi = _mm256_or_si256(Lerp(topHi, botHi, fyHi), orLanes);
                if (!identity) {
                    srcLo = Mul255x(srcLo, modulate);
                    srcHi = Mul255x(srcHi, modulate);
                }
                packed = _mm256_packus_epi16(srcLo, srcHi);
            }
            __m256i keep = inSpan;
            const __m256i alpha = _mm256_srli_epi32(packed, 24);
            if (Test) {
                keep = _mm256_and_si256(keep, _mm256_cmpgt_epi32(alpha, ref));
                if (_mm256_movemask_epi8(keep) == 0) continue;
            }
            if (Z) _mm256_maskstore_ps(row.depth + i, keep, depthValue);
            const bool whole = left >= 8;
            // Alpha and premultiplied blending of an opaque source give the source itself; an opaque
            // group (kept whole by the test, since 255 passes any test that keeps anything) is stored.
            if ((B == SpanBlend::kAlpha || B == SpanBlend::kPremul) &&
                _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, byte)) == -1) {
                const __m256i out = X8 ? _mm256_and_si256(packed, x8And) : packed;
                if (whole) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
                } else {
                    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), inSpan, out);
                }
                continue;
            }
            if (F == SpanFilter::kPoint && identity) {
                srcLo = _mm256_unpacklo_epi8(packed, zero);
                srcHi = _mm256_unpackhi_epi8(packed, zero);
            }
            const __m256i old = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst))
                                      : _mm256_maskload_epi32(reinterpret_cast<const int*>(dst), inSpan);
            const __m256i d = X8 ? _mm256_or_si256(old, x8Or) : old;
            __m256i aLo, aHi;
            AlphaLanes(packed, &aLo, &aHi);
            __m256i out = _mm256_packus_epi16(BlendLanes<B>(srcLo, _mm256_unpacklo_epi8(d, zero), aLo),
                                              BlendLanes<B>(srcHi, _mm256_unpackhi_epi8(d, zero), aHi));
            if (X8) out = _mm256_and_si256(out, x8And);
            if (Test) out = _mm256_blendv_epi8(old, out, keep);
            if (whole) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
            } else {
                _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), inSpan, out);
            }
        }
    }
}

// This file's span functions, for FillSpanTable.
struct Avx2Form {
    template <SpanFilter F, SpanBlend B, bool Test, bool X8, bool Z>
    static SpanFn Get()
    {
        return Avx2Span<F, B, Test, X8, Z>;
    }
};

}  // namespace

const SpanTable& Avx2Spans()
{
    static const SpanTable& table = *[] {
        static SpanTable t{};
        FillSpanTable<Avx2Form>(t);
        return &t;
    }();
    return table;
}

#else

const SpanTable& Avx2Spans()
{
    static const SpanTable table{};
    return table;
}

#endif

}  // namespace d3d
}  // namespace qzp
