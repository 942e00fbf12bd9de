// Loading images: the decoder chain and its order, user decoders, files through the file
// layer and memory, the "_a" alpha-image convention, the reverse and DIB forms, and the
// BMP, PNG and JPEG savers read back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "QzBaseImage.h"
#include "QzMemory.h"
#include "QzTestSupport.h"
#include "test_image_decode_support.h"

namespace {

using fx::Bytes;
using fx::Decoded;
using fx::ExpectPixels;
using fx::Rgba;

// Nothing is checked on the write. Relative names land in the ScopedTempDir, as the later absolute
// load of "RLE.BMP" from dir.path() shows.
void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// PNG colour type 6 is RGBA truecolour. The samples are four per pixel in row order.
Bytes RgbaPng(const fx::Picture& p)
{
    fx::PngImage png;
    png.width = p.width;
    png.height = p.height;
    png.colorType = 6;
    for (const Rgba& c : p.pixels) png.samples.insert(png.samples.end(), {c.r, c.g, c.b, c.a});
    return fx::MakePng(png);
}

// There is one sample per pixel, base + i in row order, so pixel (x, y) reads base + y * width +
// x. For example, width 2 and base 9 give 12 at (1, 1).
Bytes GreyPng(int width, int height, uint8_t base)
{
    fx::PngImage png;
    png.width = width;
    png.height = height;
    for (int i = 0; i < width * height; ++i) png.samples.push_back(static_cast<uint16_t>(base + i));
    return fx::MakePng(png);
}

// The decoder is chosen by the bytes: a PNG named ".bmp" and a TGA named ".png" both load. A
// missing file and 100 bytes of 0x42 both give -1, and the noise leaves no pixels.
TEST(ImageLoading, TheFileTypeComesFromTheDataNotTheName)
{
    qztest::ScopedTempDir dir;
    const fx::Picture p = fx::MakeColourPicture(4, 3);
    WriteBytes("picture.bmp", RgbaPng(p));
    WriteBytes("tga.png", fx::MakeTga(p, 32, fx::TgaLayout{}));
    for (const char* name : {"picture.bmp", "tga.png"}) {
        Decoded d;
        d.result = LoadBaseImage(name, &d.image);
        ASSERT_EQ(d.result, 0) << name;
        ExpectPixels(&d.image, 4, 3, [&](int x, int y) { return p.At(x, y); }, true, name);
    }
    Decoded missing;
    EXPECT_EQ(LoadBaseImage("nothing-here.png", &missing.image), -1);
    WriteBytes("noise.dat", Bytes(100, 0x42));
    Decoded noise;
    EXPECT_EQ(LoadBaseImage("noise.dat", &noise.image), -1);
    EXPECT_EQ(noise.image.pixels, nullptr);
}

// A load reads through the tables that were current when its parameters were made.
int g_countedOpens;
// Counts each open and forwards it to the native table, so reading still works.
StreamValue CountedOpen(const char* path, int cache, int block, int async)
{
    ++g_countedOpens;
    return GetNativeStreamFunctionTable()->Open(path, cache, block, async);
}

TEST(ImageLoading, ALoadUsesTheFileTableOfItsStart)
{
    qztest::ScopedTempDir dir;
    WriteBytes("g.png", GreyPng(2, 2, 9));
    // A copy of the native table with only Open replaced.
    StreamFunctionTable counting = *GetNativeStreamFunctionTable();
    counting.Open = CountedOpen;
    ASSERT_EQ(SetStreamFunctionTable(&counting), 0);
    ImageLoadParams params;
    InitImageLoadParams(&params);
    // The counting table is installed only while the parameters are made. Passing nullptr restores
    // the built-in set before the read.
    ASSERT_EQ(SetStreamFunctionTable(nullptr), 0);
    g_countedOpens = 0;
    Decoded d;
    ASSERT_EQ(ReadBaseImageFile(&params, "g.png", nullptr, 0, 0, 0, 0, &d.image, nullptr, nullptr), 0);
    // One open through the counting table proves the parameters kept the table that was current
    // when they were made. The pixel value 12 shows the read went through.
    EXPECT_EQ(g_countedOpens, 1);
    EXPECT_EQ(fx::PixelOf(&d.image, 1, 1).r, 12);
    // Parameters made now use the built-in set.
    InitImageLoadParams(&params);
    Decoded again;
    ASSERT_EQ(ReadBaseImageFile(&params, "g.png", nullptr, 0, 0, 0, 0, &again.image, nullptr, nullptr), 0);
    // The count stays at 1 because the new parameters took the built-in table.
    EXPECT_EQ(g_countedOpens, 1);
}

// The same RLE8 bitmap loaded from disk, from memory and by an absolute upper-case path must give
// equal rows and an equal 256-entry palette.
TEST(ImageLoading, DiskAndMemoryGiveTheSameImage)
{
    qztest::ScopedTempDir dir;
    const Bytes bytes = fx::MakeBmpRle(fx::MakeIndexedPicture(9, 4, 16), 8, false);
    WriteBytes("rle.bmp", bytes);
    Decoded fromDisk, fromMemory, absolute;
    ASSERT_EQ(LoadBaseImage("rle.bmp", &fromDisk.image), 0);
    ASSERT_EQ(LoadBaseImageMem(bytes.data(), static_cast<int>(bytes.size()), &fromMemory.image), 0);
    ASSERT_EQ(LoadBaseImage((dir.path() + "/RLE.BMP").c_str(), &absolute.image), 0);  // any case
    for (Decoded* other : {&fromMemory, &absolute}) {
        ASSERT_EQ(other->image.pitch, fromDisk.image.pitch);
        // The picture is 4 rows high, so pitch times 4 covers every row.
        EXPECT_EQ(std::memcmp(other->image.pixels, fromDisk.image.pixels, static_cast<size_t>(fromDisk.image.pitch) * 4), 0);
        EXPECT_EQ(std::memcmp(other->image.format.palette, fromDisk.image.format.palette, sizeof(PaletteEntry) * 256), 0);
    }
}

// Return codes: 0 when the "_a" file was found, 1 when it is absent (no alpha pixels), and -1 when
// the main file is missing. A name without an extension simply gains "_a".
TEST(ImageLoading, AnAlphaImageBesideTheFileIsLoadedWithIt)
{
    qztest::ScopedTempDir dir;
    const fx::Picture p = fx::MakeColourPicture(3, 2);
    WriteBytes("bar.png", RgbaPng(p));
    WriteBytes("bar_a.png", GreyPng(3, 2, 100));
    WriteBytes("solo.png", RgbaPng(p));
    WriteBytes("plain", RgbaPng(p));
    WriteBytes("plain_a", GreyPng(3, 2, 7));
    {
        Decoded image, alpha;
        ASSERT_EQ(LoadBaseImageWithAlpha("bar.png", &image.image, &alpha.image), 0);
        EXPECT_EQ(image.image.width, 3);
        // The alpha image is 3 wide with base 100, so (2, 1) reads 100 + 3 + 2 = 105.
        EXPECT_EQ(fx::PixelOf(&alpha.image, 2, 1).r, 105);
    }
    {
        Decoded image, alpha;
        ASSERT_EQ(LoadBaseImageWithAlpha("solo.png", &image.image, &alpha.image), 1);
        EXPECT_EQ(alpha.image.pixels, nullptr);
    }
    {
        Decoded image, alpha;
        ASSERT_EQ(LoadBaseImageWithAlpha("plain", &image.image, &alpha.image), 0);
        EXPECT_EQ(fx::PixelOf(&alpha.image, 0, 0).r, 7);
    }
    Decoded image, alpha;
    EXPECT_EQ(LoadBaseImageWithAlpha("bar_missing.png", &image.image, &alpha.image), -1);
}

// The same pairing from memory. With a mode argument of 1 the alpha image is decoded (50 + 2 + 1 =
// 53 at (1, 1)). With 2 the call returns 1 and leaves no alpha image.
TEST(ImageLoading, AlphaImagesFromMemoryAndTheAlphaModes)
{
    const fx::Picture p = fx::MakeColourPicture(2, 2);
    const Bytes main = RgbaPng(p), alphaBytes = GreyPng(2, 2, 50);
    ImageLoadParams params;
    InitImageLoadParams(&params);
    Decoded image, alpha;
    EXPECT_EQ(ReadBaseImageFileWithAlpha(&params, nullptr, main.data(), static_cast<int>(main.size()), 1, alphaBytes.data(),
                                         static_cast<int>(alphaBytes.size()), 1, &image.image, &alpha.image, 0),
              0);
    EXPECT_EQ(fx::PixelOf(&alpha.image, 1, 1).r, 53);
    Decoded image2, alpha2;
    EXPECT_EQ(ReadBaseImageFileWithAlpha(&params, nullptr, main.data(), static_cast<int>(main.size()), 1, alphaBytes.data(),
                                         static_cast<int>(alphaBytes.size()), 2, &image2.image, &alpha2.image, 0),
              1);
    EXPECT_EQ(alpha2.image.pixels, nullptr);
}

// "_a" goes before the last dot of the file name only. Dots in directory names are ignored, both
// slash kinds count as separators, and a name without a dot gets "_a" appended.
TEST(ImageLoading, AlphaImagePathsInsertBeforeTheFileNamesLastDot)
{
    const std::string sjisSo = qztest::Cp932FromUtf8("ソ");  // trail byte 0x5C
    const struct {
        std::string path, expected;
    } cases[] = {
        {"bar.png", "bar_a.png"},
        {"data\\img\\bar.png", "data\\img\\bar_a.png"},
        {"a.b.c", "a.b_a.c"},
        {"name", "name_a"},
        {"dir.v2\\name", "dir.v2\\name_a"},
        {"dir.v2/name", "dir.v2/name_a"},
        {"a.b" + sjisSo, "a_a.b" + sjisSo},
        {sjisSo + ".png", sjisSo + "_a.png"},
    };
    for (const auto& c : cases) {
        char out[260];
        ASSERT_EQ(MakeAlphaImagePath(out, c.path.c_str()), 0) << c.path;
        EXPECT_EQ(std::string(out), c.expected) << c.path;
    }
    // 260 bytes with the terminator: a 257-byte path still fits, a 258-byte one does not.
    char out[260];
    EXPECT_EQ(MakeAlphaImagePath(out, std::string(258, 'x').c_str()), -1);
    EXPECT_EQ(MakeAlphaImagePath(out, std::string(257, 'x').c_str()), 0);
    // A 257-byte name with no dot gains "_a": 259 characters plus the terminator fill all 260
    // bytes. A 258-byte name would need 261.
    EXPECT_EQ(std::strlen(out), 259u);
}

// ---- User decoders ------------------------------------------------------------------------
int g_calls[3];
// Accepts data starting with "ME" as a 1 x 1 image; reads some bytes either way, so the
// chain must seek back before the next decoder.
int DecodeMine(StreamData* stream, BASEIMAGE* image)
{
    ++g_calls[0];
    char head[4] = {};
    stream->ops.Read(head, 1, 4, stream->handle);
    if (head[0] != 'M' || head[1] != 'E') return -1;
    CreateBaseImageArgb8(1, 1, image);
    SetBaseImagePixel(image, 0, 0, 1, 2, 3, 4);
    return 0;
}
// Consumes bytes and returns 1 rather than 0. The test shows the chain treats this as declining
// and moves on.
int DecodeNothing(StreamData* stream, BASEIMAGE*)
{
    ++g_calls[1];
    char skip[16];
    stream->ops.Read(skip, 1, sizeof skip, stream->handle);
    return 1;
}
int DecodeOther(StreamData*, BASEIMAGE*)
{
    ++g_calls[2];
    return -1;
}

// DecodeNothing is added before DecodeMine, and adding the same function twice is refused.
TEST(ImageLoading, UserDecodersComeFirstInSlotOrder)
{
    ASSERT_EQ(AddImageDecoder(DecodeNothing), 0);
    ASSERT_EQ(AddImageDecoder(DecodeMine), 0);
    EXPECT_EQ(AddImageDecoder(DecodeMine), -1);
    const Bytes mine = {'M', 'E', 0, 0};
    Decoded d;
    // DecodeNothing runs first and consumes input, yet DecodeMine still sees "ME", so the stream
    // is rewound between decoders.
    fx::DecodeAny(mine, &d);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(fx::Describe(fx::PixelOf(&d.image, 0, 0)), fx::Describe(Rgba{1, 2, 3, 4}));
    // DecodeNothing is used only in this test and g_calls starts at zero, so 1 means exactly one
    // call.
    EXPECT_EQ(g_calls[1], 1);
    // The others are still tried after them, from the start of the data.
    const fx::Picture p = fx::MakeColourPicture(2, 2);
    Decoded png;
    // The user decoders decline a PNG, and the built-in decoders still get it from its first byte.
    fx::DecodeAny(RgbaPng(p), &png);
    ASSERT_EQ(png.result, 0);
    EXPECT_EQ(png.image.width, 2);
    // Removing the first leaves the second in the chain.
    ASSERT_EQ(RemoveImageDecoder(DecodeNothing), 0);
    // A second removal finds nothing and gives -1.
    EXPECT_EQ(RemoveImageDecoder(DecodeNothing), -1);
    const int before = g_calls[1];
    Decoded again;
    fx::DecodeAny(mine, &again);
    EXPECT_EQ(again.result, 0);
    // An unchanged count shows the removed decoder is no longer called.
    EXPECT_EQ(g_calls[1], before);
    ASSERT_EQ(RemoveImageDecoder(DecodeMine), 0);
    Decoded gone;
    fx::DecodeAny(mine, &gone);
    // With both user decoders gone, no built-in accepts "ME\0\0", so the result is -1.
    EXPECT_EQ(gone.result, -1);
}

// Distinct functions that all decline.
template <int N>
int DecodeSlot(StreamData* stream, BASEIMAGE* image)
{
    return DecodeOther(stream, image);
}

TEST(ImageLoading, TenUserDecodersAtMost)
{
    const ImageDecoder decoders[11] = {DecodeSlot<0>, DecodeSlot<1>, DecodeSlot<2>, DecodeSlot<3>,
                                       DecodeSlot<4>, DecodeSlot<5>, DecodeSlot<6>, DecodeSlot<7>,
                                       DecodeSlot<8>, DecodeSlot<9>, DecodeSlot<10>};
    for (int i = 0; i < 10; ++i) ASSERT_EQ(AddImageDecoder(decoders[i]), 0) << i;
    EXPECT_EQ(AddImageDecoder(decoders[10]), -1);
    g_calls[2] = 0;
    Decoded d;
    fx::DecodeAny(Bytes{1, 2, 3}, &d);
    // Built-in decoders do not touch g_calls, so 10 means every slot was tried for data nobody
    // accepts.
    EXPECT_EQ(g_calls[2], 10);
    // A freed slot takes a new one.
    ASSERT_EQ(RemoveImageDecoder(decoders[3]), 0);
    EXPECT_EQ(AddImageDecoder(decoders[10]), 0);
    // Removes all eleven to leave the chain empty for other tests. The decoder already removed
    // earlier just fails quietly.
    for (int i = 0; i <= 10; ++i) RemoveImageDecoder(decoders[i]);
}

// ---- Reverse and DIB forms ------------------------------------------------------------------
TEST(ImageLoading, TheReverseFlagMirrorsAndTheDibFlagGivesBitmapRows)
{
    const fx::Picture p = fx::MakeColourPicture(3, 2);
    const Bytes png = RgbaPng(p);
    ImageLoadParams params;
    InitImageLoadParams(&params);
    Decoded mirrored;
    // With the reverse flag set and the DIB flag clear, each row is mirrored: for width 3, x reads
    // from 2 - x.
    ASSERT_EQ(ReadBaseImageFile(&params, nullptr, png.data(), static_cast<int>(png.size()), 1, 0, 1, &mirrored.image,
                                nullptr, nullptr),
              0);
    ExpectPixels(&mirrored.image, 3, 2, [&](int x, int y) { return p.At(2 - x, y); }, true, "mirrored");

    // Block images are decompressed before they are mirrored.
    const int halves[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    fx::DdsHeader h;
    h.pixelFlags = 4;
    h.fourCC = fx::FourCCOf("DXT1");
    // 0xF800 is pure red and 0x001F pure blue in 5-6-5. The index table gives columns 0 and 1
    // colour 0 and columns 2 and 3 colour 1, so red is on the left before mirroring.
    const Bytes dds = fx::MakeDds(h, fx::ColourBlock(0xF800, 0x001F, halves));
    Decoded block;
    ASSERT_EQ(ReadBaseImageFile(&params, nullptr, dds.data(), static_cast<int>(dds.size()), 1, 0, 1, &block.image,
                                nullptr, nullptr),
              0);
    // A block format of 0 means the image is plain pixels once mirrored.
    EXPECT_EQ(block.image.format.blockFormat, 0);
    EXPECT_EQ(fx::PixelOf(&block.image, 0, 3).b, 255);  // was the blue right half
    EXPECT_EQ(fx::PixelOf(&block.image, 3, 0).r, 255);

    // Colour becomes 24-bit top-down rows padded to 4 bytes.
    Decoded unused;
    DibInfo info;
    void* bits = nullptr;
    // With the DIB flag set, the image stays empty and the header and bits are returned instead. A
    // negative height marks top-down rows.
    ASSERT_EQ(ReadBaseImageFile(&params, nullptr, png.data(), static_cast<int>(png.size()), 1, 1, 0, &unused.image, &info,
                                &bits),
              0);
    EXPECT_EQ(unused.image.pixels, nullptr);
    EXPECT_EQ(info.header.bitCount, 24);
    EXPECT_EQ(info.header.width, 3);
    EXPECT_EQ(info.header.height, -2);
    const auto* rows = static_cast<const unsigned char*>(bits);
    // Rows of 3 pixels × 3 bytes = 9 are padded to 12, so pixel (2, 1) starts at 12 + 6, stored
    // blue first.
    EXPECT_EQ(rows[12 + 3 * 2 + 0], p.At(2, 1).b);
    EXPECT_EQ(rows[12 + 3 * 2 + 2], p.At(2, 1).r);
    // The caller owns the bits and frees them with MemFree.
    MemFree(bits);

    // An 8-bit palette image with rows already padded keeps its indices.
    const fx::IndexedPicture indexed = fx::MakeIndexedPicture(8, 2, 16);
    const Bytes bmp = fx::MakeBmpIndexed(indexed, 8, true);
    ASSERT_EQ(ReadBaseImageFile(&params, nullptr, bmp.data(), static_cast<int>(bmp.size()), 1, 1, 0, &unused.image, &info,
                                &bits),
              0);
    EXPECT_EQ(info.header.bitCount, 8);
    EXPECT_EQ(info.header.clrUsed, 256u);
    EXPECT_EQ(static_cast<const unsigned char*>(bits)[8 + 5], indexed.At(5, 1));
    const Rgba c = indexed.palette[3];
    EXPECT_EQ(info.colors[3], static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b);
    MemFree(bits);
}

// With flag 0, a top-down 24-bit bitmap is used in place: the result is 0 and pixels point at the
// caller's rows. With flag 1 the rows are copied, the result is 1, and the image must be freed.
TEST(ImageLoading, BaseImagesFromBitmapsUseOrCopyTheBits)
{
    DibInfo info{};
    info.header.size = 40;
    info.header.width = 2;
    info.header.height = -2;
    info.header.planes = 1;
    info.header.bitCount = 24;
    const unsigned char rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    BASEIMAGE image;
    ASSERT_EQ(BaseImageFromDib(&info, rows, &image, 0), 0);
    EXPECT_EQ(image.pixels, rows);
    // 2 pixels of 3 bytes is 6, padded to 8. Pixel (1, 1) is bytes 12..14 read blue first, giving
    // 12, 11, 10.
    EXPECT_EQ(image.pitch, 8);
    EXPECT_EQ(fx::Describe(fx::PixelOf(&image, 1, 1)), fx::Describe(Rgba{12, 11, 10, 0}));
    ASSERT_EQ(BaseImageFromDib(&info, rows, &image, 1), 1);
    EXPECT_NE(image.pixels, rows);
    EXPECT_EQ(fx::Describe(fx::PixelOf(&image, 0, 1)), fx::Describe(Rgba{9, 8, 7, 0}));
    FreeBaseImage(&image);
    // Bottom-up rows are drawn into an owned top-down image.
    info.header.height = 2;
    ASSERT_EQ(BaseImageFromDib(&info, rows, &image, 0), 1);
    EXPECT_EQ(fx::Describe(fx::PixelOf(&image, 0, 0)), fx::Describe(Rgba{9, 8, 7, 0}));
    FreeBaseImage(&image);
    // Bit fields: the header's masks, no alpha.
    info.header.height = -1;
    info.header.bitCount = 16;
    // Compression 3 is the bitmap bit-field mode: colors[0..2] hold the red, green and blue masks.
    info.header.compression = 3;
    info.colors[0] = 0xF800;
    info.colors[1] = 0x07E0;
    info.colors[2] = 0x001F;
    const unsigned char word[4] = {0x1F, 0xF8, 0, 0};
    ASSERT_EQ(BaseImageFromDib(&info, word, &image, 0), 0);
    // The little-endian word 0xF81F has all red and blue bits set and no green, giving 255, 0,
    // 255.
    EXPECT_EQ(fx::Describe(fx::PixelOf(&image, 0, 0)), fx::Describe(Rgba{255, 0, 255, 0}));
}

// ---- Savers -------------------------------------------------------------------------------
TEST(ImageSaving, PngAndBmpRoundTripsAreExactAndJpegIsClose)
{
    qztest::ScopedTempDir dir;
    const fx::Picture p = fx::MakeColourPicture(7, 5);
    BASEIMAGE argb;
    ASSERT_EQ(CreateBaseImageArgb8(7, 5, &argb), 0);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const Rgba c = p.At(x, y);
            SetBaseImagePixel(&argb, x, y, c.r, c.g, c.b, c.a);
        }
    }
    BASEIMAGE rgb;
    ASSERT_EQ(CreateBaseImageRgb24(7, 5, &rgb), 0);
    // Copying into the 24-bit image drops alpha, so the "rgb" files carry none.
    ASSERT_EQ(CopyBaseImage(0, 0, &argb, &rgb), 0);

    ASSERT_EQ(SaveBaseImageToPng("out.png", &argb, 9), 0);
    ASSERT_EQ(SaveBaseImageToPng("rgb.png", &rgb, -1), 0);
    ASSERT_EQ(SaveBaseImageToBmp("out.bmp", &argb), 0);
    ASSERT_EQ(SaveBaseImageToBmp("rgb.bmp", &rgb), 0);
    ASSERT_EQ(SaveBaseImageToJpeg("out.jpg", &rgb, 95), 0);
    const struct {
        const char* path;
        bool alpha;
        int tolerance;
    } files[] = {{"out.png", true, 0}, {"rgb.png", false, 0}, {"out.bmp", true, 0}, {"rgb.bmp", false, 0}, {"out.jpg", false, 40}};
    for (const auto& f : files) {
        Decoded d;
        ASSERT_EQ(LoadBaseImage(f.path, &d.image), 0) << f.path;
        // Only files saved from the ARGB image should come back with 8 alpha bits.
        EXPECT_EQ(d.image.format.alphaBits, f.alpha ? 8 : 0) << f.path;
        ExpectPixels(&d.image, 7, 5, [&](int x, int y) { return p.At(x, y); }, f.alpha, f.path, f.tolerance);
    }
    // A BMP saved from an image with alpha starts "BM" and holds 32-bit rows.
    const std::string bmp = qztest::ReadFileBytes("out.bmp");
    // 54 bytes is the 14-byte file header plus the 40-byte info header. The bit count sits at byte
    // 28.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 32);
    // 7 pixels of 4 bytes is 28, already a multiple of 4. So the file is the headers plus 5 × 28
    // bytes, with no palette.
    EXPECT_EQ(bmp.size(), 54u + 7 * 4 * 5);
    FreeBaseImage(&argb);
    FreeBaseImage(&rgb);
    EXPECT_EQ(SaveBaseImageToPng("no-such-folder\\x.png", &argb, 1), -1);
}

}  // namespace
