// Pixel formats: the standard layouts, setting up a format from masks, colour values in and
// out of a format, and single values moved between formats.
#include <gtest/gtest.h>

#include <cstring>

#include "QzBaseImage.h"

namespace {

struct MakerCase {
    const char* name;
    int (*make)(PixelFormat*);
    int bits, bytes;
    uint32_t red, green, blue, alpha, spare;
    int redShift, greenShift, blueShift, alphaShift;
    int redBits, greenBits, blueBits, alphaBits;
};

TEST(PixelFormats, StandardMakersGiveTheirLayouts)
{
    const MakerCase cases[] = {
        {"rgb24", MakeRgb24Format, 24, 3, 0xFF0000, 0xFF00, 0xFF, 0, 0, 16, 8, 0, 0, 8, 8, 8, 0},
        {"xrgb8", MakeXrgb8Format, 32, 4, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000, 16, 8, 0, 0, 8, 8, 8, 0},
        {"argb8", MakeArgb8Format, 32, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 16, 8, 0, 24, 8, 8, 8, 8},
        {"argb4", MakeArgb4Format, 16, 2, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 8, 4, 0, 12, 4, 4, 4, 4},
        {"palette", MakePaletteFormat, 8, 1, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000, 16, 8, 0, 0, 8, 8, 8, 0},
        {"gray", MakeGrayFormat, 8, 1, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000, 16, 8, 0, 0, 8, 8, 8, 0},
        {"rgb332", MakeRgb332Format, 8, 1, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000, 16, 8, 0, 0, 8, 8, 8, 0},
    };
    for (const MakerCase& c : cases) {
        PixelFormat f;
        // Filling the record with 0xCD first means a field that the maker leaves unset fails its
        // check instead of passing on a leftover zero.
        std::memset(&f, 0xCD, sizeof f);
        ASSERT_EQ(c.make(&f), 0) << c.name;
        EXPECT_EQ(f.bitsPerPixel, c.bits) << c.name;
        EXPECT_EQ(f.bytesPerPixel, c.bytes) << c.name;
        EXPECT_EQ(f.redMask, c.red) << c.name;
        EXPECT_EQ(f.greenMask, c.green) << c.name;
        EXPECT_EQ(f.blueMask, c.blue) << c.name;
        EXPECT_EQ(f.alphaMask, c.alpha) << c.name;
        EXPECT_EQ(f.spareMask, c.spare) << c.name;
        EXPECT_EQ(f.redShift, c.redShift) << c.name;
        EXPECT_EQ(f.greenShift, c.greenShift) << c.name;
        EXPECT_EQ(f.blueShift, c.blueShift) << c.name;
        EXPECT_EQ(f.alphaShift, c.alphaShift) << c.name;
        EXPECT_EQ(f.redBits, c.redBits) << c.name;
        EXPECT_EQ(f.greenBits, c.greenBits) << c.name;
        EXPECT_EQ(f.blueBits, c.blueBits) << c.name;
        EXPECT_EQ(f.alphaBits, c.alphaBits) << c.name;
        // The makers must also clear the block, channel and float fields, because the 0xCD fill
        // would otherwise show through here.
        EXPECT_EQ(f.blockFormat, 0) << c.name;
        EXPECT_EQ(f.channelCount, 0) << c.name;
        EXPECT_EQ(f.bitsPerChannel, 0) << c.name;
        EXPECT_EQ(f.isFloat, 0) << c.name;
    }
}

TEST(PixelFormats, PaletteMakersFillOrKeepThePalette)
{
    PixelFormat f;
    // Zeroing the whole record, palette included, makes entry 7 the only non-zero entry before the
    // palette maker runs.
    std::memset(&f, 0, sizeof f);
    f.palette[7] = PaletteEntry{1, 2, 3, 4};
    // MakePaletteFormat keeps the palette it finds. As the checks below show, the first member of
    // PaletteEntry is blue and the fourth is alpha, so {1, 2, 3, 4} reads back as blue 1 and alpha
    // 4.
    MakePaletteFormat(&f);
    EXPECT_EQ(f.palette[7].blue, 1);
    EXPECT_EQ(f.palette[7].alpha, 4);

    // The gray maker overwrites every entry, the kept one included, with entry i = (i, i, i) and
    // alpha 0.
    MakeGrayFormat(&f);
    for (int i : {0, 7, 128, 255}) {
        EXPECT_EQ(f.palette[i].red, i);
        EXPECT_EQ(f.palette[i].green, i);
        EXPECT_EQ(f.palette[i].blue, i);
        EXPECT_EQ(f.palette[i].alpha, 0);
    }

    MakeRgb332Format(&f);
    // Red from index bits 0-2, green from bits 3-5 and blue from bits 5-6: bit 5 counts for
    // both green and blue, and bit 7 for nothing.
    const struct {
        int index, r, g, b;
    } entries[] = {{0, 0, 0, 0},          {7, 255, 0, 0},      {7 << 3, 0, 255, 85}, {3 << 5, 0, 145, 255},
                   {0xFF, 255, 255, 255}, {0x7F, 255, 255, 255}, {0x80, 0, 0, 0},     {49, 36, 218, 85}};
    // Worked row 49 = 0b0110001: red bits 0-2 give 1, and 1 * 255 / 7 = 36; green bits 3-5 give 6,
    // and 6 * 255 / 7 = 218; blue bits 5-6 give 1, and 1 * 255 / 3 = 85.
    for (const auto& e : entries) {
        EXPECT_EQ(f.palette[e.index].red, e.r) << e.index;
        EXPECT_EQ(f.palette[e.index].green, e.g) << e.index;
        EXPECT_EQ(f.palette[e.index].blue, e.b) << e.index;
    }
}

TEST(PixelFormats, SetupFindsShiftsWidthsAndTheSpareBits)
{
    PixelFormat f;
    // The arguments are bits per pixel, then the red, green, blue and alpha masks, then channel
    // count, bits per channel and the float flag. Each shift is the mask's lowest set bit and each
    // width is its count of set bits, so 0xF800 gives shift 11 and width 5. These 5-6-5 masks
    // cover all 16 bits, which leaves no spare bits.
    ASSERT_EQ(SetupPixelFormat(&f, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0), 0);
    EXPECT_EQ(f.redShift, 11);
    EXPECT_EQ(f.redBits, 5);
    EXPECT_EQ(f.greenShift, 5);
    EXPECT_EQ(f.greenBits, 6);
    EXPECT_EQ(f.spareMask, 0u);
    EXPECT_EQ(f.bytesPerPixel, 2);

    // In 5-5-5 the channels leave bit 15 unclaimed, so that bit becomes the spare mask.
    ASSERT_EQ(SetupPixelFormat(&f, 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0), 0);
    EXPECT_EQ(f.spareMask, 0x8000u);
    EXPECT_EQ(f.spareShift, 15);
    EXPECT_EQ(f.spareBits, 1);

    // For 2-10-10-10 the masks fill all 32 bits, so the spare mask is zero.
    ASSERT_EQ(SetupPixelFormat(&f, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0), 0);
    EXPECT_EQ(f.redBits, 10);
    EXPECT_EQ(f.redShift, 20);
    EXPECT_EQ(f.alphaBits, 2);
    EXPECT_EQ(f.alphaShift, 30);
    EXPECT_EQ(f.spareMask, 0u);

    // Per-channel formats keep only their channel description.
    ASSERT_EQ(SetupPixelFormat(&f, 32, 0xFF, 0xFF00, 0xFF0000, 0, 4, 16, 1), 0);
    EXPECT_EQ(f.channelCount, 4);
    EXPECT_EQ(f.bitsPerChannel, 16);
    EXPECT_EQ(f.isFloat, 1);
    EXPECT_EQ(f.bytesPerPixel, 8);
    EXPECT_EQ(f.redMask, 0u);
    EXPECT_EQ(f.bitsPerPixel, 0);
}

TEST(PixelFormats, RecomputeSpareMaskClearsItWhenTheChannelsFillThePixel)
{
    PixelFormat f;
    MakeArgb8Format(&f);
    f.spareMask = 0x1234;
    // The spare mask is rebuilt from the pixel's bits that no channel mask covers. ARGB8 covers
    // all of them, so the stale 0x1234 is cleared, while XRGB8 leaves the top byte.
    RecomputeSpareMask(&f);
    EXPECT_EQ(f.spareMask, 0u);
    MakeXrgb8Format(&f);
    f.spareMask = 0;
    RecomputeSpareMask(&f);
    EXPECT_EQ(f.spareMask, 0xFF000000u);
}

TEST(PixelFormats, SameFormatComparesLayoutsNotPalettes)
{
    PixelFormat a, b;
    MakeArgb8Format(&a);
    MakeArgb8Format(&b);
    EXPECT_EQ(SamePixelFormat(&a, &b), 1);
    MakeXrgb8Format(&b);
    EXPECT_EQ(SamePixelFormat(&a, &b), 0);
    MakeGrayFormat(&a);
    MakeRgb332Format(&b);
    // Gray and 3-3-2 describe the same 8-bit layout, so they compare equal even though their
    // palettes differ.
    EXPECT_EQ(SamePixelFormat(&a, &b), 1);
    MakeArgb8Format(&a);
    MakeArgb8Format(&b);
    b.blockFormat = 1;
    EXPECT_EQ(SamePixelFormat(&a, &b), 0);
    SetupPixelFormat(&a, 0, 0, 0, 0, 0, 4, 32, 1);
    SetupPixelFormat(&b, 0, 0, 0, 0, 0, 4, 32, 0);
    EXPECT_EQ(SamePixelFormat(&a, &b), 0);
    SetupPixelFormat(&b, 0, 0, 0, 0, 0, 4, 32, 1);
    EXPECT_EQ(SamePixelFormat(&a, &b), 1);
}

TEST(PixelFormats, EncodeTakesTheTopBitsAndSetsTheSpareBits)
{
    PixelFormat argb4, xrgb8, rgb565;
    MakeArgb4Format(&argb4);
    MakeXrgb8Format(&xrgb8);
    SetupPixelFormat(&rgb565, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
    // Encoding keeps the top bits of each 8-bit value: for ARGB4, alpha 255 gives F, red 255 gives
    // F, green 128 gives 8 and blue 0 gives 0, which makes 0xFF80.
    EXPECT_EQ(EncodeColor(&argb4, 255, 128, 0, 255), 0xFF80u);
    EXPECT_EQ(EncodeColor(&xrgb8, 255, 128, 0, 255), 0xFFFF8000u);
    // No alpha channel: the alpha argument is ignored.
    EXPECT_EQ(EncodeColor(&xrgb8, 1, 2, 3, 0), 0xFF010203u);
    // 0xFF >> 3 = 0x1F, 0x84 >> 2 = 0x21, and 0x08 >> 3 = 1.
    EXPECT_EQ(EncodeColor(&rgb565, 0xFF, 0x84, 0x08, 0), (0x1Fu << 11) | (0x21u << 5) | 0x01u);
    // Ten-bit channels take the 8-bit value to their top.
    PixelFormat a2r10;
    SetupPixelFormat(&a2r10, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0);
    // Each 8-bit value is shifted up by two, so 0xFF becomes 0x3FC, 0x80 becomes 0x200 and 0x01
    // becomes 4; alpha keeps its top two bits, 0xFF >> 6 = 3.
    EXPECT_EQ(EncodeColor(&a2r10, 0xFF, 0x80, 0x01, 0xFF), (0x3FCu << 20) | (0x200u << 10) | 0x4u | (3u << 30));
}

TEST(PixelFormats, EncodeIntoAPaletteFindsTheNearestEntryAndTheLowestOnATie)
{
    PixelFormat f;
    std::memset(&f, 0, sizeof f);
    MakePaletteFormat(&f);
    // Every entry gets the same grey, so only the three red entries below differ from the rest.
    for (int i = 0; i < 256; ++i) f.palette[i] = PaletteEntry{200, 200, 200, 0};
    f.palette[10] = PaletteEntry{0, 0, 100, 0};   // red 100
    f.palette[20] = PaletteEntry{0, 0, 120, 0};   // red 120
    f.palette[30] = PaletteEntry{0, 0, 140, 0};   // red 140
    EXPECT_EQ(EncodeColor(&f, 101, 0, 0, 0), 10u);
    EXPECT_EQ(EncodeColor(&f, 110, 0, 0, 0), 10u);  // as near 10 as 20
    EXPECT_EQ(EncodeColor(&f, 111, 0, 0, 0), 20u);
    EXPECT_EQ(EncodeColor(&f, 130, 0, 0, 0), 20u);  // as near 20 as 30
    // Every entry except 10, 20 and 30 is an equally near grey, and the lowest such index, 0,
    // wins.
    EXPECT_EQ(EncodeColor(&f, 199, 201, 200, 0), 0u);
}

TEST(PixelFormats, DecodeScalesNarrowChannelsAndGivesNoAlphaWithoutAChannel)
{
    PixelFormat rgb565, argb4, argb8, xrgb8;
    SetupPixelFormat(&rgb565, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
    MakeArgb4Format(&argb4);
    MakeArgb8Format(&argb8);
    MakeXrgb8Format(&xrgb8);
    int r = -1, g = -1, b = -1, a = -1;
    DecodeColor(&rgb565, 0x001F, &r, &g, &b, &a);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(a, 0);
    DecodeColor(&rgb565, 0x8410, &r, &g, &b, &a);  // 16, 32, 16
    // Decoding scales each field v to v * 255 / max with integer division: 16 * 255 / 31 = 131.
    EXPECT_EQ(r, 16 * 255 / 31);
    EXPECT_EQ(g, 32 * 255 / 63);
    EXPECT_EQ(b, 16 * 255 / 31);
    // ARGB4 nibbles 8, F, 4 and 1 are each multiplied by 17, so a full nibble F maps exactly to
    // 255.
    DecodeColor(&argb4, 0x8F41, &r, &g, &b, &a);
    EXPECT_EQ(a, 8 * 17);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 4 * 17);
    EXPECT_EQ(b, 17);
    DecodeColor(&argb8, 0x80C0A010, &r, &g, &b, &a);
    EXPECT_EQ(a, 0x80);
    EXPECT_EQ(r, 0xC0);
    EXPECT_EQ(g, 0xA0);
    EXPECT_EQ(b, 0x10);
    // Resetting alpha to -1 shows that decoding writes 0, rather than leaving the 0x80 from the
    // previous call.
    a = -1;
    DecodeColor(&xrgb8, 0xFFC0A010, &r, &g, &b, &a);
    EXPECT_EQ(r, 0xC0);
    EXPECT_EQ(a, 0);
    // Any output may be null.
    EXPECT_EQ(DecodeColor(&argb8, 0x12345678, nullptr, &g, nullptr, nullptr), 0);
    EXPECT_EQ(g, 0x56);
}

TEST(PixelFormats, ConvertValueShiftsWithoutReplicationAndFillsMissingAlpha)
{
    PixelFormat argb4, argb8, xrgb8, rgb565, rgb24;
    MakeArgb4Format(&argb4);
    MakeArgb8Format(&argb8);
    MakeXrgb8Format(&xrgb8);
    MakeRgb24Format(&rgb24);
    SetupPixelFormat(&rgb565, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
    // Conversion shifts without replicating the bits: ARGB4 nibbles F, F, 8 and 0 become F0, F0,
    // 80 and 00. In the reverse call 0x7F, 0xC0, 0x8F and 0x3F keep their top nibbles, 7, C, 8 and
    // 3.
    EXPECT_EQ(ConvertPixelValue(&argb8, &argb4, 0xFF80), 0xF0F08000u);
    EXPECT_EQ(ConvertPixelValue(&argb4, &argb8, 0x7FC08F3F), 0x7C83u);
    // Same layout: the value with the target's spare bits.
    EXPECT_EQ(ConvertPixelValue(&xrgb8, &xrgb8, 0x00123456), 0xFF123456u);
    // No source alpha: full target alpha.
    EXPECT_EQ(ConvertPixelValue(&argb8, &rgb565, 0xFFFF), 0xFFF8FCF8u);
    // 0xFF >> 3 = 0x1F, 0x80 >> 2 = 0x20, and 0x40 >> 3 = 8.
    EXPECT_EQ(ConvertPixelValue(&rgb565, &rgb24, 0x00FF8040), (0x1Fu << 11) | (0x20u << 5) | 0x08u);
    EXPECT_EQ(ConvertPixelValue(&xrgb8, &rgb24, 0x00FF8040), 0xFFFF8040u);
}

}  // namespace
