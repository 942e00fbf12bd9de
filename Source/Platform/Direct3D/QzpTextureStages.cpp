// The fixed-function texture stages (rules in QzpTextureStages.h).
#include "QzpTextureStages.h"

#include <algorithm>

namespace qzp {
namespace d3d {

namespace {

// Operation values taken by the blend case of Op. FactorFor pairs each with the register whose
// alpha becomes the weight f.
constexpr DWORD kBlendDiffuseAlpha = 12;
constexpr DWORD kBlendTextureAlpha = 13;
constexpr DWORD kBlendFactorAlpha = 14;
constexpr DWORD kBlendCurrentAlpha = 16;

// Rounded product of two 8-bit channels. M(128, 128) = 16511 / 255 = 64, and M(255, d) = d for
// every d in 0..255, so a factor of 255 leaves a channel unchanged.
uint32_t M(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// Applies one operation to a single 8-bit channel. a and b are bytes already taken out of the
// word, and f is the 0..255 weight from FactorFor, which only the blend cases use. An unknown op
// yields a.
uint32_t Op(DWORD op, uint32_t a, uint32_t b, uint32_t f)
{
    switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return M(a, b);
    case D3DTOP_MODULATE2X: return std::min<uint32_t>(255, 2 * M(a, b));
    case D3DTOP_MODULATE4X: return std::min<uint32_t>(255, 4 * M(a, b));
    case D3DTOP_ADD: return std::min<uint32_t>(255, a + b);
    case D3DTOP_ADDSIGNED: {
        // Computed as a signed value so that a sum under 128 clamps to 0 instead of wrapping: a =
        // 100 and b = 10 give -18, which is returned as 0.
        const int v = static_cast<int>(a + b) - 128;
        return static_cast<uint32_t>(std::min(255, std::max(0, v)));
    }
    case D3DTOP_SUBTRACT: return a > b ? a - b : 0;
    case kBlendDiffuseAlpha:
    case kBlendTextureAlpha:
    case kBlendFactorAlpha:
    // With a = 200, b = 100 and f = 128: (25600 + 12700 + 127) / 255 = 150. f = 255 returns a and
    // f = 0 returns b.
    case kBlendCurrentAlpha: return (a * f + b * (255 - f) + 127) / 255;
    default: return a;
    }
}

// Masks off the COMPLEMENT and ALPHAREPLICATE modifiers, so a modified texture argument still
// counts as reading the texture.
bool ReadsTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

struct Registers {
    uint32_t diffuse, current, texture, factor, specular, temp, constant;
};

uint32_t Argument(DWORD arg, const Registers& r)
{
    // A selector outside the listed ones falls back to the current register.
    uint32_t v = r.current;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = r.diffuse; break;
    case D3DTA_CURRENT: v = r.current; break;
    case D3DTA_TEXTURE: v = r.texture; break;
    case D3DTA_TFACTOR: v = r.factor; break;
    case D3DTA_SPECULAR: v = r.specular; break;
    case D3DTA_TEMP: v = r.temp; break;
    case D3DTA_CONSTANT: v = r.constant; break;
    default: break;
    }
    // Inverting the whole word gives 255 - x in every channel at once.
    if ((arg & D3DTA_COMPLEMENT) != 0) v = ~v;
    // Applied after COMPLEMENT, so using both replicates the complemented alpha into all four
    // bytes.
    if ((arg & D3DTA_ALPHAREPLICATE) != 0) {
        const uint32_t a = v >> 24;
        v = (a << 24) | (a << 16) | (a << 8) | a;
    }
    return v;
}

// Reads alphas from the registers before this stage writes its result, so CURRENT means the
// previous stage's output. Operations that do not blend get 0, which Op ignores.
uint32_t FactorFor(DWORD op, const Registers& r)
{
    switch (op) {
    case kBlendDiffuseAlpha: return r.diffuse >> 24;
    case kBlendTextureAlpha: return r.texture >> 24;
    case kBlendFactorAlpha: return r.factor >> 24;
    case kBlendCurrentAlpha: return r.current >> 24;
    default: return 0;
    }
}

}  // namespace

void PrepareStages(ShadeContext& c)
{
    // Stays at the full count when no stage has DISABLE as its colour operation.
    c.stageCount = kD3DTextureStageCount;
    for (DWORD s = 0; s < kD3DTextureStageCount; ++s) {
        const DWORD* st = c.stages[s];
        // Cleared first, so the stage that ends the chain is left with no flags set.
        c.skipStage[s] = c.sampleStage[s] = c.secondSet[s] = false;
        if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            c.stageCount = s;
            break;
        }
        // Alpha arguments count only while the alpha operation is enabled, because ShadeStages
        // reads them only then.
        const bool reads = ReadsTexture(st[D3DTSS_COLORARG1]) || ReadsTexture(st[D3DTSS_COLORARG2]) ||
                           (st[D3DTSS_ALPHAOP] != D3DTOP_DISABLE &&
                            (ReadsTexture(st[D3DTSS_ALPHAARG1]) || ReadsTexture(st[D3DTSS_ALPHAARG2])));
        const bool bound = c.textures[s].bits != nullptr;
        c.skipStage[s] = reads && !bound;
        c.sampleStage[s] = reads && bound;
        // Only the low 16 bits are compared, and any index other than 1 samples set 0.
        c.secondSet[s] = (st[D3DTSS_TEXCOORDINDEX] & 0xFFFF) == 1;
    }
    for (DWORD s = 0; s < kD3DTextureStageCount; ++s) {
        // Runs over every unit, so a unit at or past stageCount, or one whose stage does not
        // sample, gets -1.
        c.unitSet[s] = s < c.stageCount && c.sampleStage[s] ? (c.secondSet[s] ? 1 : 0) : -1;
    }
}

uint32_t ShadeStages(const PixelInput& in)
{
    const ShadeContext& c = *in.context;
    // current starts as the diffuse colour. texture holds opaque white until a stage samples. temp
    // and constant start at 0.
    Registers r{in.diffuse, in.diffuse, 0xFFFFFFFFu, c.textureFactor, in.specular, 0, 0};
    for (DWORD s = 0; s < c.stageCount; ++s) {
        if (c.skipStage[s]) continue;
        const DWORD* st = c.stages[s];
        const DWORD colorOp = st[D3DTSS_COLOROP];
        const DWORD alphaOp = st[D3DTSS_ALPHAOP];
        // Sampled before any argument is read, so TEXTURE and the texture-alpha blend see this
        // stage's texel.
        if (c.sampleStage[s]) {
            r.texture = SampleFixed(c.textures[s], in.tu[s], in.tv[s]);
        }
        r.constant = st[D3DTSS_CONSTANT];
        const uint32_t ca1 = Argument(st[D3DTSS_COLORARG1], r), ca2 = Argument(st[D3DTSS_COLORARG2], r);
        const uint32_t cf = FactorFor(colorOp, r);
        uint32_t out = 0;
        // Shifts 0, 8 and 16 pick out blue, green and red of 0xAARRGGBB. Alpha is handled
        // separately below.
        for (int shift = 0; shift <= 16; shift += 8) {
            out |= Op(colorOp, (ca1 >> shift) & 0xFF, (ca2 >> shift) & 0xFF, cf) << shift;
        }
        // A disabled alpha operation carries the current alpha through unchanged.
        if (alphaOp == D3DTOP_DISABLE) {
            out |= r.current & 0xFF000000u;
        } else {
            const uint32_t aa1 = Argument(st[D3DTSS_ALPHAARG1], r), aa2 = Argument(st[D3DTSS_ALPHAARG2], r);
            out |= Op(alphaOp, aa1 >> 24, aa2 >> 24, FactorFor(alphaOp, r)) << 24;
        }
        // A TEMP result leaves current untouched, so the next stage still sees the earlier colour
        // as CURRENT.
        if ((st[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP) {
            r.temp = out;
        } else {
            r.current = out;
        }
    }
    return r.current;
}

namespace {

// Whether one operation is a product of the texture and the diffuse colour (the current colour
// at the first stage): *diffuseOnly / *textureOnly when it selects one of them alone; false for
// anything else.
bool ModulateArgs(DWORD op, DWORD arg1, DWORD arg2, bool* diffuseOnly, bool* textureOnly)
{
    // Only bare arguments match, so an argument carrying COMPLEMENT or ALPHAREPLICATE makes the
    // form fail.
    const auto diffuse = [](DWORD arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; };
    const auto texture = [](DWORD arg) { return arg == D3DTA_TEXTURE; };
    *diffuseOnly = *textureOnly = false;
    if (op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2) {
        const DWORD arg = op == D3DTOP_SELECTARG1 ? arg1 : arg2;
        if (diffuse(arg)) { *diffuseOnly = true; return true; }
        if (texture(arg)) { *textureOnly = true; return true; }
        return false;
    }
    // MODULATE is accepted with its arguments in either order, and both flags stay false, which
    // marks a true product.
    if (op == D3DTOP_MODULATE) return (texture(arg1) && diffuse(arg2)) || (diffuse(arg1) && texture(arg2));
    return false;
}

}  // namespace

// Needs exactly one stage that samples texture 0 from set 0 and writes to current.
bool StagesModulateForm(const ShadeContext& c, uint32_t* texelOr, uint32_t* diffuseOr)
{
    if (c.stageCount != 1 || c.skipStage[0] || !c.sampleStage[0] || c.secondSet[0]) return false;
    const DWORD* st = c.stages[0];
    if ((st[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP) return false;
    // alphaDiffuse starts true to cover a disabled alpha operation.
    bool colorDiffuse = false, colorTexture = false, alphaDiffuse = true, alphaTexture = false;
    if (!ModulateArgs(st[D3DTSS_COLOROP], st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2], &colorDiffuse, &colorTexture)) {
        return false;
    }
    // ALPHAOP DISABLE at the first stage keeps the current alpha: the diffuse alpha.
    if (st[D3DTSS_ALPHAOP] != D3DTOP_DISABLE &&
        !ModulateArgs(st[D3DTSS_ALPHAOP], st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2], &alphaDiffuse, &alphaTexture)) {
        return false;
    }
    *texelOr = (colorDiffuse ? 0x00FFFFFFu : 0u) | (alphaDiffuse ? 0xFF000000u : 0u);
    *diffuseOr = (colorTexture ? 0x00FFFFFFu : 0u) | (alphaTexture ? 0xFF000000u : 0u);
    // For example, SELECTARG1 with TEXTURE for colour and alpha disabled gives diffuseOr
    // 0x00FFFFFF and texelOr 0xFF000000. The colour is then m(t, 255) = t and the alpha is m(255,
    // d) = d.
    return true;
}

// True when stageCount is 0 or every stage was marked skipped. In either case ShadeStages returns
// the diffuse colour it started with.
bool StagesPassDiffuse(const ShadeContext& c)
{
    for (DWORD s = 0; s < c.stageCount; ++s) {
        if (!c.skipStage[s]) return false;
    }
    return true;
}

}  // namespace d3d
}  // namespace qzp
