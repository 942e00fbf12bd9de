// The software rasteriser behind the device: points, lines and triangles of pre-transformed
// vertices into one colour target (and optionally a depth buffer), with the blending, alpha
// test, colour write mask and depth test of the fixed-function pipeline.
//
// Conventions (those of Direct3D 9):
//   - Pixel (x, y) has its centre at the integer point (x, y) and covers x - 0.5 ... x + 0.5;
//     a quad from (-0.5, -0.5) to (w - 0.5, h - 0.5) covers exactly w x h pixels.
//   - Positions are snapped to 1/16 pixel (round half up) and coverage is decided by exact
//     integer edge functions at pixel centres. A centre on an edge belongs to the triangle
//     only when that edge is a top edge (horizontal, the triangle below it) or a left edge,
//     so two triangles sharing an edge cover each pixel on it once.
//   - A point is the square [x - 0.5, x + 0.5) x [y - 0.5, y + 0.5) around its vertex and
//     covers the one pixel whose centre lies in it (a point at 3.5 lights pixel 3). Lines light, along their major axis, each pixel whose centre lies in
//     [start, end), at the minor coordinate rounded half up; the last pixel is left out.
//   - Gouraud colour: each channel is sum(w_i * c_i) / area, with w_i the exact edge
//     functions at the pixel centre, rounded half up. Flat shading takes the first vertex.
//   - Blending on 8-bit channels: result = (s * S + d * D + 127) / 255 for ADD (clamped to
//     255), SUBTRACT s*S - d*D and REVSUBTRACT d*D - s*S (below 0 gives 0, then the same
//     rounding), MIN and MAX take min(s, d) and max(s, d) without factors. Factors are 0..255
//     values (ONE is 255, INVSRCALPHA is 255 - a, SRCALPHASAT is min(as, 255 - ad)).
//   - 16-bit targets are read and written through the conversions of QzpD3DFormats.h.
//
// What does not change within a draw (the clip rectangle, the tests, the blend and the
// shading function) is gathered once per draw in a RasterState; a triangle of one colour
// with no per-pixel tests on a 32-bit target is filled a span at a time, with its blend
// worked out once per triangle. The colour of each pixel comes from `shade` (the fixed-function
// diffuse pass-through or a registered pixel shader), the point where textured stages
// plug in. Texture coordinates are interpolated in fixed point (QzpRasterFixed.h). Textured
// triangles of one colour whose draw matches a specialised span function (QzpRasterSpans.h)
// are drawn a span at a time by it, with the same arithmetic and so the same pixels. Under a
// depth test only triangles of one depth go that way, and only when the test is sure to pass
// at every pixel: the depth buffer keeps a floor no stored value is below (depthFloor), and a
// triangle at or in front of it (LESSEQUAL; strictly in front for LESS) passes everywhere. A
// triangle of one depth writes exactly its z (clamped to 0..1) on every path.
#pragma once

#include <cstdint>

#include "QzpD3D9Types.h"

namespace qzp {
namespace d3d {

struct RasterVertex {
    float x, y, z;
    uint32_t diffuse;   // 0xAARRGGBB
    uint32_t specular;  // 0xAARRGGBB
    float u, v;         // texture coordinate set 0
    float u1, v1;       // texture coordinate set 1
};

struct ShadeContext;  // QzpTextureStages.h

struct SpanProgram;   // QzpRasterSpans.h

// What a pixel's colour is computed from: the interpolated diffuse colour, the texel
// coordinates of each texture unit that is sampled (in 1/256 texel of that unit's texture,
// from the coordinate set the unit reads), the specular colour of the first vertex, and the
// draw's shading context (textures, stage states, shader constants and the shader's variant).
struct PixelInput {
    uint32_t diffuse;
    uint32_t specular;
    int64_t tu[kD3DTextureStageCount], tv[kD3DTextureStageCount];
    const ShadeContext* context;
};
using PixelShadeFn = uint32_t (*)(const PixelInput& in);

struct RasterTarget {
    uint8_t* bits;
    int pitch;
    D3DFORMAT format;
    int width, height;
    float* depth;        // null without a depth buffer
    int depthWidth, depthHeight;
    // No value in `depth` is below *depthFloor; every depth write lowers it to the value
    // written. Null when nothing is known (then only ALWAYS passes everywhere for sure).
    float* depthFloor;
};

struct RasterState {
    // Pixels drawn: x0 <= x < x1, y0 <= y < y1 (viewport, scissor and target together).
    int clipX0, clipY0, clipX1, clipY1;
    DWORD cullMode;      // D3DCULL_*
    bool gouraud;
    bool blend;
    DWORD srcBlend, destBlend, blendOp;
    bool separateAlpha;
    DWORD srcBlendAlpha, destBlendAlpha, blendOpAlpha;
    uint32_t blendFactor;  // 0xAARRGGBB
    bool alphaTest;
    DWORD alphaFunc;
    uint32_t alphaRef;     // 0..255
    DWORD colorWrite;      // D3DCOLORWRITEENABLE_* bits
    bool depthTest, depthWrite;
    DWORD depthFunc;
    PixelShadeFn shade;    // null: the diffuse colour
    const ShadeContext* context;
    // The specialised span function chosen for the draw (QzpRasterSpans.h), or null when its
    // triangles go through the generic per-pixel path.
    const SpanProgram* spans;
};

void DrawTriangle(const RasterTarget& target, const RasterState& state, const RasterVertex& a,
                  const RasterVertex& b, const RasterVertex& c);
// Two triangles of a list (six vertices) that together make an axis-aligned rectangle of one
// colour and one depth, with texture coordinates that follow its sides, drawn by the draw's
// span function a whole row at a time: the same pixels as the two triangles (which share the
// diagonal and so cover each pixel once), without splitting each row at the diagonal. False,
// with nothing drawn, when the six vertices are not such a rectangle or the draw has no span
// function; the caller then draws the triangles.
bool DrawRectangle(const RasterTarget& target, const RasterState& state, const RasterVertex* six);
void DrawLine(const RasterTarget& target, const RasterState& state, const RasterVertex& a, const RasterVertex& b);
void DrawPoint(const RasterTarget& target, const RasterState& state, const RasterVertex& a);

// The blend of one source and destination pixel under `state` (exposed for tests of the
// blend table and for ColorFill-free paths).
uint32_t BlendPixel(const RasterState& state, uint32_t src, uint32_t dst);
// The comparison of the alpha and depth tests.
bool Compare(DWORD func, uint32_t value, uint32_t reference);

}  // namespace d3d
}  // namespace qzp
