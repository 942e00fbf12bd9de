// Software image surfaces: circles and ovals (filled and outlined, clipped, blended once per
// pixel) and lists of points and lines, compared with maps drawn by hand.
#include <gtest/gtest.h>

#include "QzMemImg.h"
#include "test_mem_img_fixture.h"

namespace {


using memimgtest::kBackground;

// Each test draws on the 7 by 5 surface `dst` and, before every later shape, refills it with
// kBackground so every map starts from plain background.
class MemImgShapes : public memimgtest::Target<7, 5> {
protected:
    // '#' marks a pixel of `colour`, '.' the background.
    void ExpectMap(const char* const rows[5], uint32_t colour, const char* what)
    {
        // Each pixel is checked against kBackground bitwise-ORed with `colour` for a '#', or
        // kBackground alone for a '.'.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground | (rows[y][x] == '#' ? colour : 0u))
                    << what << " at " << x << "," << y;
    }
};

TEST_F(MemImgShapes, FilledAndOutlinedCircles)
{
    ASSERT_EQ(DrawMemImgCircle(&dst.m, 3, 2, 2, 0x0000FF, 1), 0);
    // A pixel is filled when dx*dx + dy*dy <= 4: at dy = 1, dx = 1 gives 2 and is kept, while dx =
    // 2 gives 5 and is dropped.
    const char* const filled[5] = {"...#...", "..###..", ".#####.", "..###..", "...#..."};
    ExpectMap(filled, 0xFF, "filled radius 2");

    FillMemImg(&dst.m, nullptr, kBackground);
    ASSERT_EQ(DrawMemImgCircle(&dst.m, 3, 2, 2, 0x0000FF, 0), 0);
    // The outline keeps only the border pixels of the filled set above; the centre pixel and its
    // four neighbours stay background.
    const char* const ring[5] = {"...#...", "..#.#..", ".#...#.", "..#.#..", "...#..."};
    ExpectMap(ring, 0xFF, "outline radius 2");

    FillMemImg(&dst.m, nullptr, kBackground);
    ASSERT_EQ(DrawMemImgCircle(&dst.m, 0, 0, 0, 0x0000FF, 0), 0);
    const char* const dot[5] = {"#......", ".......", ".......", ".......", "......."};
    ExpectMap(dot, 0xFF, "radius 0");
    // A negative radius is refused with -1, while radius 0 still draws its single centre pixel.
    EXPECT_EQ(DrawMemImgCircle(&dst.m, 0, 0, -1, 0x0000FF, 0), -1);
}

TEST_F(MemImgShapes, OvalsAndClippingAtTheEdges)
{
    ASSERT_EQ(DrawMemImgOval(&dst.m, 3, 2, 3, 1, 0x00FF00, 1), 0);
    // Row 0: 9 (1 - 0) >= x^2: |x| <= 3; rows +-1: x = 0 only.
    const char* const wide[5] = {".......", "...#...", "#######", "...#...", "......."};
    ExpectMap(wide, 0xFF00, "oval 3 x 1");

    FillMemImg(&dst.m, nullptr, kBackground);
    // Centred on the last pixel, only the quarter inside the surface is drawn, and the call still
    // returns 0.
    ASSERT_EQ(DrawMemImgCircle(&dst.m, 6, 4, 2, 0x00FF00, 1), 0);   // bottom-right corner
    const char* const corner[5] = {".......", ".......", "......#", ".....##", "....###"};
    ExpectMap(corner, 0xFF00, "clipped");
    FillMemImg(&dst.m, nullptr, kBackground);
    ASSERT_EQ(DrawMemImgCircle(&dst.m, -10, 2, 2, 0x00FF00, 1), 0);   // wholly outside
    // Shapes far outside the surface, even with large coordinates and radius, return 0 and change
    // no pixel.
    ASSERT_EQ(DrawMemImgCircle(&dst.m, 3, 100000, 30000, 0x00FF00, 0), 0);
    const char* const none[5] = {".......", ".......", ".......", ".......", "......."};
    ExpectMap(none, 0xFF00, "outside");
}

TEST_F(MemImgShapes, TranslucentShapesBlendEachPixelOnce)
{
    FillMemImg(&dst.m, nullptr, kBackground | 0x10);
    // Mode 2 at 255 adds the full colour, so each pixel's final value shows how many times it was
    // blended.
    SetMemImgBlendMode(2, 255);
    ASSERT_EQ(DrawMemImgCircle(&dst.m, 3, 2, 2, 0x000020, 0), 0);
    // Had one call blended a pixel twice, the centre would read 0x50 or an edge 0x70.
    ASSERT_EQ(DrawMemImgCircle(&dst.m, 3, 2, 2, 0x000020, 1), 0);
    // Outline pixels got 0x20 twice (0x10 + 0x40), inner ones once, outside none.
    EXPECT_EQ(GetMemImgPixel(&dst.m, 3, 0), kBackground | 0x50u);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 3, 2), kBackground | 0x30u);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 0, 0), kBackground | 0x10u);
}

TEST_F(MemImgShapes, PointAndLineLists)
{
    // The third point lies at x = 7, one column past the edge, so it is dropped while the others
    // still draw.
    const MemImgPoint points[] = {{0, 0, 0x111111}, {6, 4, 0x222222}, {7, 0, 0x333333}};
    ASSERT_EQ(DrawMemImgPointList(&dst.m, points, 3), 0);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 0, 0), kBackground | 0x111111u);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 6, 4), kBackground | 0x222222u);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 6, 0), kBackground);
    FillMemImg(&dst.m, nullptr, kBackground);
    // Both end points are drawn, so the second line covers column 0 from row 4 up to row 1.
    const MemImgLine lines[] = {{0, 0, 6, 0, 0xFF}, {0, 4, 0, 1, 0xFF}};
    ASSERT_EQ(DrawMemImgLineList(&dst.m, lines, 2), 0);
    const char* const map[5] = {"#######", "#......", "#......", "#......", "#......"};
    ExpectMap(map, 0xFF, "lines");
    // A null list is refused when its count is above 0, and a negative count is refused too; a
    // null list with count 0 returns 0.
    EXPECT_EQ(DrawMemImgLineList(&dst.m, nullptr, 1), -1);
    EXPECT_EQ(DrawMemImgPointList(&dst.m, points, -1), -1);
    EXPECT_EQ(DrawMemImgLineList(&dst.m, nullptr, 0), 0);
}

}  // namespace
