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
// Alpha (modes 0, 1, 6, 7, 10, 12):
//     out = d + trunc(a * (s - d) / 255)      trunc rounds toward zero (C division)
//     With a = 255 the result is s exactly; with a = 0 it is d.
// Add (modes 2, 5, 13):
//     out = min(255, d + floor(a * s / 255))
// Subtract (mode 3):
//     out = max(0, d - floor(a * s / 255))
// Multiply (modes 4, 11):
//     out = floor(d * s / 255)                a is not used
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
};

inline int Widen5(uint32_t c) { return static_cast<int>((c << 3) | (c >> 2)); }
inline int Widen6(uint32_t c) { return static_cast<int>((c << 2) | (c >> 4)); }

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
struct Src565 {
    static constexpr int kBytes = 2;
    static void Get(const unsigned char* p, const DrawContext&, int* r, int* g, int* b, int* a)
    {
        const uint32_t v = Load16(p);
        *r = Widen5(v >> 11); *g = Widen6((v >> 5) & 63); *b = Widen5(v & 31); *a = 255;
    }
};
struct Src565Alpha {
    static constexpr int kBytes = 4;
    static void Get(const unsigned char* p, const DrawContext&, int* r, int* g, int* b, int* a)
    {
        const uint32_t v = Load32(p);
        *r = Widen5((v >> 11) & 31); *g = Widen6((v >> 5) & 63); *b = Widen5(v & 31);
        *a = static_cast<int>((v >> 16) & 0xFF);
    }
};
struct Src8888 {
    static constexpr int kBytes = 4;
    static void Get(const unsigned char* p, const DrawContext&, int* r, int* g, int* b, int* a)
    {
        const uint32_t v = Load32(p);
        *r = static_cast<int>((v >> 16) & 0xFF); *g = static_cast<int>((v >> 8) & 0xFF);
        *b = static_cast<int>(v & 0xFF); *a = 255;
    }
};
struct Src8888Alpha {
    static constexpr int kBytes = 4;
    static void Get(const unsigned char* p, const DrawContext&, int* r, int* g, int* b, int* a)
    {
        const uint32_t v = Load32(p);
        *r = static_cast<int>((v >> 16) & 0xFF); *g = static_cast<int>((v >> 8) & 0xFF);
        *b = static_cast<int>(v & 0xFF); *a = static_cast<int>(v >> 24);
    }
};
struct SrcPalette565 {
    static constexpr int kBytes = 1;
    static void Get(const unsigned char* p, const DrawContext& c, int* r, int* g, int* b, int* a)
    {
        const uint32_t v = c.palette[*p];
        *r = Widen5((v >> 11) & 31); *g = Widen6((v >> 5) & 63); *b = Widen5(v & 31); *a = 255;
    }
};
struct SrcPalette888 {
    static constexpr int kBytes = 1;
    static void Get(const unsigned char* p, const DrawContext& c, int* r, int* g, int* b, int* a)
    {
        const uint32_t v = c.palette[*p];
        *r = static_cast<int>((v >> 16) & 0xFF); *g = static_cast<int>((v >> 8) & 0xFF);
        *b = static_cast<int>(v & 0xFF); *a = 255;
    }
};
// One colour for every pixel (the primitives); the pointer does not move.
struct SrcSolid {
    static constexpr int kBytes = 0;
    static void Get(const unsigned char*, const DrawContext& c, int* r, int* g, int* b, int* a)
    {
        *r = c.solidR; *g = c.solidG; *b = c.solidB; *a = 255;
    }
};

// ---- Destinations ----------------------------------------------------------------------------
struct Dst565 {
    static constexpr int kBytes = 2;
    static void Load(const unsigned char* p, int* r, int* g, int* b)
    {
        const uint32_t v = Load16(p);
        *r = Widen5(v >> 11); *g = Widen6((v >> 5) & 63); *b = Widen5(v & 31);
    }
    static void Store(unsigned char* p, int r, int g, int b)
    {
        Store16(p, (static_cast<uint32_t>(r >> 3) << 11) | (static_cast<uint32_t>(g >> 2) << 5) | static_cast<uint32_t>(b >> 3));
    }
};
struct Dst565Alpha {
    static constexpr int kBytes = 4;
    static void Load(const unsigned char* p, int* r, int* g, int* b)
    {
        const uint32_t v = Load32(p);
        *r = Widen5((v >> 11) & 31); *g = Widen6((v >> 5) & 63); *b = Widen5(v & 31);
    }
    static void Store(unsigned char* p, int r, int g, int b)
    {
        const uint32_t keep = Load32(p) & 0xFFFF0000u;
        Store32(p, keep | (static_cast<uint32_t>(r >> 3) << 11) | (static_cast<uint32_t>(g >> 2) << 5) |
                       static_cast<uint32_t>(b >> 3));
    }
};
struct Dst8888 {
    static constexpr int kBytes = 4;
    static void Load(const unsigned char* p, int* r, int* g, int* b)
    {
        const uint32_t v = Load32(p);
        *r = static_cast<int>((v >> 16) & 0xFF); *g = static_cast<int>((v >> 8) & 0xFF); *b = static_cast<int>(v & 0xFF);
    }
    static void Store(unsigned char* p, int r, int g, int b)
    {
        const uint32_t keep = Load32(p) & 0xFF000000u;
        Store32(p, keep | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b));
    }
};

// ---- Operations on one channel ---------------------------------------------------------------
struct OpAlpha {
    static int Ch(int s, int d, int a, const DrawContext& c) { return d + c.product[a * 512 + s - d + 255]; }
};
struct OpAdd {
    static int Ch(int s, int d, int a, const DrawContext& c)
    {
        const int v = d + c.scale[a * 256 + s];
        return v > 255 ? 255 : v;
    }
};
struct OpSubtract {
    static int Ch(int s, int d, int a, const DrawContext& c)
    {
        const int v = d - c.scale[a * 256 + s];
        return v < 0 ? 0 : v;
    }
};
struct OpMultiply {
    static int Ch(int s, int d, int, const DrawContext& c) { return c.scale[d * 256 + s]; }
};
struct OpInvert {
    static int Ch(int s, int d, int, const DrawContext& c) { return c.scale[s * 256 + (255 - d)]; }
};
struct OpReplace {
    static int Ch(int s, int, int, const DrawContext&) { return s; }
};
struct OpPremultiplied {
    static int Ch(int s, int d, int a, const DrawContext& c)
    {
        const int v = s + d - c.scale[a * 256 + d];
        return v > 255 ? 255 : v;
    }
};

// n pixels from s to d. PixelAlpha: a = A0 * pa / 255, else a = A0.
template <class Op, class S, class D, bool PixelAlpha>
void BlendSpan(unsigned char* d, const unsigned char* s, int n, const DrawContext& c)
{
    for (int i = 0; i < n; ++i, d += D::kBytes, s += S::kBytes) {
        int sr, sg, sb, pa, dr, dg, db;
        S::Get(s, c, &sr, &sg, &sb, &pa);
        const int a = PixelAlpha ? c.alphaRow[pa] : c.constAlpha;
        sr = c.brightR[sr];
        sg = c.brightG[sg];
        sb = c.brightB[sb];
        D::Load(d, &dr, &dg, &db);
        D::Store(d, Op::Ch(sr, dr, a, c), Op::Ch(sg, dg, a, c), Op::Ch(sb, db, a, c));
    }
}

}  // namespace memimg
