// Software image surfaces: every blend mode, the brightness and the transparency options of
// image drawing, checked pixel by pixel on 4x4 surfaces against results worked out by hand.
//
// Worked with source (200, 100, 50) over destination (40, 120, 250) unless a case says
// otherwise; "t(x)" is truncation toward zero, "f(x)" the floor.
#include <gtest/gtest.h>

#include "QzMemImg.h"
#include "test_mem_img_fixture.h"

namespace {

using memimgtest::Surface;

using MemImgBlend = memimgtest::DrawSettings;

// Packs the channels as 0x00RRGGBB with no alpha byte, so Rgb(200, 100, 50) is 0xC86432. Callers
// OR in 0xFF000000 wherever a pixel must be opaque.
uint32_t Rgb(int r, int g, int b) { return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b); }

// Every pixel of a 4x4 type 1 destination must be `expect` (colour bytes; the top byte is the
// destination's own and must stay 0xFF).
void ExpectAll(const MEMIMG* dst, uint32_t expect, const char* what)
{
    // ASSERT_EQ returns from this void helper at the first wrong pixel, so a failure reports only
    // that one pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(GetMemImgPixel(dst, x, y), 0xFF000000u | expect) << what << " at " << x << "," << y;
}

// Every case builds fresh surfaces. The source key 0x12345678 differs from the filled colour, so
// transparency being on still draws every source pixel.
TEST_F(MemImgBlend, EveryModeOnThirtyTwoBitSurfaces)
{
    // mode and param go straight to SetMemImgBlendMode; expect holds the colour bytes that all 16
    // destination pixels must end with; why carries the hand working into the failure message.
    const struct {
        int mode, param;
        uint32_t expect;
        const char* why;
    } cases[] = {
        {0, 77, Rgb(200, 100, 50), "no blending: the source"},
        {1, 128, Rgb(120, 110, 150), "40+t(128*160/255)=40+80, 120+t(128*-20/255)=120-10, 250+t(128*-200/255)=250-100"},
        {1, 255, Rgb(200, 100, 50), "full alpha is the source"},
        {1, 0, Rgb(40, 120, 250), "zero alpha is the destination"},
        {2, 128, Rgb(140, 170, 255), "40+f(128*200/255)=40+100, 120+50, 250+25 clamps to 255"},
        {3, 128, Rgb(0, 70, 225), "40-100 clamps to 0, 120-50, 250-25"},
        {4, 128, Rgb(31, 47, 49), "f(40*200/255)=f(31.4), f(120*100/255)=f(47.1), f(250*50/255)=f(49.0)"},
        {5, 255, Rgb(240, 220, 255), "40+200, 120+100, 250+50 clamps"},
        {6, 100, Rgb(200, 100, 50), "blending off: the source"},
        {7, 100, Rgb(200, 100, 50), "no factors of its own: the source"},
        {8, 200, Rgb(40, 120, 250), "destination unchanged"},
        {9, 0, Rgb(168, 52, 0), "f(200*215/255)=f(168.6), f(100*135/255)=f(52.9), f(50*5/255)=0"},
        {10, 128, Rgb(70, 85, 138), "premultiplied f(128*s/255) = (100, 50, 25) first: 40+t(128*60/255)=40+30, 120+t(128*-70/255)=120-35, 250+t(128*-225/255)=250-112"},
        {11, 9, Rgb(39, 117, 243), "faded 255-f(9*(255-s)/255) = (254, 250, 248) first: f(40*254/255)=39, f(120*250/255)=117, f(250*248/255)=243"},
        {12, 0, Rgb(40, 120, 250), "alpha blending variant, zero"},
        {13, 128, Rgb(140, 170, 255), "additive variant"},
        {14, 1, Rgb(200, 100, 50), "source replaces destination"},
        {15, 128, Rgb(220, 160, 175), "200+40-f(128*40/255)=240-20, 100+120-60, 50+250-125"},
    };
    // The Surface destructors release both images at the end of each iteration, so no pixels or
    // state from one mode reach the next.
    for (const auto& c : cases) {
        Surface dst, src;
        ASSERT_EQ(SetupMemImg(&dst.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(SetupMemImg(&src.m, 4, 4, -1, 0x12345678u, 1, 0, 0, 0, nullptr), 0);
        FillMemImg(&dst.m, nullptr, 0xFF000000u | Rgb(40, 120, 250));
        FillMemImg(&src.m, nullptr, 0xFF000000u | Rgb(200, 100, 50));
        // The blend mode is global draw state that every later draw reads. That is why the fixture
        // resets it to (0, 0) before each test.
        ASSERT_EQ(SetMemImgBlendMode(c.mode, c.param), 0);
        // The fifth argument 1 turns transparency on, and the null last argument means no blend
        // image is used.
        ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, nullptr), 0) << c.mode;
        ExpectAll(&dst.m, c.expect, c.why);
    }
}

// Each source channel is scaled by the matching byte of the brightness value over 255, floored,
// before the blend mode sees it. With 0x80FF40 the red factor is 128, green 255 and blue 64.
TEST_F(MemImgBlend, BrightnessScalesTheSourceBeforeBlending)
{
    const struct {
        uint32_t bright;
        int mode, param;
        uint32_t expect;
    } cases[] = {
        // f(128*200/255)=100, f(255*100/255)=100, f(64*50/255)=f(12.5)=12
        {0x80FF40, 0, 0, Rgb(100, 100, 12)},
        // the scaled source (100, 100, 12) added at half: 40+f(128*100/255)=40+50, 120+50, 250+f(128*12/255)=250+6
        {0x80FF40, 2, 128, Rgb(90, 170, 255)},
        {0x000000, 0, 0, Rgb(0, 0, 0)},
        {0xFFFFFF, 0, 0, Rgb(200, 100, 50)},
    };
    // Each case sets both brightness and blend mode, so a value left by an earlier case never
    // applies.
    for (const auto& c : cases) {
        Surface dst, src;
        ASSERT_EQ(SetupMemImg(&dst.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(SetupMemImg(&src.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
        FillMemImg(&dst.m, nullptr, 0xFF000000u | Rgb(40, 120, 250));
        FillMemImg(&src.m, nullptr, 0xFF000000u | Rgb(200, 100, 50));
        SetMemImgDrawBright(c.bright);
        SetMemImgBlendMode(c.mode, c.param);
        ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, nullptr), 0);
        ExpectAll(&dst.m, c.expect, "brightness");
    }
}

// A 4x4 alpha source whose columns have alpha 0, 128, 255, 0 and whose last row is all 128.
TEST_F(MemImgBlend, SourceAlphaWithAndWithoutTransparency)
{
    // Source alpha for each column. Column 3 repeats 0, so two of the four columns check the
    // skipped case.
    const int alphas[4] = {0, 128, 255, 0};
    // at0, at128 and at255 are the expected colour bytes for pixels whose source alpha is 0, 128
    // or 255. The check further down picks one by column.
    const struct {
        int mode, param, trans;
        uint32_t at0, at128, at255;
    } cases[] = {
        // mode 0, transparency: alpha 0 skipped, 128 blended like mode 1 at 128, 255 copied
        {0, 0, 1, Rgb(40, 120, 250), Rgb(120, 110, 150), Rgb(200, 100, 50)},
        // mode 1 at 128: a = f(128*128/255) = 64: 40+t(64*160/255)=40+40, 120+t(-1280/255)=120-5, 250+t(-12800/255)=250-50
        //                a = f(128*255/255) = 128 for opaque pixels
        {1, 128, 1, Rgb(40, 120, 250), Rgb(80, 115, 200), Rgb(120, 110, 150)},
        // multiplication ignores alpha but still skips alpha 0
        {4, 200, 1, Rgb(40, 120, 250), Rgb(31, 47, 49), Rgb(31, 47, 49)},
        // without transparency every pixel is drawn with the constant alpha
        {0, 0, 0, Rgb(200, 100, 50), Rgb(200, 100, 50), Rgb(200, 100, 50)},
        {1, 128, 0, Rgb(120, 110, 150), Rgb(120, 110, 150), Rgb(120, 110, 150)},
    };
    // The whole table runs twice: once reading the source pixels directly and once after building
    // the run table. Both passes must give the same pixels.
    for (int withTables = 0; withTables < 2; ++withTables) {
        for (const auto& c : cases) {
            Surface dst, src;
            ASSERT_EQ(SetupMemImg(&dst.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
            // The eighth argument 1 gives the source its own alpha byte, and the ninth requests
            // tables only on the second pass.
            ASSERT_EQ(SetupMemImg(&src.m, 4, 4, -1, 0, 1, 0, 1, withTables, nullptr), 0);
            FillMemImg(&dst.m, nullptr, 0xFF000000u | Rgb(40, 120, 250));
            for (int x = 0; x < 4; ++x) {
                const ImageRect column = {x, 0, x + 1, 4};
                // Alpha goes in the top byte of the fill value and the colour in the low 24 bits,
                // one column at a time.
                FillMemImg(&src.m, &column, (static_cast<uint32_t>(alphas[x]) << 24) | Rgb(200, 100, 50));
            }
            if (withTables != 0) {
                // runTableValid must read 1 after the rebuild, so the second pass really draws
                // through the run table.
                ASSERT_EQ(RebuildMemImgTables(&src.m), 0);
                ASSERT_EQ(src.m.body->runTableValid, 1);
            }
            SetMemImgBlendMode(c.mode, c.param);
            // With c.trans 0, source alpha is ignored and every pixel is blended with the constant
            // parameter alone, as the last two cases show.
            ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, c.trans, nullptr), 0);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const uint32_t want = alphas[x] == 0 ? c.at0 : (alphas[x] == 128 ? c.at128 : c.at255);
                    EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), 0xFF000000u | want)
                        << "mode " << c.mode << " trans " << c.trans << " tables " << withTables << " at " << x << "," << y;
                }
            }
        }
    }
}

// Source 5-6-5 (25, 25, 6) widens to (206, 101, 49): 25 -> 200|6, 25 -> 100|1, 6 -> 48|1.
// Destination (5, 30, 31) widens to (41, 121, 255): 5 -> 40|1, 30 -> 120|1, 31 -> 248|7.
TEST_F(MemImgBlend, SixteenBitSurfacesWidenBlendAndTruncate)
{
    // 5-6-5 packing: red in bits 11 to 15, green in bits 5 to 10, blue in bits 0 to 4. Narrowing a
    // result keeps the top bits, so 123 >> 3 = 15 and 111 >> 2 = 27.
    const uint16_t source = (25 << 11) | (25 << 5) | 6;
    const uint16_t destination = (5 << 11) | (30 << 5) | 31;
    const struct {
        int mode, param;
        uint32_t expect;
    } cases[] = {
        {0, 0, source},                                   // copied unchanged
        // 41+t(128*165/255)=41+82=123 -> 15; 121+t(128*-20/255)=121-10=111 -> 27; 255+t(128*-206/255)=255-103=152 -> 19
        {1, 128, (15u << 11) | (27u << 5) | 19u},
        // 41+206=247 -> 30; 121+101=222 -> 55; 255+49 clamps -> 31
        {2, 255, (30u << 11) | (55u << 5) | 31u},
        // f(41*206/255)=f(33.1)=33 -> 4; f(121*101/255)=f(47.9)=47 -> 11; f(255*49/255)=49 -> 6
        {4, 0, (4u << 11) | (11u << 5) | 6u},
        {8, 0, destination},
    };
    for (const auto& c : cases) {
        Surface dst, src;
        // Type 0 (the sixth argument) makes both surfaces 16-bit.
        ASSERT_EQ(SetupMemImg(&dst.m, 4, 4, -1, 0, 0, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(SetupMemImg(&src.m, 4, 4, -1, 0, 0, 0, 0, 0, nullptr), 0);
        FillMemImg(&dst.m, nullptr, destination);
        FillMemImg(&src.m, nullptr, source);
        SetMemImgBlendMode(c.mode, c.param);
        ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, nullptr), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(GetMemImgPixel(&dst.m, x, y), c.expect) << "mode " << c.mode << " at " << x << "," << y;
    }
}

// The colour key skips pixels with and without the run table; a palette source is read
// through its table and its key is an index.
TEST_F(MemImgBlend, ColourKeyAndPaletteSources)
{
    // The key is a full opaque pixel value, and the source is filled with exactly this value
    // inside the hole.
    const uint32_t key = 0xFFFF00FFu;
    for (int withTables = 0; withTables < 2; ++withTables) {
        Surface dst, src;
        ASSERT_EQ(SetupMemImg(&dst.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
        // The key is the fifth argument; withTables decides whether a run table is built for the
        // keyed source.
        ASSERT_EQ(SetupMemImg(&src.m, 4, 4, -1, key, 1, 0, 0, withTables, nullptr), 0);
        FillMemImg(&dst.m, nullptr, 0xFF000000u | Rgb(1, 2, 3));
        FillMemImg(&src.m, nullptr, 0xFF000000u | Rgb(9, 8, 7));
        const ImageRect hole = {1, 1, 3, 3};
        // The hole covers x and y from 1 to 2 inclusive: four keyed pixels in the middle of the
        // source.
        FillMemImg(&src.m, &hole, key);
        if (withTables != 0) {
            ASSERT_EQ(RebuildMemImgTables(&src.m), 0);
        }
        // With transparency on, the four keyed pixels are skipped and keep the destination's
        // Rgb(1, 2, 3).
        ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, nullptr), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool inHole = x >= 1 && x < 3 && y >= 1 && y < 3;
                EXPECT_EQ(GetMemImgPixel(&dst.m, x, y), 0xFF000000u | (inHole ? Rgb(1, 2, 3) : Rgb(9, 8, 7)))
                    << "tables " << withTables << " at " << x << "," << y;
            }
        // Without transparency the key colour is drawn like any other.
        ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 0, nullptr), 0);
        // The second draw lands on the same destination, so pixel (1, 1) now holds the key value
        // itself, including its 0xFF top byte.
        EXPECT_EQ(GetMemImgPixel(&dst.m, 1, 1), 0xFFFF00FFu);
    }

    Surface dst, pal;
    ASSERT_EQ(SetupMemImg(&dst.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    // The seventh argument 1 makes a palette surface. Its key is 0, so index 0 is the transparent
    // index.
    ASSERT_EQ(SetupMemImg(&pal.m, 4, 4, -1, 0, 1, 1, 0, 0, nullptr), 0);
    pal.m.body->palette[0] = Rgb(255, 255, 255);
    // Only entries 0 and 7 are set; pixels hold indices, and the draw reads the colour through
    // this table.
    pal.m.body->palette[7] = Rgb(200, 100, 50);
    FillMemImg(&dst.m, nullptr, 0xFF000000u | Rgb(40, 120, 250));
    FillMemImg(&pal.m, nullptr, 7);
    const ImageRect firstRow = {0, 0, 4, 1};
    FillMemImg(&pal.m, &firstRow, 0);
    // Mode 1 at 128 over the same destination colours as the 32-bit test, so index 7 must give the
    // same (120, 110, 150).
    SetMemImgBlendMode(1, 128);
    ASSERT_EQ(DrawMemImg(&dst.m, &pal.m, 0, 0, 1, nullptr), 0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(GetMemImgPixel(&dst.m, x, 0), 0xFF000000u | Rgb(40, 120, 250)) << x;   // index 0 is the key
        EXPECT_EQ(GetMemImgPixel(&dst.m, x, 3), 0xFF000000u | Rgb(120, 110, 150)) << x;
    }
}

TEST_F(MemImgBlend, DrawingOntoAnAlphaStoreKeepsItsAlpha)
{
    Surface dst, src;
    // The eighth argument 1 gives the destination its own alpha byte, filled below with 0x30.
    ASSERT_EQ(SetupMemImg(&dst.m, 4, 4, -1, 0, 1, 0, 1, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&src.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    FillMemImg(&dst.m, nullptr, 0x30000000u | Rgb(40, 120, 250));
    FillMemImg(&src.m, nullptr, 0xFF000000u | Rgb(200, 100, 50));
    // A mode 0 opaque draw replaces the colour bytes but must leave the destination's stored alpha
    // at 0x30.
    ASSERT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(GetMemImgPixel(&dst.m, 2, 2), 0x30000000u | Rgb(200, 100, 50));
}

TEST_F(MemImgBlend, UnsupportedCombinationsAreRefused)
{
    Surface dst, src, single, pal;
    ASSERT_EQ(SetupMemImg(&dst.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&src.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&single.m, 4, 4, -1, 0, 2, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(SetupMemImg(&pal.m, 4, 4, -1, 0, 1, 1, 0, 0, nullptr), 0);
    // Passing a colour image as the blend image is refused rather than drawn.
    EXPECT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, &src.m), -1);     // blend images
    EXPECT_EQ(DrawMemImg(&single.m, &src.m, 0, 0, 1, nullptr), -1); // single-channel destination
    EXPECT_EQ(DrawMemImg(&pal.m, &src.m, 0, 0, 1, nullptr), -1);    // palette destination
    EXPECT_EQ(DrawMemImg(&dst.m, &single.m, 0, 0, 1, nullptr), -1); // single-channel source
    // Modes outside 0 to 15 are refused with -1.
    EXPECT_EQ(SetMemImgBlendMode(16, 0), -1);
    EXPECT_EQ(SetMemImgBlendMode(-1, 0), -1);
    // Both start at -1, so the checks prove that GetMemImgBlendMode wrote them.
    int mode = -1, param = -1;
    // An out-of-range parameter is clamped rather than refused: 999 becomes 255 and -5 becomes 0,
    // while the mode is kept.
    SetMemImgBlendMode(2, 999);
    GetMemImgBlendMode(&mode, &param);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(param, 255);
    SetMemImgBlendMode(2, -5);
    GetMemImgBlendMode(&mode, &param);
    EXPECT_EQ(param, 0);
    EndMemImgSystem();
    // Once EndMemImgSystem has run, draws fail with -1 until the tables that InitMemImgSystem
    // builds in SetUp exist again.
    EXPECT_EQ(DrawMemImg(&dst.m, &src.m, 0, 0, 1, nullptr), -1);    // tables not built
}

}  // namespace
