// Shader blobs and the registry of rasteriser functions (see QzpD3DShaders.h).
#include "QzpD3DShaders.h"

#include <cstring>

#include "QzpRasterFixed.h"
#include "QzpTextureStages.h"

namespace qzp {
namespace d3d {

namespace {

// Each of the four 8-bit channels is multiplied separately and put back at its own shift, so a
// white operand (0xFFFFFFFF) leaves the other one as it is.
uint32_t Modulate(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) out |= Mul255((a >> shift) & 0xFF, (b >> shift) & 0xFF) << shift;
    return out;
}

// The texture-stage variant of the blend mode applied to a colour (see the header).
uint32_t ApplyType(uint32_t argb, int type)
{
    const uint32_t a = argb >> 24;
    // Type 0 returns the colour untouched, alpha included. Type 3 then forces alpha to 255, while
    // types 1 and 2 keep a. The loop covers only blue, green and red.
    if (type == 0) return argb;
    uint32_t out = (type == 3 ? 255u : a) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t c = (argb >> shift) & 0xFF;
        // Type 1 fades towards white: with c = 0 and a = 0 it gives 255 - m(255, 0) = 255.
        out |= (type == 1 ? 255 - Mul255(255 - c, a) : Mul255(c, a)) << shift;
    }
    return out;
}

// Unit 0 reads coordinate set 0 and unit 1 set 1 (the device sets ShadeContext::unitSet so).
uint32_t Sample(const PixelInput& in, int unit)
{
    return SampleFixed(in.context->textures[unit], in.tu[unit], in.tv[unit]);
}

uint32_t ShadeUntextured(const PixelInput& in) { return ApplyType(in.diffuse, in.context->variant[1]); }

uint32_t ShadeBase(const PixelInput& in) { return Modulate(Sample(in, 0), in.diffuse); }

uint32_t ShadeBlend(const PixelInput& in)
{
    const int* variant = in.context->variant;
    const uint32_t t = Sample(in, 0);
    // variant[2] (igcolor) keeps the diffuse colour and drops the texel's; variant[3] (igtalpha)
    // likewise keeps the diffuse alpha in place of the product.
    const uint32_t rgb = variant[2] != 0 ? (in.diffuse & 0x00FFFFFFu) : (Modulate(t, in.diffuse) & 0x00FFFFFFu);
    uint32_t alpha = variant[3] != 0 ? in.diffuse >> 24 : Mul255(t >> 24, in.diffuse >> 24);
    if (variant[0] != 0) {
        const uint32_t b = Sample(in, 1);
        // The blend digit picks the weight from texture 1: 1 its alpha, 2 its red byte, 3 its
        // inverted alpha. The weight scales alpha only, before the type is applied.
        const uint32_t weight = variant[0] == 1 ? b >> 24 : variant[0] == 2 ? (b >> 16) & 0xFF : 255 - (b >> 24);
        alpha = Mul255(alpha, weight);
    }
    return ApplyType((alpha << 24) | rgb, variant[1]);
}

uint32_t ShadeMaskBlend(const PixelInput& in)
{
    const uint32_t c = Modulate(Sample(in, 0), in.diffuse);
    // Only texture 1's red byte is used as the mask, and it scales alpha alone, leaving the colour
    // of texture 0 times diffuse.
    const uint32_t mask = (Sample(in, 1) >> 16) & 0xFF;
    return (Mul255(c >> 24, mask) << 24) | (c & 0x00FFFFFFu);
}

}  // namespace

// ps_base is a plain product. ShadeBlend qualifies only with blend 0 and type 0, and an ignored
// texture part becomes white OR-ed into the texel: igcolor 1 sets texel RGB to 0xFFFFFF, so m(255,
// d) = d. Any other function returns false and leaves both outputs unwritten.
bool ShaderModulateForm(PixelShadeFn shade, const int* variant, uint32_t* texelOr, uint32_t* diffuseOr)
{
    if (shade == ShadeBase) {
        *texelOr = *diffuseOr = 0;
        return true;
    }
    if (shade != ShadeBlend || variant[0] != 0 || variant[1] != 0) return false;
    *texelOr = (variant[2] != 0 ? 0x00FFFFFFu : 0u) | (variant[3] != 0 ? 0xFF000000u : 0u);
    *diffuseOr = 0;
    return true;
}

bool ShaderReadsSecondUnit(const PixelShaderEntry& entry)
{
    return entry.variant[0] != 0 || entry.shade == ShadeMaskBlend;
}

namespace {

const std::vector<PixelShaderEntry>& PixelShaders()
{
    // The table is built once, on first use, and never changes, so the entry pointers that
    // FindPixelShader returns stay valid for the program's life. It holds 1 + 4 + 4*4*2*2 + 1 = 70
    // entries.
    static const std::vector<PixelShaderEntry> table = [] {
        std::vector<PixelShaderEntry> list;
        list.push_back({"ps_base", ShadeBase, {0, 0, 0, 0}});
        for (int type = 0; type < 4; ++type) {
            list.push_back({"ps_nonetex_type" + std::to_string(type), ShadeUntextured, {0, type, 0, 0}});
        }
        for (int blend = 0; blend < 4; ++blend) {
            for (int type = 0; type < 4; ++type) {
                for (int igcolor = 0; igcolor < 2; ++igcolor) {
                    for (int igtalpha = 0; igtalpha < 2; ++igtalpha) {
                        list.push_back({"ps_blend" + std::to_string(blend) + "_type" + std::to_string(type) +
                                            "_igcolor" + std::to_string(igcolor) + "_igtalpha" +
                                            std::to_string(igtalpha),
                                        ShadeBlend,
                                        {blend, type, igcolor, igtalpha}});
                    }
                }
            }
        }
        list.push_back({"ps_mask_blend", ShadeMaskBlend, {0, 0, 0, 0}});
        return list;
    }();
    return table;
}

const char* const kVertexShaders[] = {"vs_base"};

}  // namespace

std::vector<DWORD> BuildShaderBlob(DWORD kind, const std::string& name)
{
    if (name.empty() || name.size() > kShaderNameMax) return {};
    // With n/4 + 1 words there is always at least one zero pad byte: n = 3 fits in 1 word with one
    // zero, and n = 4 takes 2 words with four zeros.
    const size_t nameWords = name.size() / 4 + 1;  // at least one zero byte
    std::vector<DWORD> blob(3 + nameWords + 1, 0);
    blob[0] = kShaderMagic;
    blob[1] = kind;
    blob[2] = static_cast<DWORD>(name.size());
    // The vector is zero-filled, so the padding after the name is already zero.
    std::memcpy(&blob[3], name.data(), name.size());
    blob.back() = kShaderEnd;
    return blob;
}

bool ParseShaderBlob(const DWORD* blob, DWORD* kind, std::string* name, size_t* sizeBytes)
{
    // No buffer size is passed, so the blob must hold at least 3 + nameWords + 1 words for the
    // reads up to the end word.
    if (blob == nullptr || blob[0] != kShaderMagic) return false;
    if (blob[1] != kVertexShaderKind && blob[1] != kPixelShaderKind) return false;
    const DWORD length = blob[2];
    if (length == 0 || length > kShaderNameMax) return false;
    const size_t nameWords = length / 4 + 1;
    const char* text = reinterpret_cast<const char*>(&blob[3]);
    // The name bytes must all be non-zero and the padding all zero, which accepts exactly the
    // layout BuildShaderBlob writes.
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\0') return false;
    }
    for (size_t i = length; i < nameWords * 4; ++i) {
        if (text[i] != '\0') return false;
    }
    if (blob[3 + nameWords] != kShaderEnd) return false;
    if (kind != nullptr) *kind = blob[1];
    if (name != nullptr) name->assign(text, length);
    // For a 5-byte name, nameWords is 2, so the size is (3 + 2 + 1) * 4 = 24 bytes.
    if (sizeBytes != nullptr) *sizeBytes = (3 + nameWords + 1) * 4;
    return true;
}

const PixelShaderEntry* FindPixelShader(const std::string& name)
{
    for (const PixelShaderEntry& entry : PixelShaders()) {
        // This is a linear search that compares strings by content; the first match wins, and the
        // names in the table are distinct.
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

bool IsRegisteredVertexShader(const std::string& name)
{
    for (const char* known : kVertexShaders) {
        if (name == known) return true;
    }
    return false;
}

std::vector<std::string> RegisteredPixelShaders()
{
    std::vector<std::string> names;
    // The order is ps_base, then ps_nonetex_type0..3, then the blend names with igtalpha changing
    // fastest and blend slowest, and ps_mask_blend last.
    for (const PixelShaderEntry& entry : PixelShaders()) names.push_back(entry.name);
    return names;
}

}  // namespace d3d
}  // namespace qzp
