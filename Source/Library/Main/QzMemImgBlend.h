// Software image surfaces: the per-pixel arithmetic of the drawing routines.
//
// Every blend works on 8-bit channels. This file is the reference for the exact results;
// the hardware-style path is compared with it.
//
// ---- Reading and writing channels ----------------------------------------------------------
// 5-6-5 channels are widened by bit replication: 5-bit c -> (c << 3) | (c >> 2),
// 6-bit c -> (c << 2) | (c >> 4) (0 -> 0, 31 -> 255, 63 -> 255). Results are written back
// by truncation: r >> 3, g >> 2, b >> 3. So a 5-6-5 pixel copied unchanged stays identical.
// 32-bit stores keep the bytes of the destination that are not colour (the top byte of a
// type 1 pixel, the alpha byte and top byte of a type 0 alpha pixel): drawing changes colour,
// never the destination's own alpha.
// Palette sources read their entry from the store's palette table.
//
// ---- Brightness ---------------------------------------------------------------------------
// Each source channel s becomes s' = bright * s / 255, truncated (bright is the draw
// brightness's channel, 0-255). White brightness leaves s unchanged (255 * s / 255 = s).
//
// ---- Alpha -------------------------------------------------------------------------------
// The constant alpha A0 is 255 for modes 0, 6, 7 and 14, and the blend parameter for every
// other mode. A pixel's alpha:
//   - transparency on, alpha store: a = A0 * pa / 255 truncated, pa the pixel's alpha;
//     pixels with pa = 0 are not drawn at all (also in modes 4, 9, 14 that ignore a);
//   - transparency on, colour-key store: pixels equal to the colour key (the palette index
//     for palette stores) are not drawn; others a = A0;
//   - transparency off: every pixel is drawn with a = A0 (a source alpha is ignored);
//   - primitives (pixel, box, line): a = A0.
//
// ---- Modes (s = source channel after brightness, d = destination channel) -------------------
// Alpha (modes 0, 1, 6, 7, 12):
//     out = d + trunc(a * (s - d) / 255)      trunc rounds toward zero (C division)
//     With a = 255 the result is s exactly; with a = 0 it is d.
// Alpha of the premultiplied colour (mode 10): the colour is first multiplied by the alpha,
// then alpha-blended, as the device's texture stage and frame-buffer blend do in turn:
//     s' = floor(a * s / 255), out = d + trunc(a * (s' - d) / 255)
// Add (modes 2, 5, 13):
//     out = min(255, d + floor(a * s / 255))
// Subtract (mode 3):
//     out = max(0, d - floor(a * s / 255))
// Multiply (mode 4):
//     out = floor(d * s / 255)                a is not used
// Multiply by the colour faded towards white (mode 11): where the alpha is low the source
// leaves the destination as it is:
//     s' = 255 - floor(a * (255 - s) / 255), out = floor(d * s' / 255)
// Keep (mode 8):
//     out = d                                 nothing is written
// Invert (mode 9):
//     out = floor(s * (255 - d) / 255)        a is not used
// Replace (mode 14):
//     out = s                                 a is not used
// Premultiplied (mode 15):
//     out = min(255, s + d - floor(a * d / 255))
//
// All products come from two tables: product[i][j] = i * (j - 255) / 255 (truncated toward
// zero, j - 255 the signed difference) and scale[i][k] = i * k / 255 (floor).
//
// ---- Blend image (blend-graph transition) ------------------------------------------------
// A blend image is a single-channel store (type 2, or type 3 read by its top byte) at least
// as large as the source view, laid over the source: source pixel (sx, sy) reads blend
// value v = blend(sx, sy), whatever the draw does with the position (stretch, rotation,
// polygon mapping). The value goes through the blend-graph table of
// SetMemImgBlendGraphParam, t = graph[v], and then:
//     t = 0        the pixel is not drawn (in every mode, like a pixel of alpha 0);
//     otherwise    a' = scale[a][t] = floor(a * t / 255), a the pixel's alpha as above,
//                  and the mode blends with a' (modes that ignore a draw the pixel as usual).
// With the table of progress 0 (every entry 255) the draw equals a draw without a blend
// image; as the progress grows, pixels of small blend values fade first.
//
// ---- Single-channel and palette destinations ------------------------------------------------
// Stores of type 2 (8-bit) and type 3 (16-bit) hold values, not colours: masks and the like.
// They take primitives (the colour value is the raw value: color & 0xFF or & 0xFFFF) and
// images from single-channel sources (8 -> 16 bits: v * 257; 16 -> 8 bits: v >> 8). The
// brightness does not apply to values. The modes use the formulas above with M = 255 or
// 65535 in place of 255 for the value range (a keeps its 0-255 range):
//     Alpha   d + trunc(a * (s - d) / 255)       Add       min(M, d + floor(a * s / 255))
//     Subtract max(0, d - floor(a * s / 255))    Multiply  floor(d * s / M)
//     Invert  floor(s * (M - d) / M)             Replace   s
//     Premultiplied min(M, s + d - floor(a * d / 255))
// For M = 255 these are exactly the table values; they are computed directly because 16-bit
// values do not fit the 8-bit tables.
// Palette destinations (1-byte indices) take the same value path under the modes that do
// not mix colours (0, 6, 7, 8, 14): a primitive's colour is an index, and images come only
// from palette sources with the same palette (their indices are copied). Blending two
// indices has no meaning, so every other mode, colour sources and blend images are refused.
#pragma once

#include <cstdint>
#include <cstring>

#include "QzMemImg.h"

namespace memimg {

struct DrawContext {
    const int* product;      // product table base, rows of 512
    const int* scale;        // scale table base, rows of 256
    const int* brightR;      // scale rows of the brightness channels
    const int* brightG;
    const int* brightB;
    const int* alphaRow;     // scale row of A0: alphaRow[pa] = A0 * pa / 255
    int constAlpha;          // A0
    const uint32_t* palette; // palette sources
    int solidR, solidG, solidB;  // primitive colour
    int solidValue;          // primitive value on single-channel and palette destinations
    const unsigned char* blendGraph;  // the blend-graph table, with a blend image
    int blendBytes;          // 1 (type 2) or 2 (type 3): the blend image's pixel size
    int blendTop;            // offset of the byte read within a blend-image pixel
};

inline int Widen5(uint32_t c) { return static_cast<int>((c << 3) | (c >> 2)); }
inline int Widen6(uint32_t c) { return static_cast<int>((c << 2) | (c >> 4)); }

// The 8-bit channels of the 5-6-5 colour in the low 16 bits of v, and of the 8-8-8 colour in
// its low 24 bits.
inline void Split565(uint32_t v, int* r, int* g, int* b)
{
    *r = Widen5((v >> 11) & 31); *g = Widen6((v >> 5) & 63); *b = Widen5(v & 31);
}
inline void Split888(uint32_t v, int* r, int* g, int* b)
{
    *r = static_cast<int>((v >> 16) & 0xFF); *g = static_cast<int>((v >> 8) & 0xFF); *b = static_cast<int>(v & 0xFF);
}
// 8-bit channels back to 5-6-5, by truncation.
inline uint32_t Pack565(int r, int g, int b)
{
    return (static_cast<uint32_t>(r >> 3) << 11) | (static_cast<uint32_t>(g >> 2) << 5) | static_cast<uint32_t>(b >> 3);
}

inline uint32_t Load16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store16(unsigned char* p, uint32_t v)
{
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}
inline void Store32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// ---- Sources: channels and alpha of one pixel ----------------------------------------------
// Colour sources describe a pixel as 8-bit channels and an alpha; value sources (single
// channel stores, palette indices copied as they are) give one raw value scaled to the
// destination's range M.
struct Src565 {
    static constexpr int kBytes = 2;
    static void Get(const unsigned char* p, const DrawContext&, int* r, int* g, int* b, int* a)
    {
        Split565(Load16(p), r, g, b);
        *a = 255;
    }
};
struct Src565Alpha {
    static constexpr int kBytes = 4;
    static void Get(const unsigned char* p, const DrawContext&, int* r, int* g, int* b, int* a)
    {
        const uint32_t v = Load32(p);
        Split565(v, r, g, b);
        *a = static_cast<int>((v >> 16) & 0xFF);
    }
};
struct Src8888 {
    static constexpr int kBytes = 4;
    static void Get(const unsigned char* p, const DrawContext&, int* r, int* g, int* b, int* a)
    {
        Split888(Load32(p), r, g, b);
        *a = 255;
    }
};
struct Src8888Alpha {
    static constexpr int kBytes = 4;
    static void Get(const unsigned char* p, const DrawContext&, int* r, int* g, int* b, int* a)
    {
        const uint32_t v = Load32(p);
        Split888(v, r, g, b);
        *a = static_cast<int>(v >> 24);
    }
};
struct SrcPalette565 {
    static constexpr int kBytes = 1;
    static void Get(const unsigned char* p, const DrawContext& c, int* r, int* g, int* b, int* a)
    {
        Split565(c.palette[*p], r, g, b);
        *a = 255;
    }
};
struct SrcPalette888 {
    static constexpr int kBytes = 1;
    static void Get(const unsigned char* p, const DrawContext& c, int* r, int* g, int* b, int* a)
    {
        Split888(c.palette[*p], r, g, b);
        *a = 255;
    }
};
// One colour for every pixel (the primitives); the pointer does not move.
struct SrcSolid {
    static constexpr int kBytes = 0;
    static void Get(const unsigned char*, const DrawContext& c, int* r, int* g, int* b, int* a)
    {
        *r = c.solidR; *g = c.solidG; *b = c.solidB; *a = 255;
    }
    template <int M>
    static int Value(const unsigned char*, const DrawContext& c) { return c.solidValue; }
};
struct SrcValue8 {
    static constexpr int kBytes = 1;
    template <int M>
    static int Value(const unsigned char* p, const DrawContext&) { return M == 255 ? *p : *p * 257; }
};
struct SrcValue16 {
    static constexpr int kBytes = 2;
    template <int M>
    static int Value(const unsigned char* p, const DrawContext&)
    {
        const int v = static_cast<int>(Load16(p));
        return M == 255 ? v >> 8 : v;
    }
};

// ---- Destinations ----------------------------------------------------------------------------
// Colour destinations (kValue false) load and store 8-bit channels; value destinations hold
// one value of range M.
struct DstValue8 {
    static constexpr int kBytes = 1;
    static constexpr bool kValue = true;
    static constexpr int kMax = 255;
    static int Load(const unsigned char* p) { return *p; }
    static void Store(unsigned char* p, int v) { *p = static_cast<unsigned char>(v); }
};
struct DstValue16 {
    static constexpr int kBytes = 2;
    static constexpr bool kValue = true;
    static constexpr int kMax = 65535;
    static int Load(const unsigned char* p) { return static_cast<int>(Load16(p)); }
    static void Store(unsigned char* p, int v) { Store16(p, static_cast<uint32_t>(v)); }
};
struct Dst565 {
    static constexpr int kBytes = 2;
    static constexpr bool kValue = false;
    static void Load(const unsigned char* p, int* r, int* g, int* b) { Split565(Load16(p), r, g, b); }
    static void Store(unsigned char* p, int r, int g, int b) { Store16(p, Pack565(r, g, b)); }
};
struct Dst565Alpha {
    static constexpr int kBytes = 4;
    static constexpr bool kValue = false;
    static void Load(const unsigned char* p, int* r, int* g, int* b) { Split565(Load32(p), r, g, b); }
    static void Store(unsigned char* p, int r, int g, int b) { Store32(p, (Load32(p) & 0xFFFF0000u) | Pack565(r, g, b)); }
};
struct Dst8888 {
    static constexpr int kBytes = 4;
    static constexpr bool kValue = false;
    static void Load(const unsigned char* p, int* r, int* g, int* b) { Split888(Load32(p), r, g, b); }
    static void Store(unsigned char* p, int r, int g, int b)
    {
        const uint32_t keep = Load32(p) & 0xFF000000u;
        Store32(p, keep | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b));
    }
};

// ---- Operations on one channel ---------------------------------------------------------------
// Ch: 8-bit channels through the tables. V: values of range M, computed directly.
struct OpAlpha {
    static int Ch(int s, int d, int a, const DrawContext& c) { return d + c.product[a * 512 + s - d + 255]; }
    static int V(int s, int d, int a, int) { return d + a * (s - d) / 255; }
};
struct OpAdd {
    static int Ch(int s, int d, int a, const DrawContext& c)
    {
        const int v = d + c.scale[a * 256 + s];
        return v > 255 ? 255 : v;
    }
    static int V(int s, int d, int a, int m)
    {
        const int v = d + a * s / 255;
        return v > m ? m : v;
    }
};
struct OpSubtract {
    static int Ch(int s, int d, int a, const DrawContext& c)
    {
        const int v = d - c.scale[a * 256 + s];
        return v < 0 ? 0 : v;
    }
    static int V(int s, int d, int a, int)
    {
        const int v = d - a * s / 255;
        return v < 0 ? 0 : v;
    }
};
struct OpMultiply {
    static int Ch(int s, int d, int, const DrawContext& c) { return c.scale[d * 256 + s]; }
    static int V(int s, int d, int, int m) { return static_cast<int>(static_cast<long long>(d) * s / m); }
};
struct OpAlphaPremultiplied {
    static int Ch(int s, int d, int a, const DrawContext& c) { return OpAlpha::Ch(c.scale[a * 256 + s], d, a, c); }
    static int V(int s, int d, int a, int m) { return OpAlpha::V(static_cast<int>(static_cast<long long>(a) * s / 255), d, a, m); }
};
struct OpMultiplyFaded {
    static int Ch(int s, int d, int a, const DrawContext& c) { return OpMultiply::Ch(255 - c.scale[a * 256 + 255 - s], d, a, c); }
    static int V(int s, int d, int a, int m)
    {
        return OpMultiply::V(m - static_cast<int>(static_cast<long long>(a) * (m - s) / 255), d, a, m);
    }
};
struct OpInvert {
    static int Ch(int s, int d, int, const DrawContext& c) { return c.scale[s * 256 + (255 - d)]; }
    static int V(int s, int d, int, int m) { return static_cast<int>(static_cast<long long>(s) * (m - d) / m); }
};
struct OpReplace {
    static int Ch(int s, int, int, const DrawContext&) { return s; }
    static int V(int s, int, int, int) { return s; }
};
struct OpPremultiplied {
    static int Ch(int s, int d, int a, const DrawContext& c)
    {
        const int v = s + d - c.scale[a * 256 + d];
        return v > 255 ? 255 : v;
    }
    static int V(int s, int d, int a, int m)
    {
        const int v = s + d - a * d / 255;
        return v > m ? m : v;
    }
};

// One pixel from s to d. Its alpha: A0 * pa / 255 (PixelAlpha) or A0; with Graph, times the
// blend-graph value t / 255. Value sources have no alpha of their own.
template <class Op, class S, class D, bool PixelAlpha, bool Graph>
inline void BlendPixel(unsigned char* d, const unsigned char* s, int t, const DrawContext& c)
{
    if constexpr (D::kValue) {
        const int a = Graph ? c.scale[c.constAlpha * 256 + t] : c.constAlpha;
        D::Store(d, Op::V(S::template Value<D::kMax>(s, c), D::Load(d), a, D::kMax));
    } else {
        int sr, sg, sb, pa, dr, dg, db;
        S::Get(s, c, &sr, &sg, &sb, &pa);
        int a = PixelAlpha ? c.alphaRow[pa] : c.constAlpha;
        if (Graph) a = c.scale[a * 256 + t];
        sr = c.brightR[sr];
        sg = c.brightG[sg];
        sb = c.brightB[sb];
        D::Load(d, &dr, &dg, &db);
        D::Store(d, Op::Ch(sr, dr, a, c), Op::Ch(sg, dg, a, c), Op::Ch(sb, db, a, c));
    }
}

// The blend-graph value of one blend-image pixel: t = graph[v] (a type 3 image by its top byte).
inline int BlendGraphOf(const unsigned char* blend, const DrawContext& c) { return c.blendGraph[blend[c.blendTop]]; }

// n pixels from s to d. With `blend` (the blend-image pixel over the first source pixel,
// advancing with it) pixels whose graph value is 0 are left alone.
template <class Op, class S, class D, bool PixelAlpha>
void BlendSpan(unsigned char* d, const unsigned char* s, int n, const DrawContext& c,
               const unsigned char* blend = nullptr)
{
    if (blend == nullptr) {
        for (int i = 0; i < n; ++i, d += D::kBytes, s += S::kBytes) BlendPixel<Op, S, D, PixelAlpha, false>(d, s, 255, c);
        return;
    }
    for (int i = 0; i < n; ++i, d += D::kBytes, s += S::kBytes, blend += c.blendBytes) {
        const int t = BlendGraphOf(blend, c);
        if (t != 0) BlendPixel<Op, S, D, PixelAlpha, true>(d, s, t, c);
    }
}

}  // namespace memimg
