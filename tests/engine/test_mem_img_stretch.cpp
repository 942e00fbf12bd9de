// Software image surfaces: drawing an image scaled into a rectangle (nearest sampling of
// pixel centres), enlarged, reduced, clipped and with transparency.
#include <gtest/gtest.h>

#include "QzMemImg.h"
#include "test_mem_img_fixture.h"

namespace {

using memimgtest::Surface;

using memimgtest::kBackground;
using MemImgStretch = memimgtest::FourByFourTarget;

// Source pixel (x, y) of a w-wide source: blue 1 + x + w * y.
void MakeSource(MEMIMG* src, int w, int h)
{
    ASSERT_EQ(SetupMemImg(src, w, h, -1, 0x00FFFFFFu, 1, 0, 0, 0, nullptr), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ImageRect p = {x, y, x + 1, y + 1};
            FillMemImg(src, &p, 0xFF000000u | static_cast<uint32_t>(1 + x + w * y));
        }
}

void ExpectBlue(const MEMIMG* dst, const int (&blue)[4][4], const char* what)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetMemImgPixel(dst, x, y), kBackground | static_cast<uint32_t>(blue[y][x])) << what << " at " << x << "," << y;
}

TEST_F(MemImgStretch, EnlargedReducedAndClipped)
{
    Surface small, big;
    MakeSource(&small.m, 2, 2);
    MakeSource(&big.m, 4, 4);
    const ImageRect whole = {0, 0, 4, 4};
    ASSERT_EQ(DrawMemImgStretch(&dst.m, &small.m, &whole, 1, nullptr), 0);
    // Columns 0, 1 sample source 0 ((1*2)/8, (3*2)/8); columns 2, 3 source 1 ((5*2)/8, (7*2)/8).
    const int doubled[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    ExpectBlue(&dst.m, doubled, "doubled");

    FillMemImg(&dst.m, nullptr, kBackground);
    const ImageRect half = {1, 1, 3, 3};
    ASSERT_EQ(DrawMemImgStretch(&dst.m, &big.m, &half, 1, nullptr), 0);
    // Two destination pixels over four source pixels: sources (1*4)/4 = 1 and (3*4)/4 = 3.
    const int reduced[4][4] = {{0, 0, 0, 0}, {0, 6, 8, 0}, {0, 14, 16, 0}, {0, 0, 0, 0}};
    ExpectBlue(&dst.m, reduced, "reduced");

    FillMemImg(&dst.m, nullptr, kBackground);
    const ImageRect offLeft = {-2, 0, 2, 4};
    ASSERT_EQ(DrawMemImgStretch(&dst.m, &small.m, &offLeft, 1, nullptr), 0);
    // Visible columns 0 and 1 are target columns 2 and 3: source column 1.
    const int clipped[4][4] = {{2, 2, 0, 0}, {2, 2, 0, 0}, {4, 4, 0, 0}, {4, 4, 0, 0}};
    ExpectBlue(&dst.m, clipped, "clipped");

    const ImageRect empty = {2, 2, 2, 4};
    EXPECT_EQ(DrawMemImgStretch(&dst.m, &small.m, &empty, 1, nullptr), 0);
    EXPECT_EQ(DrawMemImgStretch(&dst.m, &small.m, nullptr, 1, nullptr), -1);
    EXPECT_EQ(DrawMemImgStretch(&dst.m, &small.m, &whole, 1, &small.m), -1);
}

TEST_F(MemImgStretch, KeyedPixelsStayTransparentAndBlendingApplies)
{
    Surface src;
    MakeSource(&src.m, 2, 2);
    const ImageRect keyPixel = {1, 0, 2, 1};
    FillMemImg(&src.m, &keyPixel, 0x00FFFFFFu);
    FillMemImg(&dst.m, nullptr, kBackground | 0x40);
    SetMemImgBlendMode(2, 255);
    const ImageRect whole = {0, 0, 4, 4};
    ASSERT_EQ(DrawMemImgStretch(&dst.m, &src.m, &whole, 1, nullptr), 0);
    // Added: 0x40 + the source's blue; the keyed quarter keeps 0x40.
    const int added[4][4] = {{0x41, 0x41, 0x40, 0x40}, {0x41, 0x41, 0x40, 0x40}, {0x43, 0x43, 0x44, 0x44}, {0x43, 0x43, 0x44, 0x44}};
    ExpectBlue(&dst.m, added, "added");
}

}  // namespace

namespace {

// Rotations by quarter turns sample at pixel centres, so the maps are exact.
TEST_F(MemImgStretch, RotatedMirroredAndScaledImages)
{
    Surface src;
    MakeSource(&src.m, 2, 2);   // 1 2 / 3 4
    const double quarter = 1.5707963267948966;
    const struct {
        double angle, scale;
        int mirror;
        int blue[4][4];
        const char* what;
    } cases[] = {
        {0.0, 1.0, 0, {{0, 0, 0, 0}, {0, 1, 2, 0}, {0, 3, 4, 0}, {0, 0, 0, 0}}, "upright"},
        {0.0, 1.0, 1, {{0, 0, 0, 0}, {0, 2, 1, 0}, {0, 4, 3, 0}, {0, 0, 0, 0}}, "mirrored"},
        // a quarter turn clockwise: the left column becomes the top row, read bottom to top
        {quarter, 1.0, 0, {{0, 0, 0, 0}, {0, 3, 1, 0}, {0, 4, 2, 0}, {0, 0, 0, 0}}, "quarter turn"},
        {2 * quarter, 1.0, 0, {{0, 0, 0, 0}, {0, 4, 3, 0}, {0, 2, 1, 0}, {0, 0, 0, 0}}, "half turn"},
        {0.0, 2.0, 0, {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}}, "doubled"},
    };
    for (const auto& c : cases) {
        FillMemImg(&dst.m, nullptr, kBackground);
        ASSERT_EQ(DrawMemImgRotated(&dst.m, &src.m, 2.0, 2.0, c.angle, c.scale, 1, c.mirror, nullptr), 0) << c.what;
        ExpectBlue(&dst.m, c.blue, c.what);
    }
    // Off the edge: only the part inside is drawn.
    FillMemImg(&dst.m, nullptr, kBackground);
    ASSERT_EQ(DrawMemImgRotated(&dst.m, &src.m, 0.0, 0.0, 0.0, 1.0, 1, 0, nullptr), 0);
    const int corner[4][4] = {{4, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    ExpectBlue(&dst.m, corner, "corner");
    EXPECT_EQ(DrawMemImgRotated(&dst.m, &src.m, 2.0, 2.0, 0.0, 0.0, 1, 0, nullptr), -1);
    EXPECT_EQ(DrawMemImgRotated(&dst.m, &src.m, 2.0, 2.0, 0.0, -1.0, 1, 0, nullptr), -1);
}

}  // namespace

namespace {

// A rectangle given with x2 < x1 (or y2 < y1) mirrors the image along that axis: the
// source's left edge lands on x1. Sampling stays at the destination pixel centres.
TEST_F(MemImgStretch, ReversedRectanglesMirror)
{
    Surface small, big;
    MakeSource(&small.m, 2, 2);   // 1 2 / 3 4
    MakeSource(&big.m, 4, 4);     // 1..16
    const struct {
        const MEMIMG* src;
        ImageRect rect;
        int blue[4][4];
        const char* what;
    } cases[] = {
        {&small.m, {4, 0, 0, 4}, {{2, 2, 1, 1}, {2, 2, 1, 1}, {4, 4, 3, 3}, {4, 4, 3, 3}}, "left-right"},
        {&small.m, {0, 4, 4, 0}, {{3, 3, 4, 4}, {3, 3, 4, 4}, {1, 1, 2, 2}, {1, 1, 2, 2}}, "upside down"},
        {&small.m, {4, 4, 0, 0}, {{4, 4, 3, 3}, {4, 4, 3, 3}, {2, 2, 1, 1}, {2, 2, 1, 1}}, "both"},
        {&big.m, {4, 0, 0, 4}, {{4, 3, 2, 1}, {8, 7, 6, 5}, {12, 11, 10, 9}, {16, 15, 14, 13}}, "same size"},
        // columns 1, 2 read k = 1, 0: sources (3*4)/4 = 3 and (1*4)/4 = 1; rows 1 and 3
        {&big.m, {3, 1, 1, 3}, {{0, 0, 0, 0}, {0, 8, 6, 0}, {0, 16, 14, 0}, {0, 0, 0, 0}}, "reduced"},
        // target columns -2..1 show source columns 1, 1, 0, 0; only the last two are visible
        {&small.m, {2, 0, -2, 4}, {{1, 1, 0, 0}, {1, 1, 0, 0}, {3, 3, 0, 0}, {3, 3, 0, 0}}, "clipped"},
    };
    for (const auto& c : cases) {
        FillMemImg(&dst.m, nullptr, kBackground);
        ASSERT_EQ(DrawMemImgStretch(&dst.m, c.src, &c.rect, 1, nullptr), 0) << c.what;
        ExpectBlue(&dst.m, c.blue, c.what);
    }
    // Equal sides still draw nothing.
    FillMemImg(&dst.m, nullptr, kBackground);
    const ImageRect flat = {3, 4, 0, 4};
    EXPECT_EQ(DrawMemImgStretch(&dst.m, &small.m, &flat, 1, nullptr), 0);
    const int none[4][4] = {};
    ExpectBlue(&dst.m, none, "flat");
}

}  // namespace
