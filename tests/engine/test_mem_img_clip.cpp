// Software image surfaces: clipping of image draws at every edge of the destination and of
// the draw area, drawing from derived views, and the pixel, box and line primitives.
#include <gtest/gtest.h>

#include "QzMemImg.h"
#include "test_mem_img_fixture.h"

namespace {

using memimgtest::Surface;

using memimgtest::kBackground;
using MemImgClip = memimgtest::FourByFourTarget;

// Source pixel (x, y) of a w-wide image has colour 0x10 * (1 + x + w * y) in blue and 0x33 in red.
uint32_t SourceColour(int x, int y, int w) { return 0x330000u | static_cast<uint32_t>(0x10 * (1 + x + w * y)); }

void MakeSource(MEMIMG* src, int w, int h, int tables)
{
    ASSERT_EQ(SetupMemImg(src, w, h, -1, 0x00FFFFFFu, 1, 0, 0, tables, nullptr), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ImageRect p = {x, y, x + 1, y + 1};
            FillMemImg(src, &p, 0xFF000000u | SourceColour(x, y, w));
        }
    if (tables != 0) {
        ASSERT_EQ(RebuildMemImgTables(src), 0);
    }
}

TEST_F(MemImgClip, ImagesAreClippedAtEveryEdgeAndCorner)
{
    const struct { int x, y; } places[] = {
        {-1, -1}, {1, -1}, {3, -1}, {-1, 1}, {3, 1}, {-1, 3}, {1, 3}, {3, 3},   // every edge and corner
        {4, 0}, {0, 4}, {-2, 0}, {0, -2}, {-100, 50},                          // wholly outside
        {1, 1},                                                                // wholly inside
    };
    for (int tables = 0; tables < 2; ++tables) {
        for (const auto& at : places) {
            Surface src;
            MakeSource(&src.m, 2, 2, tables);
            FillMemImg(&dst.m, nullptr, kBackground);
            ASSERT_EQ(DrawMemImg(&dst.m, &src.m, at.x, at.y, 1, nullptr), 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int sx = x - at.x, sy = y - at.y;
                    const bool covered = sx >= 0 && sx < 2 && sy >= 0 && sy < 2;
                    EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground | (covered ? SourceColour(sx, sy, 2) : 0))
                        << "at " << at.x << "," << at.y << " pixel " << x << "," << y << " tables " << tables;
                }
        }
    }
}

TEST_F(MemImgClip, TheDrawAreaLimitsImagesAndPrimitives)
{
    Surface src;
    MakeSource(&src.m, 4, 4, 1);
    const ImageRect area = {1, 1, 3, 3};
    SetMemImgDrawArea(&area);
    ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, nullptr), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground | (inside ? SourceColour(x, y, 4) : 0)) << x << "," << y;
        }
    FillMemImg(&dst.m, nullptr, kBackground);
    const ImageRect all = {-10, -10, 10, 10};
    ASSERT_EQ(DrawMemImgBox(&dst.m, &all, 0x123456, 1), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground | (inside ? 0x123456u : 0u)) << x << "," << y;
        }
    // An area larger than the destination is limited by the destination.
    const ImageRect huge = {-50, -50, 50, 50};
    SetMemImgDrawArea(&huge);
    ASSERT_EQ(DrawMemImg(&dst.m, &src.m, -1, -1, 1, nullptr), 0);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 0, 0), kBackground | SourceColour(1, 1, 4));
    EXPECT_EQ(GetMemImgPixel(&dst.m, 3, 3), kBackground);   // source (4, 4) does not exist
}

// A view in the middle of a keyed store draws its own part, and the run table is read from
// the view's offset within the store.
TEST_F(MemImgClip, DerivedViewsDrawTheirOwnRectangle)
{
    Surface src, view;
    MakeSource(&src.m, 6, 3, 0);
    const ImageRect keyed = {3, 1, 4, 2};
    FillMemImg(&src.m, &keyed, 0x00FFFFFFu);
    ASSERT_EQ(RebuildMemImgTables(&src.m), 0);
    ASSERT_EQ(DeriveMemImg(&view.m, &src.m, 2, 1, 3, 2), 0);
    ASSERT_EQ(DrawMemImg(&dst.m, &view.m, 0, 0, 1, nullptr), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint32_t want = kBackground;
            if (x < 3 && y < 2 && !(x == 1 && y == 0)) want |= SourceColour(x + 2, y + 1, 6);
            EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), want) << x << "," << y;
        }
}

TEST_F(MemImgClip, PixelsBoxesAndLines)
{
    ASSERT_EQ(DrawMemImgPixel(&dst.m, 2, 1, 0x0000FF), 0);
    ASSERT_EQ(DrawMemImgPixel(&dst.m, 4, 1, 0x0000FF), 0);     // outside: nothing
    ASSERT_EQ(DrawMemImgPixel(&dst.m, -1, 0, 0x0000FF), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground | (x == 2 && y == 1 ? 0xFFu : 0u)) << x << "," << y;

    FillMemImg(&dst.m, nullptr, kBackground);
    const ImageRect box = {0, 0, 4, 4};
    ASSERT_EQ(DrawMemImgBox(&dst.m, &box, 0x00FF00, 0), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool edge = x == 0 || y == 0 || x == 3 || y == 3;
            EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground | (edge ? 0xFF00u : 0u)) << x << "," << y;
        }
    // Additive at half: each outline pixel is touched once, so 0x40 + f(128*200/255) = 0x40 + 100.
    FillMemImg(&dst.m, nullptr, kBackground | 0x40);
    SetMemImgBlendMode(2, 128);
    ASSERT_EQ(DrawMemImgBox(&dst.m, &box, 200, 0), 0);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 0, 0), kBackground | (0x40u + 100u));
    EXPECT_EQ(GetMemImgPixel(&dst.m, 3, 2), kBackground | (0x40u + 100u));
    EXPECT_EQ(GetMemImgPixel(&dst.m, 1, 1), kBackground | 0x40u);
    SetMemImgBlendMode(0, 0);

    FillMemImg(&dst.m, nullptr, kBackground);
    ASSERT_EQ(DrawMemImgLine(&dst.m, -1, -1, 4, 4, 0xFF0000), 0);   // the diagonal, ends clipped
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground | (x == y ? 0xFF0000u : 0u)) << x << "," << y;
    FillMemImg(&dst.m, nullptr, kBackground);
    ASSERT_EQ(DrawMemImgLine(&dst.m, 3, 2, 0, 2, 0x010101), 0);      // right to left, both ends
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetMemImgPixel(&dst.m, x, 2), kBackground | 0x010101u) << x;
    EXPECT_EQ(GetMemImgPixel(&dst.m, 0, 1), kBackground);

    // A 16-bit destination takes 5-6-5 colours.
    Surface narrow;
    ASSERT_EQ(SetupMemImg(&narrow.m, 2, 2, -1, 0, 0, 0, 0, 0, nullptr), 0);
    FillMemImg(&narrow.m, nullptr, 0);
    ASSERT_EQ(DrawMemImgPixel(&narrow.m, 1, 1, 0xF81F), 0);
    EXPECT_EQ(GetMemImgPixel(&narrow.m, 1, 1), 0xF81Fu);
    EXPECT_EQ(GetMemImgPixel(&narrow.m, 0, 1), 0u);
    MEMIMG none{};
    EXPECT_EQ(DrawMemImgPixel(&none, 0, 0, 1), -1);
    EXPECT_EQ(DrawMemImgBox(&dst.m, nullptr, 1, 1), -1);
}

}  // namespace
