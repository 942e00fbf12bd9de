// Shader blobs and the registry of rasteriser functions (see QzpD3DShaders.h).
#include "QzpD3DShaders.h"

#include <cstring>

namespace qzp {
namespace d3d {

namespace {

uint32_t Mul255(uint32_t x, uint32_t y) { return (x * y + 127) / 255; }

uint32_t PerChannel(uint32_t argb, uint32_t (*f)(uint32_t c, uint32_t a), uint32_t alpha)
{
    const uint32_t a = argb >> 24;
    uint32_t out = alpha << 24;
    for (int shift = 0; shift <= 16; shift += 8) out |= f((argb >> shift) & 0xFF, a) << shift;
    return out;
}

uint32_t ShadeDiffuse(const PixelInput& in) { return in.diffuse; }
uint32_t ShadeType1(const PixelInput& in)
{
    return PerChannel(in.diffuse, [](uint32_t c, uint32_t a) { return 255 - Mul255(255 - c, a); }, in.diffuse >> 24);
}
uint32_t ShadeType2(const PixelInput& in)
{
    return PerChannel(in.diffuse, [](uint32_t c, uint32_t a) { return Mul255(c, a); }, in.diffuse >> 24);
}
uint32_t ShadeType3(const PixelInput& in)
{
    return PerChannel(in.diffuse, [](uint32_t c, uint32_t a) { return Mul255(c, a); }, 255);
}

const PixelShaderEntry kPixelShaders[] = {
    {"ps_base", ShadeDiffuse},
    {"ps_nonetex_type0", ShadeDiffuse},
    {"ps_nonetex_type1", ShadeType1},
    {"ps_nonetex_type2", ShadeType2},
    {"ps_nonetex_type3", ShadeType3},
};

const char* const kVertexShaders[] = {"vs_base"};

}  // namespace

std::vector<DWORD> BuildShaderBlob(DWORD kind, const std::string& name)
{
    if (name.empty() || name.size() > kShaderNameMax) return {};
    const size_t nameWords = name.size() / 4 + 1;  // at least one zero byte
    std::vector<DWORD> blob(3 + nameWords + 1, 0);
    blob[0] = kShaderMagic;
    blob[1] = kind;
    blob[2] = static_cast<DWORD>(name.size());
    std::memcpy(&blob[3], name.data(), name.size());
    blob.back() = kShaderEnd;
    return blob;
}

bool ParseShaderBlob(const DWORD* blob, DWORD* kind, std::string* name, size_t* sizeBytes)
{
    if (blob == nullptr || blob[0] != kShaderMagic) return false;
    if (blob[1] != kVertexShaderKind && blob[1] != kPixelShaderKind) return false;
    const DWORD length = blob[2];
    if (length == 0 || length > kShaderNameMax) return false;
    const size_t nameWords = length / 4 + 1;
    const char* text = reinterpret_cast<const char*>(&blob[3]);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\0') return false;
    }
    for (size_t i = length; i < nameWords * 4; ++i) {
        if (text[i] != '\0') return false;
    }
    if (blob[3 + nameWords] != kShaderEnd) return false;
    if (kind != nullptr) *kind = blob[1];
    if (name != nullptr) name->assign(text, length);
    if (sizeBytes != nullptr) *sizeBytes = (3 + nameWords + 1) * 4;
    return true;
}

const PixelShaderEntry* FindPixelShader(const std::string& name)
{
    for (const PixelShaderEntry& entry : kPixelShaders) {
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
    for (const PixelShaderEntry& entry : kPixelShaders) names.emplace_back(entry.name);
    return names;
}

}  // namespace d3d
}  // namespace qzp
