// BMP files of every bit depth, RLE4 and RLE8, bit fields, and both row orders, decoded
// and compared pixel by pixel with the pictures they were written from.
#include <gtest/gtest.h>

#include <functional>

#include "QzBaseImage.h"
#include "QzMemory.h"
#include "QzTestWindow.h"
#include "test_image_decode_support.h"

namespace {

using fx::Bytes;
using fx::Rgba;

using fx::Decoded;
using fx::DecodeWith;
using fx::ExpectPixels;
using fx::Scale5;
using fx::Scale6;

// Palette files of every depth must reproduce the colours of the picture they were written from.
// The expected bytes per pixel shows the decoded form: 1-bit files become 24-bit rows, while 4-
// and 8-bit files, plain or run-length, keep a palette.
TEST(BmpDecoder, IndexedAndRunLengthFilesGiveTheirPaletteColours)
{
    // Two colours for the 1-bit files and sixteen for the 4- and 8-bit ones. The widths 13 and 11
    // give rows of 13 and 44 bits, so each file row ends inside its 4-byte padding.
    const fx::IndexedPicture two = fx::MakeIndexedPicture(13, 5, 2);
    const fx::IndexedPicture sixteen = fx::MakeIndexedPicture(11, 6, 16);
    const struct {
        const char* name;
        Bytes bytes;
        const fx::IndexedPicture* picture;
        int bytesPerPixel;   // 1: palette format; 3: drawn into 24-bit rows
    } cases[] = {
        {"1 bit", fx::MakeBmpIndexed(two, 1, false), &two, 3},
        {"1 bit top-down", fx::MakeBmpIndexed(two, 1, true), &two, 3},
        {"4 bit", fx::MakeBmpIndexed(sixteen, 4, false), &sixteen, 1},
        {"4 bit top-down", fx::MakeBmpIndexed(sixteen, 4, true), &sixteen, 1},
        {"8 bit", fx::MakeBmpIndexed(sixteen, 8, false), &sixteen, 1},
        {"8 bit top-down", fx::MakeBmpIndexed(sixteen, 8, true), &sixteen, 1},
        {"8 bit, 16-entry table", fx::MakeBmpIndexed(sixteen, 8, false, 16), &sixteen, 1},
        {"RLE8", fx::MakeBmpRle(sixteen, 8, false), &sixteen, 1},
        {"RLE8 top-down", fx::MakeBmpRle(sixteen, 8, true), &sixteen, 1},
        {"RLE4", fx::MakeBmpRle(sixteen, 4, false), &sixteen, 1},
        {"RLE4 top-down", fx::MakeBmpRle(sixteen, 4, true), &sixteen, 1},
    };
    // Each case is labelled with its name, so a failure shows which depth or row order broke.
    for (const auto& c : cases) {
        Decoded d;
        DecodeWith(DecodeBmp, c.bytes, &d);
        ASSERT_EQ(d.result, 0) << c.name;
        EXPECT_EQ(d.image.format.bytesPerPixel, c.bytesPerPixel) << c.name;
        // Decoded rows keep the bitmap rule of a pitch that is a multiple of 4. For example, 13
        // pixels of 3 bytes is 39 bytes, which needs a pitch of at least 40.
        EXPECT_EQ(d.image.pitch % 4, 0) << c.name;
        const fx::Picture colours = c.picture->Colours();
        // Passing false leaves alpha out of the comparison, because palette and 24-bit forms carry
        // none.
        ExpectPixels(&d.image, colours.width, colours.height, [&](int x, int y) { return colours.At(x, y); }, false, c.name);
        if (c.bytesPerPixel == 1) {
            // The palette's fourth bytes are 0, and the indices are the file's.
            EXPECT_EQ(d.image.format.palette[1].alpha, 0) << c.name;
            EXPECT_EQ(GetPaletteIndexPixel(&d.image, 4, 2), c.picture->At(4, 2)) << c.name;
        }
    }
}

// Direct-colour files at 16, 24 and 32 bits, with and without bit fields. Only the plain 32-bit
// files keep 4 bytes and alpha. The 16-bit files and the 32-bit file with masks come out as 3-byte
// rows.
TEST(BmpDecoder, DirectColourFilesInEveryDepthAndLayout)
{
    const fx::Picture p = fx::MakeColourPicture(7, 4);
    // Red sits in the top five bits of the 16-bit word, green in the next six and blue in the low
    // five.
    const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
    // These masks name no alpha bits, so the "32 bit fields" case decodes as 24-bit rows without
    // alpha.
    const uint32_t masks888[3] = {0xFF0000, 0xFF00, 0xFF};
    auto same = [&](int x, int y) { return p.At(x, y); };
    // Without fields, a 16-bit file keeps 5 bits per channel, so the expected colour is the full
    // one cut to 5 bits and widened back by Scale5. Its alpha of 0 is never compared.
    auto five55 = [&](int x, int y) {
        const Rgba c = p.At(x, y);
        return Rgba{Scale5(c.r), Scale5(c.g), Scale5(c.b), 0};
    };
    // With 5-6-5 masks, green keeps six bits, so it is scaled by Scale6 instead.
    auto five65 = [&](int x, int y) {
        const Rgba c = p.At(x, y);
        return Rgba{Scale5(c.r), Scale6(c.g), Scale5(c.b), 0};
    };
    const struct {
        const char* name;
        Bytes bytes;
        std::function<Rgba(int, int)> expected;
        bool alpha;
        int bytesPerPixel;
    } cases[] = {
        {"16 bit", fx::MakeBmpDirect(p, 16, false), five55, false, 3},
        {"16 bit top-down", fx::MakeBmpDirect(p, 16, true), five55, false, 3},
        {"16 bit fields 5-6-5", fx::MakeBmpDirect(p, 16, false, masks565), five65, false, 3},
        {"24 bit", fx::MakeBmpDirect(p, 24, false), same, false, 3},
        {"24 bit top-down", fx::MakeBmpDirect(p, 24, true), same, false, 3},
        {"32 bit", fx::MakeBmpDirect(p, 32, false), same, true, 4},
        {"32 bit top-down", fx::MakeBmpDirect(p, 32, true), same, true, 4},
        {"32 bit fields", fx::MakeBmpDirect(p, 32, true, masks888), same, false, 3},
    };
    for (const auto& c : cases) {
        Decoded d;
        DecodeWith(DecodeBmp, c.bytes, &d);
        ASSERT_EQ(d.result, 0) << c.name;
        EXPECT_EQ(d.image.format.bytesPerPixel, c.bytesPerPixel) << c.name;
        ExpectPixels(&d.image, p.width, p.height, c.expected, c.alpha, c.name);
    }
}

// Both row orders must decode to byte-identical buffers. So a top-down file ends up stored in the
// same row order as a bottom-up one.
TEST(BmpDecoder, BottomUpAndTopDownGiveIdenticalImages)
{
    const fx::Picture p = fx::MakeColourPicture(5, 3);
    for (int bits : {24, 32}) {
        Decoded up, down;
        DecodeWith(DecodeBmp, fx::MakeBmpDirect(p, bits, false), &up);
        DecodeWith(DecodeBmp, fx::MakeBmpDirect(p, bits, true), &down);
        ASSERT_EQ(up.result, 0);
        ASSERT_EQ(down.result, 0);
        ASSERT_EQ(up.image.pitch, down.image.pitch);
        // Pitch times 3 covers all three rows, padding included.
        EXPECT_EQ(std::memcmp(up.image.pixels, down.image.pixels, static_cast<size_t>(up.image.pitch) * 3), 0) << bits;
    }
}

// A 32-bit file whose every alpha byte is 0. By default the top byte is alpha and pixels read as
// transparent. With the check on, an all-zero alpha is treated as unused: there are no alpha bits
// and the byte becomes the spare mask.
TEST(BmpDecoder, ThirtyTwoBitsWithoutAlphaAreTransparentUnlessTheCheckIsOn)
{
    fx::Picture p = fx::MakeColourPicture(3, 2);
    for (Rgba& c : p.pixels) c.a = 0;
    const Bytes bytes = fx::MakeBmpDirect(p, 32, false);
    {
        Decoded d;
        DecodeWith(DecodeBmp, bytes, &d);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.image.format.alphaMask, 0xFF000000u);
        EXPECT_EQ(fx::PixelOf(&d.image, 1, 1).a, 0);
    }
    // The check is a global setting. It is switched off again at the end of the test so that later
    // tests see the default.
    SetBmp32AlphaCheck(1);
    {
        Decoded d;
        DecodeWith(DecodeBmp, bytes, &d);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.image.format.alphaBits, 0);
        EXPECT_EQ(d.image.format.spareMask, 0xFF000000u);
    }
    // An image with any alpha keeps it even with the check on.
    Decoded withAlpha;
    DecodeWith(DecodeBmp, fx::MakeBmpDirect(fx::MakeColourPicture(3, 2), 32, false), &withAlpha);
    EXPECT_EQ(withAlpha.image.format.alphaBits, 8);
    SetBmp32AlphaCheck(0);
}

TEST(BmpDecoder, RunLengthDeltaMovesRightAndDownAndSkippedPixelsAreIndexZero)
{
    // 8 x 3, bottom-up: from (0, 0) move 3 right and 1 down, then a run of two 5s.
    const Bytes data = {0, 2, 3, 1, 2, 5, 0, 1};
    std::vector<Rgba> palette = fx::SixteenColours();
    // In the data, 0, 2 is the delta escape with offsets 3 and 1, then 2, 5 is a run of two
    // index-5 pixels, and 0, 1 ends the bitmap. No row is closed with 0, 0, so the decoder must
    // fill everything it skipped.
    const Bytes bytes = fx::MakeBmpRleFromData(8, 3, 8, palette, data);
    Decoded d;
    DecodeWith(DecodeBmp, bytes, &d);
    ASSERT_EQ(d.result, 0);
    // Only (3, 1) and (4, 1) may hold 5. Pixels jumped over by the delta and rows after the end
    // code must all be index 0.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 8; ++x) {
            // File row 1 of a bottom-up image of 3 rows is image row 1.
            const int expected = y == 1 && (x == 3 || x == 4) ? 5 : 0;
            EXPECT_EQ(GetPaletteIndexPixel(&d.image, x, y), expected) << x << "," << y;
        }
    }
}

// Data that is not a usable bitmap: a bare "BM", another format's bytes, and a raw BGRA file. Each
// must return non-zero with no pixels, so the chain can offer the stream to the next decoder.
TEST(BmpDecoder, OtherDataIsLeftForTheNextDecoder)
{
    // Any block a refusing decoder forgot to free shows up as a higher count after the loop.
    const int blocks = GetMemoryBlockCount();
    for (const Bytes& bytes : {Bytes{'B', 'M'}, Bytes{'P', 'K', 3, 4, 0, 0}, fx::MakeRawBgra(fx::MakeColourPicture(2, 2), false)}) {
        Decoded d;
        DecodeWith(DecodeBmp, bytes, &d);
        EXPECT_NE(d.result, 0);
        EXPECT_EQ(d.image.pixels, nullptr);
    }
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

// With the engine running, a bitmap that cannot be drawn into 24-bit rows is logged.
class BmpDecoderLog : public windowtest::WindowTest {};

TEST_F(BmpDecoderLog, ABitmapThatCannotBeConvertedIsLogged)
{
    // The engine must be running for the failure to reach the log.
    ASSERT_EQ(EngineInit(), 0);
    // One colour in the table, but the rows use index 1 too.
    const fx::IndexedPicture two = fx::MakeIndexedPicture(6, 2, 2);
    Decoded bad;
    // The last argument makes a one-entry colour table while the rows still use index 1, so
    // drawing into 24-bit rows fails.
    DecodeWith(DecodeBmp, fx::MakeBmpIndexed(two, 1, false, 1), &bad);
    EXPECT_NE(bad.result, 0);
    EXPECT_EQ(bad.image.pixels, nullptr);
    EXPECT_TRUE(LogHas(u8"ＤＩＢの作成に失敗しました3")) << Log();
    // The same rows with both colours convert without a word.
    Decoded good;
    DecodeWith(DecodeBmp, fx::MakeBmpIndexed(two, 1, false), &good);
    EXPECT_EQ(good.result, 0);
    // find equal to rfind means the message occurs only once, so the good decode added no second
    // entry.
    EXPECT_EQ(Log().find(u8"ＤＩＢ"), Log().rfind(u8"ＤＩＢ"));
}

}  // namespace
