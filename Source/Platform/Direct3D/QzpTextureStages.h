// The fixed-function texture stages: what a draw's pixels are made of when no pixel shader
// is bound, and the context every pixel function reads (textures, stage states, constants).
//
// Stages run in order until the first whose colour operation is DISABLE. A stage that reads
// TEXTURE while no texture is bound to it is passed over (the current colour and alpha go on
// unchanged), so untextured drawing with the stage set for a texture shows the diffuse
// colour. Arguments: DIFFUSE, CURRENT (the diffuse colour at stage 0), TEXTURE (the stage's
// texture sampled at its TEXCOORDINDEX set, 0 or 1), TFACTOR, SPECULAR, TEMP, CONSTANT, with
// COMPLEMENT (255 - x) and ALPHAREPLICATE. Operations, per 8-bit channel with
// m(a, b) = (a * b + 127) / 255:
//   SELECTARG1 a, SELECTARG2 b, MODULATE m(a, b), MODULATE2X min(255, 2 m(a, b)),
//   MODULATE4X min(255, 4 m(a, b)), ADD min(255, a + b), ADDSIGNED clamp(a + b - 128),
//   SUBTRACT max(0, a - b), BLENDDIFFUSEALPHA / BLENDTEXTUREALPHA / BLENDFACTORALPHA /
//   BLENDCURRENTALPHA (a * f + b * (255 - f) + 127) / 255 with f that alpha.
// RESULTARG TEMP writes the temporary register instead of the current colour.
#pragma once

#include <cstdint>

#include "QzpD3D9Types.h"
#include "QzpRaster.h"
#include "QzpTextureSampler.h"

namespace qzp {
namespace d3d {

struct ShadeContext {
    TextureView textures[kD3DTextureStageCount];
    DWORD stages[kD3DTextureStageCount][kD3DTextureStageStateCount];
    uint32_t textureFactor;
    const float* constants;  // pixel shader float constants, 4 per register
    int variant[4];          // the pixel shader's name digits (QzpD3DShaders.h)
    // What the stage states say, worked out once per draw by PrepareStages: the number of
    // stages before the first DISABLE, and for each whether it is passed over (it reads a
    // texture that is not bound), whether it samples its texture, and from which set.
    DWORD stageCount;
    bool skipStage[kD3DTextureStageCount];
    bool sampleStage[kD3DTextureStageCount];
    bool secondSet[kD3DTextureStageCount];
    // The coordinate set (0 or 1) each texture unit is sampled at, -1 for a unit not sampled;
    // filled for the stages by PrepareStages and for a pixel shader by the device.
    int unitSet[kD3DTextureStageCount];
};

// Fills the per-draw stage fields of `context` from its stage states and textures; called
// before the context is used by ShadeStages or StagesPassDiffuse.
void PrepareStages(ShadeContext& context);

// The fixed-function stages as a pixel function.
uint32_t ShadeStages(const PixelInput& in);
// True when the stages give the diffuse colour unchanged (no stage does anything), so the
// rasteriser may skip them. Reads the fields PrepareStages fills.
bool StagesPassDiffuse(const ShadeContext& context);
// True when the stages give texture 0 (coordinate set 0) times the diffuse colour per channel,
// m(t | texelOr, d | diffuseOr): a channel the stages take from the diffuse colour alone has its
// bit in texelOr, one they take from the texture alone in diffuseOr.
bool StagesModulateForm(const ShadeContext& context, uint32_t* texelOr, uint32_t* diffuseOr);

}  // namespace d3d
}  // namespace qzp
