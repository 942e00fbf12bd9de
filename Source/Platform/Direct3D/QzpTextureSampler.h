// Reading texels for the rasteriser: point and linear sampling of level 0 of a 2D texture in
// any format the device keeps (DXT1-5 blocks are decoded for each texel read), with the wrap,
// mirror, clamp and border address modes.
//
// Exactly:
//   - the coordinate u * width (v * height) is taken in 1/256 texel: from a float rounded
//     half up, across a triangle from its texture plane (QzpRasterFixed.h);
//   - point: texel floor(u * width), then addressed;
//   - linear: p = u * width - 0.5 (in 1/256); texels floor(p) and floor(p) + 1, each
//     addressed, weighted by f = p & 255 per channel in two passes, along x and then along y
//     (LerpChannel in QzpRasterFixed.h);
//   - anisotropic is taken as linear; the magnification filter is used for every pixel and
//     only level 0 is read (no mip selection yet).
// DXT colours: the two 5:6:5 end points are widened as in QzpD3DFormats.h; the in-between
// colours are (2 c0 + c1) / 3 and (c0 + 2 c1) / 3 (DXT1 with c0 <= c1: (c0 + c1) / 2 and
// transparent black), integer division. DXT3 alpha is 4 bits widened by 17; DXT5 alpha is
// interpolated the same way ((6 a0 + a1) / 7 ... or the 5-step form with 0 and 255).
// DXT2 and DXT4 are read as DXT3 and DXT5 (their colours are premultiplied by the writer).
#pragma once

#include <cstdint>

#include "QzpD3D9Types.h"
#include "QzpRasterFixed.h"  // Bilinear, shared with StretchRect and the span functions

namespace qzp {
namespace d3d {

struct TextureView {
    const uint8_t* bits;  // null: no texture
    int pitch;
    D3DFORMAT format;
    int width, height;
    DWORD addressU, addressV;
    DWORD filter;          // D3DTEXF_*
    uint32_t borderColor;  // 0xAARRGGBB
};

// The texel (x, y) (inside the texture) as 0xAARRGGBB.
uint32_t ReadTexel(const TextureView& texture, int x, int y);
// The sampled colour at (u, v).
uint32_t SampleTexture(const TextureView& texture, float u, float v);
// The sampled colour at texel coordinate (pu, pv) in 1/256 texel.
uint32_t SampleFixed(const TextureView& texture, int64_t pu, int64_t pv);
// A coordinate (0..1 across the texture) in 1/256 texel of a texture `size` texels wide.
int64_t Fixed256(float coordinate, int size);

}  // namespace d3d
}  // namespace qzp
