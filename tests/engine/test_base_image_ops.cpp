// Base images: creation, sizes, single pixels and palette entries, clearing, mirroring,
// copying rectangles, and DXT blocks decoded into ARGB8.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QzBaseImage.h"
#include "QzMemory.h"

namespace {

// The record starts zeroed and is freed on every exit from the scope, including an ASSERT that
// returns early.
struct Image {
    BASEIMAGE b{};
    ~Image() { FreeBaseImage(&b); }
};

TEST(BaseImages, CreatedImagesHaveTheirFormatAndAPitchRoundedToFourBytes)
{
    const struct {
        int (*create)(int, int, BASEIMAGE*);
        int bytes;
        int pitchFor5;
    } cases[] = {{CreateBaseImageArgb8, 4, 20}, {CreateBaseImageXrgb8, 4, 20}, {CreateBaseImageArgb4, 2, 12},
                 {CreateBaseImageRgb24, 3, 16}, {CreateBaseImageRgb332, 1, 8}};
    for (const auto& c : cases) {
        Image image;
        ASSERT_EQ(c.create(5, 3, &image.b), 0);
        EXPECT_EQ(image.b.format.bytesPerPixel, c.bytes);
        EXPECT_EQ(image.b.pitch, c.pitchFor5);
        EXPECT_EQ(image.b.width, 5);
        EXPECT_EQ(image.b.height, 3);
        EXPECT_EQ(image.b.mipLevels, 0);
        EXPECT_NE(image.b.pixels, nullptr);
        // With no mip levels, the byte size is pitch times height.
        EXPECT_EQ(GetBaseImageByteSize(&image.b), c.pitchFor5 * 3);
    }
    BASEIMAGE none;
    // A width of zero or a negative height is refused with -1.
    EXPECT_EQ(CreateBaseImageArgb8(0, 3, &none), -1);
    EXPECT_EQ(CreateBaseImageArgb8(3, -1, &none), -1);
}

TEST(BaseImages, FreeingReleasesThePixelsAndClearsTheRecord)
{
    // The test counts blocks relative to the starting count, so blocks held by earlier tests do
    // not matter; creating the image adds exactly one block, for its pixels.
    const int blocks = GetMemoryBlockCount();
    BASEIMAGE image;
    ASSERT_EQ(CreateBaseImageArgb8(4, 4, &image), 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocks + 1);
    EXPECT_EQ(FreeBaseImage(&image), 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    // Freeing also resets the record's fields, so the stale pointer and sizes do not remain.
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.format.bitsPerPixel, 0);
}

TEST(BaseImages, ByteSizesOfBlockImagesCountEveryMipLevel)
{
    BASEIMAGE image{};
    image.width = 16;
    image.height = 8;
    image.format.blockFormat = 1;
    // A 16 x 8 image is 4 x 2 blocks: format 1 takes 8 bytes per block and format 5 takes 16.
    EXPECT_EQ(GetBaseImageByteSize(&image), 4 * 2 * 8);
    image.format.blockFormat = 5;
    EXPECT_EQ(GetBaseImageByteSize(&image), 4 * 2 * 16);
    image.mipLevels = 3;  // 128, then 32, then at least 8
    // Each further mip level counts as a quarter of the one before, but never less than 8 bytes:
    // 128 / 4 = 32, and 32 / 4 = 8. For format 1 with four levels, 64, 16 and 4 are counted, where
    // 4 is raised to 8, and the last level is 8 again.
    EXPECT_EQ(GetBaseImageByteSize(&image), 128 + 32 + 8);
    image.format.blockFormat = 1;
    image.mipLevels = 4;  // 64, 16, 8, 8
    EXPECT_EQ(GetBaseImageByteSize(&image), 64 + 16 + 8 + 8);
    image.format.blockFormat = 6;
    // A block format the size code does not know gives -1.
    EXPECT_EQ(GetBaseImageByteSize(&image), -1);
    // Plain images with mip levels: each a quarter of the one before.
    BASEIMAGE plain{};
    plain.pitch = 32;
    plain.height = 8;
    plain.mipLevels = 2;
    // 32 * 8 = 256 for level 0, then 256 / 4 = 64.
    EXPECT_EQ(GetBaseImageByteSize(&plain), 256 + 64);
}

TEST(BaseImages, PixelsGoInAndOutThroughTheFormat)
{
    const struct {
        int (*create)(int, int, BASEIMAGE*);
        int r, g, b, a;       // written
        int er, eg, eb, ea;   // read back
    } cases[] = {
        {CreateBaseImageArgb8, 10, 20, 30, 40, 10, 20, 30, 40},
        {CreateBaseImageXrgb8, 10, 20, 30, 40, 10, 20, 30, 0},
        {CreateBaseImageRgb24, 200, 100, 50, 255, 200, 100, 50, 0},
        {CreateBaseImageArgb4, 0xF0, 0x80, 0x10, 0x70, 0xFF, 0x88, 0x11, 0x77},
        // Magenta has no exact 3-3-2 entry: (255, 0, 170) is the nearest.
        {CreateBaseImageRgb332, 255, 0, 255, 255, 255, 0, 170, 0},
    };
    for (const auto& c : cases) {
        Image image;
        ASSERT_EQ(c.create(3, 2, &image.b), 0);
        // Pixel (2, 1) is the last column of the last row of the 3 x 2 image.
        ASSERT_EQ(SetBaseImagePixel(&image.b, 2, 1, c.r, c.g, c.b, c.a), 0);
        int r, g, b, a;
        ASSERT_EQ(GetBaseImagePixel(&image.b, 2, 1, &r, &g, &b, &a), 0);
        EXPECT_EQ(r, c.er);
        EXPECT_EQ(g, c.eg);
        EXPECT_EQ(b, c.eb);
        EXPECT_EQ(a, c.ea);
        // Valid coordinates run from 0 to width - 1 and from 0 to height - 1, so x = 3, y = 2 and
        // negative values are each refused.
        EXPECT_EQ(SetBaseImagePixel(&image.b, 3, 0, 0, 0, 0, 0), -1);
        EXPECT_EQ(SetBaseImagePixel(&image.b, 0, -1, 0, 0, 0, 0), -1);
        EXPECT_EQ(GetBaseImagePixel(&image.b, -1, 0, &r, &g, &b, &a), -1);
        EXPECT_EQ(GetBaseImagePixel(&image.b, 0, 2, &r, &g, &b, &a), -1);
    }
}

TEST(BaseImages, TwentyFourBitPixelsAreStoredLowWordThenHighByte)
{
    Image image;
    ASSERT_EQ(CreateBaseImageRgb24(2, 1, &image.b), 0);
    ASSERT_EQ(SetBaseImagePixel(&image.b, 1, 0, 0x11, 0x22, 0x33, 0), 0);
    // Offset 3 is pixel 1. The value 0x112233 is stored little-endian, so blue comes first and red
    // last.
    const auto* p = static_cast<const unsigned char*>(image.b.pixels) + 3;
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
}

TEST(BaseImages, PaletteEntriesAndIndicesAreCheckedAndKept)
{
    Image image;
    ASSERT_EQ(CreateBaseImageRgb332(4, 2, &image.b), 0);
    EXPECT_EQ(SetPaletteEntry(&image.b, 3, 1, 2, 3, 4), 0);
    int r, g, b, a;
    EXPECT_EQ(GetPaletteEntry(&image.b, 3, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(a, 4);
    // Valid palette indices run from 0 to 255, so 256 and -1 are refused.
    EXPECT_EQ(SetPaletteEntry(&image.b, 256, 1, 2, 3, 4), -1);
    EXPECT_EQ(GetPaletteEntry(&image.b, -1, &r, &g, &b, &a), -1);
    EXPECT_EQ(SetPaletteIndexPixel(&image.b, 1, 1, 3), 0);
    EXPECT_EQ(GetPaletteIndexPixel(&image.b, 1, 1), 3);
    // A palette image's pixel reads back as its palette entry, alpha included.
    EXPECT_EQ(GetBaseImagePixel(&image.b, 1, 1, &r, &g, &b, &a), 0);
    EXPECT_EQ(a, 4);
    // Index pixels are refused when the coordinates fall outside the image or the index is above
    // 255, and -1 is also the error result of the getter.
    EXPECT_EQ(SetPaletteIndexPixel(&image.b, 4, 0, 1), -1);
    EXPECT_EQ(SetPaletteIndexPixel(&image.b, 0, 0, 256), -1);
    EXPECT_EQ(GetPaletteIndexPixel(&image.b, 0, 2), -1);
    Image argb;
    ASSERT_EQ(CreateBaseImageArgb8(2, 2, &argb.b), 0);
    // An image without a palette refuses both index calls.
    EXPECT_EQ(SetPaletteIndexPixel(&argb.b, 0, 0, 1), -1);
    EXPECT_EQ(GetPaletteIndexPixel(&argb.b, 0, 0), -1);
}

// This helper gathers the rows without the pitch padding into a row-major list of width * height
// values, reading 4 bytes per pixel.
std::vector<uint32_t> Argb8Pixels(BASEIMAGE* image)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const char*>(image->pixels) + y * image->pitch);
        out.insert(out.end(), row, row + image->width);
    }
    return out;
}

// Red is x, green is y, blue is 7 and alpha is 255, so in ARGB8 pixel (x, y) holds 0xFF000007 | x
// << 16 | y << 8, and any misplaced pixel shows where it came from.
void FillNumbered(BASEIMAGE* image)
{
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) SetBaseImagePixel(image, x, y, x, y, 7, 255);
    }
}

TEST(BaseImages, ClearingZeroesTheRectangleOnly)
{
    Image image;
    ASSERT_EQ(CreateBaseImageArgb8(4, 3, &image.b), 0);
    FillNumbered(&image.b);
    // The arguments are x, y, width and height, so only (1, 1) and (2, 1) are cleared.
    ASSERT_EQ(ClearBaseImageRect(&image.b, 1, 1, 2, 1), 0);
    const std::vector<uint32_t> p = Argb8Pixels(&image.b);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool cleared = y == 1 && (x == 1 || x == 2);
            EXPECT_EQ(p[y * 4 + x], cleared ? 0u : 0xFF000007u | x << 16 | y << 8) << x << "," << y;
        }
    }
    // A rectangle reaching outside the image clears what lies inside and no more.
    ASSERT_EQ(ClearBaseImageRect(&image.b, 3, 2, 10, 10), 0);
    EXPECT_EQ(Argb8Pixels(&image.b)[2 * 4 + 3], 0u);
    EXPECT_EQ(Argb8Pixels(&image.b)[2 * 4 + 2], 0xFF020207u);
}

TEST(BaseImages, MirroringSwapsAroundTheMiddleColumn)
{
    for (auto create : {CreateBaseImageArgb8, CreateBaseImageRgb24, CreateBaseImageArgb4}) {
        Image image;
        ASSERT_EQ(create(3, 2, &image.b), 0);
        for (int x = 0; x < 3; ++x) {
            SetBaseImagePixel(&image.b, x, 0, x * 0x50, 0, 0, 255);
            SetBaseImagePixel(&image.b, x, 1, 0, x * 0x50, 0, 255);
        }
        ASSERT_EQ(FlipBaseImageHorizontal(&image.b), 0);
        for (int x = 0; x < 3; ++x) {
            int r, g, b, a;
            GetBaseImagePixel(&image.b, x, 0, &r, &g, &b, &a);
            // Comparing the top nibble lets ARGB4, which stores only 4 bits per channel, pass
            // beside the 8-bit formats.
            EXPECT_EQ(r >> 4, ((2 - x) * 0x50) >> 4);
            GetBaseImagePixel(&image.b, x, 1, &r, &g, &b, &a);
            EXPECT_EQ(g >> 4, ((2 - x) * 0x50) >> 4);
        }
    }
    Image palette;
    ASSERT_EQ(CreateBaseImageRgb332(4, 1, &palette.b), 0);
    for (int x = 0; x < 4; ++x) SetPaletteIndexPixel(&palette.b, x, 0, x + 1);
    ASSERT_EQ(FlipBaseImageHorizontal(&palette.b), 0);
    // Indices 1 to 4 come back in the reverse order, 4 to 1.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPaletteIndexPixel(&palette.b, x, 0), 4 - x);
    BASEIMAGE empty{};
    // A zeroed record has no pixels, and flipping it gives -1.
    EXPECT_EQ(FlipBaseImageHorizontal(&empty), -1);
}

TEST(BaseImages, CopyRectClipsBothImagesAndConverts)
{
    Image source, target;
    ASSERT_EQ(CreateBaseImageArgb8(6, 4, &source.b), 0);
    ASSERT_EQ(CreateBaseImageXrgb8(5, 4, &target.b), 0);
    FillNumbered(&source.b);
    // Zeroing the target tells untouched pixels apart from copied ones, because every copied pixel
    // has alpha FF.
    std::memset(target.b.pixels, 0, static_cast<size_t>(target.b.pitch) * 4);
    // Destination x -3: source columns from 3 land at column 0, three fewer columns.
    ASSERT_EQ(CopyBaseImageRect(0, 1, 5, 2, -3, 2, &source.b, &target.b), 0);
    const std::vector<uint32_t> p = Argb8Pixels(&target.b);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool copied = x < 2 && y >= 2;
            const uint32_t expected = copied ? 0xFF000007u | (x + 3) << 16 | (y - 1) << 8 : 0u;
            EXPECT_EQ(p[y * 5 + x], expected) << x << "," << y;
        }
    }
    // Negative source coordinates and rectangles that miss entirely.
    std::memset(target.b.pixels, 0, static_cast<size_t>(target.b.pitch) * 4);
    // Only source columns 0 to 1 and rows 0 to 1 lie inside, and they are shifted by (1, 2) to
    // land at target (1, 2) onward.
    ASSERT_EQ(CopyBaseImageRect(-1, -2, 3, 4, 0, 0, &source.b, &target.b), 0);
    EXPECT_EQ(Argb8Pixels(&target.b)[0], 0u);
    EXPECT_EQ(Argb8Pixels(&target.b)[2 * 5 + 1], 0xFF000007u);  // source (0, 0)
    // A destination wholly outside the target still succeeds and copies nothing.
    EXPECT_EQ(CopyBaseImageRect(0, 0, 2, 2, 9, 9, &source.b, &target.b), 0);
    ASSERT_EQ(CopyBaseImage(1, 0, &source.b, &target.b), 0);
    // The whole source goes to (1, 0), so target (4, 3) receives source (3, 3).
    EXPECT_EQ(Argb8Pixels(&target.b)[3 * 5 + 4], 0xFF030307u);
}

// ---- DXT --------------------------------------------------------------------------------
struct Rgb {
    int r, g, b;
};
// Each 5-6-5 field is scaled as v * 255 / max with truncation, matching the decoder's own
// rounding.
Rgb Expand(uint16_t c) { return Rgb{(c >> 11) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31}; }

// This writes the 8-byte colour block: c0 and c1 as little-endian words, then the index word
// little-endian, 2 bits per texel with the first texel in the lowest bits. 0xE4 = 11 10 01 00
// gives a row the indices 0, 1, 2 and 3.
void PutColourBlock(std::vector<unsigned char>& out, uint16_t c0, uint16_t c1, uint32_t indices)
{
    for (uint32_t v : {static_cast<uint32_t>(c0), static_cast<uint32_t>(c1)}) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    }
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(indices >> (8 * i)));
}

// The image gets an ARGB8 format marked with the block format and a pitch of zero, and takes the
// data through MemAlloc so that FreeBaseImage can release it.
void MakeBlockImage(BASEIMAGE* image, int blockFormat, int width, int height, const std::vector<unsigned char>& data)
{
    std::memset(image, 0, sizeof *image);
    MakeArgb8Format(&image->format);
    image->format.blockFormat = static_cast<uint8_t>(blockFormat);
    image->width = width;
    image->height = height;
    image->pixels = MemAlloc(data.size(), __FILE__, __LINE__);
    std::memcpy(image->pixels, data.data(), data.size());
}

// This reads a decompressed texel, using the pitch that decompression sets and 4 bytes per texel.
uint32_t TexelAt(BASEIMAGE* image, int x, int y)
{
    return *reinterpret_cast<const uint32_t*>(static_cast<const char*>(image->pixels) + y * image->pitch + x * 4);
}

uint32_t Argb(int a, Rgb c) { return static_cast<uint32_t>(a) << 24 | c.r << 16 | c.g << 8 | c.b; }

TEST(DxtBlocks, FourColourModeInterpolatesInThirds)
{
    const uint16_t c0 = 0xF800 | 0x001F, c1 = 0x07E0;  // magenta over green
    std::vector<unsigned char> data;
    PutColourBlock(data, c0, c1, 0xE4E4E4E4u);          // each row: indices 0, 1, 2, 3
    Image image;
    MakeBlockImage(&image.b, 1, 4, 4, data);
    ASSERT_EQ(DecompressBaseImage(&image.b), 0);
    EXPECT_EQ(image.b.format.blockFormat, 0);
    EXPECT_EQ(image.b.format.alphaMask, 0xFF000000u);
    // After decompression the image is plain ARGB8 with a 4 * 4 = 16-byte pitch.
    EXPECT_EQ(image.b.pitch, 16);
    const Rgb a = Expand(c0), b = Expand(c1);
    const Rgb third = {(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3};
    const Rgb twoThirds = {(a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3};
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(TexelAt(&image.b, 0, y), Argb(255, a));
        EXPECT_EQ(TexelAt(&image.b, 1, y), Argb(255, b));
        EXPECT_EQ(TexelAt(&image.b, 2, y), Argb(255, third));
        EXPECT_EQ(TexelAt(&image.b, 3, y), Argb(255, twoThirds));
    }
}

TEST(DxtBlocks, ThreeColourModeMakesColourThreeTheTransparentAverage)
{
    // c0 = 0x001F is smaller than c1 = 0xF800, which selects the three-colour mode.
    const uint16_t c0 = 0x001F, c1 = 0xF800;  // first not greater than second
    std::vector<unsigned char> data;
    PutColourBlock(data, c0, c1, 0xE4E4E4E4u);
    Image image;
    MakeBlockImage(&image.b, 1, 4, 4, data);
    ASSERT_EQ(DecompressBaseImage(&image.b), 0);
    const Rgb a = Expand(c0), b = Expand(c1);
    const Rgb half = {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
    EXPECT_EQ(TexelAt(&image.b, 2, 0), Argb(255, half));
    EXPECT_EQ(TexelAt(&image.b, 3, 0), Argb(0, half));
}

TEST(DxtBlocks, ExplicitAndInterpolatedAlpha)
{
    // DXT3: alpha nibbles 0..15 for texels 0..15, times 17.
    std::vector<unsigned char> dxt3;
    // Byte i holds texel 2i in its low nibble and texel 2i + 1 in its high nibble, so texel i gets
    // alpha nibble i.
    for (int i = 0; i < 8; ++i) dxt3.push_back(static_cast<unsigned char>((2 * i) | (2 * i + 1) << 4));
    PutColourBlock(dxt3, 0xFFFF, 0x0000, 0);
    Image three;
    MakeBlockImage(&three.b, 3, 4, 4, dxt3);
    ASSERT_EQ(DecompressBaseImage(&three.b), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(TexelAt(&three.b, i % 4, i / 4) >> 24, static_cast<uint32_t>(i * 17)) << i;

    // DXT5, a0 > a1: sevenths; a0 <= a1: fifths with 0 and 255.
    for (const auto& endpoints : {std::pair<int, int>{200, 60}, std::pair<int, int>{60, 200}}) {
        const int a0 = endpoints.first, a1 = endpoints.second;
        std::vector<unsigned char> dxt5 = {static_cast<unsigned char>(a0), static_cast<unsigned char>(a1)};
        uint64_t bits = 0;
        // The 3-bit codes fill 48 bits, and texel i gets code i % 8.
        for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(i % 8) << (3 * i);  // codes 0..7 twice
        for (int i = 0; i < 6; ++i) dxt5.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        PutColourBlock(dxt5, 0xFFFF, 0x0000, 0);
        Image five;
        MakeBlockImage(&five.b, 5, 4, 4, dxt5);
        ASSERT_EQ(DecompressBaseImage(&five.b), 0);
        int expected[8] = {a0, a1};
        if (a0 > a1) {
            // For 200 over 60, code 2 is (6 * 200 + 60) / 7 = 180.
            for (int k = 1; k <= 6; ++k) expected[k + 1] = ((7 - k) * a0 + k * a1) / 7;
        } else {
            // For 60 over 200, code 2 is (4 * 60 + 200) / 5 = 88.
            for (int k = 1; k <= 4; ++k) expected[k + 1] = ((5 - k) * a0 + k * a1) / 5;
            expected[6] = 0;
            expected[7] = 255;
        }
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(TexelAt(&five.b, i % 4, i / 4) >> 24, static_cast<uint32_t>(expected[i % 8])) << a0 << " " << i;
        }
        // DXT2-5 never use the three-colour mode: white over black with index 3 is a third.
        EXPECT_EQ(TexelAt(&five.b, 0, 0) & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST(DxtBlocks, PremultipliedColourIsDividedByAlphaExceptWhereAlphaIsZero)
{
    // DXT2: texel 0 alpha 0, texel 1 alpha 8 * 17 = 136; colour 0x8410 for all.
    std::vector<unsigned char> dxt2 = {0x80, 0, 0, 0, 0, 0, 0, 0};
    PutColourBlock(dxt2, 0x8410, 0x8410, 0);
    Image image;
    MakeBlockImage(&image.b, 2, 4, 4, dxt2);
    ASSERT_EQ(DecompressBaseImage(&image.b), 0);
    const Rgb c = Expand(0x8410);
    EXPECT_EQ(TexelAt(&image.b, 0, 0), Argb(0, c));
    // Expand(0x8410) has red 131, and 131 * 255 / 136 = 245.
    const Rgb divided = {c.r * 255 / 136, c.g * 255 / 136, c.b * 255 / 136};
    EXPECT_EQ(TexelAt(&image.b, 1, 0), Argb(136, divided));
}

TEST(DxtBlocks, PixelCallsDecompressFirstAndPartialBlocksAreClipped)
{
    // A 6 x 5 image: 2 x 2 blocks, the right and bottom ones partly outside.
    std::vector<unsigned char> data;
    // There are four blocks in row order, and block i has the red field i + 1.
    for (int i = 0; i < 4; ++i) PutColourBlock(data, static_cast<uint16_t>(0x0800 * (i + 1)), 0, 0);
    Image image;
    MakeBlockImage(&image.b, 1, 6, 5, data);
    // 6 x 5 rounds up to 2 x 2 blocks, and 4 * 8 = 32 bytes.
    EXPECT_EQ(GetBaseImageByteSize(&image.b), 32);
    int r, g, b, a;
    ASSERT_EQ(GetBaseImagePixel(&image.b, 5, 4, &r, &g, &b, &a), 0);
    EXPECT_EQ(image.b.format.blockFormat, 0);
    // Decompression keeps the 6 x 5 size rather than the 8 x 8 of the blocks, so the pitch is 6 *
    // 4 = 24.
    EXPECT_EQ(image.b.pitch, 24);
    EXPECT_EQ(r, Expand(0x0800 * 4).r);
    // (4, 0) lies in block 1, and c0 > c1 gives the four-colour mode, with opaque alpha.
    ASSERT_EQ(GetBaseImagePixel(&image.b, 4, 0, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, Expand(0x0800 * 2).r);
    EXPECT_EQ(a, 255);
}

TEST(DxtBlocks, AnUnknownBlockFormatLeavesTheImageAsItWas)
{
    std::vector<unsigned char> data(16, 0);
    Image image;
    MakeBlockImage(&image.b, 7, 4, 4, data);
    void* before = image.b.pixels;
    // Block format 7 is refused, and the pixels pointer and the block format stay as they were.
    EXPECT_EQ(DecompressBaseImage(&image.b), -1);
    EXPECT_EQ(image.b.pixels, before);
    EXPECT_EQ(image.b.format.blockFormat, 7);
}

}  // namespace
