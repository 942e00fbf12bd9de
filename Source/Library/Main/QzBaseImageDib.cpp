// Bitmaps whose rows have no native base-image layout (1, 4 and 8-bit indices, 16 bits,
// bit fields, 24 and 32 bits) drawn into 24-bit top-down rows, and BaseImageFromDib.
#include <cstring>

#include "QzBaseImage.h"
#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzLog.h"
#include "QzMemory.h"

namespace {

// A channel as its mask, the position of its lowest set bit, and the length of the run of set bits
// from there.
struct MaskChannel {
    uint32_t mask;
    int shift, width;
};

// Finds the lowest set bit, then counts the consecutive set bits above it, so bits past a gap are
// not counted. For 0x03E0 the shift is 5 and the width 5; a zero mask gives shift 0 and width 0.
MaskChannel ChannelOf(uint32_t mask)
{
    MaskChannel c = {mask, 0, 0};
    // A zero mask has no set bit, so the first loop would never stop.
    if (mask == 0) return c;
    while (((mask >> c.shift) & 1u) == 0) ++c.shift;
    while (c.shift + c.width < 32 && ((mask >> (c.shift + c.width)) & 1u) != 0) ++c.width;
    return c;
}

// Extracts the channel and stretches it linearly to 0..255: a 5-bit value of 31 gives 31*255/31 =
// 255, and 16 gives 16*255/31 = 131.
unsigned char Scale(uint32_t value, const MaskChannel& c)
{
    // A channel of width 0 reads as 0, which also keeps the division below from being by zero.
    if (c.width == 0) return 0;
    // The largest value a channel of this width holds, used as the divisor of the scaling.
    const uint64_t top = c.width >= 32 ? 0xFFFFFFFFull : (1ull << c.width) - 1;
    return static_cast<unsigned char>(((value & c.mask) >> c.shift) * 255u / top);
}

}  // namespace

// Writes every pixel as blue, green, red bytes into rows outPitch apart, with the image's top row
// first in out. Returns 0, or -1 for a bad size, an unsupported layout, too little data or a
// palette index not below colorCount; out may already be partly written when -1 comes from a bad
// index.
int ConvertDibTo24(const DibInfo* info, int colorCount, const unsigned char* bits, size_t bitsSize,
                   unsigned char* out, int outPitch)
{
    const DibHeader& h = info->header;
    const int bitCount = h.bitCount;
    // A negative height marks top-down rows; a zero height, a non-positive width and oversize
    // dimensions are refused.
    if (h.width <= 0 || h.height == 0 || h.width > kMaxImageDimension) return -1;
    const int64_t signedHeight = h.height;
    // The magnitude is taken in 64 bits before it is range-checked and narrowed to int.
    const int64_t rows = signedHeight < 0 ? -signedHeight : signedHeight;
    if (rows > kMaxImageDimension) return -1;
    const int height = static_cast<int>(rows);
    const int width = h.width;
    const int rowBits = CheckedSizeMul(width, bitCount);
    // A negative result from CheckedSizeMul is treated as overflow.
    if (rowBits < 0) return -1;
    // Source rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72+31)/32 =
    // 3 words, so 12 bytes.
    const size_t rowSize = static_cast<size_t>((rowBits + 31) / 32) * 4;
    // Every row must lie inside bitsSize before any pixel is read.
    if (rowSize * static_cast<size_t>(height) > bitsSize) return -1;

    MaskChannel red, green, blue;
    // With compression 3, the red, green and blue masks come from the first three colors entries.
    if (h.compression == 3 && (bitCount == 16 || bitCount == 32)) {
        red = ChannelOf(info->colors[0]);
        green = ChannelOf(info->colors[1]);
        blue = ChannelOf(info->colors[2]);
    } else if (h.compression == 0 && bitCount == 16) {
        // Plain 16-bit pixels are taken as 5 bits each of red, green and blue, with the top bit
        // unused.
        red = ChannelOf(0x7C00u);
        green = ChannelOf(0x03E0u);
        blue = ChannelOf(0x001Fu);
    } else if (h.compression == 0 && (bitCount == 32 || bitCount == 24)) {
        red = ChannelOf(0xFF0000u);
        green = ChannelOf(0xFF00u);
        blue = ChannelOf(0xFFu);
    } else if (h.compression == 0 && (bitCount == 1 || bitCount == 4 || bitCount == 8)) {
        // Index layouts read their colours from the table, so the masks are never used.
        red = green = blue = MaskChannel{0, 0, 0};
    } else {
        // Any other combination of compression and depth is refused.
        return -1;
    }

    // A positive height means the bottom row is stored first, so output row y reads source row
    // height-1-y.
    const bool bottomUp = h.height > 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = bits + rowSize * static_cast<size_t>(bottomUp ? height - 1 - y : y);
        unsigned char* o = out + static_cast<size_t>(y) * outPitch;
        for (int x = 0; x < width; ++x, o += 3) {
            uint32_t colour;
            if (bitCount <= 8) {
                // Indices are packed from the most significant bit: at 4 bits, x = 3 lies in byte
                // 1 with shift 8-4*(1+1) = 0, the low nibble.
                const int perByte = 8 / bitCount;
                const int byte = row[x / perByte];
                const int shift = 8 - bitCount * (x % perByte + 1);
                const int index = (byte >> shift) & ((1 << bitCount) - 1);
                // Keeps the lookup within the colors entries that the caller counted.
                if (index >= colorCount) return -1;
                // Table entries hold blue in the low byte, then green, then red, and are copied
                // across unchanged.
                colour = info->colors[index];
                o[0] = static_cast<unsigned char>(colour);
                o[1] = static_cast<unsigned char>(colour >> 8);
                o[2] = static_cast<unsigned char>(colour >> 16);
                continue;
            }
            // Each pixel takes bitCount/8 bytes, starting at x times that width in the row.
            colour = LoadPixelValue(row + static_cast<size_t>(x) * (bitCount / 8), bitCount / 8);
            o[0] = Scale(colour, blue);
            o[1] = Scale(colour, green);
            o[2] = Scale(colour, red);
        }
    }
    return 0;
}

// Fills image from a DIB header and its bits. Top-down 16-bit, 24-bit and bit-field rows keep
// their own layout: they are shared with bits when copyFlag is 0 (returns 0) or copied (returns
// 1). Every other layout is converted into a newly allocated 24-bit image (returns 1). On -1 the
// image is left zeroed.
int BaseImageFromDib(const DibInfo* info, const void* bits, BASEIMAGE* image, int copyFlag)
{
    if (info == nullptr || bits == nullptr || image == nullptr) return -1;
    // Zeroing first means each failure path leaves an empty image behind.
    std::memset(image, 0, sizeof *image);
    const DibHeader& h = info->header;
    // The signed height is bounded before it is negated below, so the negation cannot overflow.
    if (h.width <= 0 || h.width > kMaxImageDimension || h.height == 0 || h.height < -kMaxImageDimension ||
        h.height > kMaxImageDimension) {
        return -1;
    }
    const int width = h.width;
    const int height = h.height < 0 ? -h.height : h.height;
    const bool topDown = h.height < 0;

    // Layouts a base image can use as they are.
    bool direct = false;
    if (topDown && h.compression == 0 && h.bitCount == 16) {
        SetupPixelFormat(&image->format, 16, 0x7C00u, 0x03E0u, 0x001Fu, 0, 0, 0, 0);
        direct = true;
    } else if (topDown && h.compression == 0 && h.bitCount == 24) {
        MakeRgb24Format(&image->format);
        direct = true;
    } else if (topDown && h.compression == 3 && (h.bitCount == 16 || h.bitCount == 32)) {
        SetupPixelFormat(&image->format, h.bitCount, info->colors[0], info->colors[1], info->colors[2], 0, 0, 0, 0);
        direct = true;
    }
    if (direct) {
        // The spare mask covers bits that no channel uses, such as the top bit of 5-5-5 pixels.
        RecomputeSpareMask(&image->format);
        // Rows are padded to 4 bytes: a width of 5 at 16 bits gives (10+3) & ~3 = 12.
        const int pitch = (width * (h.bitCount / 8) + 3) & ~3;
        image->width = width;
        image->height = height;
        image->pitch = pitch;
        if (copyFlag == 0) {
            // The image then points into the caller's bits, which must outlive it.
            image->pixels = const_cast<void*>(bits);
            return 0;
        }
        image->pixels = QZ_ALLOC_MUL_ADD(pitch, height, 0);
        if (image->pixels == nullptr) {
            std::memset(image, 0, sizeof *image);
            return -1;
        }
        std::memcpy(image->pixels, bits, static_cast<size_t>(pitch) * height);
        return 1;
    }

    // Everything else is drawn into 24-bit rows. The caller vouches for the size of its
    // bits, so the whole rows the header describes are taken as present.
    const int rowBits = CheckedSizeMul(width, h.bitCount);
    // Compression values 1 and 2 are refused before anything is allocated.
    if (rowBits < 0 || h.compression == 1 || h.compression == 2) {
        LogAdd("ＤＩＢの作成に失敗しました3\n");
        return -1;
    }
    // This size is derived from the header itself, so the size check in ConvertDibTo24 always
    // passes here, and the caller's buffer must really hold this many bytes.
    const size_t bitsSize = static_cast<size_t>((rowBits + 31) / 32) * 4 * static_cast<size_t>(height);
    // 24-bit output rows are padded to 4 bytes: a width of 5 gives (15+3) & ~3 = 16.
    const int outPitch = (width * 3 + 3) & ~3;
    auto* out = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(outPitch, height, 0));
    if (out == nullptr) {
        LogAdd("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
        return -1;
    }
    // The palette size is clrUsed when it is nonzero and below 2^bitCount, otherwise the full
    // 2^bitCount. At 8 bits with clrUsed 16, any index of 16 or more makes the conversion fail.
    // Depths above 8 pass 0.
    const int colours = h.bitCount <= 8 ? (h.clrUsed != 0 && h.clrUsed < (1u << h.bitCount) ? static_cast<int>(h.clrUsed) : 1 << h.bitCount) : 0;
    if (ConvertDibTo24(info, colours, static_cast<const unsigned char*>(bits), bitsSize, out, outPitch) != 0) {
        QZ_FREE(out);
        LogAdd("ＤＩＢの作成に失敗しました3\n");
        return -1;
    }
    // The converted rows are described with the 24-bit red 0xFF0000, green 0xFF00, blue 0xFF
    // masks.
    MakeRgb24Format(&image->format);
    image->width = width;
    image->height = height;
    image->pitch = outPitch;
    image->pixels = out;
    return 1;
}
