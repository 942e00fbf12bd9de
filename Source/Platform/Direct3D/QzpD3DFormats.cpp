// Pixel formats of the software device (see QzpD3DFormats.h for the conversion rules).
#include "QzpD3DFormats.h"

#include <cstring>

namespace qzp {
namespace d3d {

namespace {

// Replicates the top bits into the low bits, so the extremes map exactly: 31 becomes 248|7=255, 16
// becomes 128|4=132, and 0 stays 0.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// The 6-bit version of the same rule: 63 becomes 252|3=255, and 32 becomes 128|2=130.
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

// memcpy reads unaligned pixels without breaking aliasing rules; the value is read in host byte
// order.
uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

bool DescribeFormat(D3DFORMAT format, FormatInfo* info)
{
    // Field order is bytesPerPixel, blockBytes, depth, alpha, renderTarget, texture. DXT formats
    // are texture-only, and depth formats are neither render targets nor textures.
    FormatInfo f{};
    switch (format) {
    case D3DFMT_X8R8G8B8: f = {4, 0, false, false, true, true}; break;
    case D3DFMT_A8R8G8B8: f = {4, 0, false, true, true, true}; break;
    case D3DFMT_R5G6B5: f = {2, 0, false, false, true, true}; break;
    case D3DFMT_X1R5G5B5: f = {2, 0, false, false, true, true}; break;
    case D3DFMT_A1R5G5B5: f = {2, 0, false, true, true, true}; break;
    case D3DFMT_A4R4G4B4: f = {2, 0, false, true, true, true}; break;
    case D3DFMT_DXT1: f = {0, 8, false, true, false, true}; break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: f = {0, 16, false, true, false, true}; break;
    case D3DFMT_D16: f = {2, 0, true, false, false, false}; break;
    case D3DFMT_D24X8: f = {4, 0, true, false, false, false}; break;
    case D3DFMT_D32: f = {4, 0, true, false, false, false}; break;
    default: return false;
    }
    // A null info only asks whether the format is kept.
    if (info != nullptr) *info = f;
    return true;
}

int RowBytes(D3DFORMAT format, int width)
{
    FormatInfo f{};
    if (!DescribeFormat(format, &f)) return 0;
    // Block formats count 4-pixel blocks, rounding up: width 10 gives 3 blocks, which is 24 bytes
    // for DXT1 and 48 for DXT5. An unknown format gives 0.
    if (f.blockBytes != 0) return ((width + 3) / 4) * f.blockBytes;
    return width * f.bytesPerPixel;
}

int StorageRows(D3DFORMAT format, int height)
{
    FormatInfo f{};
    if (!DescribeFormat(format, &f)) return 0;
    // Height 10 in a DXT format needs 3 rows of blocks.
    return f.blockBytes != 0 ? (height + 3) / 4 : height;
}

uint32_t ReadArgb(D3DFORMAT format, const uint8_t* pixel)
{
    switch (format) {
    case D3DFMT_A8R8G8B8: return Load32(pixel);
    case D3DFMT_X8R8G8B8: return Load32(pixel) | 0xFF000000u;
    case D3DFMT_R5G6B5: {
        const uint32_t v = Load16(pixel);
        // Red sits in bits 11-15, green in bits 5-10 and blue in bits 0-4; 0xF800 reads as
        // 0xFFFF0000.
        return 0xFF000000u | (Widen5(v >> 11) << 16) | (Widen6((v >> 5) & 0x3F) << 8) | Widen5(v & 0x1F);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const uint32_t v = Load16(pixel);
        // X1R5G5B5 always reads alpha 255; A1R5G5B5 takes alpha from bit 15 alone, as 0 or 255.
        const uint32_t a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000) != 0) ? 0xFFu : 0u;
        return (a << 24) | (Widen5((v >> 10) & 0x1F) << 16) | (Widen5((v >> 5) & 0x1F) << 8) | Widen5(v & 0x1F);
    }
    case D3DFMT_A4R4G4B4: {
        const uint32_t v = Load16(pixel);
        // Multiplying a nibble by 17 repeats it in both halves of the byte: 0xA becomes 0xAA.
        return (((v >> 12) & 0xF) * 17u << 24) | (((v >> 8) & 0xF) * 17u << 16) | (((v >> 4) & 0xF) * 17u << 8) |
               ((v & 0xF) * 17u);
    }
    // Block, depth and unknown formats read as 0.
    default: return 0;
    }
}

void WriteArgb(D3DFORMAT format, uint8_t* pixel, uint32_t argb)
{
    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    switch (format) {
    case D3DFMT_A8R8G8B8: v32 = argb; std::memcpy(pixel, &v32, 4); return;
    // The unused top byte is written as 0, whatever alpha was given.
    case D3DFMT_X8R8G8B8: v32 = argb & 0x00FFFFFFu; std::memcpy(pixel, &v32, 4); return;
    // Narrowing keeps the top bits, so 0xFF becomes 31 (or 63 for green) and 0x07 becomes 0.
    case D3DFMT_R5G6B5: v16 = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); break;
    // The X bit is always written as 1, and the alpha given is ignored.
    case D3DFMT_X1R5G5B5: v16 = static_cast<uint16_t>(0x8000u | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); break;
    case D3DFMT_A1R5G5B5:
        // Alpha 128 or more sets bit 15; alpha below 128 clears it.
        v16 = static_cast<uint16_t>(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        break;
    case D3DFMT_A4R4G4B4:
        v16 = static_cast<uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        break;
    // Formats without a per-pixel conversion leave the pixel bytes untouched.
    default: return;
    }
    std::memcpy(pixel, &v16, 2);
}

}  // namespace d3d
}  // namespace qzp
