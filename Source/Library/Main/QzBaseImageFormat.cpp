// Pixel formats: setting them up, the standard layouts, and colour values in and out of them.
#include <cstring>

#include "QzBaseImage.h"

namespace {

// The lowest set bit and the run of set bits from there; 0, 0 for a zero mask.
void MaskShiftAndWidth(uint32_t mask, uint8_t* shift, uint8_t* width)
{
    *shift = 0;
    *width = 0;
    // A zero mask has no set bit, so the scan below would never stop.
    if (mask == 0) return;
    int s = 0;
    while (((mask >> s) & 1u) == 0) ++s;
    int w = 0;
    while (s + w < 32 && ((mask >> (s + w)) & 1u) != 0) ++w;
    *shift = static_cast<uint8_t>(s);
    *width = static_cast<uint8_t>(w);
}

// Returns all ones for 32 or more bits, since shifting a 32-bit 1 by 32 is undefined.
uint32_t AllBits(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// An 8-bit component brought to a channel of `width` bits (narrower: the top bits;
// wider: shifted up) and placed at `shift`.
uint32_t PlaceComponent(int value, int width, int shift)
{
    if (width == 0) return 0;
    uint32_t v = static_cast<uint32_t>(value) & 0xFFu;
    // 200 placed in 5 bits becomes 200>>3 = 25; placed in 10 bits it becomes 800.
    v = width <= 8 ? v >> (8 - width) : v << (width - 8);
    return v << shift;
}

// A channel scaled to 0..255.
int ScaledComponent(uint32_t value, uint32_t mask, int shift, int width)
{
    if (width == 0) return 0;
    const uint32_t v = (value & mask) >> shift;
    // Computed in 64 bits so v*255 cannot overflow a wide channel; a 5-bit 25 gives 25*255/31 =
    // 205.
    return static_cast<int>(static_cast<uint64_t>(v) * 255u / AllBits(width));
}

// Sets up an 8-bit format while keeping the 256 palette entries, which the clearing done by
// SetupPixelFormat would otherwise erase. The spare mask is then forced to 0xFF000000 with shift
// and width 0. format must not be null.
int SetupPaletteLayout(PixelFormat* format)
{
    PaletteEntry palette[256];
    std::memcpy(palette, format->palette, sizeof palette);
    SetupPixelFormat(format, 8, 0xFF0000u, 0xFF00u, 0xFFu, 0, 0, 0, 0);
    format->spareMask = 0xFF000000u;
    format->spareShift = 0;
    format->spareBits = 0;
    std::memcpy(format->palette, palette, sizeof palette);
    return 0;
}

}  // namespace

// Clears format, then fills in either the channel form (when channelCount and bitsPerChannel are
// both nonzero) or the mask form. Returns -1 only for a null format.
int SetupPixelFormat(PixelFormat* format, int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                     uint32_t blueMask, uint32_t alphaMask, int channelCount, int bitsPerChannel, int isFloat)
{
    if (format == nullptr) return -1;
    // This also zeroes the palette and blockFormat.
    std::memset(format, 0, sizeof *format);
    if (channelCount != 0 && bitsPerChannel != 0) {
        format->channelCount = static_cast<uint8_t>(channelCount);
        format->bitsPerChannel = static_cast<uint8_t>(bitsPerChannel);
        format->isFloat = static_cast<uint8_t>(isFloat);
        // The channel form sets no masks and leaves bitsPerPixel 0; 4 channels of 16 bits give 8
        // bytes per pixel.
        format->bytesPerPixel = static_cast<uint8_t>(channelCount * bitsPerChannel / 8);
        return 0;
    }
    format->bytesPerPixel = static_cast<uint8_t>(bitsPerPixel / 8);
    format->bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
    format->redMask = redMask;
    format->greenMask = greenMask;
    format->blueMask = blueMask;
    format->alphaMask = alphaMask;
    // The spare mask holds the bits no channel uses: 0 for 24-bit RGB, and 0x8000 for 16-bit
    // 5-5-5.
    format->spareMask = AllBits(bitsPerPixel) & ~(redMask | greenMask | blueMask | alphaMask);
    MaskShiftAndWidth(redMask, &format->redShift, &format->redBits);
    MaskShiftAndWidth(greenMask, &format->greenShift, &format->greenBits);
    MaskShiftAndWidth(blueMask, &format->blueShift, &format->blueBits);
    MaskShiftAndWidth(alphaMask, &format->alphaShift, &format->alphaBits);
    MaskShiftAndWidth(format->spareMask, &format->spareShift, &format->spareBits);
    return 0;
}

int MakeRgb24Format(PixelFormat* format) { return SetupPixelFormat(format, 24, 0xFF0000u, 0xFF00u, 0xFFu, 0, 0, 0, 0); }
// The unused top byte becomes the spare mask 0xFF000000.
int MakeXrgb8Format(PixelFormat* format) { return SetupPixelFormat(format, 32, 0xFF0000u, 0xFF00u, 0xFFu, 0, 0, 0, 0); }
int MakeArgb8Format(PixelFormat* format)
{
    // With alpha in the top byte, no spare bits remain.
    return SetupPixelFormat(format, 32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, 0, 0);
}
int MakeArgb4Format(PixelFormat* format) { return SetupPixelFormat(format, 16, 0x0F00u, 0x00F0u, 0x000Fu, 0xF000u, 0, 0, 0); }

int MakePaletteFormat(PixelFormat* format)
{
    if (format == nullptr) return -1;
    return SetupPaletteLayout(format);
}

int MakeGrayFormat(PixelFormat* format)
{
    if (format == nullptr) return -1;
    // Each entry i gets red, green and blue all equal to i, and alpha 0.
    SetupPaletteLayout(format);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<unsigned char>(i);
        format->palette[i] = PaletteEntry{v, v, v, 0};
    }
    return 0;
}

int MakeRgb332Format(PixelFormat* format)
{
    if (format == nullptr) return -1;
    SetupPaletteLayout(format);
    for (int i = 0; i < 256; ++i) {
        PaletteEntry& e = format->palette[i];
        // Red comes from the low three index bits scaled by 255/7: index 5 gives 5*255/7 = 182.
        e.red = static_cast<unsigned char>((i & 7) * 255 / 7);
        e.green = static_cast<unsigned char>(((i >> 3) & 7) * 255 / 7);
        e.blue = static_cast<unsigned char>(((i >> 5) & 3) * 85);
        e.alpha = 0;
    }
    return 0;
}

int RecomputeSpareMask(PixelFormat* format)
{
    if (format == nullptr) return -1;
    // When the channel widths fill every bit, the spare mask is cleared outright. Otherwise it is
    // every bit outside the four channel masks.
    const int used = format->redBits + format->greenBits + format->blueBits + format->alphaBits;
    if (used == format->bitsPerPixel) {
        format->spareMask = 0;
    } else {
        format->spareMask = AllBits(format->bitsPerPixel) &
                            ~(format->redMask | format->greenMask | format->blueMask | format->alphaMask);
    }
    MaskShiftAndWidth(format->spareMask, &format->spareShift, &format->spareBits);
    return 0;
}

// Block formats must match. Channel-form formats then compare channel count, width and float flag,
// while mask-form ones compare depth and the four masks. Palettes and spare masks are not
// compared. Neither pointer may be null.
int SamePixelFormat(const PixelFormat* a, const PixelFormat* b)
{
    if (a->blockFormat != b->blockFormat) return 0;
    if (a->channelCount != 0 || b->channelCount != 0) {
        return a->channelCount == b->channelCount && a->bitsPerChannel == b->bitsPerChannel &&
                       a->isFloat == b->isFloat
                   ? 1
                   : 0;
    }
    return a->bitsPerPixel == b->bitsPerPixel && a->redMask == b->redMask && a->greenMask == b->greenMask &&
                   a->blueMask == b->blueMask && a->alphaMask == b->alphaMask
               ? 1
               : 0;
}

// Packs 0..255 components into a pixel value. One-byte formats instead return a palette index and
// ignore alpha.
uint32_t EncodeColor(const PixelFormat* format, int r, int g, int b, int a)
{
    if (format->bytesPerPixel == 1) {
        // The nearest palette entry; the lowest index wins a tie.
        int best = 0;
        int bestDistance = 0x7FFFFFFF;
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& e = format->palette[i];
            // Components are masked to 8 bits, and distance is the squared difference in red,
            // green and blue.
            const int dr = e.red - (r & 0xFF), dg = e.green - (g & 0xFF), db = e.blue - (b & 0xFF);
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return static_cast<uint32_t>(best);
    }
    uint32_t value = PlaceComponent(r, format->redBits, format->redShift) +
                     PlaceComponent(g, format->greenBits, format->greenShift) +
                     PlaceComponent(b, format->blueBits, format->blueShift) + format->spareMask;
    // Alpha is placed only when the format has an alpha channel.
    if (format->alphaBits != 0) value += PlaceComponent(a, format->alphaBits, format->alphaShift);
    return value;
}

// Channels of exactly 8 bits are read unscaled, and others are scaled to 0..255. Null outputs are
// skipped. Always returns 0.
int DecodeColor(const PixelFormat* format, uint32_t value, int* r, int* g, int* b, int* a)
{
    int red, green, blue, alpha;
    if (format->redBits == 8 && format->greenBits == 8 && format->blueBits == 8) {
        red = static_cast<int>((value & format->redMask) >> format->redShift);
        green = static_cast<int>((value & format->greenMask) >> format->greenShift);
        blue = static_cast<int>((value & format->blueMask) >> format->blueShift);
    } else {
        red = ScaledComponent(value, format->redMask, format->redShift, format->redBits);
        green = ScaledComponent(value, format->greenMask, format->greenShift, format->greenBits);
        blue = ScaledComponent(value, format->blueMask, format->blueShift, format->blueBits);
    }
    // A format without alpha decodes alpha 0, whatever its colour widths.
    if (format->alphaBits == 8) {
        alpha = static_cast<int>((value & format->alphaMask) >> format->alphaShift);
    } else {
        alpha = ScaledComponent(value, format->alphaMask, format->alphaShift, format->alphaBits);
    }
    if (r != nullptr) *r = red;
    if (g != nullptr) *g = green;
    if (b != nullptr) *b = blue;
    if (a != nullptr) *a = alpha;
    return 0;
}

// Converts a packed pixel between two mask formats. Identical layouts return the value with the
// target's spare bits set.
uint32_t ConvertPixelValue(const PixelFormat* to, const PixelFormat* from, uint32_t value)
{
    if (to->bitsPerPixel == from->bitsPerPixel && to->redMask == from->redMask && to->greenMask == from->greenMask &&
        to->blueMask == from->blueMask && to->alphaMask == from->alphaMask) {
        return value | to->spareMask;
    }
    auto channel = [value](uint32_t fromMask, int fromShift, int fromWidth, int toShift, int toWidth) -> uint32_t {
        if (toWidth == 0) return 0;
        uint32_t v = (value & fromMask) >> fromShift;
        // Widening shifts up with zero low bits, and narrowing drops low bits: a 5-bit 31 becomes
        // 248 in 8 bits.
        v = toWidth >= fromWidth ? v << (toWidth - fromWidth) : v >> (fromWidth - toWidth);
        // The mask stops a widened channel from spilling into its neighbours.
        return (v << toShift) & (AllBits(toWidth) << toShift);
    };
    uint32_t result = channel(from->redMask, from->redShift, from->redBits, to->redShift, to->redBits) |
                      channel(from->greenMask, from->greenShift, from->greenBits, to->greenShift, to->greenBits) |
                      channel(from->blueMask, from->blueShift, from->blueBits, to->blueShift, to->blueBits);
    if (from->alphaBits == 0) {
        // A source without alpha becomes fully opaque in the target.
        result |= to->alphaMask;
    } else {
        result |= channel(from->alphaMask, from->alphaShift, from->alphaBits, to->alphaShift, to->alphaBits);
    }
    return result | to->spareMask;
}
