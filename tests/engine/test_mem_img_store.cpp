// Software image surfaces: setting stores up (sizes, pitches, formats), views that share a
// store and keep it alive, releasing in any order, refusals, filling, reading and copying.
#include <gtest/gtest.h>

#include <cstring>

#include "QzMemImg.h"
#include "test_mem_img_fixture.h"
#include "QzMemory.h"

namespace {

using memimgtest::Surface;

// Each case sets up a three-row store and checks bytes per pixel, pitch and pitch shift. The
// expected pitches are the row size rounded up to a multiple of 16 bytes, for example 33 x 2 = 66
// becomes 80. The expected shift is log2 of the pitch when the pitch is a power of two, and -1
// otherwise: 17 x 2 = 34 rounds to 48, so the shift is -1.
TEST(MemImgStore, BytesPitchAndPitchShiftFollowTypeAndFlags)
{
    const struct {
        int width, type, palette, alpha;
        int bytes, pitch, shift;
    } cases[] = {
        {33, 0, 0, 0, 2, 80, -1},   // 66 bytes rounded up to 80
        {32, 1, 0, 0, 4, 128, 7},
        {32, 0, 0, 1, 4, 128, 7},   // 5-6-5 with alpha takes 4 bytes
        {10, 1, 1, 0, 1, 16, 4},    // palette: one byte
        {10, 0, 1, 1, 1, 16, 4},    // palette images lose their alpha flag
        {17, 2, 1, 1, 1, 32, 5},    // single-channel: neither palette nor alpha
        {17, 3, 0, 1, 2, 48, -1},
    };
    for (const auto& c : cases) {
        Surface s;
        // The arguments after the width are 3 rows, pitch -1, key 0, type, palette flag, alpha
        // flag, tables flag 0, and no caller pixels. With pitch -1, setup picks the pitch itself.
        ASSERT_EQ(SetupMemImg(&s.m, c.width, 3, -1, 0, c.type, c.palette, c.alpha, 0, nullptr), 0);
        EXPECT_EQ(MemImgBytesPerPixelOf(&s.m), c.bytes) << c.width << " type " << c.type;
        EXPECT_EQ(s.m.body->pitch, c.pitch) << c.width << " type " << c.type;
        EXPECT_EQ(s.m.body->pitchShift, c.shift) << c.width << " type " << c.type;
        // A fresh store has one owner, and the view's pixel pointer starts at the store's own
        // pixels.
        EXPECT_EQ(s.m.body->refCount, 1);
        EXPECT_EQ(s.m.validMarker, 0x12345678u);
        EXPECT_EQ(s.m.pixels, s.m.body->pixels);
        EXPECT_EQ(IsValidMemImg(&s.m), 1);
        // The single-channel types, 2 and 3, clear both flags even when the case asks for them, as
        // in the {17, 2, 1, 1} case.
        if (c.type >= 2) {
            EXPECT_EQ(s.m.body->paletteFlag, 0);
            EXPECT_EQ(s.m.body->alphaFlag, 0);
        }
        // A palette store keeps two palette arrays and drops the alpha flag.
        if (c.palette != 0 && c.type < 2) {
            EXPECT_EQ(s.m.body->alphaFlag, 0);
            EXPECT_NE(s.m.body->palette, nullptr);
            EXPECT_NE(s.m.body->paletteCopy, nullptr);
        }
    }
}

// The eighth argument asks for the per-store tables. An alpha store gets a premultiplied plane and
// a run table, and its view points at that plane. A keyed store without alpha gets only the run
// table. An 8-bit single-channel store gets no run table. Flag 0 gives neither table.
TEST(MemImgStore, TablesAreMadeOnlyWhenAskedAndNotForEightBitSingleChannel)
{
    Surface alpha, key, single;
    ASSERT_EQ(SetupMemImg(&alpha.m, 5, 4, -1, 0, 1, 0, 1, 1, nullptr), 0);
    EXPECT_NE(alpha.m.body->premultipliedPlane, nullptr);
    EXPECT_NE(alpha.m.body->runTable, nullptr);
    EXPECT_EQ(alpha.m.premultiplied, alpha.m.body->premultipliedPlane);
    ASSERT_EQ(SetupMemImg(&key.m, 5, 4, -1, 0, 0, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(key.m.body->premultipliedPlane, nullptr);
    EXPECT_NE(key.m.body->runTable, nullptr);
    ASSERT_EQ(SetupMemImg(&single.m, 5, 4, -1, 0, 2, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(single.m.body->runTable, nullptr);
    Surface plain;
    ASSERT_EQ(SetupMemImg(&plain.m, 5, 4, -1, 0, 1, 0, 1, 0, nullptr), 0);
    EXPECT_EQ(plain.m.body->premultipliedPlane, nullptr);
    EXPECT_EQ(plain.m.body->runTable, nullptr);
}

// The block count taken before setup shows that the store outlives the first view and is freed
// only with the last one.
TEST(MemImgStore, ADerivedViewKeepsTheStoreAliveAfterTheFirstIsReleased)
{
    const int blocksBefore = GetMemoryBlockCount();
    MEMIMG image{};
    ASSERT_EQ(SetupMemImg(&image, 100, 100, -1, 0, 1, 0, 0, 0, nullptr), 0);
    MemImgBody* body = image.body;
    const int pitch = body->pitch;
    // 100 pixels x 4 bytes = 400, already a multiple of 16, so no padding is added.
    ASSERT_EQ(pitch, 400);
    FillMemImg(&image, nullptr, 0x00112233);
    const ImageRect spot = {15, 25, 16, 26};
    // Rectangles are {x1, y1, x2, y2} with exclusive far edges, so this marks the single pixel
    // (15, 25).
    FillMemImg(&image, &spot, 0x00ABCDEF);

    MEMIMG view{};
    // The arguments are the view's origin (10, 20) and its size 30 x 30 inside the image. The view
    // shares the body and raises the count to 2.
    ASSERT_EQ(DeriveMemImg(&view, &image, 10, 20, 30, 30), 0);
    EXPECT_EQ(view.body, body);
    EXPECT_EQ(body->refCount, 2);
    EXPECT_EQ(view.width, 30);
    EXPECT_EQ(view.height, 30);
    // The view's origin offset is 10 x 4 bytes across plus 20 rows of 400 bytes, which is 8040
    // bytes.
    EXPECT_EQ(view.pixels, image.pixels + 10 * 4 + 20 * 400);
    EXPECT_EQ(GetMemImgPixel(&view, 5, 5), 0x00ABCDEFu);   // image pixel (15, 25)
    EXPECT_EQ(GetMemImgPixel(&view, 0, 0), 0x00112233u);

    // Releasing clears only this view's marker and body pointer. The store stays while the view
    // still refers to it.
    ReleaseMemImg(&image);
    EXPECT_EQ(image.validMarker, 0u);
    EXPECT_EQ(image.body, nullptr);
    EXPECT_EQ(IsValidMemImg(&view), 1);
    EXPECT_EQ(body->refCount, 1);
    EXPECT_EQ(GetMemImgPixel(&view, 5, 5), 0x00ABCDEFu);
    EXPECT_GT(GetMemoryBlockCount(), blocksBefore);

    // Dropping the last reference frees the body, so the block count returns to where it started.
    ReleaseMemImg(&view);
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore);
    // Releasing again, or a view never set up, is harmless.
    EXPECT_EQ(ReleaseMemImg(&view), 0);
    // A zero-initialised view has never been set up.
    MEMIMG never{};
    EXPECT_EQ(ReleaseMemImg(&never), 0);
}

TEST(MemImgStore, ViewsOfViewsShareOneStoreFreedByTheLastInAnyOrder)
{
    const int blocksBefore = GetMemoryBlockCount();
    MEMIMG image{}, a{}, b{};
    // A type 0 store with alpha takes 4 bytes per pixel, and the tables flag also gives it a
    // premultiplied plane.
    ASSERT_EQ(SetupMemImg(&image, 20, 10, -1, 0, 0, 0, 1, 1, nullptr), 0);
    ASSERT_EQ(DeriveMemImg(&a, &image, 4, 2, 10, 6), 0);
    // Origins add up: (4, 2) + (1, 1) puts b at image pixel (5, 3).
    ASSERT_EQ(DeriveMemImg(&b, &a, 1, 1, 3, 3), 0);
    EXPECT_EQ(image.body->refCount, 3);
    EXPECT_EQ(b.pixels, image.pixels + 5 * 4 + 3 * image.body->pitch);
    // The premultiplied pointer is offset in the same way as the pixels, so the plane shares the
    // pixel layout and pitch.
    EXPECT_EQ(b.premultiplied, image.premultiplied + 5 * 4 + 3 * image.body->pitch);
    // The image and a are released before b, and b's single reference still holds the store.
    ReleaseMemImg(&a);
    ReleaseMemImg(&image);
    EXPECT_EQ(b.body->refCount, 1);
    EXPECT_GT(GetMemoryBlockCount(), blocksBefore);
    ReleaseMemImg(&b);
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore);
}

TEST(MemImgStore, DerivingARectangleNotInsideTheImageLeavesTheViewUntouched)
{
    Surface image;
    ASSERT_EQ(SetupMemImg(&image.m, 100, 100, -1, 0, 1, 0, 0, 0, nullptr), 0);
    // The rejected cases are: reaching past the right edge (80 + 30 = 110), past the bottom edge
    // (95 + 10 = 105), a negative origin, zero width, negative height, and a width wider than the
    // image.
    const struct { int x, y, w, h; } bad[] = {
        {80, 0, 30, 10}, {0, 95, 10, 10}, {-1, 0, 10, 10}, {0, -1, 10, 10}, {0, 0, 0, 10}, {0, 0, 10, -2}, {0, 0, 101, 1}};
    for (const auto& r : bad) {
        MEMIMG view;
        // The view is filled with a byte pattern, so any field written by a failed call shows up
        // in the memcmp below.
        std::memset(&view, 0x5A, sizeof view);
        MEMIMG before;
        std::memcpy(&before, &view, sizeof view);
        EXPECT_EQ(DeriveMemImg(&view, &image.m, r.x, r.y, r.w, r.h), -1) << r.x << "," << r.y;
        EXPECT_EQ(std::memcmp(&view, &before, sizeof view), 0) << r.x << "," << r.y;
    }
    // No failed call took a reference on the store.
    EXPECT_EQ(image.m.body->refCount, 1);
    MEMIMG corner{};
    // 70 + 30 = 100 equals the width exactly, so the edge is allowed.
    EXPECT_EQ(DeriveMemImg(&corner, &image.m, 70, 70, 30, 30), 0);   // touching the far edges is inside
    ReleaseMemImg(&corner);
}

TEST(MemImgStore, BadSizesAndLiveViewsAreRefusedWithoutLeaking)
{
    const int blocksBefore = GetMemoryBlockCount();
    // The rejected cases are: non-positive sizes, types outside 0 to 3, a pitch of 31 below the
    // 32-byte row, 40000 x 40000 x 4 bytes, and a width whose 2-byte row exceeds an int.
    const struct { int w, h, pitch, type; } bad[] = {
        {0, 4, -1, 1}, {4, 0, -1, 1}, {-3, 4, -1, 1}, {4, 4, -1, 4}, {4, 4, -1, -1},
        {8, 4, 31, 1},                 // a pitch that does not hold a row of 8 x 4 bytes
        {40000, 40000, -1, 1},         // more than an int of bytes
        {0x7FFFFFF0, 1, -1, 0},        // the row alone overflows
    };
    for (const auto& c : bad) {
        MEMIMG m{};
        // The tables flag is set, so a failure after any allocation would also show up in the
        // block count.
        EXPECT_EQ(SetupMemImg(&m, c.w, c.h, c.pitch, 0, c.type, 0, 0, 1, nullptr), -1) << c.w << "x" << c.h;
        // A refused setup leaves the view with no marker and no body.
        EXPECT_EQ(m.validMarker, 0u);
        EXPECT_EQ(m.body, nullptr);
    }
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore);
    Surface live;
    ASSERT_EQ(SetupMemImg(&live.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    MemImgBody* body = live.m.body;
    // Setting up a view that is already live is refused, and it keeps its body and its width of 4.
    EXPECT_EQ(SetupMemImg(&live.m, 8, 8, -1, 0, 1, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(live.m.body, body);
    EXPECT_EQ(live.m.width, 4);
}

TEST(MemImgStore, CallerPixelsAreUsedInPlaceAndNotFreed)
{
    alignas(16) unsigned char pixels[4 * 32];
    std::memset(pixels, 0, sizeof pixels);
    {
        Surface s;
        // With pitch 32, type 0 stores 4 x 2 = 8 bytes of pixels in each 32-byte row, and 32 = 2^5
        // gives shift 5.
        ASSERT_EQ(SetupMemImg(&s.m, 4, 4, 32, 0, 0, 0, 0, 0, pixels), 0);
        EXPECT_EQ(s.m.pixels, pixels);
        EXPECT_EQ(s.m.body->pitch, 32);
        EXPECT_EQ(s.m.body->pitchShift, 5);
        const ImageRect r = {1, 2, 3, 3};
        // The fill covers row 2, columns 1 and 2. The Surface is released at the end of this
        // block, while the array stays valid.
        FillMemImg(&s.m, &r, 0xF81F);
    }
    // Row 2, pixels 1 and 2, little-endian 0xF81F; the memory is still ours to read.
    EXPECT_EQ(pixels[2 * 32 + 2], 0x1F);
    EXPECT_EQ(pixels[2 * 32 + 3], 0xF8);
    // Pixel 2 occupies bytes 68 and 69. Byte 70 starts pixel 3, which lies outside the rectangle
    // and stays zero.
    EXPECT_EQ(pixels[2 * 32 + 5], 0xF8);
    EXPECT_EQ(pixels[2 * 32 + 6], 0x00);
    // Row 1 lies above the rectangle and is untouched.
    EXPECT_EQ(pixels[1 * 32 + 2], 0x00);
}

TEST(MemImgStore, FillClipsItsRectangleAndWritesEachPixelSize)
{
    // Each store keeps only its own width of the fill value. Type 1 keeps all 32 bits, type 0
    // keeps the low 16 bits, a palette store keeps one byte (0x1FF becomes 0xFF), and type 3 keeps
    // 16 bits.
    const struct { int type, palette; uint32_t value, expect; } cases[] = {
        {1, 0, 0x80C0FFEEu, 0x80C0FFEEu}, {0, 0, 0x1234ABCDu, 0xABCDu}, {1, 1, 0x1FFu, 0xFFu}, {3, 0, 0xBEEFu, 0xBEEFu}};
    for (const auto& c : cases) {
        Surface s;
        ASSERT_EQ(SetupMemImg(&s.m, 4, 4, -1, 0, c.type, c.palette, 0, 0, nullptr), 0);
        FillMemImg(&s.m, nullptr, 0);
        // {-5, 2, 2, 99} clips to columns 0 and 1 and rows 2 and 3 of the 4 x 4 store, and the
        // clipped fill still returns 0.
        const ImageRect r = {-5, 2, 2, 99};
        EXPECT_EQ(FillMemImg(&s.m, &r, c.value), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(GetMemImgPixel(&s.m, x, y), (x < 2 && y >= 2) ? c.expect : 0u) << x << "," << y << " type " << c.type;
    }
    Surface s;
    ASSERT_EQ(SetupMemImg(&s.m, 2, 2, -1, 0, 1, 0, 0, 0, nullptr), 0);
    // Reads outside the store return 0.
    EXPECT_EQ(GetMemImgPixel(&s.m, 2, 0), 0u);
    EXPECT_EQ(GetMemImgPixel(&s.m, 0, -1), 0u);
    MEMIMG none{};
    // A view that was never set up makes the fill fail.
    EXPECT_EQ(FillMemImg(&none, nullptr, 1), -1);
}

TEST(MemImgStore, CopyConvertsBetweenStoreTypesAndClips)
{
    Surface wide, narrow;
    ASSERT_EQ(SetupMemImg(&wide.m, 3, 2, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&narrow.m, 3, 2, -1, 0, 0, 0, 0, 0, nullptr), 0);
    FillMemImg(&wide.m, nullptr, 0xFFFF8040u);   // red 255, green 128, blue 64
    FillMemImg(&narrow.m, nullptr, 0);
    // The two pixels of source row 0 land at (1, 1) and (2, 1), and they are converted from the
    // 4-byte layout to 5-6-5.
    const ImageRect r = {0, 0, 2, 1};
    ASSERT_EQ(CopyMemImgRect(&narrow.m, &wide.m, &r, 1, 1), 0);
    // 5-6-5 by dropping bits: 255 >> 3 = 31, 128 >> 2 = 32, 64 >> 3 = 8.
    const uint32_t converted = (31u << 11) | (32u << 5) | 8u;
    EXPECT_EQ(GetMemImgPixel(&narrow.m, 1, 1), converted);
    EXPECT_EQ(GetMemImgPixel(&narrow.m, 2, 1), converted);   // the second column reaches the edge
    // The pixels left of and above the copied area keep their earlier zero.
    EXPECT_EQ(GetMemImgPixel(&narrow.m, 0, 1), 0u);
    EXPECT_EQ(GetMemImgPixel(&narrow.m, 1, 0), 0u);
    // Same layout: the values as they are, with a negative destination moving the source.
    Surface other;
    ASSERT_EQ(SetupMemImg(&other.m, 3, 2, -1, 0, 1, 0, 0, 0, nullptr), 0);
    FillMemImg(&other.m, nullptr, 0);
    const ImageRect spot = {2, 0, 3, 1};
    FillMemImg(&wide.m, &spot, 0xFF010203u);
    // A null rectangle means the whole source. Destination x -2 moves the source origin to column
    // 2, so source (2, 0) lands at (0, 0). Destination (1, 0) would need source column 3, which
    // does not exist.
    ASSERT_EQ(CopyMemImgRect(&other.m, &wide.m, nullptr, -2, 0), 0);
    EXPECT_EQ(GetMemImgPixel(&other.m, 0, 0), 0xFF010203u);
    EXPECT_EQ(GetMemImgPixel(&other.m, 1, 0), 0u);
    Surface single;
    ASSERT_EQ(SetupMemImg(&single.m, 3, 2, -1, 0, 2, 0, 0, 0, nullptr), 0);
    // Copying from a colour store into a single-channel store is refused.
    EXPECT_EQ(CopyMemImgRect(&single.m, &wide.m, nullptr, 0, 0), -1);
}

}  // namespace
