// ConvertPixels worked through by hand: the ordered dither, the colour key, the separate
// alpha image, palette targets, identical layouts, and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QzBaseImage.h"

namespace {

PixelFormat Format(int (*make)(PixelFormat*))
{
    PixelFormat f;
    std::memset(&f, 0, sizeof f);
    make(&f);
    return f;
}

TEST(ConvertPixels, OrderedDitherRaisesChannelsByTheMatrixBeforeTheyLoseBits)
{
    // A 4 x 4 block of ARGB8 (255, 0x17, 0x08, 0xF8) into ARGB4. Each channel loses 4 bits, so
    // the matrix entry m itself is added: red 0x17 + m reaches 0x20 from m = 9 on, green
    // 0x08 + m reaches 0x10 from m = 8 on, and blue and alpha stop at 0xFF (no carry).
    const PixelFormat argb8 = Format(MakeArgb8Format), argb4 = Format(MakeArgb4Format);
    std::vector<uint32_t> src(16, 0xFF1708F8u);
    std::vector<uint16_t> dst(16, 0);
    const int redNibble[4][4] = {{1, 1, 1, 2}, {2, 1, 2, 1}, {1, 2, 1, 2}, {2, 1, 2, 1}};
    const int greenNibble[4][4] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}};
    ConvertPixelsOptions options{};
    options.dither = 1;
    const ImageRect rect = {0, 0, 4, 4};
    ASSERT_EQ(ConvertPixels(dst.data(), 8, &argb4, src.data(), 16, &argb8, nullptr, 0, nullptr, 0, 0, &rect, &options), 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint16_t expected = static_cast<uint16_t>(0xF00F | redNibble[y][x] << 8 | greenNibble[y][x] << 4);
            EXPECT_EQ(dst[y * 4 + x], expected) << x << "," << y;
        }
    }
    // Without the dither every pixel is simply cut.
    ASSERT_EQ(ConvertPixels(dst.data(), 8, &argb4, src.data(), 16, &argb8, nullptr, 0, nullptr, 0, 0, &rect, nullptr), 0);
    for (uint16_t v : dst) EXPECT_EQ(v, 0xF10Fu);
    // The matrix follows the destination position: placed at (1, 2), the source's first
    // pixel takes the entry of column 1, row 2 (11).
    std::vector<uint16_t> wide(4 * 4, 0);
    const ImageRect one = {0, 0, 1, 1};
    ASSERT_EQ(ConvertPixels(wide.data(), 8, &argb4, src.data(), 16, &argb8, nullptr, 0, nullptr, 1, 2, &one, &options), 0);
    EXPECT_EQ(wide[2 * 4 + 1], 0xF21Fu);
    EXPECT_EQ(wide[0], 0u);
}

TEST(ConvertPixels, ColourKeyGivesAlphaZeroOnlyWhereTheSourceHasNoAlpha)
{
    const PixelFormat rgb24 = Format(MakeRgb24Format), argb8 = Format(MakeArgb8Format);
    const unsigned char src[8] = {30, 20, 10, 3, 2, 1, 0, 0};  // (10, 20, 30) and (1, 2, 3)
    uint32_t dst[2] = {0, 0};
    ConvertPixelsOptions options{};
    options.colorKey = 1;
    options.keyRed = 10;
    options.keyGreen = 20;
    options.keyBlue = 30;
    const ImageRect rect = {0, 0, 2, 1};
    ASSERT_EQ(ConvertPixels(dst, 8, &argb8, src, 8, &rgb24, nullptr, 0, nullptr, 0, 0, &rect, &options), 0);
    EXPECT_EQ(dst[0], 0x000A141Eu);
    EXPECT_EQ(dst[1], 0xFF010203u);
    // A source with alpha keeps its own alpha; the key is ignored.
    const uint32_t withAlpha[2] = {0x800A141Eu, 0x40010203u};
    ASSERT_EQ(ConvertPixels(dst, 8, &argb8, withAlpha, 8, &argb8, nullptr, 0, nullptr, 0, 0, &rect, &options), 0);
    EXPECT_EQ(dst[0], 0x800A141Eu);
    EXPECT_EQ(dst[1], 0x40010203u);
    // Key off: full alpha.
    options.colorKey = 0;
    ASSERT_EQ(ConvertPixels(dst, 8, &argb8, src, 8, &rgb24, nullptr, 0, nullptr, 0, 0, &rect, &options), 0);
    EXPECT_EQ(dst[0], 0xFF0A141Eu);
}

TEST(ConvertPixels, AnAlphaImageLendsItsRedChannelAndWinsOverTheKey)
{
    const PixelFormat xrgb8 = Format(MakeXrgb8Format), argb8 = Format(MakeArgb8Format), argb4 = Format(MakeArgb4Format);
    const PixelFormat gray = Format(MakeGrayFormat);
    const uint32_t src[2] = {0x00102030u, 0x00405060u};
    const unsigned char grayAlpha[4] = {0x80, 0x33, 0, 0};
    const uint32_t argbAlpha[2] = {0x00400000u, 0xFFC0FFFFu};  // red 0x40 and 0xC0
    ConvertPixelsOptions options{};
    options.colorKey = 1;
    options.keyRed = 0x10;
    options.keyGreen = 0x20;
    options.keyBlue = 0x30;
    const ImageRect rect = {0, 0, 2, 1};
    uint16_t dst4[2] = {0, 0};
    ASSERT_EQ(ConvertPixels(dst4, 4, &argb4, src, 8, &xrgb8, grayAlpha, 4, &gray, 0, 0, &rect, &options), 0);
    EXPECT_EQ(dst4[0], 0x8123u);
    EXPECT_EQ(dst4[1], 0x3456u);
    uint32_t dst8[2] = {0, 0};
    ASSERT_EQ(ConvertPixels(dst8, 8, &argb8, src, 8, &xrgb8, argbAlpha, 8, &argb8, 0, 0, &rect, nullptr), 0);
    EXPECT_EQ(dst8[0], 0x40102030u);
    EXPECT_EQ(dst8[1], 0xC0405060u);
    // The alpha image is read at the source rectangle's position.
    const ImageRect second = {1, 0, 2, 1};
    ASSERT_EQ(ConvertPixels(dst8, 8, &argb8, src, 8, &xrgb8, argbAlpha, 8, &argb8, 0, 0, &second, nullptr), 0);
    EXPECT_EQ(dst8[0], 0xC0405060u);
}

TEST(ConvertPixels, PaletteTargetsCopyIndicesOrTakeTheNearestEntry)
{
    const PixelFormat gray = Format(MakeGrayFormat), rgb332 = Format(MakeRgb332Format), xrgb8 = Format(MakeXrgb8Format);
    const unsigned char indices[3] = {5, 200, 17};
    unsigned char out[3] = {0, 0, 0};
    ConvertPixelsOptions options{};
    const ImageRect rect = {0, 0, 3, 1};
    ASSERT_EQ(ConvertPixels(out, 4, &gray, indices, 4, &gray, nullptr, 0, nullptr, 0, 0, &rect, &options), 0);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 200);
    EXPECT_EQ(out[2], 17);
    EXPECT_EQ(options.maxPaletteIndex, 200);
    // Grey levels into the 3-3-2 palette: black; white, first found at index 0x7F (bit 7 is
    // unused); and (17, 17, 17), nearest to black.
    const unsigned char levels[3] = {0, 255, 17};
    ASSERT_EQ(ConvertPixels(out, 4, &rgb332, levels, 4, &gray, nullptr, 0, nullptr, 0, 0, &rect, &options), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0x7F);
    EXPECT_EQ(out[2], 0);
    // Pure red is entry 7; pure green is nearest at 7 << 3 = (0, 255, 85); pure blue at
    // 2 << 5 = (0, 0, 170), since full blue (3 << 5) brings green 145 with it.
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    ASSERT_EQ(ConvertPixels(out, 4, &rgb332, colours, 12, &xrgb8, nullptr, 0, nullptr, 0, 0, &rect, &options), 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 7 << 3);
    EXPECT_EQ(out[2], 2 << 5);
    EXPECT_EQ(options.maxPaletteIndex, 64);
}

TEST(ConvertPixels, PaletteSourcesAreReadThroughTheirEntries)
{
    PixelFormat palette = Format(MakePaletteFormat);
    palette.palette[3] = PaletteEntry{0x30, 0x20, 0x10, 0};
    const PixelFormat argb8 = Format(MakeArgb8Format);
    const unsigned char src[1] = {3};
    uint32_t dst = 0;
    const ImageRect rect = {0, 0, 1, 1};
    ASSERT_EQ(ConvertPixels(&dst, 4, &argb8, src, 4, &palette, nullptr, 0, nullptr, 0, 0, &rect, nullptr), 0);
    EXPECT_EQ(dst, 0xFF102030u);
}

TEST(ConvertPixels, IdenticalLayoutsAreCopiedWithTheSpareBitsSet)
{
    const PixelFormat xrgb8 = Format(MakeXrgb8Format);
    const uint32_t src[4] = {0x00123456u, 0x7F000001u, 1, 2};
    uint32_t dst[4] = {0, 0, 0, 0};
    const ImageRect rect = {0, 0, 2, 1};
    ASSERT_EQ(ConvertPixels(dst, 16, &xrgb8, src, 16, &xrgb8, nullptr, 0, nullptr, 0, 0, &rect, nullptr), 0);
    EXPECT_EQ(dst[0], 0xFF123456u);
    EXPECT_EQ(dst[1], 0xFF000001u);
    EXPECT_EQ(dst[2], 0u);  // outside the rectangle
}

TEST(ConvertPixels, TwentyFourBitRowsWidenToThirtyTwoBitsWithFullTopBytes)
{
    // 24-bit rows into ARGB8 (full alpha) and XRGB8 (spare bits set), over rectangles whose
    // widths leave 0 to 3 pixels after each group of four, placed at an offset in a wider
    // target, with and without dither: every written pixel is its source colour, and the
    // pixels around the rectangle stay untouched.
    const PixelFormat rgb24 = Format(MakeRgb24Format);
    const int srcWidth = 11, srcHeight = 3, srcPitch = 36;  // padded rows
    std::vector<unsigned char> src(static_cast<size_t>(srcPitch) * srcHeight, 0xEE);
    for (int y = 0; y < srcHeight; ++y) {
        for (int x = 0; x < srcWidth; ++x) {
            unsigned char* p = &src[static_cast<size_t>(y) * srcPitch + x * 3];
            p[0] = static_cast<unsigned char>(x * 23 + y);       // blue
            p[1] = static_cast<unsigned char>(200 - x * 7 + y);  // green
            p[2] = static_cast<unsigned char>(x * 41 + y * 3);   // red
        }
    }
    for (int (*make)(PixelFormat*) : {MakeArgb8Format, MakeXrgb8Format}) {
        const PixelFormat target = Format(make);
        for (int left : {0, 1, 2}) {
            for (int width = 1; width + left <= srcWidth; ++width) {
                for (int dither : {0, 1}) {
                    const int dstWidth = 16, dstX = 3, dstY = 1;
                    std::vector<uint32_t> dst(static_cast<size_t>(dstWidth) * 5, 0x12345678u);
                    ConvertPixelsOptions options{};
                    options.dither = dither;
                    const ImageRect rect = {left, 1, left + width, 3};
                    ASSERT_EQ(ConvertPixels(dst.data(), dstWidth * 4, &target, src.data(), srcPitch, &rgb24, nullptr, 0,
                                            nullptr, dstX, dstY, &rect, &options), 0);
                    for (int y = 0; y < 5; ++y) {
                        for (int x = 0; x < dstWidth; ++x) {
                            const uint32_t got = dst[static_cast<size_t>(y) * dstWidth + x];
                            const int sx = x - dstX + left, sy = y - dstY + 1;
                            const bool inside = x >= dstX && x < dstX + width && y >= dstY && y < dstY + 2;
                            uint32_t want = 0x12345678u;
                            if (inside) {
                                const unsigned char* p = &src[static_cast<size_t>(sy) * srcPitch + sx * 3];
                                want = 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
                            }
                            ASSERT_EQ(got, want) << "left " << left << " width " << width << " dither " << dither
                                                 << " at " << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(ConvertPixels, RefusesBlockFormatsAndEmptyRectangles)
{
    PixelFormat dxt = Format(MakeArgb8Format);
    dxt.blockFormat = 1;
    const PixelFormat argb8 = Format(MakeArgb8Format);
    uint32_t a[4] = {}, b[4] = {};
    const ImageRect rect = {0, 0, 2, 2};
    EXPECT_EQ(ConvertPixels(a, 8, &argb8, b, 8, &dxt, nullptr, 0, nullptr, 0, 0, &rect, nullptr), -1);
    EXPECT_EQ(ConvertPixels(a, 8, &dxt, b, 8, &argb8, nullptr, 0, nullptr, 0, 0, &rect, nullptr), -1);
    const ImageRect empty = {1, 1, 1, 2};
    EXPECT_EQ(ConvertPixels(a, 8, &argb8, b, 8, &argb8, nullptr, 0, nullptr, 0, 0, &empty, nullptr), -1);
    EXPECT_EQ(ConvertPixels(a, 8, &argb8, b, 8, &argb8, nullptr, 0, nullptr, 0, 0, nullptr, nullptr), -1);
}

}  // namespace
