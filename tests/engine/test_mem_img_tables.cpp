// Software image surfaces: the arithmetic tables, the blend-graph table, the run table and
// premultiplied plane built by whole-image transfers, transfers from base images of every
// kind, and loading from files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "QzMemImg.h"
#include "test_mem_img_fixture.h"
#include "QzMemory.h"
#include "QzTestSupport.h"
#include "test_image_fixtures.h"

namespace {

using memimgtest::Surface;
// Owns a base image and frees it on every exit from a test, including a failed ASSERT.
struct Picture {
    BASEIMAGE b{};
    ~Picture() { FreeBaseImage(&b); }
};

// Each test starts with the image system set up and ends it afterwards, so every table read comes
// from a fresh initialisation.
class MemImgTables : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitMemImgSystem(), 0); }
    void TearDown() override { EndMemImgSystem(); }
};

// MemImgProductRow(i)[j] is i x (j - 255) / 255, truncated toward zero, so j from 0 to 510 covers
// signed values from -255 to 255. For example, 200 x 1 / 255 is 0.78, which gives 0.
TEST_F(MemImgTables, ProductScaleAndSixBitEntries)
{
    const struct { int i, j, value; } products[] = {
        {128, 255 + 160, 80},     // 128*160/255 = 80.3
        {128, 255 - 20, -10},     // -2560/255 = -10.04, toward zero
        {255, 255 - 255, -255},
        {0, 511, 0},
        {200, 255 + 1, 0},        // 200/255
        {255, 255 + 255, 255},
    };
    for (const auto& p : products) EXPECT_EQ(MemImgProductRow(p.i)[p.j], p.value) << p.i << "," << p.j;
    // MemImgScaleRow(i)[k] is i x k / 255, truncated: 64 x 50 = 3200, and 3200 / 255 = 12.5, which
    // gives 12.
    const struct { int i, k, value; } scales[] = {{128, 200, 100}, {255, 77, 77}, {64, 50, 12}, {0, 255, 0}, {254, 254, 253}};
    for (const auto& s : scales) EXPECT_EQ(MemImgScaleRow(s.i)[s.k], s.value) << s.i << "," << s.k;
    const unsigned char* six = MemImgSixBitTable();
    // The six-bit table is indexed by weight w, then y, then x, each from 0 to 63. Its entry is (y
    // x w + x x (63 - w)) / 63, so w = 63 gives y and w = 0 gives x.
    auto at = [&](int w, int y, int x) { return six[(w * 64 + y) * 64 + x]; };
    EXPECT_EQ(at(21, 63, 0), 21);        // 63*21/63
    EXPECT_EQ(at(10, 20, 40), 36);       // (200 + 2120)/63 = 36.8
    EXPECT_EQ(at(63, 5, 60), 5);
    EXPECT_EQ(at(0, 5, 60), 60);
}

// The expected entries follow entry i = i x 256 / (border + 1) - p' + 256, clamped to 0..255. With
// progress 0 this gives 256 or more, which is clamped to 255 everywhere.
TEST_F(MemImgTables, BlendGraphTableFromProgressAndBorder)
{
    SetMemImgBlendGraphParam(0, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(MemImgBlendGraphTable()[i], 255) << i;
    // p' = 255 * (65536 + 256) / 256 = 65535; entry i = 256 i - 65279: only 255 stays above 0.
    SetMemImgBlendGraphParam(255, 0);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(MemImgBlendGraphTable()[i], 0) << i;
    // 256 x 255 - 65279 = 1.
    EXPECT_EQ(MemImgBlendGraphTable()[255], 1);
    // p' = 64 * (512 + 256) / 256 = 192; entry i = 2 i + 64 up to 255.
    SetMemImgBlendGraphParam(64, 127);
    EXPECT_EQ(MemImgBlendGraphTable()[0], 64);
    // 2 x 95 + 64 = 254. At 96 the formula gives 256, which is clamped to 255.
    EXPECT_EQ(MemImgBlendGraphTable()[95], 254);
    EXPECT_EQ(MemImgBlendGraphTable()[96], 255);
    EXPECT_EQ(MemImgBlendGraphTable()[200], 255);
}

// Each run byte holds its kind in the top two bits and the count minus one in the low six bits. In
// the bytes below, 0x00 skips, 0x40 is opaque, 0x80 is blended, and 0xC0 ends the row. So at most
// 64 pixels fit in one byte.
TEST_F(MemImgTables, AColourKeyRunOfAHundredPixelsSplitsIntoSixtyFourAndThirtySix)
{
    Picture pic;
    ASSERT_EQ(CreateBaseImageXrgb8(100, 2, &pic.b), 0);
    for (int x = 0; x < 100; ++x) {
        SetBaseImagePixel(&pic.b, x, 0, 255, 0, 255, 255);
        SetBaseImagePixel(&pic.b, x, 1, x < 3 || x >= 97 ? 10 : 255, 0, 255, 255);
    }
    Surface s;
    // The key is encoded in the store's own layout (type 1, no palette, no alpha), so it matches
    // the transferred (255, 0, 255) pixels.
    const uint32_t key = EncodeColor(MemImgStoreFormat(1, 0, 0), 255, 0, 255, 255);
    ASSERT_EQ(SetupMemImg(&s.m, 100, 2, -1, key, 1, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(TransferBaseImageToMemImg(&pic.b, nullptr, &s.m, 0, 0, 100, 2, 0, 0, 1), 0);
    // A transfer of the whole image rebuilds the run table and marks it valid.
    ASSERT_EQ(s.m.body->runTableValid, 1);
    const unsigned char* row0 = s.m.body->runTable;
    // Row 0 is all key: 0x3F is 64 skipped pixels, and 0x23 is the remaining 36.
    EXPECT_EQ(row0[0], 0x3F);
    EXPECT_EQ(row0[1], 0x23);
    EXPECT_EQ(row0[2], 0xC0);
    // The test reads row 1 starting 105 bytes after row 0.
    const unsigned char* row1 = s.m.body->runTable + 105;
    // 3 opaque, 94 keyed (64 + 30), 3 opaque
    const unsigned char expect1[] = {0x42, 0x3F, 0x1D, 0x42, 0xC0};
    for (size_t i = 0; i < sizeof expect1; ++i) EXPECT_EQ(row1[i], expect1[i]) << i;
}

// In both store types the alphas 0, 0, 255, 128 give one run each of skipped, opaque and blended
// pixels. Alpha stores of type 0 take 4 bytes per pixel, so pixel 3 sits at byte 12 in both types.
TEST_F(MemImgTables, AlphaStoresGetThreeRunKindsAndAPremultipliedPlane)
{
    Picture pic;
    ASSERT_EQ(CreateBaseImageArgb8(4, 1, &pic.b), 0);
    SetBaseImagePixel(&pic.b, 0, 0, 200, 100, 50, 0);
    SetBaseImagePixel(&pic.b, 1, 0, 200, 100, 50, 0);
    SetBaseImagePixel(&pic.b, 2, 0, 200, 100, 50, 255);
    SetBaseImagePixel(&pic.b, 3, 0, 200, 100, 50, 128);
    for (int type = 0; type < 2; ++type) {
        Surface s;
        ASSERT_EQ(SetupMemImg(&s.m, 4, 1, -1, 0, type, 0, 1, 1, nullptr), 0);
        ASSERT_EQ(TransferBaseImageToMemImg(&pic.b, nullptr, &s.m, 0, 0, 4, 1, 0, 0, 0), 0);
        EXPECT_EQ(s.m.body->premultipliedValid, 1);
        EXPECT_EQ(s.m.body->runTableValid, 1);
        // 0x01 covers two skipped pixels, then one opaque pixel, one blended pixel, and the end of
        // the row.
        const unsigned char runs[] = {0x01, 0x40, 0x80, 0xC0};
        for (size_t i = 0; i < sizeof runs; ++i) EXPECT_EQ(s.m.body->runTable[i], runs[i]) << "type " << type << " " << i;
        uint32_t pre;
        // The four bytes are copied out, so the read needs no alignment.
        std::memcpy(&pre, s.m.premultiplied + 3 * 4, 4);
        if (type == 1) {
            // 200*128>>8 = 100, 100*128>>8 = 50, 50*128>>8 = 25, alpha kept in the top byte
            EXPECT_EQ(GetMemImgPixel(&s.m, 3, 0), 0x80C86432u);
            EXPECT_EQ(pre, 0x80643219u);
        } else {
            // 5-6-5 of (200, 100, 50) is (25, 25, 6); times 128 >> 8: (12, 12, 3); alpha at
            // 0xFF0000, and the spare top byte set as every conversion sets spare bits
            EXPECT_EQ(GetMemImgPixel(&s.m, 3, 0), 0xFF800000u | (25u << 11) | (25u << 5) | 6u);
            EXPECT_EQ(pre, 0xFF800000u | (12u << 11) | (12u << 5) | 3u);
        }
    }
}

// The transfer arguments are source x, y, width, height, then destination x, y. Anything outside
// either image is clipped away.
TEST_F(MemImgTables, PartialTransfersClipAndLeaveTheTablesStale)
{
    Picture pic;
    ASSERT_EQ(CreateBaseImageXrgb8(3, 3, &pic.b), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) SetBaseImagePixel(&pic.b, x, y, 10 * x, 10 * y, 7, 255);
    Surface s;
    ASSERT_EQ(SetupMemImg(&s.m, 4, 4, -1, 0, 1, 0, 0, 1, nullptr), 0);
    FillMemImg(&s.m, nullptr, 0);
    ASSERT_EQ(TransferBaseImageToMemImg(&pic.b, nullptr, &s.m, 0, 0, 3, 3, 0, 0, 0), 0);
    // Only the full 3 x 3 transfer leaves the run table valid.
    EXPECT_EQ(s.m.body->runTableValid, 1);
    // From source (1, 1) to destination (2, 2): only a 2x2 fits.
    FillMemImg(&s.m, nullptr, 0);
    // The 5 x 5 request from source (1, 1) to destination (2, 2) clips to 2 x 2. A partial
    // transfer marks the table stale.
    ASSERT_EQ(TransferBaseImageToMemImg(&pic.b, nullptr, &s.m, 1, 1, 5, 5, 2, 2, 0), 0);
    EXPECT_EQ(s.m.body->runTableValid, 0);
    // Destination (2, 2) holds source (1, 1): red 10, green 10, blue 7. Destination (3, 3) holds
    // source (2, 2).
    EXPECT_EQ(GetMemImgPixel(&s.m, 2, 2), 0xFF000000u | (10u << 16) | (10u << 8) | 7u);
    EXPECT_EQ(GetMemImgPixel(&s.m, 3, 3), 0xFF000000u | (20u << 16) | (20u << 8) | 7u);
    EXPECT_EQ(GetMemImgPixel(&s.m, 1, 2), 0u);
    // A negative destination moves the source origin.
    FillMemImg(&s.m, nullptr, 0);
    // With destination x -2, source column 2 lands at column 0, so (0, 1) holds source (2, 1).
    // Column 1 would need source column 3, which does not exist.
    ASSERT_EQ(TransferBaseImageToMemImg(&pic.b, nullptr, &s.m, 0, 0, 3, 3, -2, 0, 0), 0);
    EXPECT_EQ(GetMemImgPixel(&s.m, 0, 1), 0xFF000000u | (20u << 16) | (10u << 8) | 7u);
    EXPECT_EQ(GetMemImgPixel(&s.m, 1, 0), 0u);
}

TEST_F(MemImgTables, AlphaImagesColourKeysPalettesAndSingleChannels)
{
    // An alpha image's red channel becomes the alpha of an alpha store.
    Picture colour, alpha;
    ASSERT_EQ(CreateBaseImageXrgb8(2, 1, &colour.b), 0);
    ASSERT_EQ(CreateBaseImageXrgb8(2, 1, &alpha.b), 0);
    SetBaseImagePixel(&colour.b, 0, 0, 1, 2, 3, 255);
    SetBaseImagePixel(&colour.b, 1, 0, 255, 0, 255, 255);
    SetBaseImagePixel(&alpha.b, 0, 0, 90, 0, 0, 255);
    SetBaseImagePixel(&alpha.b, 1, 0, 0, 0, 0, 255);
    Surface withAlpha;
    ASSERT_EQ(SetupMemImg(&withAlpha.m, 2, 1, -1, 0, 1, 0, 1, 1, nullptr), 0);
    ASSERT_EQ(TransferBaseImageToMemImg(&colour.b, &alpha.b, &withAlpha.m, 0, 0, 2, 1, 0, 0, 0), 0);
    // The alpha image's red 90 becomes the alpha byte 0x5A above the colour 01 02 03.
    EXPECT_EQ(GetMemImgPixel(&withAlpha.m, 0, 0), 0x5A010203u);
    EXPECT_EQ(withAlpha.m.body->runTable[0], 0x80);   // alpha 90: blended
    EXPECT_EQ(withAlpha.m.body->runTable[1], 0x00);   // alpha 0: skipped
    // Without an alpha image the colour key of an alpha store gives alpha 0.
    Surface keyed;
    // The key is encoded with the alpha layout (type 1, alpha set) to match this store.
    const uint32_t key = EncodeColor(MemImgStoreFormat(1, 0, 1), 255, 0, 255, 255);
    ASSERT_EQ(SetupMemImg(&keyed.m, 2, 1, -1, key, 1, 0, 1, 0, nullptr), 0);
    ASSERT_EQ(TransferBaseImageToMemImg(&colour.b, nullptr, &keyed.m, 0, 0, 2, 1, 0, 0, 1), 0);
    EXPECT_EQ(GetMemImgPixel(&keyed.m, 0, 0), 0xFF010203u);
    // The key pixel keeps its colour and gets alpha 0.
    EXPECT_EQ(GetMemImgPixel(&keyed.m, 1, 0), 0x00FF00FFu);

    // A palette picture into palette stores: indices copied, entries in the store's layout.
    Picture indexed;
    ASSERT_EQ(CreateBaseImageRgb332(3, 1, &indexed.b), 0);
    SetPaletteEntry(&indexed.b, 0, 0, 0, 0, 0);
    SetPaletteEntry(&indexed.b, 5, 200, 100, 50, 0);
    SetPaletteIndexPixel(&indexed.b, 0, 0, 5);
    SetPaletteIndexPixel(&indexed.b, 1, 0, 0);
    SetPaletteIndexPixel(&indexed.b, 2, 0, 2);
    for (int type = 0; type < 2; ++type) {
        Surface pal;
        // The palette flag is set and the key is 0, so the key is palette index 0.
        ASSERT_EQ(SetupMemImg(&pal.m, 3, 1, -1, 0, type, 1, 0, 1, nullptr), 0);
        ASSERT_EQ(TransferBaseImageToMemImg(&indexed.b, nullptr, &pal.m, 0, 0, 3, 1, 0, 0, 1), 0);
        EXPECT_EQ(GetMemImgPixel(&pal.m, 0, 0), 5u);
        EXPECT_EQ(GetMemImgPixel(&pal.m, 2, 0), 2u);
        // The colour count reaches the highest index used, 5, plus one. Index 2 is stored even
        // though its entry was never set.
        EXPECT_EQ(pal.m.body->paletteColorCount, 6);        // highest index 5, plus one
        // (200, 100, 50) becomes 0xC86432 in the 4-byte layout, and (25, 25, 6) in 5-6-5 from 200
        // >> 3, 100 >> 2 and 50 >> 3.
        const uint32_t entry = type == 1 ? 0xC86432u : (25u << 11) | (25u << 5) | 6u;
        EXPECT_EQ(pal.m.body->palette[5], entry) << type;
        EXPECT_EQ(pal.m.body->paletteCopy[5], entry) << type;
        // The key is an index: 0 is skipped, 5 and 2 drawn.
        const unsigned char runs[] = {0x40, 0x00, 0x40, 0xC0};
        for (size_t i = 0; i < sizeof runs; ++i) EXPECT_EQ(pal.m.body->runTable[i], runs[i]) << type << " " << i;
    }
    Surface palFromColour;
    ASSERT_EQ(SetupMemImg(&palFromColour.m, 2, 1, -1, 0, 1, 1, 0, 0, nullptr), 0);
    // A palette store accepts only a palette picture, so an RGB picture is refused.
    EXPECT_EQ(TransferBaseImageToMemImg(&colour.b, nullptr, &palFromColour.m, 0, 0, 2, 1, 0, 0, 0), -1);

    // Single-channel stores take the red channel; 16 bits widen it by 257.
    Surface one, two;
    ASSERT_EQ(SetupMemImg(&one.m, 2, 1, -1, 0, 2, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&two.m, 2, 1, -1, 0, 3, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(TransferBaseImageToMemImg(&colour.b, nullptr, &one.m, 0, 0, 2, 1, 0, 0, 0), 0);
    ASSERT_EQ(TransferBaseImageToMemImg(&colour.b, nullptr, &two.m, 0, 0, 2, 1, 0, 0, 0), 0);
    EXPECT_EQ(GetMemImgPixel(&one.m, 0, 0), 1u);
    EXPECT_EQ(GetMemImgPixel(&one.m, 1, 0), 255u);
    // 1 x 257 = 257, and 255 x 257 = 0xFFFF.
    EXPECT_EQ(GetMemImgPixel(&two.m, 0, 0), 257u);
    EXPECT_EQ(GetMemImgPixel(&two.m, 1, 0), 0xFFFFu);
}

// Writes in binary mode, so the PNG bytes reach the file unchanged.
void WriteBytes(const std::string& path, const fx::Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(MemImgTables, LoadingFilesPicksAlphaPaletteAndTheColourKey)
{
    qztest::ScopedTempDir dir;
    fx::PngImage rgba;
    rgba.width = 2;
    rgba.height = 1;
    // PNG colour type 6 is RGBA with 8-bit samples, and colour type 2 below is RGB.
    rgba.colorType = 6;
    rgba.samples = {200, 100, 50, 128, 1, 2, 3, 0};
    WriteBytes("rgba.png", fx::MakePng(rgba));
    fx::PngImage rgb;
    rgb.width = 3;
    rgb.height = 1;
    rgb.colorType = 2;
    rgb.samples = {255, 0, 255, 9, 8, 7, 255, 0, 255};
    WriteBytes("rgb.png", fx::MakePng(rgb));

    const int blocksBefore = GetMemoryBlockCount();
    {
        Surface s;
        // The fourth argument 1 gives an alpha store, and the loaded store comes with valid runs
        // and a premultiplied plane.
        ASSERT_EQ(LoadMemImg("rgba.png", &s.m, 0xFF00FF, 1, 0), 0);
        EXPECT_EQ(s.m.body->alphaFlag, 1);
        EXPECT_EQ(s.m.body->runTableValid, 1);
        EXPECT_EQ(s.m.body->premultipliedValid, 1);
        // The RGBA sample (200, 100, 50, 128) becomes 0x80C86432.
        EXPECT_EQ(GetMemImgPixel(&s.m, 0, 0), 0x80C86432u);
        Surface k;
        // With argument 0 the store is type 0 without alpha, and the key 0xFF00FF is converted to
        // 5-6-5.
        ASSERT_EQ(LoadMemImg("rgb.png", &k.m, 0xFF00FF, 0, 0), 0);
        EXPECT_EQ(k.m.body->alphaFlag, 0);
        EXPECT_EQ(k.m.body->type, 0);
        EXPECT_EQ(k.m.body->colorKey, 0xF81Fu);              // (255, 0, 255) in 5-6-5
        // The key pixels at columns 0 and 2 are skipped, and column 1 is opaque.
        const unsigned char runs[] = {0x00, 0x40, 0x00, 0xC0};
        for (size_t i = 0; i < sizeof runs; ++i) EXPECT_EQ(k.m.body->runTable[i], runs[i]) << i;
        // After the default type is set to 1, a load with -1 uses that default.
        SetMemImgDefaultType(1);
        Surface d;
        ASSERT_EQ(LoadMemImg("rgb.png", &d.m, 0, -1, 0), 0);
        EXPECT_EQ(d.m.body->type, 1);
        EXPECT_EQ(GetMemImgPixel(&d.m, 1, 0), 0xFF090807u);
        Surface missing;
        // A missing file fails and leaves the view invalid.
        EXPECT_EQ(LoadMemImg("none.png", &missing.m, 0, 1, 0), -1);
        EXPECT_EQ(IsValidMemImg(&missing.m), 0);
    }
    // All stores, including the failed load, are released by the end of the block, with no blocks
    // left behind.
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore);
}

TEST_F(MemImgTables, ScreenImagesAndTheDefaultType)
{
    // A default type of 2 is refused, while 0 is accepted.
    EXPECT_EQ(SetMemImgDefaultType(2), -1);
    ASSERT_EQ(SetMemImgDefaultType(0), 0);
    Surface screen;
    ASSERT_EQ(MakeScreenMemImg(&screen.m, 640, 480, -1), 0);
    EXPECT_EQ(screen.m.body->type, 0);
    // 640 pixels x 2 bytes = 1280, a multiple of 16. Type 1 below doubles it to 2560.
    EXPECT_EQ(screen.m.body->pitch, 1280);
    EXPECT_EQ(screen.m.body->runTable, nullptr);
    EXPECT_EQ(screen.m.body->paletteFlag, 0);
    EXPECT_EQ(screen.m.body->alphaFlag, 0);
    Surface wide;
    ASSERT_EQ(MakeScreenMemImg(&wide.m, 640, 480, 1), 0);
    EXPECT_EQ(wide.m.body->pitch, 2560);
    Surface bad;
    // Screen type 3 is refused.
    EXPECT_EQ(MakeScreenMemImg(&bad.m, 640, 480, 3), -1);
    // The default type is set back to 1 before the fixture ends the system.
    SetMemImgDefaultType(1);
}

}  // namespace
