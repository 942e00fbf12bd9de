// A corpus of broken image files: cut short at every length, sizes beyond the limits or
// beyond what the data could hold, bad run lengths, palette indices past their tables, and
// impossible mip chains. Each is refused (or, for JPEG, decoded as far as it goes) without
// a crash, a read outside the data, or a block left allocated.
#include <gtest/gtest.h>

#include <string>

#include "QzBaseImage.h"
#include "QzMemory.h"
#include "test_image_decode_support.h"

namespace {

using fx::Bytes;
using fx::Decoded;
using fx::DecodeWith;
using fx::Rgba;

using Decoder = int (*)(StreamData*, BASEIMAGE*);

// The decoder refuses the bytes, keeps nothing, and so does the whole chain.
void ExpectRefused(Decoder decoder, const Bytes& bytes, const std::string& what)
{
    const int blocks = GetMemoryBlockCount();
    const int total = GetMemoryTotalSize();
    {
        Decoded d;
        DecodeWith(decoder, bytes, &d);
        EXPECT_NE(d.result, 0) << what;
        EXPECT_EQ(d.image.pixels, nullptr) << what;
        Decoded any;
        fx::DecodeAny(bytes, &any);
        EXPECT_EQ(any.result, -1) << what;
    }
    EXPECT_EQ(GetMemoryBlockCount(), blocks) << what;
    EXPECT_EQ(GetMemoryTotalSize(), total) << what;
}

// The allocator's serial number of the next block.
int NextBlockSerial()
{
    void* probe = MemAlloc(1, __FILE__, __LINE__);
    const int id = GetMemoryBlockHeader(probe)->id;
    MemFree(probe);
    return id;
}

// As ExpectRefused, and the decoder takes no more than `maxBlocks` tracked blocks on the
// way (the memory stream itself is one): a header's claim alone never buys a pixel buffer.
void ExpectRefusedEarly(Decoder decoder, const Bytes& bytes, int maxBlocks, const std::string& what)
{
    const int before = NextBlockSerial();
    {
        Decoded d;
        DecodeWith(decoder, bytes, &d);
        EXPECT_NE(d.result, 0) << what;
    }
    const int taken = static_cast<uint16_t>(NextBlockSerial() - before - 1);
    EXPECT_LE(taken, maxBlocks) << what;
    ExpectRefused(decoder, bytes, what);
}

void SetLe16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

Bytes SmallPng()
{
    fx::PngImage png;
    png.width = 5;
    png.height = 3;
    png.colorType = 2;
    for (int i = 0; i < 15 * 3; ++i) png.samples.push_back(static_cast<uint16_t>(i * 5));
    return fx::MakePng(png);
}

Bytes SmallJpeg()
{
    Bytes samples;
    for (int i = 0; i < 16 * 16; ++i) samples.insert(samples.end(), {static_cast<uint8_t>(i), 100, 200});
    return fx::MakeJpeg(16, 16, 3, samples, 90);
}

TEST(MalformedImages, EveryDecoderRefusesFilesCutShort)
{
    const fx::Picture p = fx::MakeColourPicture(5, 3);
    const fx::IndexedPicture indexed = fx::MakeIndexedPicture(7, 4, 16);
    fx::TgaLayout rle;
    rle.runLength = true;
    fx::DdsHeader dxt;
    dxt.pixelFlags = 4;
    dxt.fourCC = fx::FourCCOf("DXT5");
    fx::DdsHeader packed;
    packed.width = 5;
    packed.height = 3;
    packed.pixelFlags = 0x41;
    packed.bitCount = 32;
    packed.masks[0] = 0xFF0000;
    packed.masks[1] = 0xFF00;
    packed.masks[2] = 0xFF;
    packed.masks[3] = 0xFF000000;
    const struct {
        const char* name;
        Decoder decoder;
        Bytes bytes;
        size_t keep;  // trailing bytes whose loss still leaves a whole image
    } files[] = {
        {"bmp 24", DecodeBmp, fx::MakeBmpDirect(p, 24, false), 0},
        {"bmp 32", DecodeBmp, fx::MakeBmpDirect(p, 32, true), 0},
        {"bmp 16", DecodeBmp, fx::MakeBmpDirect(p, 16, false), 0},
        {"bmp 4", DecodeBmp, fx::MakeBmpIndexed(indexed, 4, false), 0},
        {"bmp 8", DecodeBmp, fx::MakeBmpIndexed(indexed, 8, false), 0},
        // The last two bytes are the end-of-image escape after the last row's end.
        {"bmp rle8", DecodeBmp, fx::MakeBmpRle(indexed, 8, false), 2},
        {"bmp rle4", DecodeBmp, fx::MakeBmpRle(indexed, 4, true), 2},
        {"tga 24", DecodeTga, fx::MakeTga(p, 24, fx::TgaLayout{}), 0},
        {"tga rle 32", DecodeTga, fx::MakeTga(p, 32, rle), 0},
        {"tga mapped rle", DecodeTga, fx::MakeTgaMapped(indexed, 24, 0, rle), 0},
        {"dds dxt5", DecodeDds, fx::MakeDds(dxt, Bytes(16, 0x33)), 0},
        {"dds packed", DecodeDds, fx::MakeDds(packed, Bytes(60, 0x44)), 0},
        {"raw 8", DecodeRawBgra, fx::MakeRawBgra(p, false), 0},
        {"raw 16", DecodeRawBgra, fx::MakeRawBgra(p, true), 0},
        {"png", DecodePng, SmallPng(), 0},
    };
    for (const auto& f : files) {
        // The whole file decodes...
        Decoded whole;
        DecodeWith(f.decoder, f.bytes, &whole);
        ASSERT_EQ(whole.result, 0) << f.name;
        // ...and none of its beginnings does.
        for (size_t length = 0; length + f.keep < f.bytes.size(); ++length) {
            const Bytes cut(f.bytes.begin(), f.bytes.begin() + static_cast<long>(length));
            ExpectRefused(f.decoder, cut, std::string(f.name) + " cut at " + std::to_string(length));
        }
    }
}

TEST(MalformedImages, JpegCutAnywhereEitherDecodesOrIsRefusedCleanly)
{
    const Bytes jpeg = SmallJpeg();
    const int blocks = GetMemoryBlockCount();
    int decoded = 0;
    for (size_t length = 0; length <= jpeg.size(); ++length) {
        Decoded d;
        DecodeWith(DecodeJpeg, Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(length)), &d);
        if (d.result == 0) {
            ++decoded;
            EXPECT_EQ(d.image.width, 16);
            EXPECT_EQ(d.image.height, 16);
        } else {
            EXPECT_EQ(d.image.pixels, nullptr);
        }
    }
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    // Everything from the start of the scan on decodes to the full size.
    EXPECT_GT(decoded, 1);
}

TEST(MalformedImages, SizesBeyondTheLimitsOrTheDataAreRefusedBeforeAllocating)
{
    const fx::Picture p = fx::MakeColourPicture(5, 3);
    const fx::IndexedPicture indexed = fx::MakeIndexedPicture(7, 4, 16);
    std::vector<std::pair<std::string, std::pair<Decoder, Bytes>>> corpus;
    auto add = [&](const std::string& name, Decoder decoder, Bytes bytes) { corpus.push_back({name, {decoder, bytes}}); };

    // BMP: width and height fields at 18 and 22, bit count at 28, data offset at 10.
    const Bytes bmp = fx::MakeBmpDirect(p, 24, false);
    for (uint32_t width : {16385u, 0x80000000u, 0u, 0xFFFFFFFFu}) {
        Bytes b = bmp;
        fx::Set32(b, 18, width);
        add("bmp width " + std::to_string(width), DecodeBmp, b);
    }
    for (uint32_t height : {16385u, 0x80000000u, 0u, static_cast<uint32_t>(-16385)}) {
        Bytes b = bmp;
        fx::Set32(b, 22, height);
        add("bmp height " + std::to_string(height), DecodeBmp, b);
    }
    {
        Bytes b = bmp;
        fx::Set32(b, 18, 16384);
        fx::Set32(b, 22, 16384);
        add("bmp 16384 square, 60 bytes of rows", DecodeBmp, b);
        Bytes depth = bmp;
        depth[28] = 7;
        add("bmp 7 bits", DecodeBmp, depth);
        Bytes offset = bmp;
        fx::Set32(offset, 10, 0x7FFFFFF0);
        add("bmp data offset past the end", DecodeBmp, offset);
        Bytes header = bmp;
        fx::Set32(header, 14, 12);
        add("bmp core header", DecodeBmp, header);
        Bytes compression = fx::MakeBmpIndexed(indexed, 4, false);
        fx::Set32(compression, 30, 1);  // RLE8 on 4-bit rows
        add("bmp rle8 with 4 bits", DecodeBmp, compression);
    }
    {
        // RLE8 claiming 16384 x 16384 with a few bytes of codes.
        Bytes rle = fx::MakeBmpRleFromData(16384, 16384, 8, fx::SixteenColours(), Bytes{2, 1, 0, 0, 0, 1});
        add("rle8 16384 square from 6 bytes", DecodeBmp, rle);
    }

    // TGA: width at 12, height at 14.
    const Bytes tga = fx::MakeTga(p, 24, fx::TgaLayout{});
    {
        Bytes w = tga;
        SetLe16(w, 12, 8192);
        SetLe16(w, 14, 8192);
        add("tga 8192 square, 45 bytes of pixels", DecodeTga, w);
        Bytes zero = tga;
        SetLe16(zero, 14, 0);
        add("tga height 0", DecodeTga, zero);
        fx::TgaLayout rle;
        rle.runLength = true;
        Bytes big = fx::MakeTga(p, 24, rle);
        SetLe16(big, 12, 8000);
        SetLe16(big, 14, 8000);
        add("tga rle 8000 square", DecodeTga, big);
    }

    // DDS: height at 12, width at 16, mip count at 28 (after the 4-byte magic).
    fx::DdsHeader dxt;
    dxt.pixelFlags = 4;
    dxt.fourCC = fx::FourCCOf("DXT1");
    {
        fx::DdsHeader h = dxt;
        h.width = h.height = 16384;
        add("dds dxt1 16384 square, one block", DecodeDds, fx::MakeDds(h, Bytes(8, 0)));
        h.width = 16385;
        h.height = 4;
        add("dds width 16385", DecodeDds, fx::MakeDds(h, Bytes(8 * 4100, 0)));
        h = dxt;
        h.width = 0;
        add("dds width 0", DecodeDds, fx::MakeDds(h, Bytes(8, 0)));
        h = dxt;
        h.width = h.height = 8;
        h.flags |= 0x20000;
        h.caps = 0x401008;
        for (uint32_t mips : {5u, 40u, 0xFFFFFFFFu}) {
            h.mipCount = mips;
            add("dds 8x8 with " + std::to_string(mips) + " mip levels", DecodeDds, fx::MakeDds(h, Bytes(4096, 0)));
        }
        fx::DdsHeader pitched;
        pitched.width = 4;
        pitched.height = 2;
        pitched.flags |= 0x08;
        pitched.pixelFlags = 0x40;
        pitched.bitCount = 24;
        pitched.masks[0] = 0xFF0000;
        pitched.masks[1] = 0xFF00;
        pitched.masks[2] = 0xFF;
        for (uint32_t pitch : {11u, 0x7FFFFFFFu}) {
            pitched.pitch = pitch;
            add("dds pitch " + std::to_string(pitch), DecodeDds, fx::MakeDds(pitched, Bytes(64, 0)));
        }
    }

    // Raw BGRA: width at 8, height at 12.
    const Bytes raw = fx::MakeRawBgra(p, false);
    for (uint32_t size : {16384u, 16385u, 0u, 0x80000000u}) {
        Bytes b = raw;
        fx::Set32(b, 8, size);
        fx::Set32(b, 12, size == 16384u ? 16384u : 3u);
        add("raw " + std::to_string(size), DecodeRawBgra, b);
    }

    // PNG: width and height at 16 and 20 (big-endian) inside IHDR, with its CRC fixed.
    auto pngWithSize = [](uint32_t width, uint32_t height) {
        Bytes png = SmallPng();
        for (int i = 0; i < 4; ++i) {
            png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
            png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
        }
        const uint32_t crc = fx::Crc32(png.data() + 12, 17);
        for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        return png;
    };
    add("png 16385 wide", DecodePng, pngWithSize(16385, 3));
    add("png 16384 square from a few stored bytes", DecodePng, pngWithSize(16384, 16384));
    add("png 0 high", DecodePng, pngWithSize(5, 0));
    {
        Bytes crc = SmallPng();
        crc[29] ^= 0xFF;
        add("png bad IHDR crc", DecodePng, crc);
    }

    // JPEG: the frame header's height and width.
    const Bytes jpeg = SmallJpeg();
    size_t frame = 0;
    for (size_t i = 0; i + 1 < jpeg.size() && frame == 0; ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) frame = i;
    }
    ASSERT_GT(frame, 0u);
    for (uint32_t size : {16384u, 20000u}) {
        Bytes j = jpeg;
        for (size_t at : {frame + 5, frame + 7}) {
            j[at] = static_cast<uint8_t>(size >> 8);
            j[at + 1] = static_cast<uint8_t>(size);
        }
        add("jpeg " + std::to_string(size) + " square", DecodeJpeg, j);
    }

    add("empty", DecodeBmp, Bytes{});
    for (const auto& entry : corpus) {
        // Blocks a refusal may take: the stream, and for BMP the file's own data (as much
        // as the stream holds), for JPEG the decompressor's record.
        const Decoder d = entry.second.first;
        const int maxBlocks = d == DecodeBmp ? 2 : d == DecodeJpeg ? 2 : 1;
        ExpectRefusedEarly(d, entry.second.second, maxBlocks, entry.first);
    }
}

TEST(MalformedImages, BadRunsAndIndicesOutsideTheirTablesAreRefused)
{
    const std::vector<Rgba> palette = fx::SixteenColours();
    std::vector<std::pair<std::string, std::pair<Decoder, Bytes>>> corpus;
    auto add = [&](const std::string& name, Decoder decoder, Bytes bytes) { corpus.push_back({name, {decoder, bytes}}); };

    // BMP RLE8 on a 4 x 2 image: a literal longer than the data, a delta cut short, and
    // codes that stop before the last row.
    add("rle8 literal past the data", DecodeBmp, fx::MakeBmpRleFromData(4, 2, 8, palette, Bytes{0, 200, 1, 2, 3}));
    add("rle8 delta cut short", DecodeBmp, fx::MakeBmpRleFromData(4, 2, 8, palette, Bytes{0, 2, 1}));
    add("rle8 ends after one row", DecodeBmp, fx::MakeBmpRleFromData(4, 2, 8, palette, Bytes{4, 1, 0, 0}));
    add("rle4 literal past the data", DecodeBmp, fx::MakeBmpRleFromData(4, 2, 4, palette, Bytes{0, 9, 0x12}));
    {
        // A table of 4 colours (colour count 4) and an index of 9.
        fx::IndexedPicture small = fx::MakeIndexedPicture(4, 2, 4);
        Bytes bmp8 = fx::MakeBmpIndexed(small, 8, false, 4);
        bmp8[bmp8.size() - 1] = 9;
        add("bmp 8 index past a 4-colour table", DecodeBmp, bmp8);
        small.indices[0] = 3;
        Bytes rle = fx::MakeBmpRleFromData(4, 2, 8, palette, Bytes{2, 9, 0, 0, 0, 1});
        fx::Set32(rle, 46, 4);  // colour count 4: the table holds 4 entries now
        rle.erase(rle.begin() + 54 + 16, rle.begin() + 54 + 1024);
        fx::Set32(rle, 10, 54 + 16);
        add("rle8 run of index 9 with 4 colours", DecodeBmp, rle);
    }

    // TGA run-length packets that spill past the image or the data.
    fx::TgaLayout rle;
    rle.runLength = true;
    const fx::Picture p = fx::MakeColourPicture(2, 2);
    Bytes spill = fx::MakeTga(p, 24, rle);
    spill.resize(18 + 3);
    spill.insert(spill.end(), {0xFF, 1, 2, 3});  // 128 repeats of one pixel for 4 pixels
    add("tga run past the image", DecodeTga, spill);
    Bytes shortRaw = fx::MakeTga(p, 24, rle);
    shortRaw.resize(18 + 3);
    shortRaw.insert(shortRaw.end(), {0x03, 1, 2, 3, 4, 5, 6});  // 4 raw pixels, 2 present
    add("tga raw packet past the data", DecodeTga, shortRaw);

    // Colour-mapped TGA whose index is outside the map.
    const fx::IndexedPicture mapped = fx::MakeIndexedPicture(3, 2, 4);
    Bytes outside = fx::MakeTgaMapped(mapped, 24, 2, fx::TgaLayout{});
    outside[outside.size() - 1] = 9;  // the map covers 2..5
    add("tga index past the map", DecodeTga, outside);
    Bytes below = fx::MakeTgaMapped(mapped, 24, 2, fx::TgaLayout{});
    below[below.size() - 1] = 1;
    add("tga index below the map's first", DecodeTga, below);
    Bytes noMap = fx::MakeTgaMapped(mapped, 24, 0, fx::TgaLayout{});
    noMap[1] = 0;
    add("tga mapped without a map", DecodeTga, noMap);

    for (const auto& entry : corpus) ExpectRefused(entry.second.first, entry.second.second, entry.first);
}

// Good files with bytes changed at random (a fixed seed, so every run sees the same
// files): whatever each decoder makes of them, it stays inside the data and the limits and
// keeps nothing it does not hand over.
TEST(MalformedImages, FilesWithChangedBytesNeverLeadOutsideTheData)
{
    const fx::Picture p = fx::MakeColourPicture(6, 5);
    const fx::IndexedPicture indexed = fx::MakeIndexedPicture(9, 4, 16);
    fx::TgaLayout rle;
    rle.runLength = true;
    fx::DdsHeader dxt;
    dxt.width = 8;
    dxt.height = 8;
    dxt.pixelFlags = 4;
    dxt.fourCC = fx::FourCCOf("DXT3");
    dxt.flags |= 0x20000;
    dxt.caps = 0x401008;
    dxt.mipCount = 4;
    const Bytes files[] = {
        fx::MakeBmpDirect(p, 24, false), fx::MakeBmpDirect(p, 16, true), fx::MakeBmpIndexed(indexed, 4, false),
        fx::MakeBmpRle(indexed, 8, false), fx::MakeBmpRle(indexed, 4, false), fx::MakeTga(p, 32, rle),
        fx::MakeTgaMapped(indexed, 24, 3, rle), fx::MakeDds(dxt, Bytes(64 + 16 * 3, 0x5A)), fx::MakeRawBgra(p, true),
        SmallPng(), SmallJpeg(),
    };
    const Decoder decoders[] = {DecodeBmp, DecodeJpeg, DecodePng, DecodeRawBgra, DecodeTga, DecodeDds};
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const int blocks = GetMemoryBlockCount();
    int decodedCount = 0;
    for (const Bytes& file : files) {
        for (int round = 0; round < 400; ++round) {
            Bytes bytes = file;
            const int changes = 1 + static_cast<int>(next() % 4);
            for (int k = 0; k < changes; ++k) {
                const size_t at = next() % bytes.size();
                // Often near the start, where the headers are.
                const size_t where = next() % 2 == 0 ? at % 64 % bytes.size() : at;
                bytes[where] = static_cast<uint8_t>(next() % 3 == 0 ? 0xFF : next());
            }
            for (Decoder decoder : decoders) {
                Decoded d;
                DecodeWith(decoder, bytes, &d);
                if (d.result != 0) {
                    ASSERT_EQ(d.image.pixels, nullptr);
                    continue;
                }
                ++decodedCount;
                ASSERT_GT(d.image.width, 0);
                ASSERT_GT(d.image.height, 0);
                ASSERT_LE(d.image.width, kMaxImageDimension);
                ASSERT_LE(d.image.height, kMaxImageDimension);
                // Every pixel can be read (block images are decompressed on the way).
                int r, g, b, a;
                ASSERT_EQ(GetBaseImagePixel(&d.image, d.image.width - 1, d.image.height - 1, &r, &g, &b, &a), 0);
            }
        }
    }
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    EXPECT_GT(decodedCount, 0);
}

}  // namespace
