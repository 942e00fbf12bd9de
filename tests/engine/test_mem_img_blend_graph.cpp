// Software image surfaces: the blend image (blend-graph transition). Each source pixel's
// alpha is scaled by graph[v] / 255, v its blend-image value, and a graph value of 0 leaves
// the pixel alone; worked by hand at a few progress values.
//
// Source (200, 100, 50) over destination (40, 120, 250); blend values 0, 64, 128, 255 in the
// four columns. "t(x)" truncates toward zero, "f(x)" is the floor.
#include <gtest/gtest.h>

#include "QzMemImg.h"
#include "test_mem_img_fixture.h"

namespace {

using memimgtest::Surface;

uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b); }

const uint32_t kSource = Rgb(200, 100, 50);
const uint32_t kDest = Rgb(40, 120, 250);
const int kValues[4] = {0, 64, 128, 255};

class MemImgBlendGraph : public memimgtest::DrawSettings {
protected:
    void SetUp() override
    {
        DrawSettings::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(SetupMemImg(&src.m, 4, 1, -1, 0, 1, 0, 0, 0, nullptr), 0);
        FillMemImg(&src.m, nullptr, kSource);
        MakeBlend(&blend8, 2);
    }

    // Type 2 holds the values; type 3 holds them in its top byte with a low byte that
    // must not matter.
    static void MakeBlend(Surface* s, int type)
    {
        ASSERT_EQ(SetupMemImg(&s->m, 4, 1, -1, 0, type, 0, 0, 0, nullptr), 0);
        for (int x = 0; x < 4; ++x) {
            const ImageRect p = {x, 0, x + 1, 1};
            FillMemImg(&s->m, &p, type == 2 ? static_cast<uint32_t>(kValues[x]) : static_cast<uint32_t>(kValues[x] << 8 | 0xA5));
        }
    }
    Surface src, blend8;
};

// Border range 255: p' = 2p, graph[i] = i - 2p + 256 (at most 255; at least 0 once 2p > 255).
// Border range 0: p' = 257 p, graph[i] = 256 i - 257 p + 256.
struct Case {
    int progress, border, mode, param;
    uint32_t expect[4];
    const char* why;
};
const Case kCases[] = {
    {0, 255, 0, 0, {kSource, kSource, kSource, kSource}, "progress 0: every entry 255, a plain draw"},
    // graph = 128, 192, 255, 255; mode 0 has a = 255, so a' = graph
    // a' = 128: 40+t(128*160/255)=120, 120+t(128*-20/255)=110, 250+t(128*-200/255)=150
    // a' = 192: 40+t(120.5)=160, 120+t(-15.1)=105, 250+t(-150.6)=100
    {64, 255, 0, 0, {Rgb(120, 110, 150), Rgb(160, 105, 100), kSource, kSource}, "progress 64"},
    // graph = i: value 0 is skipped; a' = 64: 40+t(40.2)=80, 120+t(-5.0)=115, 250+t(-50.2)=200
    {128, 255, 0, 0, {kDest, Rgb(80, 115, 200), Rgb(120, 110, 150), kSource}, "progress 128"},
    // graph = max(0, i - 254): only value 255 keeps 1, and a' = 1 moves nothing
    {255, 255, 0, 0, {kDest, kDest, kDest, kDest}, "progress 255"},
    // mode 1 at 128 and progress 64: a' = f(128*graph/255) = 64, 96, 128, 128
    // a' = 96: 40+t(60.2)=100, 120+t(-7.5)=113, 250+t(-75.3)=175
    {64, 255, 1, 128, {Rgb(80, 115, 200), Rgb(100, 113, 175), Rgb(120, 110, 150), Rgb(120, 110, 150)}, "alpha mode"},
    // multiplication ignores a, but a graph value of 0 still leaves the pixel alone
    {128, 255, 4, 0, {kDest, Rgb(31, 47, 49), Rgb(31, 47, 49), Rgb(31, 47, 49)}, "multiplicative"},
    // border 0, progress 1: graph = 256 i - 1, so 0 for value 0 and 255 above
    {1, 0, 0, 0, {kDest, kSource, kSource, kSource}, "hard border"},
};

void ExpectRow(const MEMIMG* dst, const uint32_t (&expect)[4], int (*column)(int), const char* why)
{
    for (int x = 0; x < dst->width; ++x) EXPECT_EQ(GetMemImgPixel(dst, x, 0), expect[column(x)]) << why << " at " << x;
}

TEST_F(MemImgBlendGraph, ImageDrawsFadeByTheGraphOfEachPixel)
{
    Surface blend16;
    MakeBlend(&blend16, 3);
    for (const Case& c : kCases) {
        for (int wide = 0; wide < 2; ++wide) {
            for (int withTables = 0; withTables < 2; ++withTables) {
                Surface dst;
                ASSERT_EQ(SetupMemImg(&dst.m, 4, 1, -1, 0, 1, 0, 0, 0, nullptr), 0);
                FillMemImg(&dst.m, nullptr, kDest);
                ASSERT_EQ(SetMemImgBlendGraphParam(c.progress, c.border), 0);
                SetMemImgBlendMode(c.mode, c.param);
                // With transparency on, spans come from the run table or from the pixels.
                if (withTables != 0) {
                    ReleaseMemImg(&src.m);
                    ASSERT_EQ(SetupMemImg(&src.m, 4, 1, -1, 0x12345678u, 1, 0, 0, 1, nullptr), 0);
                    FillMemImg(&src.m, nullptr, kSource);
                    ASSERT_EQ(RebuildMemImgTables(&src.m), 0);
                }
                ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, withTables, wide != 0 ? &blend16.m : &blend8.m), 0) << c.why;
                ExpectRow(&dst.m, c.expect, [](int x) { return x; }, c.why);
            }
        }
    }
}

// The blend image lies over the source, so stretched (also mirrored), rotated and polygon
// draws read it at the source pixel they sample.
TEST_F(MemImgBlendGraph, SampledDrawsReadTheBlendImageAtTheSourcePixel)
{
    const Case& c = kCases[2];   // progress 128: skip, a' 64, a' 128, source
    ASSERT_EQ(SetMemImgBlendGraphParam(c.progress, c.border), 0);
    struct Draw {
        const char* what;
        int (*column)(int x);   // the source column destination pixel x shows
    };
    const Draw draws[] = {
        {"stretched", [](int x) { return x / 2; }},
        {"mirrored", [](int x) { return 3 - x / 2; }},
        {"rotated", [](int x) { return x / 2; }},
        {"polygon", [](int x) { return x / 2; }},
    };
    for (int i = 0; i < 4; ++i) {
        Surface dst;
        ASSERT_EQ(SetupMemImg(&dst.m, 8, 2, -1, 0, 1, 0, 0, 0, nullptr), 0);
        FillMemImg(&dst.m, nullptr, kDest);
        int result = -1;
        if (i == 0 || i == 1) {
            const ImageRect rect = i == 0 ? ImageRect{0, 0, 8, 2} : ImageRect{8, 0, 0, 2};
            result = DrawMemImgStretch(&dst.m, &src.m, &rect, 1, &blend8.m);
        } else if (i == 2) {
            result = DrawMemImgRotated(&dst.m, &src.m, 4.0, 1.0, 0.0, 2.0, 1, 0, &blend8.m);
        } else {
            const MemImgVertex quad[4] = {{7.5f, -0.5f, 4, 0}, {7.5f, 1.5f, 4, 1}, {-0.5f, 1.5f, 0, 1}, {-0.5f, -0.5f, 0, 0}};
            const MemImgPolygonOptions o = {0, 1, &blend8.m};
            result = DrawMemImgPolygon(&dst.m, &src.m, quad, 4, &o);
        }
        ASSERT_EQ(result, 0) << draws[i].what;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), c.expect[draws[i].column(x)]) << draws[i].what << " at " << x << "," << y;
    }
}

// A source pixel of alpha 128 at a' = f(128 * graph / 255); alpha 0 stays out whatever the graph.
TEST_F(MemImgBlendGraph, SourceAlphaAndTheGraphMultiply)
{
    Surface alpha, dst;
    ASSERT_EQ(SetupMemImg(&alpha.m, 4, 1, -1, 0, 1, 0, 1, 0, nullptr), 0);
    FillMemImg(&alpha.m, nullptr, 0x80C86432u);
    const ImageRect last = {3, 0, 4, 1};
    FillMemImg(&alpha.m, &last, 0x00C86432u);
    ASSERT_EQ(SetupMemImg(&dst.m, 4, 1, -1, 0, 1, 0, 0, 0, nullptr), 0);
    FillMemImg(&dst.m, nullptr, kDest);
    ASSERT_EQ(SetMemImgBlendGraphParam(64, 255), 0);   // graph 128, 192, 255, 255
    ASSERT_EQ(DrawMemImg(&dst.m, &alpha.m, 0, 0, 1, &blend8.m), 0);
    // a' = f(128*128/255) = 64 -> (80, 115, 200); f(128*192/255) = 96 -> (100, 113, 175);
    // f(128*255/255) = 128 -> (120, 110, 150); the last pixel has alpha 0.
    const uint32_t expect[4] = {Rgb(80, 115, 200), Rgb(100, 113, 175), Rgb(120, 110, 150), kDest};
    ExpectRow(&dst.m, expect, [](int x) { return x; }, "alpha source");
}

TEST_F(MemImgBlendGraph, BlendImagesThatCannotServeAreRefused)
{
    Surface dst, colour, small, palette, mask;
    ASSERT_EQ(SetupMemImg(&dst.m, 4, 1, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&colour.m, 4, 1, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&small.m, 3, 1, -1, 0, 2, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&palette.m, 4, 1, -1, 0, 1, 1, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&mask.m, 4, 1, -1, 0, 2, 0, 0, 0, nullptr), 0);
    MEMIMG dead{};
    const ImageRect rect = {0, 0, 4, 1};
    EXPECT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, &colour.m), -1);       // holds colours, not values
    EXPECT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, &small.m), -1);        // narrower than the source
    EXPECT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, &dead), -1);           // not set up
    EXPECT_EQ(DrawMemImgStretch(&dst.m, &src.m, &rect, 1, &small.m), -1);
    EXPECT_EQ(DrawMemImgRotated(&dst.m, &src.m, 2, 0.5, 0, 1, 1, 0, &colour.m), -1);
    EXPECT_EQ(DrawMemImg(&palette.m, &palette.m, 0, 0, 1, &blend8.m), -1);   // indices cannot fade
    // A single-channel destination takes one (its value fades like a colour channel).
    FillMemImg(&mask.m, nullptr, 100);
    Surface values;
    ASSERT_EQ(SetupMemImg(&values.m, 4, 1, -1, 0, 2, 0, 0, 0, nullptr), 0);
    FillMemImg(&values.m, nullptr, 200);
    ASSERT_EQ(SetMemImgBlendGraphParam(128, 255), 0);   // graph 0, 64, 128, 255
    ASSERT_EQ(DrawMemImg(&mask.m, &values.m, 0, 0, 0, &blend8.m), 0);
    // 100 + t(a' * 100 / 255): skipped, 100 + 25, 100 + 50, 200
    const int expect[4] = {100, 125, 150, 200};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetMemImgPixel(&mask.m, x, 0), static_cast<uint32_t>(expect[x])) << x;
}

}  // namespace
