// Reading texels for the rasteriser (rules in QzpTextureSampler.h).
#include "QzpTextureSampler.h"

#include <cmath>
#include <cstring>

#include "QzpD3DFormats.h"
#include "QzpRasterFixed.h"

namespace qzp {
namespace d3d {

namespace {

// Widens each 5- or 6-bit field to 8 bits by copying its top bits into the low bits, so full scale
// stays full scale: r = 31 gives (31 << 3) | (31 >> 2) = 255. Alpha is left 0.
uint32_t Widen565(uint16_t v)
{
    const uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// Weighted average of the three colour channels, truncated by the division; alpha is dropped.
// Channels 255 and 0 with weights 2, 1 and div 3 give 170.
uint32_t Mix(uint32_t c0, uint32_t c1, uint32_t w0, uint32_t w1, uint32_t div)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        out |= ((((c0 >> shift) & 0xFF) * w0 + ((c1 >> shift) & 0xFF) * w1) / div) << shift;
    }
    return out;
}

// The colour part of a DXT block (8 bytes) at texel index i (0..15); `fourColour` forces
// the four-colour form (DXT2-5).
uint32_t DxtColour(const uint8_t* block, int i, bool fourColour)
{
    uint16_t e0, e1;
    uint32_t bits;
    std::memcpy(&e0, block, 2);
    std::memcpy(&e1, block + 2, 2);
    std::memcpy(&bits, block + 4, 4);
    const uint32_t c0 = Widen565(e0), c1 = Widen565(e1);
    const uint32_t code = (bits >> (2 * i)) & 3;
    // The four-colour form is used when forced or when e0 > e1. Otherwise code 3 is transparent
    // black, with alpha 0 as well.
    if (fourColour || e0 > e1) {
        switch (code) {
        case 0: return 0xFF000000u | c0;
        case 1: return 0xFF000000u | c1;
        case 2: return 0xFF000000u | Mix(c0, c1, 2, 1, 3);
        default: return 0xFF000000u | Mix(c0, c1, 1, 2, 3);
        }
    }
    switch (code) {
    case 0: return 0xFF000000u | c0;
    case 1: return 0xFF000000u | c1;
    case 2: return 0xFF000000u | Mix(c0, c1, 1, 1, 2);
    default: return 0;
    }
}

uint32_t DxtTexel(const TextureView& t, int x, int y)
{
    const int blockBytes = t.format == D3DFMT_DXT1 ? 8 : 16;
    // Texels are stored in 4x4 blocks, and `pitch` is bytes per row of blocks. For x = 5, y = 6
    // this gives block (1, 1) and i = 2 * 4 + 1 = 9.
    const uint8_t* block = t.bits + static_cast<size_t>(y / 4) * t.pitch + static_cast<size_t>(x / 4) * blockBytes;
    const int i = (y % 4) * 4 + (x % 4);
    if (t.format == D3DFMT_DXT1) return DxtColour(block, i, false);
    // In DXT2-5 the colour half is the second 8 bytes; its alpha is replaced by the first 8 bytes'
    // alpha.
    const uint32_t rgb = DxtColour(block + 8, i, true) & 0x00FFFFFFu;
    uint32_t alpha = 0;
    if (t.format == D3DFMT_DXT2 || t.format == D3DFMT_DXT3) {
        uint64_t bits;
        std::memcpy(&bits, block, 8);
        // Sixteen 4-bit alphas, scaled by 17 so that 15 maps to 255.
        alpha = static_cast<uint32_t>((bits >> (4 * i)) & 0xF) * 17;
    } else {
        const uint32_t a0 = block[0], a1 = block[1];
        uint64_t bits = 0;
        std::memcpy(&bits, block + 2, 6);
        // Sixteen 3-bit codes are packed in the 48 bits after the two endpoint bytes.
        const uint32_t code = static_cast<uint32_t>((bits >> (3 * i)) & 7);
        if (code == 0) {
            alpha = a0;
        } else if (code == 1) {
            alpha = a1;
        } else if (a0 > a1) {
            // Six interpolated steps between the endpoints; code 2 gives (6 a0 + a1) / 7.
            alpha = ((8 - code) * a0 + (code - 1) * a1) / 7;
        } else if (code == 6) {
            alpha = 0;
        } else if (code == 7) {
            alpha = 255;
        } else {
            alpha = ((6 - code) * a0 + (code - 1) * a1) / 5;
        }
    }
    return (alpha << 24) | rgb;
}

// Brings a texel index into the texture under an address mode; false for the border.
bool Address(DWORD mode, int size, int64_t i, int* out)
{
    switch (mode) {
    case D3DTADDRESS_CLAMP: *out = static_cast<int>(i < 0 ? 0 : (i >= size ? size - 1 : i)); return true;
    case D3DTADDRESS_BORDER:
        if (i < 0 || i >= size) return false;
        *out = static_cast<int>(i);
        return true;
    case D3DTADDRESS_MIRROR: {
        // Mirror reflects every second copy: size 4, i = 5 gives 2 * 4 - 1 - 5 = 2. Negative
        // remainders are lifted first.
        int64_t m = i % (2 * static_cast<int64_t>(size));
        if (m < 0) m += 2 * size;
        *out = static_cast<int>(m < size ? m : 2 * size - 1 - m);
        return true;
    }
    default: {
        // Any other mode wraps: size 4, i = -1 gives 3.
        int64_t m = i % size;
        if (m < 0) m += size;
        *out = static_cast<int>(m);
        return true;
    }
    }
}

uint32_t Fetch(const TextureView& t, int64_t x, int64_t y)
{
    int ax = 0, ay = 0;
    // If either axis falls on the border, the whole texel is the border colour.
    if (!Address(t.addressU, t.width, x, &ax) || !Address(t.addressV, t.height, y, &ay)) return t.borderColor;
    return ReadTexel(t, ax, ay);
}

}  // namespace

int64_t Fixed256(float coordinate, int size)
{
    // Converts to 1/256 texel, rounded to nearest: u = 0.5 on a size of 4 gives 512, the left edge
    // of texel 2.
    return static_cast<int64_t>(std::floor(static_cast<double>(coordinate) * size * 256.0 + 0.5));
}

uint32_t ReadTexel(const TextureView& t, int x, int y)
{
    switch (t.format) {
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return DxtTexel(t, x, y);
    default: {
        const int bytes = (t.format == D3DFMT_A8R8G8B8 || t.format == D3DFMT_X8R8G8B8) ? 4 : 2;
        return ReadArgb(t.format, t.bits + static_cast<size_t>(y) * t.pitch + static_cast<size_t>(x) * bytes);
    }
    }
}

uint32_t SampleTexture(const TextureView& t, float u, float v)
{
    // A texture with no texels samples as opaque white.
    if (t.bits == nullptr) return 0xFFFFFFFFu;
    return SampleFixed(t, Fixed256(u, t.width), Fixed256(v, t.height));
}

uint32_t SampleFixed(const TextureView& t, int64_t pu, int64_t pv)
{
    if (t.bits == nullptr) return 0xFFFFFFFFu;
    // Any filter other than linear or anisotropic takes the point texel, floored by the shift.
    if (t.filter != D3DTEXF_LINEAR && t.filter != D3DTEXF_ANISOTROPIC) {
        return Fetch(t, pu >> 8, pv >> 8);
    }
    // Moving back half a texel measures weights from texel centres: pu = 384 gives lu = 256, x0 =
    // 1 and weight 0, so texel 1 is returned exactly.
    const int64_t lu = pu - 128, lv = pv - 128;
    const int64_t x0 = lu >> 8, y0 = lv >> 8;
    return Bilinear(Fetch(t, x0, y0), Fetch(t, x0 + 1, y0), Fetch(t, x0, y0 + 1), Fetch(t, x0 + 1, y0 + 1),
                    static_cast<uint32_t>(lu & 255), static_cast<uint32_t>(lv & 255));
}

}  // namespace d3d
}  // namespace qzp
