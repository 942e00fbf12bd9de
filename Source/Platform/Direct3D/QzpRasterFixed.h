// The fixed-point arithmetic every drawing path of the rasteriser shares, defined once here
// so that the generic per-pixel path, the specialised span functions and their SIMD forms
// give the same pixels to the bit.
//
//   - 8-bit products: m(a, b) = (a * b + 127) / 255, computed without a division as
//     Div255(a * b + 127).
//   - Texture coordinates across a triangle: each texture a triangle samples gets the plane of
//     its texel coordinate (u * width, v * height), set up once per triangle from the snapped
//     vertex positions in double precision: the value at the centre of an anchor pixel (the
//     top-left pixel of the triangle's unclipped bounding box) and its change per pixel right
//     and down. A span (the pixels of one row) starts from the plane's value at its first
//     pixel, rounded to 1/2^24 texel, and steps right by the rounded change per pixel, exact in
//     integers, so that its pixels may be walked by repeated addition. Starting each span from
//     the plane itself keeps the rounding of the step from adding up over more than one span,
//     and the fine fraction keeps it small within one: a picture magnified many times still
//     changes texel at the pixel where the exact coordinate does.
//     The sampler reads the coordinate in 1/256 texel, rounded half up.
//   - Linear filtering in two passes of 8-bit weights: along x
//     h = (c0 (256 - fx) + c1 fx + 128) >> 8 for the upper and lower row, then
//     (h0 (256 - fy) + h1 fy + 128) >> 8 (every term fits 16 bits).
#pragma once

#include <cstdint>

namespace qzp {
namespace d3d {

// x / 255 for 0 <= x <= 65534 (every 8-bit product plus 127 is below 65153).
inline uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }
// m(a, b) for 8-bit a and b.
inline uint32_t Mul255(uint32_t a, uint32_t b) { return Div255(a * b + 127); }

// Fraction bits of a span's texel coordinates: over 1000 pixels the rounding of the step adds
// up to less than 1/30 of the sampler's 1/256 texel.
constexpr int kTexelBits = 24;
constexpr int64_t kTexelOne = int64_t{1} << kTexelBits;

// One texel coordinate across a triangle (see above), in 1/2^24 texel.
struct TexturePlane {
    double anchor;        // at the centre of pixel (anchorX, anchorY)
    double perX, perY;    // change per pixel right and down
    int64_t stepX;        // perX rounded: a span's step
};

// The plane through three vertex values (texel coordinates, in texels) at the snapped
// positions X, Y (1/16 pixel) of a triangle with area `area` = (X1-X0)(Y2-Y0) - (Y1-Y0)(X2-X0)
// (not 0), anchored at the centre of pixel (ax, ay).
TexturePlane MakeTexturePlane(const int64_t* X, const int64_t* Y, int64_t area, const double* value, int64_t ax,
                              int64_t ay);

// floor(v + 0.5) for |v| below 2^62, without a library call.
inline int64_t RoundToInt(double v)
{
    const double t = v + 0.5;
    const int64_t i = static_cast<int64_t>(t);  // toward zero
    return static_cast<double>(i) > t ? i - 1 : i;
}

// The plane's value at pixel (x, y), rounded to 1/2^24 texel: where a span starting there
// begins. Called once per row by the triangle set-up, never from the SIMD units, so every
// drawing path gets it from the same instructions (no fused multiply-add in one and not in
// another).
inline int64_t SpanStartAt(const TexturePlane& p, int64_t ax, int64_t ay, int64_t x, int64_t y)
{
    // Texture coordinates far outside any texture (clamped by the sampler anyway), and those
    // of vertices without a number, are held where the integer arithmetic of a span cannot
    // overflow.
    constexpr double kFar = 1e15;
    const double value = p.anchor + p.perX * static_cast<double>(x - ax) + p.perY * static_cast<double>(y - ay);
    return RoundToInt(!(value > -kFar) ? -kFar : (value > kFar ? kFar : value));
}

// 1/2^24 texel to the sampler's 1/256 texel, rounded half up.
constexpr int kTo256Shift = kTexelBits - 8;
inline int64_t To256(int64_t t) { return (t + (int64_t{1} << (kTo256Shift - 1))) >> kTo256Shift; }

// One channel between two texels along x, then between two rows (fx, fy 0..255).
inline uint32_t LerpChannel(uint32_t c0, uint32_t c1, uint32_t f) { return (c0 * (256 - f) + c1 * f + 128) >> 8; }

// Four 0xAARRGGBB neighbours weighted by the fractions fx, fy (0..255), channel by channel.
inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        const uint32_t top = LerpChannel((c00 >> shift) & 0xFF, (c10 >> shift) & 0xFF, fx);
        const uint32_t bottom = LerpChannel((c01 >> shift) & 0xFF, (c11 >> shift) & 0xFF, fx);
        out |= LerpChannel(top, bottom, fy) << shift;
    }
    return out;
}

}  // namespace d3d
}  // namespace qzp
