// The AVX2 arithmetic the span and blit functions share: the 8-bit products and blends of
// QzpRasterSpans.h in 16-bit lanes (a pixel's four channels in four lanes, eight pixels as the
// byte unpacking of a packed group leaves them: pixels 0, 1, 4, 5 in the low half, 2, 3, 6, 7
// in the high half). Every function is compiled for AVX2 alone; callers run them only when
// the processor reports it.
#pragma once

#include "QzpRasterSpans.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QZP_AVX2 __attribute__((target("avx2")))
#endif

#ifdef QZP_AVX2

namespace qzp {
namespace d3d {
namespace avx2 {

// x / 255 for every 16-bit x: (x * 0x8081) >> 23, the high half of the product shifted by 7.
QZP_AVX2 inline __m256i Div255x(__m256i x)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}
// m(a, b) = (a b + 127) / 255.
QZP_AVX2 inline __m256i Mul255x(__m256i a, __m256i b)
{
    return Div255x(_mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(127)));
}
// (c0 (256 - f) + c1 f + 128) >> 8.
QZP_AVX2 inline __m256i Lerp(__m256i c0, __m256i c1, __m256i f)
{
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(256), f);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c0, inv), _mm256_mullo_epi16(c1, f)),
                                              _mm256_set1_epi16(128)),
                             8);
}
// Eight weights (32-bit lanes) in the 16-bit lanes of their pixels' channels.
QZP_AVX2 inline void Spread(__m256i w, __m256i* lo, __m256i* hi)
{
    const __m256i pair = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    *lo = _mm256_unpacklo_epi32(pair, pair);
    *hi = _mm256_unpackhi_epi32(pair, pair);
}
// The alpha of each of eight packed pixels in all four 16-bit lanes of its channels: for the
// pixels of the low unpacking (lo) and of the high one (hi).
QZP_AVX2 inline void AlphaLanes(__m256i packed, __m256i* lo, __m256i* hi)
{
    const char z = -128;  // a shuffle index with its top bit set gives 0
    const __m256i pickLo = _mm256_setr_epi8(3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z,  //
                                            3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z);
    const __m256i pickHi = _mm256_setr_epi8(11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z,  //
                                            11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z);
    *lo = _mm256_shuffle_epi8(packed, pickLo);
    *hi = _mm256_shuffle_epi8(packed, pickHi);
}

// The blend of source s and destination d (16-bit lanes) with the source's alpha lanes a.
template <SpanBlend B>
QZP_AVX2 inline __m256i BlendLanes(__m256i s, __m256i d, __m256i a)
{
    const __m256i full = _mm256_set1_epi16(255);
    switch (B) {
    case SpanBlend::kAlpha: {
        const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(full, a)));
        return Div255x(_mm256_add_epi16(sum, _mm256_set1_epi16(127)));
    }
    case SpanBlend::kAdditive: return _mm256_add_epi16(d, Mul255x(s, a));
    case SpanBlend::kInvDest: return Mul255x(s, _mm256_sub_epi16(full, d));
    case SpanBlend::kMultiply: return Mul255x(d, s);
    case SpanBlend::kKeep: return d;
    case SpanBlend::kPremul: return _mm256_add_epi16(s, Mul255x(d, _mm256_sub_epi16(full, a)));
    case SpanBlend::kRevSubtract: return _mm256_subs_epu16(d, Mul255x(s, a));
    default: return s;
    }
}

// Eight packed source pixels blended over eight packed destination pixels (the results of
// kAdditive and kPremul saturate in the packing).
template <SpanBlend B>
QZP_AVX2 inline __m256i BlendPacked(__m256i src, __m256i dst)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i aLo, aHi;
    AlphaLanes(src, &aLo, &aHi);
    return _mm256_packus_epi16(
        BlendLanes<B>(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero), aLo),
        BlendLanes<B>(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero), aHi));
}

}  // namespace avx2
}  // namespace d3d
}  // namespace qzp

#endif
