// PNG files of every colour type (packed depths, 16-bit, transparency, interlaced) and JPEG
// files (colour, grey, cut short), decoded through libpng and libjpeg over engine streams.
#include <gtest/gtest.h>

#include <string>

#include "QzBaseImage.h"
#include "QzMemory.h"
#include "test_image_decode_support.h"

namespace {

using fx::Bytes;
using fx::Decoded;
using fx::DecodeWith;
using fx::ExpectPixels;
using fx::Rgba;

// Builds a greyscale description whose samples follow (x*3 + y*7) mod 2^depth, so every depth gets
// a spread of levels. For example, at depth 2 the pixel (1,1) gives 10 % 4 = 2.
fx::PngImage GreyPng(int width, int height, int depth, bool interlaced)
{
    fx::PngImage png;
    png.width = width;
    png.height = height;
    png.bitDepth = depth;
    png.colorType = 0;
    png.interlaced = interlaced;
    // top is the largest sample the depth allows: 1 at depth 1, 15 at depth 4, 65535 at depth 16.
    const int top = (1 << depth) - 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) png.samples.push_back(static_cast<uint16_t>((x * 3 + y * 7) % (top + 1)));
    }
    return png;
}

TEST(PngDecoder, GreyImagesOfEveryDepthBecomeGreyPalettes)
{
    // Five depths times two interlace settings gives ten decodes. An 11-pixel row does not fill
    // whole bytes at depths 1, 2 and 4, so the unpacking of partial bytes is exercised too.
    for (int depth : {1, 2, 4, 8, 16}) {
        for (bool interlaced : {false, true}) {
            const fx::PngImage png = GreyPng(11, 9, depth, interlaced);
            const std::string name = "grey " + std::to_string(depth) + (interlaced ? " interlaced" : "");
            Decoded d;
            DecodeWith(DecodePng, fx::MakePng(png), &d);
            ASSERT_EQ(d.result, 0) << name;
            EXPECT_EQ(d.image.format.bytesPerPixel, 1) << name;
            // At every depth, even 1-bit, index 200 is expected to hold red 200. The grey palette
            // is therefore a full 256-level ramp, not one sized to the file's depth.
            EXPECT_EQ(d.image.format.palette[200].red, 200) << name;
            ExpectPixels(&d.image, 11, 9, [&](int x, int y) {
                const int s = png.samples[static_cast<size_t>(y) * 11 + x];
                // Packed depths are scaled up to 8 bits; 16-bit samples keep their high byte.
                const int v = depth == 16 ? s >> 8 : s * 255 / ((1 << depth) - 1);
                // Alpha is left 0 because ExpectPixels is called with alpha false and zeroes both
                // sides anyway.
                return Rgba{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0};
            }, false, name.c_str());
        }
    }
}

TEST(PngDecoder, PaletteImagesKeepTheirIndicesUnlessTransparencyExpandsThem)
{
    for (int depth : {1, 2, 4, 8}) {
        for (bool interlaced : {false, true}) {
            // The colour count is capped at 16: depth 1 gives 2 colours, depth 2 gives 4, and
            // depths 4 and 8 both give 16. An 8-bit file therefore uses only the first 16 entries.
            const int colours = 1 << (depth < 4 ? depth : 4);
            const fx::IndexedPicture p = fx::MakeIndexedPicture(10, 7, colours);
            fx::PngImage png;
            png.width = p.width;
            png.height = p.height;
            png.bitDepth = depth;
            png.colorType = 3;
            png.interlaced = interlaced;
            png.palette = p.palette;
            for (uint8_t i : p.indices) png.samples.push_back(i);
            const std::string name = "palette " + std::to_string(depth) + (interlaced ? " interlaced" : "");
            Decoded d;
            DecodeWith(DecodePng, fx::MakePng(png), &d);
            ASSERT_EQ(d.result, 0) << name;
            ASSERT_EQ(d.image.format.bytesPerPixel, 1) << name;
            for (int y = 0; y < p.height; ++y) {
                // Raw indices are checked as well as colours, so the decoder must keep the file's
                // palette order rather than merely reproduce the colours.
                for (int x = 0; x < p.width; ++x) ASSERT_EQ(GetPaletteIndexPixel(&d.image, x, y), p.At(x, y)) << name;
            }
            ExpectPixels(&d.image, p.width, p.height, [&](int x, int y) { return p.palette[p.At(x, y)]; }, false, name.c_str());

            // With a transparency chunk the picture comes out as ARGB.
            for (int i = 0; i < colours; ++i) png.transparency.push_back(static_cast<uint8_t>(i * 16));
            Decoded expanded;
            DecodeWith(DecodePng, fx::MakePng(png), &expanded);
            ASSERT_EQ(expanded.result, 0) << name;
            // Once tRNS is present, the single-byte indexed form gives way to 4-byte pixels with
            // alpha in the top byte.
            EXPECT_EQ(expanded.image.format.bytesPerPixel, 4) << name;
            EXPECT_EQ(expanded.image.format.alphaMask, 0xFF000000u) << name;
            ExpectPixels(&expanded.image, p.width, p.height, [&](int x, int y) {
                Rgba c = p.palette[p.At(x, y)];
                // Alpha follows the index through the tRNS table, e.g. index 15 gets 15*16 = 240.
                c.a = static_cast<uint8_t>(p.At(x, y) * 16);
                return c;
            }, true, (name + " with tRNS").c_str());
        }
    }
}

TEST(PngDecoder, ColourImagesWithAndWithoutAlpha)
{
    const fx::Picture p = fx::MakeColourPicture(6, 5);
    const struct {
        const char* name;
        int colorType, depth;
        bool interlaced;
    } cases[] = {
        {"rgb 8", 2, 8, false}, {"rgb 16", 2, 16, false}, {"rgb 8 interlaced", 2, 8, true},
        {"rgba 8", 6, 8, false}, {"rgba 16", 6, 16, false}, {"rgba 8 interlaced", 6, 8, true},
    };
    for (const auto& c : cases) {
        fx::PngImage png;
        png.width = p.width;
        png.height = p.height;
        png.bitDepth = c.depth;
        png.colorType = c.colorType;
        png.interlaced = c.interlaced;
        for (const Rgba& px : p.pixels) {
            const uint8_t channels[4] = {px.r, px.g, px.b, px.a};
            for (int k = 0; k < (c.colorType == 6 ? 4 : 3); ++k) {
                // A 16-bit sample carries the 8-bit value in its high byte and 0x99 in its low
                // byte, e.g. 0x40 becomes 0x4099. An exact match afterwards proves the low byte is
                // dropped, not rounded into the result.
                png.samples.push_back(c.depth == 16 ? static_cast<uint16_t>(channels[k] << 8 | 0x99) : channels[k]);
            }
        }
        Decoded d;
        DecodeWith(DecodePng, fx::MakePng(png), &d);
        ASSERT_EQ(d.result, 0) << c.name;
        const bool alpha = c.colorType == 6;
        // 16-bit input still decodes to 3 or 4 bytes per pixel, and alpha bits appear only for
        // colour type 6.
        EXPECT_EQ(d.image.format.bytesPerPixel, alpha ? 4 : 3) << c.name;
        EXPECT_EQ(d.image.format.alphaBits, alpha ? 8 : 0) << c.name;
        ExpectPixels(&d.image, p.width, p.height, [&](int x, int y) { return p.At(x, y); }, alpha, c.name);
    }
}

TEST(PngDecoder, RgbTransparencyGivesAlphaZeroOnTheKeyColourOnly)
{
    const fx::Picture p = fx::MakeColourPicture(4, 3);
    fx::PngImage png;
    png.width = 4;
    png.height = 3;
    png.colorType = 2;
    for (const Rgba& px : p.pixels) {
        for (uint8_t v : {px.r, px.g, px.b}) png.samples.push_back(v);
    }
    const Rgba key = p.At(2, 1);
    // Each channel of the key colour is written as two bytes, a high byte 0 then the 8-bit value,
    // which is the 16-bit-per-channel form the truecolour transparency chunk uses.
    png.transparency = {0, key.r, 0, key.g, 0, key.b};
    Decoded d;
    DecodeWith(DecodePng, fx::MakePng(png), &d);
    ASSERT_EQ(d.result, 0);
    ExpectPixels(&d.image, 4, 3, [&](int x, int y) {
        Rgba c = p.At(x, y);
        c.a = x == 2 && y == 1 ? 0 : 255;
        return c;
    }, true, "rgb tRNS");
}

TEST(PngDecoder, GreyWithAlphaKeepsTheGreyLevelAndIgnoresTheAlpha)
{
    fx::PngImage png;
    png.width = 3;
    png.height = 2;
    // Colour type 4 is grey plus alpha. Each pixel i is pushed as grey i*40 followed by alpha 255
    // - i.
    png.colorType = 4;
    for (int i = 0; i < 6; ++i) {
        png.samples.push_back(static_cast<uint16_t>(i * 40));
        png.samples.push_back(static_cast<uint16_t>(255 - i));
    }
    Decoded d;
    DecodeWith(DecodePng, fx::MakePng(png), &d);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.format.bitsPerPixel, 16);
    // The alpha byte lands in the spare bits (0xFF00) rather than in alpha bits. So although
    // ExpectPixels compares alpha here, the expected alpha is 0.
    EXPECT_EQ(d.image.format.spareMask, 0xFF00u);
    EXPECT_EQ(d.image.format.alphaBits, 0);
    ExpectPixels(&d.image, 3, 2, [](int x, int y) {
        // The pixel index is y*3 + x, so (2,1) is pixel 5 with grey 200.
        const uint8_t v = static_cast<uint8_t>((y * 3 + x) * 40);
        return Rgba{v, v, v, 0};
    }, true, "grey alpha");
}

// ---- JPEG -------------------------------------------------------------------------------
// Four flat 16 x 16 tiles: flat areas survive compression almost unchanged.
const Rgba kTiles[4] = {{200, 30, 40, 255}, {20, 180, 60, 255}, {30, 50, 220, 255}, {240, 240, 240, 255}};
// Picks one tile of a 2 x 2 grid by (y/16)*2 + x/16. For example, (20,5) gives tile 1 (green) and
// (5,20) gives tile 2 (blue).
Rgba TileAt(int x, int y) { return kTiles[(y / 16) * 2 + x / 16]; }

Bytes ColourJpeg()
{
    Bytes samples;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Rgba c = TileAt(x, y);
            samples.insert(samples.end(), {c.r, c.g, c.b});
        }
    }
    return fx::MakeJpeg(32, 32, 3, samples, 95);
}

TEST(JpegDecoder, ColourAndGreyPicturesWithinTolerance)
{
    Decoded colour;
    DecodeWith(DecodeJpeg, ColourJpeg(), &colour);
    ASSERT_EQ(colour.result, 0);
    EXPECT_EQ(colour.image.format.bytesPerPixel, 3);
    // Pitch 96 is 32 pixels times 3 bytes, so rows carry no padding.
    EXPECT_EQ(colour.image.pitch, 96);
    // Away from the tiles' edges, where chroma subsampling blurs.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Keeps only x%16 and y%16 in 3..12, a 10 x 10 core of each tile.
            if (x % 16 < 3 || x % 16 > 12 || y % 16 < 3 || y % 16 > 12) continue;
            const Rgba got = fx::PixelOf(&colour.image, x, y), want = TileAt(x, y);
            // The limit of 12 applies to the sum of the three channel differences, not to each
            // channel.
            ASSERT_LE(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b), 12)
                << x << "," << y << " " << fx::Describe(got) << " for " << fx::Describe(want);
        }
    }
    Bytes grey;
    for (int y = 0; y < 16; ++y) {
        // Three vertical bands 8 pixels wide, at levels 30, 128 and 250.
        for (int x = 0; x < 24; ++x) grey.push_back(static_cast<uint8_t>(x < 8 ? 30 : x < 16 ? 128 : 250));
    }
    Decoded g;
    DecodeWith(DecodeJpeg, fx::MakeJpeg(24, 16, 1, grey, 95), &g);
    ASSERT_EQ(g.result, 0);
    EXPECT_EQ(g.image.format.bytesPerPixel, 1);
    EXPECT_EQ(g.image.pitch, 24);
    // The trailing 3 is a per-channel tolerance, applied because the data went through lossy
    // compression.
    ExpectPixels(&g.image, 24, 16, [&](int x, int y) {
        const uint8_t v = grey[static_cast<size_t>(y) * 24 + x];
        return Rgba{v, v, v, 0};
    }, false, "grey", 3);
}

TEST(JpegDecoder, AFileCutShortStillDecodesToItsFullSize)
{
    // Cut in the middle of the compressed scan, after the start-of-scan marker.
    const Bytes whole = ColourJpeg();
    size_t scan = 0;
    // Looks for the bytes 0xFF 0xDA. Testing scan == 0 in the condition stops the loop at the
    // first match, and a marker at offset 0 would count as not found.
    for (size_t i = 0; i + 1 < whole.size() && scan == 0; ++i) {
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) scan = i;
    }
    ASSERT_GT(scan, 0u);
    // Keeps everything before the marker plus half of the bytes from the marker onwards, i.e. scan
    // + (size - scan)/2.
    const Bytes half(whole.begin(), whole.begin() + static_cast<long>(scan + (whole.size() - scan) / 2));
    Decoded d;
    DecodeWith(DecodeJpeg, half, &d);
    // Truncation is expected to succeed, with the full dimensions taken from the header.
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.width, 32);
    EXPECT_EQ(d.image.height, 32);
    // The top-left tile came before the cut.
    const Rgba got = fx::PixelOf(&d.image, 8, 8);
    EXPECT_LE(std::abs(got.r - kTiles[0].r) + std::abs(got.g - kTiles[0].g) + std::abs(got.b - kTiles[0].b), 12);
}

TEST(JpegDecoder, EmptyAndForeignDataAreRefusedWithoutLeaks)
{
    // Each Decoded frees its image when it leaves scope, so the count must return to this value
    // once all three refusals are done.
    const int blocks = GetMemoryBlockCount();
    const Bytes png = fx::MakePng(GreyPng(2, 2, 8, false));
    const Bytes jpeg = ColourJpeg();
    // The first two bytes of a valid JPEG, cut off before any other marker.
    const Bytes headerOnly(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes* bytes : {&png, &headerOnly}) {
        Decoded d;
        DecodeWith(DecodeJpeg, *bytes, &d);
        EXPECT_NE(d.result, 0);
        EXPECT_EQ(d.image.pixels, nullptr);
    }
    Decoded empty;
    DecodeWith(DecodeJpeg, Bytes{}, &empty);
    EXPECT_NE(empty.result, 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

}  // namespace
