// Software image surfaces: polygons. The exact pixel sets of triangles under the top-left
// rule (pixel centres at integer coordinates), shared edges drawn once, textured mapping
// with nearest sampling, transparency, clipping and refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QzMemImg.h"
#include "test_mem_img_fixture.h"

namespace {

using memimgtest::Surface;

using memimgtest::kBackground;
using memimgtest::MakeTarget;

class MemImgPolygon : public memimgtest::DrawSettings {
protected:
    void TearDown() override
    {
        SetMemImgDrawArea(nullptr);
        DrawSettings::TearDown();
    }
};

// '#' marks a pixel of `colour`, '.' the background.
void ExpectMap(const MEMIMG* dst, const std::vector<const char*>& rows, uint32_t colour, const char* what)
{
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; rows[y][x] != '\0'; ++x)
            EXPECT_EQ(GetMemImgPixel(dst, x, y), kBackground | (rows[y][x] == '#' ? colour : 0u)) << what << " at " << x << "," << y;
}

MemImgPolygonOptions Flat(uint32_t colour) { return MemImgPolygonOptions{colour, 0, nullptr}; }

// Triangles whose edges pass exactly through pixel centres: the top and left edges keep
// their centres, the others lose them.
TEST_F(MemImgPolygon, TrianglesCoverExactlyTheCentresTheTopLeftRuleGivesThem)
{
    const struct {
        MemImgVertex v[3];
        std::vector<const char*> map;
        const char* why;
    } cases[] = {
        // inside: x >= 0, y >= 0, x + y < 4 (the slanted edge is a right edge, its centres go)
        {{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}},
         {"####....", "###.....", "##......", "#.......", "........", "........"},
         "top and left edges kept"},
        // the same triangle wound the other way round
        {{{0, 0, 0, 0}, {0, 4, 0, 0}, {4, 0, 0, 0}},
         {"####....", "###.....", "##......", "#.......", "........", "........"},
         "winding does not matter"},
        // the other half of the square: x < 4, y < 4, x + y >= 4 (the slanted edge is now its
        // left edge; the right edge x = 4 and the bottom edge y = 4 lose their centres)
        {{{4, 0, 0, 0}, {4, 4, 0, 0}, {0, 4, 0, 0}},
         {"........", "...#....", "..##....", ".###....", "........", "........"},
         "right and bottom edges dropped"},
        // half-pixel corners: centres 1..4 wide; 3x + 5y <= 19 with equality dropped at (3, 2)
        {{{0.5f, 0.5f, 0, 0}, {5.5f, 0.5f, 0, 0}, {0.5f, 3.5f, 0, 0}},
         {"........", ".####...", ".##.....", ".#......", "........", "........"},
         "a centre exactly on a right edge"},
        // a flat-bottomed triangle: apex (3, 1) lies on the right edge x - y = 2 and goes; the
        // left edge x + y = 4 is kept; the base y = 4 is a bottom edge and goes
        {{{3, 1, 0, 0}, {6, 4, 0, 0}, {0, 4, 0, 0}},
         {"........", "........", "..##....", ".####...", "........", "........"},
         "flat bottom"},
        // a flat-topped triangle: top y = 1 kept, from x = 1 to 5 (its right end dropped)
        {{{1, 1, 0, 0}, {5, 1, 0, 0}, {3, 3, 0, 0}},
         {"........", ".####...", "..##....", "........", "........", "........"},
         "flat top"},
    };
    for (const auto& c : cases) {
        Surface dst;
        MakeTarget(&dst, 8, 6);
        const MemImgPolygonOptions o = Flat(0x00FF00);
        ASSERT_EQ(DrawMemImgPolygon(&dst.m, nullptr, c.v, 3, &o), 0) << c.why;
        ExpectMap(&dst.m, c.map, 0x00FF00, c.why);
    }
}

// Adding 10 to the blue channel per draw: a pixel drawn twice would show 20.
TEST_F(MemImgPolygon, SharedEdgesAreDrawnOnce)
{
    SetMemImgBlendMode(2, 255);
    const MemImgPolygonOptions o = Flat(10);

    // The two halves of a square, and a hexagon cut into a fan drawn triangle by triangle,
    // and a square turned by 30 degrees drawn as the pipeline's two triangles.
    std::vector<std::vector<MemImgVertex>> shapes;
    shapes.push_back({{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 4, 0, 0}, {0, 4, 0, 0}});
    std::vector<MemImgVertex> hexagon;
    for (int i = 0; i < 6; ++i) {
        const double a = i * 3.14159265358979 / 3.0;
        hexagon.push_back(MemImgVertex{static_cast<float>(8 + 6 * std::cos(a)), static_cast<float>(8 + 6 * std::sin(a)), 0, 0});
    }
    shapes.push_back(hexagon);
    std::vector<MemImgVertex> turned;
    for (int i = 0; i < 4; ++i) {
        const double a = 0.5235987755982988 + i * 1.5707963267948966;
        turned.push_back(MemImgVertex{static_cast<float>(7.25 + 6 * std::cos(a)), static_cast<float>(8.5 + 6 * std::sin(a)), 0, 0});
    }
    shapes.push_back(turned);

    for (size_t s = 0; s < shapes.size(); ++s) {
        const std::vector<MemImgVertex>& v = shapes[s];
        Surface whole, pieces;
        MakeTarget(&whole, 16, 16);
        MakeTarget(&pieces, 16, 16);
        ASSERT_EQ(DrawMemImgPolygon(&whole.m, nullptr, v.data(), static_cast<int>(v.size()), &o), 0);
        // Fan triangles one call each, wound alternately.
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            const MemImgVertex t[3] = {v[0], (i % 2) != 0 ? v[i] : v[i + 1], (i % 2) != 0 ? v[i + 1] : v[i]};
            ASSERT_EQ(DrawMemImgPolygon(&pieces.m, nullptr, t, 3, &o), 0);
        }
        // Independently: centres clearly inside the convex shape are drawn, clearly outside not.
        double twiceArea = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const MemImgVertex& a = v[i];
            const MemImgVertex& b = v[(i + 1) % v.size()];
            twiceArea += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        auto side = [&](int x, int y) {   // smallest signed distance to an edge, inside positive
            double least = 1e9;
            for (size_t i = 0; i < v.size(); ++i) {
                const MemImgVertex& a = v[i];
                const MemImgVertex& b = v[(i + 1) % v.size()];
                const double dx = b.x - a.x, dy = b.y - a.y;
                double d = (dx * (y - a.y) - dy * (x - a.x)) / std::sqrt(dx * dx + dy * dy);
                if (twiceArea < 0) d = -d;
                if (d < least) least = d;
            }
            return least;
        };
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t p = GetMemImgPixel(&pieces.m, x, y);
                if (side(x, y) > 0.01) {
                    EXPECT_EQ(p, kBackground | 10) << "hole in shape " << s << " at " << x << "," << y;
                }
                if (side(x, y) < -0.01) {
                    EXPECT_EQ(p, kBackground) << "outside shape " << s << " at " << x << "," << y;
                }
                EXPECT_TRUE(p == kBackground || p == (kBackground | 10)) << "shape " << s << " at " << x << "," << y;
                EXPECT_EQ(p, GetMemImgPixel(&whole.m, x, y)) << "shape " << s << " at " << x << "," << y;
                drawn += p == (kBackground | 10) ? 1 : 0;
            }
        EXPECT_GT(drawn, 10) << "shape " << s;
    }

    // The pipeline's quad as its triangle list (TL, TR, BL) and (BR, BL, TR): a 4x3 block.
    Surface quad;
    MakeTarget(&quad, 6, 5);
    const MemImgVertex tl = {0.5f, 0.5f, 0, 0}, tr = {4.5f, 0.5f, 0, 0}, bl = {0.5f, 3.5f, 0, 0}, br = {4.5f, 3.5f, 0, 0};
    const MemImgVertex first[3] = {tl, tr, bl}, second[3] = {br, bl, tr};
    ASSERT_EQ(DrawMemImgPolygon(&quad.m, nullptr, first, 3, &o), 0);
    ASSERT_EQ(DrawMemImgPolygon(&quad.m, nullptr, second, 3, &o), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool in = x >= 1 && x <= 4 && y >= 1 && y <= 3;
            EXPECT_EQ(GetMemImgPixel(&quad.m, x, y), kBackground | (in ? 10u : 0u)) << x << "," << y;
        }
}

// Source pixel (x, y) of a w-wide source: blue 1 + x + w * y.
void MakeNumbered(Surface* src, int w, int h, uint32_t key)
{
    ASSERT_EQ(SetupMemImg(&src->m, w, h, -1, key, 1, 0, 0, 0, nullptr), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ImageRect p = {x, y, x + 1, y + 1};
            FillMemImg(&src->m, &p, 0xFF000000u | static_cast<uint32_t>(1 + x + w * y));
        }
}

// A quad given as top-right, bottom-right, bottom-left, top-left with texture corners;
// the expected texel of destination pixel (x, y) comes from `texel`.
TEST_F(MemImgPolygon, TexturedQuadsSampleTheTexelUnderEachCentre)
{
    Surface src;
    MakeNumbered(&src, 4, 4, 0x00FFFFFFu);
    struct Corner {
        float u, v;
    };
    const struct {
        float left, top, right, bottom;   // destination corners (pixel-centre coordinates)
        Corner tl, tr, br, bl;
        int (*tx)(int x, int y);
        int (*ty)(int x, int y);
        const char* what;
    } cases[] = {
        // 1:1 one pixel in: destination pixel x (centre x) is texel x - 1
        {0.5f, 0.5f, 4.5f, 4.5f, {0, 0}, {4, 0}, {4, 4}, {0, 4},
         [](int x, int) { return x - 1; }, [](int, int y) { return y - 1; }, "copied"},
        // mirrored along u
        {0.5f, 0.5f, 4.5f, 4.5f, {4, 0}, {0, 0}, {0, 4}, {4, 4},
         [](int x, int) { return 4 - x; }, [](int, int y) { return y - 1; }, "mirrored"},
        // a quarter turn clockwise: the source's left column becomes the top row
        {0.5f, 0.5f, 4.5f, 4.5f, {0, 4}, {0, 0}, {4, 0}, {4, 4},
         [](int, int y) { return y - 1; }, [](int x, int) { return 4 - x; }, "quarter turn"},
        // the top-left 2x2 texels doubled over 4x4 pixels: u = (x + 0.5) / 2
        {-0.5f, -0.5f, 3.5f, 3.5f, {0, 0}, {2, 0}, {2, 2}, {0, 2},
         [](int x, int) { return x / 2; }, [](int, int y) { return y / 2; }, "doubled"},
        // 4x4 texels over 2x2 pixels: u = 2 x + 1
        {0.5f, 0.5f, 2.5f, 2.5f, {0, 0}, {4, 0}, {4, 4}, {0, 4},
         [](int x, int) { return 2 * (x - 1) + 1; }, [](int, int y) { return 2 * (y - 1) + 1; }, "halved"},
    };
    for (const auto& c : cases) {
        Surface dst;
        MakeTarget(&dst, 6, 6);
        const MemImgVertex quad[4] = {{c.right, c.top, c.tr.u, c.tr.v},
                                      {c.right, c.bottom, c.br.u, c.br.v},
                                      {c.left, c.bottom, c.bl.u, c.bl.v},
                                      {c.left, c.top, c.tl.u, c.tl.v}};
        ASSERT_EQ(DrawMemImgPolygon(&dst.m, &src.m, quad, 4, nullptr), 0) << c.what;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool in = x > c.left && x < c.right && y > c.top && y < c.bottom;
                const uint32_t want = in ? static_cast<uint32_t>(1 + c.tx(x, y) + 4 * c.ty(x, y)) : 0u;
                EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground | want) << c.what << " at " << x << "," << y;
            }
    }
}

// Colour keys, alpha and the blend mode work as in the image draws.
TEST_F(MemImgPolygon, TexturedPolygonsKeepTransparencyAndBlending)
{
    Surface src;
    MakeNumbered(&src, 2, 2, 0x00FFFFFFu);   // 1 2 / 3 4
    const ImageRect keyed = {1, 0, 2, 1};
    FillMemImg(&src.m, &keyed, 0x00FFFFFFu);
    const MemImgVertex quad[4] = {{3.5f, -0.5f, 2, 0}, {3.5f, 3.5f, 2, 2}, {-0.5f, 3.5f, 0, 2}, {-0.5f, -0.5f, 0, 0}};
    const struct {
        int trans, mode, param;
        int rgb[4][4];
    } cases[] = {
        // added at full strength onto blue 0x40; the keyed quarter stays 0x40
        {1, 2, 255, {{0x41, 0x41, 0x40, 0x40}, {0x41, 0x41, 0x40, 0x40}, {0x43, 0x43, 0x44, 0x44}, {0x43, 0x43, 0x44, 0x44}}},
        // without transparency the key colour (255, 255, 255) is added and clamps
        {0, 2, 255, {{0x41, 0x41, 0xFFFFFF, 0xFFFFFF}, {0x41, 0x41, 0xFFFFFF, 0xFFFFFF}, {0x43, 0x43, 0x44, 0x44}, {0x43, 0x43, 0x44, 0x44}}},
        // half alpha: 0x40 + t(128 * (s - 0x40) / 255): s = 1 -> 64 - 31 = 33, 3 -> 64 - 30 = 34, 4 -> 64 - 30 = 34
        {1, 1, 128, {{33, 33, 0x40, 0x40}, {33, 33, 0x40, 0x40}, {34, 34, 34, 34}, {34, 34, 34, 34}}},
    };
    for (const auto& c : cases) {
        Surface dst;
        MakeTarget(&dst, 4, 4);
        FillMemImg(&dst.m, nullptr, kBackground | 0x40);
        SetMemImgBlendMode(c.mode, c.param);
        const MemImgPolygonOptions o = {0, c.trans, nullptr};
        ASSERT_EQ(DrawMemImgPolygon(&dst.m, &src.m, quad, 4, &o), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground | static_cast<uint32_t>(c.rgb[y][x]))
                    << "mode " << c.mode << " trans " << c.trans << " at " << x << "," << y;
    }

    // An alpha source: alpha 0 is skipped, alpha 128 blends at 128 in mode 0.
    Surface alpha, dst;
    ASSERT_EQ(SetupMemImg(&alpha.m, 2, 1, -1, 0, 1, 0, 1, 0, nullptr), 0);
    const ImageRect left = {0, 0, 1, 1}, right = {1, 0, 2, 1};
    FillMemImg(&alpha.m, &left, 0x00C86432u);
    FillMemImg(&alpha.m, &right, 0x80C86432u);
    MakeTarget(&dst, 2, 1);
    FillMemImg(&dst.m, nullptr, 0xFF2878FAu);   // (40, 120, 250)
    SetMemImgBlendMode(0, 0);
    const MemImgVertex strip[4] = {{1.5f, -0.5f, 2, 0}, {1.5f, 0.5f, 2, 1}, {-0.5f, 0.5f, 0, 1}, {-0.5f, -0.5f, 0, 0}};
    const MemImgPolygonOptions o = {0, 1, nullptr};
    ASSERT_EQ(DrawMemImgPolygon(&dst.m, &alpha.m, strip, 4, &o), 0);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 0, 0), 0xFF2878FAu);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 1, 0), 0xFF786E96u);   // (120, 110, 150)
}

// A clipped draw equals the unclipped one inside the clip and leaves the rest alone.
TEST_F(MemImgPolygon, ClippingAgainstTheViewAndTheDrawArea)
{
    Surface src;
    MakeNumbered(&src, 4, 4, 0x00FFFFFFu);
    const struct {
        MemImgVertex v[3];
        ImageRect area;
        const char* what;
    } cases[] = {
        {{{-6.25f, -2.0f, 0, 0}, {9.75f, 1.25f, 4, 0}, {2.125f, 13.875f, 2, 4}}, {0, 0, 8, 8}, "past three edges"},
        {{{1.0f, 1.0f, 0, 0}, {7.0f, 1.0f, 4, 0}, {1.0f, 7.0f, 0, 4}}, {2, 3, 6, 5}, "draw area"},
        {{{-40.0f, -40.0f, 0, 0}, {-30.0f, -40.0f, 4, 0}, {-40.0f, -30.0f, 0, 4}}, {0, 0, 8, 8}, "wholly outside"},
        {{{1.0f, 1.0f, 0, 0}, {7.0f, 1.0f, 4, 0}, {1.0f, 7.0f, 0, 4}}, {5, 5, 5, 9}, "empty area"},
    };
    for (const auto& c : cases) {
        for (int textured = 0; textured < 2; ++textured) {
            // The reference: drawn at +20, +20 onto a big surface with no area.
            Surface big, clipped;
            MakeTarget(&big, 48, 48);
            MakeTarget(&clipped, 8, 8);
            MemImgVertex moved[3];
            for (int i = 0; i < 3; ++i) moved[i] = MemImgVertex{c.v[i].x + 20, c.v[i].y + 20, c.v[i].u, c.v[i].v};
            const MemImgPolygonOptions o = Flat(0x123456);
            const MEMIMG* tex = textured != 0 ? &src.m : nullptr;
            SetMemImgDrawArea(nullptr);
            ASSERT_EQ(DrawMemImgPolygon(&big.m, tex, moved, 3, &o), 0);
            SetMemImgDrawArea(&c.area);
            ASSERT_EQ(DrawMemImgPolygon(&clipped.m, tex, c.v, 3, &o), 0) << c.what;
            SetMemImgDrawArea(nullptr);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const bool in = x >= c.area.left && x < c.area.right && y >= c.area.top && y < c.area.bottom;
                    const uint32_t want = in ? GetMemImgPixel(&big.m, x + 20, y + 20) : kBackground;
                    EXPECT_EQ(GetMemImgPixel(&clipped.m, x, y), want) << c.what << " textured " << textured << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(MemImgPolygon, BadArgumentsAreRefusedAndDegenerateShapesDrawNothing)
{
    Surface dst, src, mask;
    MakeTarget(&dst, 4, 4);
    MakeNumbered(&src, 2, 2, 0);
    ASSERT_EQ(SetupMemImg(&mask.m, 4, 4, -1, 0, 2, 0, 0, 0, nullptr), 0);
    const MemImgVertex tri[3] = {{0, 0, 0, 0}, {3, 0, 2, 0}, {0, 3, 0, 2}};
    const float nan = std::nanf("");
    const MemImgVertex bad[3] = {{0, 0, 0, 0}, {nan, 0, 0, 0}, {0, 3, 0, 0}};
    const MemImgVertex far[3] = {{0, 0, 0, 0}, {3e6f, 0, 0, 0}, {0, 3, 0, 0}};
    const MemImgVertex badUv[3] = {{0, 0, 0, 0}, {3, 0, nan, 0}, {0, 3, 0, 0}};
    const MemImgPolygonOptions withBlend = {0, 0, &mask.m};
    const struct {
        MEMIMG* dst;
        const MEMIMG* src;
        const MemImgVertex* v;
        int count;
        const MemImgPolygonOptions* o;
        const char* why;
    } refused[] = {
        {&dst.m, nullptr, nullptr, 3, nullptr, "no vertices"},
        {&dst.m, nullptr, tri, 2, nullptr, "two vertices"},
        {&dst.m, nullptr, tri, -1, nullptr, "negative count"},
        {&dst.m, nullptr, bad, 3, nullptr, "not a number"},
        {&dst.m, nullptr, far, 3, nullptr, "too far"},
        {&dst.m, &src.m, badUv, 3, nullptr, "texture coordinate not a number"},
        {&dst.m, nullptr, tri, 3, &withBlend, "blend image without a source"},
        {&mask.m, &src.m, tri, 3, nullptr, "colour source onto a single-channel store"},
        {&dst.m, &mask.m, tri, 3, nullptr, "single-channel source onto colour"},
        {nullptr, nullptr, tri, 3, nullptr, "no destination"},
    };
    for (const auto& r : refused) EXPECT_EQ(DrawMemImgPolygon(r.dst, r.src, r.v, r.count, r.o), -1) << r.why;
    // Untextured with no texture coordinates given does not look at them.
    EXPECT_EQ(DrawMemImgPolygon(&dst.m, nullptr, badUv, 3, nullptr), 0);

    // Texture coordinates far out of range clamp to the source's texels.
    FillMemImg(&dst.m, nullptr, kBackground);
    const MemImgVertex wild[3] = {{-0.5f, -0.5f, 3e38f, -3e38f}, {3.5f, -0.5f, -3e38f, 3e38f}, {-0.5f, 3.5f, 1e30f, 0}};
    EXPECT_EQ(DrawMemImgPolygon(&dst.m, &src.m, wild, 3, nullptr), 0);
    int texels = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t p = GetMemImgPixel(&dst.m, x, y) & 0xFFFFFFu;
            EXPECT_TRUE(p == 0 || (p >= 1 && p <= 4)) << x << "," << y;
            texels += p != 0 ? 1 : 0;
        }
    EXPECT_EQ(texels, 6);   // centres with x + y < 3

    FillMemImg(&dst.m, nullptr, kBackground);
    const MemImgVertex line[3] = {{0, 0, 0, 0}, {3, 3, 0, 0}, {1.5f, 1.5f, 0, 0}};
    const MemImgVertex point[3] = {{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}};
    const MemImgPolygonOptions o = Flat(0xFFFFFF);
    EXPECT_EQ(DrawMemImgPolygon(&dst.m, nullptr, line, 3, &o), 0);
    EXPECT_EQ(DrawMemImgPolygon(&dst.m, nullptr, point, 3, &o), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), kBackground) << x << "," << y;
}

// The pipeline's corners for an image of w x h drawn about (cx, cy) (the centre in pixel-edge
// coordinates, as the rotated image draw takes it): local corners at +-w/2, +-h/2 times the
// scale, turned clockwise by the angle, moved by (cx - 0.5, cy - 0.5) into pixel-centre
// coordinates. With even sizes no centre lies on an edge, so at quarter turns the polygon
// must give exactly what the rotated draw gives, and upright at scale 1 what DrawMemImg gives.
TEST_F(MemImgPolygon, PipelineQuadsAgreeWithTheImageDraws)
{
    Surface src;
    MakeNumbered(&src, 4, 2, 0x00FFFFFFu);
    const ImageRect hole = {2, 1, 3, 2};
    FillMemImg(&src.m, &hole, 0x00FFFFFFu);   // one keyed pixel
    const double quarter = 1.5707963267948966;
    const struct {
        double cx, cy, angle, scale;
    } cases[] = {
        {5, 4, 0, 1}, {5, 4, quarter, 1}, {5, 4, 2 * quarter, 1}, {5, 4, 3 * quarter, 1},
        {4, 5, 0, 2}, {4, 5, quarter, 2}, {1, 0, 2 * quarter, 2}, {8, 9, 3 * quarter, 1},
    };
    for (const auto& c : cases) {
        Surface byRotation, byPolygon;
        MakeTarget(&byRotation, 10, 10);
        MakeTarget(&byPolygon, 10, 10);
        ASSERT_EQ(DrawMemImgRotated(&byRotation.m, &src.m, c.cx, c.cy, c.angle, c.scale, 1, 0, nullptr), 0);
        const double cosA = std::cos(c.angle), sinA = std::sin(c.angle);
        const double corner[4][4] = {{2, -1, 4, 0}, {2, 1, 4, 2}, {-2, 1, 0, 2}, {-2, -1, 0, 0}};   // TR, BR, BL, TL
        MemImgVertex quad[4];
        for (int i = 0; i < 4; ++i) {
            const double lx = corner[i][0] * c.scale, ly = corner[i][1] * c.scale;
            quad[i] = MemImgVertex{static_cast<float>(lx * cosA - ly * sinA + c.cx - 0.5),
                                   static_cast<float>(lx * sinA + ly * cosA + c.cy - 0.5), static_cast<float>(corner[i][2]),
                                   static_cast<float>(corner[i][3])};
        }
        const MemImgPolygonOptions o = {0, 1, nullptr};
        ASSERT_EQ(DrawMemImgPolygon(&byPolygon.m, &src.m, quad, 4, &o), 0);
        int drawn = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                EXPECT_EQ(GetMemImgPixel(&byPolygon.m, x, y), GetMemImgPixel(&byRotation.m, x, y))
                    << "angle " << c.angle << " scale " << c.scale << " at " << x << "," << y;
                drawn += GetMemImgPixel(&byPolygon.m, x, y) != kBackground ? 1 : 0;
            }
        EXPECT_GT(drawn, 0);
    }
    // Upright at scale 1 about (5, 4): the image's top-left pixel at (3, 3).
    Surface byPoint;
    MakeTarget(&byPoint, 10, 10);
    ASSERT_EQ(DrawMemImg(&byPoint.m, &src.m, 3, 3, 1, nullptr), 0);
    Surface byPolygon;
    MakeTarget(&byPolygon, 10, 10);
    const MemImgVertex upright[4] = {{6.5f, 2.5f, 4, 0}, {6.5f, 4.5f, 4, 2}, {2.5f, 4.5f, 0, 2}, {2.5f, 2.5f, 0, 0}};
    const MemImgPolygonOptions o = {0, 1, nullptr};
    ASSERT_EQ(DrawMemImgPolygon(&byPolygon.m, &src.m, upright, 4, &o), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(GetMemImgPixel(&byPolygon.m, x, y), GetMemImgPixel(&byPoint.m, x, y)) << x << "," << y;
}

}  // namespace
