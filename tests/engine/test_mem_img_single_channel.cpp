// Software image surfaces: drawing onto single-channel stores (type 2, 8-bit; type 3,
// 16-bit), as masks do, and onto palette stores. Values blend with the same formulas as
// colour channels over their own range; indices are only ever copied.
#include <gtest/gtest.h>

#include "QzMemImg.h"
#include "test_mem_img_fixture.h"

namespace {

using memimgtest::Surface;

using MemImgSingleChannel = memimgtest::DrawSettings;

// One primitive pixel onto a value: "t(x)" truncates toward zero, "f(x)" is the floor.
TEST_F(MemImgSingleChannel, PrimitivesBlendValuesOverTheirRange)
{
    const struct {
        int type, mode, param;
        uint32_t before, colour, after;
        const char* why;
    } cases[] = {
        {2, 0, 0, 9, 0x1234AB, 0xAB, "the raw value's low byte"},
        {3, 0, 0, 9, 0x1234AB, 0x34AB, "the raw value's low 16 bits"},
        {2, 1, 128, 40, 200, 120, "40 + t(128*160/255) = 40 + 80"},
        {3, 1, 128, 1000, 3000, 2003, "1000 + t(128*2000/255) = 1000 + 1003"},
        {3, 1, 128, 3000, 1000, 1997, "3000 + t(128*-2000/255) = 3000 - 1003"},
        {2, 2, 255, 200, 100, 255, "added, clamped to 255"},
        {3, 2, 128, 0x1000, 0x2000, 8208, "4096 + f(128*8192/255) = 4096 + 4112"},
        {3, 2, 255, 0xF000, 0x2000, 65535, "added, clamped to 65535"},
        {3, 3, 255, 0x1000, 0x2000, 0, "subtracted, clamped to 0"},
        {2, 4, 0, 128, 128, 64, "f(128*128/255)"},
        {3, 4, 0, 0x8000, 0x8000, 16384, "f(32768*32768/65535) = f(16384.25)"},
        {2, 8, 0, 77, 200, 77, "mode 8 keeps the value"},
        {2, 9, 0, 55, 200, 156, "f(200*200/255) = f(156.9)"},
        {3, 9, 0, 0xFFFF, 0x1234, 0, "nothing left to invert"},
        {3, 15, 128, 30000, 20000, 34942, "20000 + 30000 - f(128*30000/255) = 50000 - 15058"},
    };
    for (const auto& c : cases) {
        Surface dst;
        ASSERT_EQ(SetupMemImg(&dst.m, 3, 3, -1, 0, c.type, 0, 0, 0, nullptr), 0);
        FillMemImg(&dst.m, nullptr, c.before);
        SetMemImgBlendMode(c.mode, c.param);
        ASSERT_EQ(DrawMemImgPixel(&dst.m, 1, 1, c.colour), 0) << c.why;
        EXPECT_EQ(GetMemImgPixel(&dst.m, 1, 1), c.after) << c.why;
        EXPECT_EQ(GetMemImgPixel(&dst.m, 0, 1), c.before) << c.why;
    }
    // The brightness colours colour draws only; values stay as given.
    Surface mask;
    ASSERT_EQ(SetupMemImg(&mask.m, 2, 2, -1, 0, 2, 0, 0, 0, nullptr), 0);
    FillMemImg(&mask.m, nullptr, 0);
    SetMemImgBlendMode(0, 0);
    SetMemImgDrawBright(0x000000);
    ASSERT_EQ(DrawMemImgPixel(&mask.m, 0, 0, 77), 0);
    EXPECT_EQ(GetMemImgPixel(&mask.m, 0, 0), 77u);
}

// Boxes, lines, polygons and fills make the same pixel sets on a mask as on colour stores.
TEST_F(MemImgSingleChannel, ShapesOnAMask)
{
    for (int type = 2; type <= 3; ++type) {
        Surface mask;
        ASSERT_EQ(SetupMemImg(&mask.m, 7, 5, -1, 0, type, 0, 0, 0, nullptr), 0);
        FillMemImg(&mask.m, nullptr, 0);
        const ImageRect box = {0, 0, 4, 4};
        ASSERT_EQ(DrawMemImgBox(&mask.m, &box, 1, 0), 0);
        ASSERT_EQ(DrawMemImgLine(&mask.m, 4, 0, 6, 2, 2), 0);
        const MemImgVertex tri[3] = {{4, 2, 0, 0}, {7, 2, 0, 0}, {4, 5, 0, 0}};
        const MemImgPolygonOptions o = {3, 0, nullptr};
        ASSERT_EQ(DrawMemImgPolygon(&mask.m, nullptr, tri, 3, &o), 0);
        const ImageRect corner = {1, 1, 3, 3};
        ASSERT_EQ(FillMemImg(&mask.m, &corner, 4), 0);
        ASSERT_EQ(DrawMemImgCircle(&mask.m, 6, 4, 0, 5, 1), 0);
        // the box outline (1), the diagonal line (2) whose last pixel the triangle covers (3),
        // the filled middle (4), the one-pixel circle (5)
        const char* const rows[5] = {"1111200", "1441020", "1441333", "1111330", "0000305"};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(GetMemImgPixel(&mask.m, x, y), static_cast<uint32_t>(rows[y][x] - '0')) << "type " << type << " at " << x << "," << y;
    }
}

// Images between single-channel stores: the key value is transparent (through the run table
// of a type 3 store, or the pixels), and sizes convert by x 257 and >> 8.
TEST_F(MemImgSingleChannel, ImagesBetweenSingleChannelStores)
{
    const struct {
        int srcType, dstType, tables;
        uint32_t values[4];   // the source row; 0 is the key
        uint32_t expect[4];   // the destination row, which started at 7
    } cases[] = {
        {2, 2, 0, {10, 0, 30, 255}, {10, 7, 30, 255}},
        {2, 3, 0, {10, 0, 30, 255}, {2570, 7, 7710, 65535}},
        {3, 2, 0, {0x1234, 0, 0xFF00, 0x00FF}, {0x12, 7, 0xFF, 0x00}},
        {3, 3, 1, {0x1234, 0, 0xFF00, 0x00FF}, {0x1234, 7, 0xFF00, 0x00FF}},
        {3, 3, 0, {0x1234, 0, 0xFF00, 0x00FF}, {0x1234, 7, 0xFF00, 0x00FF}},
    };
    for (const auto& c : cases) {
        Surface src, dst;
        ASSERT_EQ(SetupMemImg(&src.m, 4, 1, -1, 0, c.srcType, 0, 0, c.tables, nullptr), 0);
        for (int x = 0; x < 4; ++x) {
            const ImageRect p = {x, 0, x + 1, 1};
            FillMemImg(&src.m, &p, c.values[x]);
        }
        if (c.tables != 0) {
            ASSERT_EQ(RebuildMemImgTables(&src.m), 0);
            ASSERT_EQ(src.m.body->runTableValid, 1);
        }
        ASSERT_EQ(SetupMemImg(&dst.m, 6, 1, -1, 0, c.dstType, 0, 0, 0, nullptr), 0);
        FillMemImg(&dst.m, nullptr, 7);
        ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 1, 0, 1, nullptr), 0);
        EXPECT_EQ(GetMemImgPixel(&dst.m, 0, 0), 7u);
        EXPECT_EQ(GetMemImgPixel(&dst.m, 5, 0), 7u);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetMemImgPixel(&dst.m, x + 1, 0), c.expect[x]) << c.srcType << "->" << c.dstType << " tables " << c.tables << " at " << x;
        // Stretched to double width, and copied without transparency.
        FillMemImg(&dst.m, nullptr, 7);
        const ImageRect wide = {0, 0, 8, 1};
        Surface wideDst;
        ASSERT_EQ(SetupMemImg(&wideDst.m, 8, 1, -1, 0, c.dstType, 0, 0, 0, nullptr), 0);
        FillMemImg(&wideDst.m, nullptr, 7);
        ASSERT_EQ(DrawMemImgStretch(&wideDst.m, &src.m, &wide, 1, nullptr), 0);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(GetMemImgPixel(&wideDst.m, x, 0), c.expect[x / 2]) << "stretched at " << x;
        ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 0, nullptr), 0);
        EXPECT_EQ(GetMemImgPixel(&dst.m, 1, 0), 0u) << "the key drawn like any value";
    }
    // Plain copies between equal single-channel stores keep the raw values.
    Surface a, b;
    ASSERT_EQ(SetupMemImg(&a.m, 3, 2, -1, 0, 3, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&b.m, 3, 2, -1, 0, 3, 0, 0, 0, nullptr), 0);
    FillMemImg(&a.m, nullptr, 0xBEEF);
    FillMemImg(&b.m, nullptr, 0);
    ASSERT_EQ(CopyMemImgRect(&b.m, &a.m, nullptr, 1, 1), 0);
    EXPECT_EQ(GetMemImgPixel(&b.m, 0, 1), 0u);
    EXPECT_EQ(GetMemImgPixel(&b.m, 1, 1), 0xBEEFu);
    EXPECT_EQ(GetMemImgPixel(&b.m, 2, 1), 0xBEEFu);
    EXPECT_EQ(GetMemImgPixel(&b.m, 1, 0), 0u);
}

// Palette stores take indices in the modes that do not mix colours; anything that would
// have to invent a colour is refused and leaves the store alone.
TEST_F(MemImgSingleChannel, PaletteDestinationsCopyIndicesOnly)
{
    Surface pal, src, other, colour;
    ASSERT_EQ(SetupMemImg(&pal.m, 4, 1, -1, 0, 1, 1, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&src.m, 4, 1, -1, 3, 1, 1, 0, 0, nullptr), 0);   // index 3 is transparent
    ASSERT_EQ(SetupMemImg(&other.m, 4, 1, -1, 3, 1, 1, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&colour.m, 4, 1, -1, 0, 1, 0, 0, 0, nullptr), 0);
    for (int i = 0; i < 256; ++i) {
        pal.m.body->palette[i] = src.m.body->palette[i] = static_cast<uint32_t>(i * 0x010101);
        other.m.body->palette[i] = static_cast<uint32_t>(i * 0x010101);
    }
    other.m.body->palette[200] = 0x123456;
    const uint32_t indices[4] = {5, 3, 9, 200};
    for (int x = 0; x < 4; ++x) {
        const ImageRect p = {x, 0, x + 1, 1};
        FillMemImg(&src.m, &p, indices[x]);
        FillMemImg(&other.m, &p, indices[x]);
    }
    const struct {
        int mode;
        int result;
        uint32_t expect[4];
    } cases[] = {
        {0, 0, {5, 1, 9, 200}},
        {14, 0, {5, 1, 9, 200}},
        {8, 0, {1, 1, 1, 1}},
        {1, -1, {1, 1, 1, 1}},
        {2, -1, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        FillMemImg(&pal.m, nullptr, 1);
        SetMemImgBlendMode(c.mode, 128);
        EXPECT_EQ(DrawMemImg(&pal.m, &src.m, 0, 0, 1, nullptr), c.result) << "mode " << c.mode;
        for (int x = 0; x < 4; ++x) EXPECT_EQ(GetMemImgPixel(&pal.m, x, 0), c.expect[x]) << "mode " << c.mode << " at " << x;
        FillMemImg(&pal.m, nullptr, 1);
        EXPECT_EQ(DrawMemImgPixel(&pal.m, 2, 0, 0x4321), c.result) << "mode " << c.mode;
        EXPECT_EQ(GetMemImgPixel(&pal.m, 2, 0), c.result == 0 && c.mode != 8 ? 0x21u : 1u) << "mode " << c.mode;
    }
    SetMemImgBlendMode(0, 0);
    EXPECT_EQ(DrawMemImg(&pal.m, &other.m, 0, 0, 1, nullptr), -1);    // another palette
    EXPECT_EQ(DrawMemImg(&pal.m, &colour.m, 0, 0, 1, nullptr), -1);   // a colour has no index
    const ImageRect line = {0, 0, 4, 1};
    ASSERT_EQ(DrawMemImgBox(&pal.m, &line, 6, 1), 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetMemImgPixel(&pal.m, x, 0), 6u) << x;
}

}  // namespace
