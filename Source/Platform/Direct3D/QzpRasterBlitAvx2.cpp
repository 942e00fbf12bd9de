// The AVX2 form of the blit functions (QzpRasterSpans.h): a rectangle copied one texel per
// pixel, eight pixels at a time with plain loads and stores (the last group of a row masked).
// A group the alpha test rejects whole is skipped, an opaque group under alpha or
// premultiplied blending is stored as it is (the blend of an opaque source is the source),
// and the rest are blended with the span functions' arithmetic, so the pixels are the plain
// form's. Compiled for AVX2 function by function and chosen only when the processor reports it.
#include "QzpRasterAvx2Lanes.h"

namespace qzp {
namespace d3d {

#ifdef QZP_AVX2

namespace {

using namespace avx2;

// What every group of a blit shares.
struct BlitLanes {
    __m256i texelOr;
    __m256i modulate;  // the colour's channels in 16-bit lanes
    __m256i ref;       // the alpha test's reference
    __m256i x8And;     // clears the alpha of an X8R8G8B8 target
    __m256i opaque;    // 255 in 32-bit lanes
    __m256 z;          // the depth the depth form stores
};

template <bool X8, bool Whole>
QZP_AVX2 inline void BlitStore(const BlitLanes& k, uint32_t* dst, __m256i inRow, __m256i out)
{
    if (X8) out = _mm256_and_si256(out, k.x8And);
    if (Whole) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
    } else {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), inRow, out);
    }
}

// Eight pixels (those of `inRow` when the group is not Whole), storing the depth z at each
// pixel kept when Z. Identity: the colour is white, and the modulation changes nothing.
template <SpanBlend B, bool Test, bool X8, bool Z, bool Identity, bool Whole>
QZP_AVX2 inline void BlitGroup(const BlitLanes& k, const uint32_t* src, uint32_t* dst, float* depth, __m256i inRow)
{
    __m256i t = Whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src))
                      : _mm256_maskload_epi32(reinterpret_cast<const int*>(src), inRow);
    t = _mm256_or_si256(t, k.texelOr);
    if (!Identity) {
        const __m256i zero = _mm256_setzero_si256();
        t = _mm256_packus_epi16(Mul255x(_mm256_unpacklo_epi8(t, zero), k.modulate),
                                Mul255x(_mm256_unpackhi_epi8(t, zero), k.modulate));
    }
    const __m256i alpha = _mm256_srli_epi32(t, 24);
    __m256i keep = inRow;
    int kept = Whole ? 0xFF : _mm256_movemask_ps(_mm256_castsi256_ps(inRow));
    if (Test) {
        keep = _mm256_and_si256(keep, _mm256_cmpgt_epi32(alpha, k.ref));
        kept = _mm256_movemask_ps(_mm256_castsi256_ps(keep));
        if (kept == 0) return;
    }
    if (Z) {
        // A masked store costs several plain ones: a group kept whole is stored plainly.
        if (kept == 0xFF) {
            _mm256_storeu_ps(depth, k.z);
        } else {
            _mm256_maskstore_ps(depth, keep, k.z);
        }
    }
    // An opaque group passes any test that keeps anything.
    if ((B == SpanBlend::kAlpha || B == SpanBlend::kPremul) &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, k.opaque)) == -1) {
        BlitStore<X8, Whole>(k, dst, inRow, t);
        return;
    }
    if (B == SpanBlend::kReplace && !Test) {
        BlitStore<X8, Whole>(k, dst, inRow, t);
        return;
    }
    const __m256i old = Whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst))
                              : _mm256_maskload_epi32(reinterpret_cast<const int*>(dst), inRow);
    // Each channel of a blend depends on that channel of the destination alone (and the
    // source's alpha), so an X8R8G8B8 target's alpha byte changes nothing but the alpha
    // written, which is cleared.
    const __m256i out = B == SpanBlend::kReplace ? t : BlendPacked<B>(t, old);
    BlitStore<X8, Whole>(k, dst, inRow, Test ? _mm256_blendv_epi8(old, out, keep) : out);
}

template <SpanBlend B, bool Test, bool X8, bool Z, bool Identity>
QZP_AVX2 void BlitRows(const SpanProgram& p, const SpanBlit& b, const BlitLanes& k)
{
    const int whole = b.width & ~7;
    const __m256i all = _mm256_set1_epi32(-1);
    const __m256i tail = _mm256_cmpgt_epi32(_mm256_set1_epi32(b.width - whole), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const uint8_t* srcRow = b.src;
    uint8_t* dstRow = reinterpret_cast<uint8_t*>(b.dst);
    float* depthRow = b.depth;
    for (int y = 0; y < b.height; ++y, srcRow += p.pitch, dstRow += b.dstPitch) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(srcRow);
        uint32_t* dst = reinterpret_cast<uint32_t*>(dstRow);
        float* depth = Z ? depthRow + y * b.depthPitch : nullptr;
        for (int x = 0; x < whole; x += 8) {
            BlitGroup<B, Test, X8, Z, Identity, true>(k, src + x, dst + x, Z ? depth + x : nullptr, all);
        }
        if (whole < b.width) {
            BlitGroup<B, Test, X8, Z, Identity, false>(k, src + whole, dst + whole, Z ? depth + whole : nullptr, tail);
        }
    }
}

template <SpanBlend B, bool Test, bool X8, bool Z>
QZP_AVX2 void Avx2Blit(const SpanProgram& p, const SpanBlit& b)
{
    BlitLanes k;
    k.texelOr = _mm256_set1_epi32(static_cast<int32_t>(p.texelOr));
    k.modulate = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int32_t>(b.modulate)), _mm256_setzero_si256());
    k.ref = _mm256_set1_epi32(p.alphaRef);
    k.x8And = _mm256_set1_epi32(0x00FFFFFF);
    k.opaque = _mm256_set1_epi32(255);
    k.z = _mm256_set1_ps(b.z);
    // m(x, 255) = x: a white colour changes nothing.
    if (b.modulate == 0xFFFFFFFFu) {
        BlitRows<B, Test, X8, Z, true>(p, b, k);
    } else {
        BlitRows<B, Test, X8, Z, false>(p, b, k);
    }
}

struct Avx2BlitForm {
    template <SpanBlend B, bool Test, bool X8, bool Z>
    static BlitFn Get()
    {
        return Avx2Blit<B, Test, X8, Z>;
    }
};

}  // namespace

const BlitTable& Avx2Blits()
{
    static const BlitTable& table = *[] {
        static BlitTable t{};
        FillBlitTable<Avx2BlitForm>(t);
        return &t;
    }();
    return table;
}

#else

const BlitTable& Avx2Blits()
{
    static const BlitTable table{};
    return table;
}

#endif

}  // namespace d3d
}  // namespace qzp
