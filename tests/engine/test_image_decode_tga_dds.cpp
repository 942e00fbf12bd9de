// TGA files (16 to 32 bits, colour-mapped, run-length, all four storage orders, with and
// without a footer), DDS files (DXT blocks, packed layouts by masks and by Direct3D format
// number, mip chains) and raw BGRA files, decoded and compared with what they hold.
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

// Produces case labels such as "24 rle bottom-up footer", so a failure names its exact
// combination.
std::string LayoutName(int bits, const fx::TgaLayout& l)
{
    return std::to_string(bits) + (l.runLength ? " rle" : " raw") + (l.bottomUp ? " bottom-up" : " top-down") +
           (l.rightToLeft ? " right-to-left" : "") + (l.footer ? " footer" : "");
}

std::vector<fx::TgaLayout> AllLayouts()
{
    std::vector<fx::TgaLayout> layouts;
    // Each of the four bits of i sets one flag, covering all 16 combinations. For example, i = 6
    // gives a raw, bottom-up, right-to-left file with no footer.
    for (int i = 0; i < 16; ++i) {
        fx::TgaLayout l;
        l.runLength = (i & 1) != 0;
        l.bottomUp = (i & 2) != 0;
        l.rightToLeft = (i & 4) != 0;
        l.footer = (i & 8) != 0;
        layouts.push_back(l);
    }
    return layouts;
}

TEST(TgaDecoder, TrueColourInEveryDepthOrderAndPacking)
{
    fx::Picture p = fx::MakeColourPicture(6, 4);
    // Runs for the run-length packets: the first row is one colour.
    for (int x = 1; x < 6; ++x) p.pixels[x] = p.pixels[0];
    // Three depths times 16 layouts gives 48 decodes of the same picture.
    for (int bits : {16, 24, 32}) {
        for (const fx::TgaLayout& layout : AllLayouts()) {
            const std::string name = LayoutName(bits, layout);
            Decoded d;
            DecodeWith(DecodeTga, fx::MakeTga(p, bits, layout), &d);
            ASSERT_EQ(d.result, 0) << name;
            EXPECT_EQ(d.image.format.bytesPerPixel, bits / 8) << name;
            // The pitch is exactly width times bytes per pixel, e.g. 6*16/8 = 12, with no padding
            // in any layout.
            EXPECT_EQ(d.image.pitch, 6 * bits / 8) << name;
            auto expected = [&](int x, int y) {
                const Rgba c = p.At(x, y);
                // At 16 bits each channel has 5 bits, green included. Scale5 keeps the top 5 bits
                // and stretches them, e.g. 200 >> 3 = 25, then 25*255/31 = 205.
                return bits == 16 ? Rgba{fx::Scale5(c.r), fx::Scale5(c.g), fx::Scale5(c.b), 0} : c;
            };
            // Alpha is compared only at 32 bits, the one depth stored with an alpha byte.
            ExpectPixels(&d.image, 6, 4, expected, bits == 32, name.c_str());
        }
    }
}

TEST(TgaDecoder, ColourMappedImagesTakeTheirEntriesFromTheMapsFirstIndex)
{
    const fx::IndexedPicture p = fx::MakeIndexedPicture(9, 5, 12);
    // Three map depths times two first indices times 16 layouts gives 96 decodes. The output bytes
    // per pixel follows the map entry size, so colour-mapped files come out as true colour.
    for (int mapBits : {16, 24, 32}) {
        for (int first : {0, 5}) {
            for (const fx::TgaLayout& layout : AllLayouts()) {
                const std::string name = LayoutName(mapBits, layout) + " first " + std::to_string(first);
                Decoded d;
                DecodeWith(DecodeTga, fx::MakeTgaMapped(p, mapBits, first, layout), &d);
                ASSERT_EQ(d.result, 0) << name;
                EXPECT_EQ(d.image.format.bytesPerPixel, mapBits / 8) << name;
                auto expected = [&](int x, int y) {
                    const Rgba c = p.palette[p.At(x, y)];
                    return mapBits == 16 ? Rgba{fx::Scale5(c.r), fx::Scale5(c.g), fx::Scale5(c.b), 0} : c;
                };
                ExpectPixels(&d.image, 9, 5, expected, mapBits == 32, name.c_str());
            }
        }
    }
}

TEST(TgaDecoder, RefusesWhatItDoesNotHandle)
{
    const fx::Picture p = fx::MakeColourPicture(3, 2);
    fx::TgaLayout layout;
    Bytes grey = fx::MakeTga(p, 24, layout);
    // Each copy breaks one header field of an otherwise valid 24-bit file: the image type at byte
    // 2, the x origin at byte 8, the depth at byte 16, and the little-endian width at bytes 12-13.
    grey[2] = 3;  // greyscale
    Bytes origin = fx::MakeTga(p, 24, layout);
    origin[8] = 1;  // x origin 1
    Bytes depth = fx::MakeTga(p, 24, layout);
    // 8 bits is refused as a true-colour depth.
    depth[16] = 8;
    Bytes wide = fx::MakeTga(p, 24, layout);
    wide[12] = 0x01;
    wide[13] = 0x20;  // 8193 wide
    // The snapshot is taken after the inputs are built, so a rise can only come from the decodes.
    const int blocks = GetMemoryBlockCount();
    for (const Bytes* bytes : {&grey, &origin, &depth, &wide}) {
        Decoded d;
        DecodeWith(DecodeTga, *bytes, &d);
        EXPECT_NE(d.result, 0);
        EXPECT_EQ(d.image.pixels, nullptr);
    }
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

// ---- DDS --------------------------------------------------------------------------------
Rgba Expand565(uint16_t c)
{
    // Scales each 5- or 6-bit field to 0..255 with full alpha, e.g. 0xF800 gives red 31*255/31 =
    // 255 with green and blue 0.
    return Rgba{static_cast<uint8_t>((c >> 11) * 255 / 31), static_cast<uint8_t>(((c >> 5) & 63) * 255 / 63),
                static_cast<uint8_t>((c & 31) * 255 / 31), 255};
}

TEST(DdsDecoder, DxtFilesKeepTheirBlocksUntilDecompressed)
{
    // Two DXT1 blocks side by side: red over blue with indices 0 and 1 in a checkerboard,
    // and a three-colour block whose index 3 is transparent.
    const int checker[16] = {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0};
    const int threes[16] = {3, 3, 3, 3, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1, 1, 1};
    // The first block has colour0 above colour1, which selects four-colour mode. The second
    // reverses them, which selects the three-colour mode where index 3 is transparent.
    Bytes data = fx::ColourBlock(0xF800, 0x001F, checker);
    const Bytes second = fx::ColourBlock(0x001F, 0xF800, threes);
    data.insert(data.end(), second.begin(), second.end());
    fx::DdsHeader h;
    h.width = 8;
    // pixelFlags 4 marks the format as given by the FourCC.
    h.pixelFlags = 4;
    h.fourCC = fx::FourCCOf("DXT1");
    Decoded d;
    DecodeWith(DecodeDds, fx::MakeDds(h, data), &d);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.format.blockFormat, 1);
    EXPECT_EQ(d.image.format.bitsPerPixel, 4);
    EXPECT_EQ(d.image.format.bytesPerPixel, 4);
    // Pitch 0 and 16 bytes in total, two 8-byte blocks, show the data is kept compressed rather
    // than expanded to pixels.
    EXPECT_EQ(d.image.pitch, 0);
    EXPECT_EQ(GetBaseImageByteSize(&d.image), 16);
    const Rgba red = Expand565(0xF800), blue = Expand565(0x001F);
    // In three-colour mode index 2 is the average of the two end colours, e.g. (255 + 0)/2 = 127
    // for red and for blue.
    const Rgba half = {static_cast<uint8_t>((red.r + blue.r) / 2), 0, static_cast<uint8_t>((red.b + blue.b) / 2), 255};
    ExpectPixels(&d.image, 8, 4, [&](int x, int y) {
        // i is the texel's place within its 4 x 4 block, and x < 4 selects the first block.
        const int i = y * 4 + x % 4;
        if (x < 4) return checker[i] == 0 ? red : blue;
        switch (threes[i]) {
        case 0: return blue;
        case 1: return red;
        case 2: return half;
        default: return Rgba{half.r, half.g, half.b, 0};
        }
    }, true, "dxt1");
}

TEST(DdsDecoder, Dxt3AndDxt5CarryAlpha)
{
    const int zeros[16] = {};
    Bytes dxt3;
    // DXT3 stores one 4-bit alpha per texel, two to a byte with the low nibble first. Byte i
    // therefore gives texel 2i alpha i and texel 2i+1 alpha 15, and the factor 17 stretches 0..15
    // to 0..255, e.g. 3 becomes 51.
    for (int i = 0; i < 8; ++i) dxt3.push_back(static_cast<uint8_t>(0xF0 | i));  // even texels i, odd 15
    const Bytes colour = fx::ColourBlock(0x07E0, 0, zeros);
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    // The first two bytes are the end alphas 255 and 0. Byte 2 starts the 3-bit codes, so setting
    // it to 1 gives texel 0 code 1, which selects the second end alpha, 0.
    Bytes dxt5 = {255, 0, 0, 0, 0, 0, 0, 0};  // every code 0: alpha 255
    dxt5[2] = 1;                              // texel 0 code 1: alpha 0
    dxt5.insert(dxt5.end(), colour.begin(), colour.end());
    const struct {
        const char* fourCC;
        Bytes data;
        std::function<int(int)> alpha;
    } cases[] = {
        {"DXT3", dxt3, [](int i) { return (i % 2 == 0 ? i / 2 : 15) * 17; }},
        {"DXT5", dxt5, [](int i) { return i == 0 ? 0 : 255; }},
    };
    for (const auto& c : cases) {
        fx::DdsHeader h;
        h.pixelFlags = 4;
        h.fourCC = fx::FourCCOf(c.fourCC);
        Decoded d;
        DecodeWith(DecodeDds, fx::MakeDds(h, c.data), &d);
        ASSERT_EQ(d.result, 0) << c.fourCC;
        // Alpha blocks report 8 bits per pixel, against 4 for DXT1.
        EXPECT_EQ(d.image.format.bitsPerPixel, 8) << c.fourCC;
        ExpectPixels(&d.image, 4, 4, [&](int x, int y) {
            return Rgba{0, 255, 0, static_cast<uint8_t>(c.alpha(y * 4 + x))};
        }, true, c.fourCC);
    }
}

TEST(DdsDecoder, MipChainsAreKeptAndImpossibleOnesRefused)
{
    const int zeros[16] = {};
    fx::DdsHeader h;
    h.width = 8;
    h.height = 8;
    h.pixelFlags = 4;
    h.fourCC = fx::FourCCOf("DXT1");
    // Sets the header flag for a mip count, alongside caps that carry the complex and mip-map
    // capabilities.
    h.flags |= 0x20000;
    h.caps = 0x401008;
    h.mipCount = 4;  // 8x8, 4x4, 2x2, 1x1: 32 + 8 + 8 + 8 bytes
    Bytes data;
    // Seven blocks: four cover the 8 x 8 level, and the 2 x 2 and 1 x 1 levels each still take a
    // whole 4 x 4 block, giving 7 * 8 = 56 bytes.
    for (int i = 0; i < 7; ++i) {
        const Bytes block = fx::ColourBlock(static_cast<uint16_t>(0x0800 * (i + 1)), 0, zeros);
        data.insert(data.end(), block.begin(), block.end());
    }
    Decoded d;
    DecodeWith(DecodeDds, fx::MakeDds(h, data), &d);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.mipLevels, 4);
    EXPECT_EQ(GetBaseImageByteSize(&d.image), 56);
    // Without the complex and mip-map capabilities the count is ignored.
    h.caps = 0x1000;
    Decoded plain;
    DecodeWith(DecodeDds, fx::MakeDds(h, data), &plain);
    ASSERT_EQ(plain.result, 0);
    EXPECT_EQ(plain.image.mipLevels, 0);
    // An 8 x 8 image has at most 4 levels.
    h.caps = 0x401008;
    // Five levels exceed the four an 8 x 8 image can have, so the file is refused even though the
    // data is present.
    h.mipCount = 5;
    Decoded impossible;
    DecodeWith(DecodeDds, fx::MakeDds(h, data), &impossible);
    EXPECT_NE(impossible.result, 0);
    EXPECT_EQ(impossible.image.pixels, nullptr);
}

TEST(DdsDecoder, PackedLayoutsByMasksAndByFormatNumber)
{
    const fx::Picture p = fx::MakeColourPicture(3, 2);
    // Packs each pixel from the masks. The shift is the number of zero bits below a mask and the
    // width is its run of one bits. Fields narrower than 8 bits take the value's top bits and
    // wider ones shift it up, e.g. mask 0x3FF00000 gives shift 20 and width 10, so 0xC8 becomes
    // 0x320 << 20.
    auto packed = [&](int bits, const uint32_t masks[4], int rowPadding) {
        Bytes data;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const Rgba c = p.At(x, y);
                uint32_t v = 0;
                const uint8_t channels[4] = {c.r, c.g, c.b, c.a};
                for (int k = 0; k < 4; ++k) {
                    if (masks[k] == 0) continue;
                    int shift = 0, width = 0;
                    while (((masks[k] >> shift) & 1) == 0) ++shift;
                    while (shift + width < 32 && ((masks[k] >> (shift + width)) & 1) != 0) ++width;
                    v |= width <= 8 ? (static_cast<uint32_t>(channels[k]) >> (8 - width)) << shift
                                    : (static_cast<uint32_t>(channels[k]) << (width - 8)) << shift;
                }
                // Bytes are written low byte first, followed by rowPadding filler bytes of 0xEE at
                // each row's end.
                for (int b = 0; b < bits / 8; ++b) data.push_back(static_cast<uint8_t>(v >> (8 * b)));
            }
            for (int k = 0; k < rowPadding; ++k) data.push_back(0xEE);
        }
        return data;
    };
    const uint32_t m565[4] = {0xF800, 0x07E0, 0x001F, 0};
    const uint32_t m8888[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const uint32_t m888[4] = {0xFF0000, 0xFF00, 0xFF, 0};
    const uint32_t abgr[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    const uint32_t a2r10[4] = {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000};
    auto exact = [&](int x, int y) { return p.At(x, y); };
    auto five65 = [&](int x, int y) {
        const Rgba c = p.At(x, y);
        return Rgba{fx::Scale5(c.r), fx::Scale6(c.g), fx::Scale5(c.b), 0};
    };
    auto ten = [&](int x, int y) {
        const Rgba c = p.At(x, y);
        // The 10-bit channels are expanded by << 2 and scaled back, e.g. 200 becomes 800, then
        // 800*255/1023 = 199. The 2-bit alpha takes a >> 6 times 85, so 255 gives 255.
        return Rgba{static_cast<uint8_t>((c.r << 2) * 255 / 1023), static_cast<uint8_t>((c.g << 2) * 255 / 1023),
                    static_cast<uint8_t>((c.b << 2) * 255 / 1023), static_cast<uint8_t>((c.a >> 6) * 85)};
    };
    const struct {
        const char* name;
        uint32_t pixelFlags, fourCC, bitCount;
        const uint32_t* masks;
        int padding;
        std::function<Rgba(int, int)> expected;
        bool alpha;
    } cases[] = {
        {"rgb 565", 0x40, 0, 16, m565, 0, five65, false},
        {"rgb 888 padded rows", 0x40, 0, 24, m888, 3, exact, false},
        {"argb 8888", 0x41, 0, 32, m8888, 0, exact, true},
        {"format 23 (R5G6B5)", 4, 23, 0, m565, 0, five65, false},
        {"format 21 (A8R8G8B8)", 4, 21, 0, m8888, 0, exact, true},
        {"format 32 (A8B8G8R8)", 4, 32, 0, abgr, 0, exact, true},
        {"format 35 (A2R10G10B10)", 4, 35, 0, a2r10, 0, ten, true},
    };
    for (const auto& c : cases) {
        fx::DdsHeader h;
        h.width = p.width;
        h.height = p.height;
        h.pixelFlags = c.pixelFlags;
        h.fourCC = c.fourCC;
        h.bitCount = c.bitCount;
        // The depth comes from bitCount when it is set. Otherwise format number 23 means 16 bits
        // and every other number here means 32.
        const int bits = c.bitCount != 0 ? static_cast<int>(c.bitCount) : c.fourCC == 23 ? 16 : 32;
        // Masks go into the header only for mask-described cases. Format-number cases use their
        // masks only to pack the test data.
        if (c.pixelFlags != 4) std::copy(c.masks, c.masks + 4, h.masks);
        if (c.padding != 0) {
            h.flags |= 0x08;
            // The pitch flag gives a row stride that includes the padding, e.g. 3*24/8 + 3 = 12.
            // The decoded pitch must keep that value.
            h.pitch = static_cast<uint32_t>(p.width * bits / 8 + c.padding);
        }
        Decoded d;
        DecodeWith(DecodeDds, fx::MakeDds(h, packed(bits, c.masks, c.padding)), &d);
        ASSERT_EQ(d.result, 0) << c.name;
        EXPECT_EQ(d.image.format.blockFormat, 0) << c.name;
        EXPECT_EQ(d.image.pitch, p.width * bits / 8 + c.padding) << c.name;
        ExpectPixels(&d.image, p.width, p.height, c.expected, c.alpha, c.name);
    }
}

TEST(DdsDecoder, OneBytePackedFormatsBecomePalettesOfTheirLayout)
{
    fx::DdsHeader h;
    h.width = 4;
    h.height = 1;
    h.pixelFlags = 4;
    h.fourCC = 27;  // R3G3B2
    Decoded d;
    // Each byte holds 3 bits of red, 3 of green and 2 of blue. 0x49 splits as 2, 2 and 1, giving
    // 2*255/7, 2*255/7 and 85.
    DecodeWith(DecodeDds, fx::MakeDds(h, {0xE0, 0x1C, 0x03, 0x49}), &d);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.format.bytesPerPixel, 1);
    ExpectPixels(&d.image, 4, 1, [](int x, int) {
        const Rgba colours[4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {2 * 255 / 7, 2 * 255 / 7, 85, 0}};
        return colours[x];
    }, false, "r3g3b2");
}

TEST(DdsDecoder, UnknownFourCCsAndLayoutsAreRefused)
{
    // 64 zero bytes are supplied, so a refusal comes from the header, not from a shortage of data.
    const Bytes data(64, 0);
    fx::DdsHeader unknown;
    unknown.pixelFlags = 4;
    unknown.fourCC = fx::FourCCOf("ATI2");
    fx::DdsHeader numberWithOtherFlags;  // a format number counts only with the FourCC flag alone
    numberWithOtherFlags.pixelFlags = 5;
    numberWithOtherFlags.fourCC = 21;
    fx::DdsHeader luminance;
    // A luminance-flagged layout with no FourCC is refused too.
    luminance.pixelFlags = 0x20000;
    for (const fx::DdsHeader* h : {&unknown, &numberWithOtherFlags, &luminance}) {
        Decoded d;
        DecodeWith(DecodeDds, fx::MakeDds(*h, data), &d);
        EXPECT_NE(d.result, 0);
    }
}

// ---- Raw BGRA ---------------------------------------------------------------------------
TEST(RawBgraDecoder, EightAndSixteenBitChannels)
{
    const fx::Picture p = fx::MakeColourPicture(5, 3);
    for (bool sixteen : {false, true}) {
        Decoded d;
        DecodeWith(DecodeRawBgra, fx::MakeRawBgra(p, sixteen), &d);
        ASSERT_EQ(d.result, 0) << sixteen;
        // The pitch is 5 pixels times 4 bytes in both cases, so 16-bit channels are reduced to one
        // byte each.
        EXPECT_EQ(d.image.pitch, 20);
        EXPECT_EQ(d.image.format.alphaMask, 0xFF000000u);
        ExpectPixels(&d.image, 5, 3, [&](int x, int y) { return p.At(x, y); }, true, sixteen ? "16" : "8");
    }
    Bytes depth = fx::MakeRawBgra(p, false);
    // Byte 4 is set to 0x07, a value the decoder must refuse.
    depth[4] = 0x07;
    Decoded d;
    DecodeWith(DecodeRawBgra, depth, &d);
    EXPECT_NE(d.result, 0);
}

}  // namespace
