// The device's shaders: the blob CreateVertexShader / CreatePixelShader take, and the
// registry of rasteriser functions that stand for the engine's pixel shaders.
//
// Blob (32-bit little-endian words):
//   word 0      magic 'QZSH' (MakeFourCC('Q','Z','S','H'))
//   word 1      kind: 1 vertex shader, 2 pixel shader
//   word 2      length n of the name in bytes (1..63)
//   words 3...  the name's bytes, then zero bytes up to the next word boundary (at least one)
//   last word   0x0000FFFF (end)
// A blob whose name the registry does not know, or of the wrong kind, is refused with
// D3DERR_INVALIDCALL.
//
// Registered names:
//   vertex  "vs_base"                 the built-in vertex shader (stored; the device draws only
//                                     pre-transformed vertices, so it transforms nothing yet)
//   pixel   "ps_base"                 the built-in pixel shader: texture 0 x diffuse (colour and
//                                     alpha; white without a texture)
//           "ps_nonetex_type0".."3"   untextured 2D drawing; the type digit is the texture-stage
//                                     variant of the blend mode, applied to the diffuse colour c
//                                     with alpha a (for the textured shaders: to their result):
//                                       0  c, a as they are
//                                       1  255 - (255 - c) * a / 255, a (for multiplicative
//                                          blending: a fades the colour towards white)
//                                       2  c * a / 255, a (premultiplied)
//                                       3  c * a / 255, alpha 255 (premultiplied, opaque)
//                                     (each product rounded: (x * y + 127) / 255)
//           "ps_blend<b>_type<t>_igcolor<c>_igtalpha<a>" (b, t 0-3; c, a 0-1): textured 2D
//                                     drawing with texture 0 at coordinate set 0:
//                                       colour = diffuse when c is 1 (texture colour ignored),
//                                                else texture x diffuse;
//                                       alpha  = diffuse alpha when a is 1 (texture alpha
//                                                ignored), else texture alpha x diffuse alpha;
//                                       b, the blend graphic (texture 1 at coordinate set 1)
//                                       weighing the alpha: 0 not used, 1 x its alpha,
//                                       2 x its red channel (a grey mask), 3 x (255 - its alpha);
//                                       then the type as above
//           "ps_mask_blend"           texture 0 x diffuse, alpha x texture 1's red channel
//   Products are m(x, y) = (x * y + 127) / 255; a texture that is not bound reads as white.
#pragma once

#include <string>
#include <vector>

#include "QzpD3D9Types.h"
#include "QzpRaster.h"

namespace qzp {
namespace d3d {

constexpr DWORD kShaderMagic = MakeFourCC('Q', 'Z', 'S', 'H');
constexpr DWORD kShaderEnd = 0x0000FFFFu;
constexpr DWORD kVertexShaderKind = 1;
constexpr DWORD kPixelShaderKind = 2;
constexpr size_t kShaderNameMax = 63;

// The blob for a shader of `kind` named `name` (empty for an empty or too long name).
std::vector<DWORD> BuildShaderBlob(DWORD kind, const std::string& name);
// Reads a blob: false when it is not one. `sizeBytes` gets the blob's whole size.
bool ParseShaderBlob(const DWORD* blob, DWORD* kind, std::string* name, size_t* sizeBytes);

struct PixelShaderEntry {
    std::string name;
    PixelShadeFn shade;
    int variant[4];  // blend, type, igcolor, igtalpha digits (0 where the name has none)
};
// The registered pixel shader of that name, or null.
const PixelShaderEntry* FindPixelShader(const std::string& name);
bool IsRegisteredVertexShader(const std::string& name);
// True when the pixel function with that variant gives texture 0 times the diffuse colour per
// channel, m(t | texelOr, d | diffuseOr) (see StagesModulateForm in QzpTextureStages.h).
bool ShaderModulateForm(PixelShadeFn shade, const int* variant, uint32_t* texelOr, uint32_t* diffuseOr);
// True when the shader samples texture 1 (at coordinate set 1) besides texture 0.
bool ShaderReadsSecondUnit(const PixelShaderEntry& entry);
// Every registered pixel shader name, in registry order.
std::vector<std::string> RegisteredPixelShaders();

}  // namespace d3d
}  // namespace qzp
