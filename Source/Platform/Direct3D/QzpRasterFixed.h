// The fixed-point arithmetic every drawing path of the rasteriser shares, defined once here
// so that the generic per-pixel path, the specialised span functions and their SIMD forms
// give the same pixels to the bit.
//
//   - 8-bit products: m(a, b) = (a * b + 127) / 255, computed without a division as
//     Div255(a * b + 127).
//   - Texture coordinates across a triangle: each texture a triangle samples gets the plane of
//     its texel coordinate (u * width, v * height) in 1/65536 texel, set up once per triangle
//     from the snapped vertex positions in double precision and rounded to integers: the
//     value at the centre of an anchor pixel (the top-left pixel of the triangle's unclipped
//     bounding box) and the steps for one pixel right and one pixel down. A pixel's value is
//     anchor + dx * stepX + dy * stepY, exact in 64-bit integers, so a span may be walked by
//     repeated addition. The sampler reads it in 1/256 texel, rounded half up: (t + 128) >> 8.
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

// One texel coordinate across a triangle (see above).
struct TexturePlane {
    int64_t anchor;  // at the centre of pixel (anchorX, anchorY), in 1/65536 texel
    int64_t stepX, stepY;
};

// The plane through three vertex values (texel coordinates, in texels) at the snapped
// positions X, Y (1/16 pixel) of a triangle with area `area` = (X1-X0)(Y2-Y0) - (Y1-Y0)(X2-X0)
// (not 0), anchored at the centre of pixel (ax, ay).
TexturePlane MakeTexturePlane(const int64_t* X, const int64_t* Y, int64_t area, const double* value, int64_t ax,
                              int64_t ay);

// The plane's value at pixel (x, y), in 1/65536 texel.
inline int64_t PlaneAt(const TexturePlane& p, int64_t ax, int64_t ay, int64_t x, int64_t y)
{
    return p.anchor + (x - ax) * p.stepX + (y - ay) * p.stepY;
}

// 1/65536 texel to the sampler's 1/256 texel, rounded half up.
inline int64_t To256(int64_t t) { return (t + 128) >> 8; }

// One channel between two texels along x, then between two rows (fx, fy 0..255).
inline uint32_t LerpChannel(uint32_t c0, uint32_t c1, uint32_t f) { return (c0 * (256 - f) + c1 * f + 128) >> 8; }

}  // namespace d3d
}  // namespace qzp
