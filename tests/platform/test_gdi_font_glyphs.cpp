// Glyph bitmaps from GetGlyphOutlineA against FreeType's own rendering of the same face at
// the same size: the 1-bit rows (most significant bit first) and the gray levels 0..4,
// 0..16, 0..64 made from FreeType's 8-bit coverage by the nearest level,
// (c * top + 127) / 255. Also the row padding and sizes, the buffer checks, and that bold
// and italic change the bitmap.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "Gdi/QzpFont.h"
#include "Gdi/QzpFontFaces.h"
#include "QzGdiFontTest.h"

using namespace qzp;
using fonttest::FontDc;
using fonttest::Identity;

namespace {

// The nearest of the levels 0..top for an 8-bit coverage value.
unsigned ExpectedLevel(unsigned coverage, unsigned top) { return (coverage * top + 127) / 255; }

// FreeType's rendering of one character, as the reference.
struct Reference {
    // left and top come from FreeType's bitmap_left and bitmap_top, which are the values compared
    // against gmptGlyphOrigin. advance is in whole pixels.
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
    std::vector<unsigned char> pixels;  // gray: one coverage byte a pixel; mono: one 0/1 a pixel
};

class FreeTypeFace {
public:
    // Chooses the face file and index through the font layer's own ChooseFace with all three flags
    // false, then loads it at ppem pixels. The && chain stops at the first failure, so face_ stays
    // null if an earlier step failed.
    FreeTypeFace(const char* family, int ppem)
    {
        // The face the font layer picks for the name, read by FreeType directly.
        qzp::fontfaces::FaceChoice choice;
        ok_ = FT_Init_FreeType(&library_) == 0 &&
              qzp::fontfaces::ChooseFace(family, false, false, false, &choice) &&
              FT_New_Face(library_, choice.file.c_str(), choice.index, &face_) == 0 &&
              FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(ppem)) == 0;
    }
    ~FreeTypeFace()
    {
        // The face is released before the library that owns it.
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    bool ok() const { return ok_; }

    // FT_LOAD_NO_BITMAP forces rendering from outlines instead of embedded bitmaps. Mono uses the
    // mono hinting target and render mode. On any failure the Reference comes back with width 0,
    // which the callers reject with ASSERT_GT.
    Reference Render(FT_ULong unicode, bool mono) const
    {
        Reference r;
        const int flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        if (FT_Load_Char(face_, unicode, flags) != 0) return r;
        if (FT_Render_Glyph(face_->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return r;
        const FT_Bitmap& b = face_->glyph->bitmap;
        r.width = static_cast<int>(b.width);
        r.rows = static_cast<int>(b.rows);
        r.left = face_->glyph->bitmap_left;
        r.top = face_->glyph->bitmap_top;
        // advance.x is in 26.6 fixed point; adding 32 and shifting by 6 rounds to the nearest
        // pixel, so 1248 (19.5 px) becomes 1280 >> 6 = 20.
        r.advance = static_cast<int>((face_->glyph->advance.x + 32) >> 6);
        for (int y = 0; y < r.rows; ++y) {
            // Rows are stepped by pitch, which can exceed the width. Mono pixels are unpacked most
            // significant bit first: x = 9 reads byte 1, shifted right by 6.
            const unsigned char* row = b.buffer + y * b.pitch;
            for (int x = 0; x < r.width; ++x) {
                r.pixels.push_back(mono ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x]);
            }
        }
        return r;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

struct Bitmap {
    DWORD bytes = 0;
    GLYPHMETRICS gm{};
    std::vector<BYTE> data;
};

// Queries the size first, then fills a buffer 8 bytes larger that is preset to 0xEE. The sentinel
// tail shows any write past the reported size. On GDI_ERROR or 0 bytes the data is left empty.
Bitmap Fetch(HDC dc, UINT code, UINT format)
{
    Bitmap b;
    b.bytes = GetGlyphOutlineA(dc, code, format, &b.gm, 0, nullptr, &Identity());
    if (b.bytes == GDI_ERROR || b.bytes == 0) return b;
    b.data.assign(b.bytes + 8, 0xEE);  // bytes past the bitmap stay as they are
    GLYPHMETRICS again{};
    EXPECT_EQ(GetGlyphOutlineA(dc, code, format, &again, b.bytes, b.data.data(), &Identity()), b.bytes);
    EXPECT_EQ(again.gmBlackBoxX, b.gm.gmBlackBoxX);
    for (size_t i = b.bytes; i < b.data.size(); ++i) EXPECT_EQ(b.data[i], 0xEE);
    return b;
}

struct GlyphCase {
    const char* family;
    BYTE charset;
    UINT code;  // Shift-JIS
    FT_ULong unicode;
};

// Each case pairs the Shift-JIS code passed to GetGlyphOutlineA with the Unicode code point
// FreeType is asked for.
const GlyphCase kGlyphs[] = {
    {"DejaVu Sans", ANSI_CHARSET, 'A', 'A'},      {"DejaVu Sans", ANSI_CHARSET, 'g', 'g'},
    {"DejaVu Sans", ANSI_CHARSET, '@', '@'},      {"DejaVu Sans", ANSI_CHARSET, 'W', 'W'},
    {"IPAGothic", SHIFTJIS_CHARSET, 0x955C, 0x8868},  // 表, trail byte 0x5C
    {"IPAGothic", SHIFTJIS_CHARSET, 0x835C, 0x30BD},  // ソ, trail byte 0x5C
    {"IPAGothic", SHIFTJIS_CHARSET, 0x82A0, 0x3042},  // あ
    {"IPAGothic", SHIFTJIS_CHARSET, 0xB1, 0xFF71},    // half-width ｱ (one byte)
    {"IPAGothic", SHIFTJIS_CHARSET, 'Q', 'Q'},
};

TEST(GdiFontGlyphs, GrayLevelsMatchFreeTypeCoverage)
{
    struct Format {
        UINT format;
        unsigned top;
    };
    // top is the highest level of each format: GRAY2 has 0..4, GRAY4 has 0..16 and GRAY8 has
    // 0..64.
    const Format formats[] = {{GGO_GRAY2_BITMAP, 4}, {GGO_GRAY4_BITMAP, 16}, {GGO_GRAY8_BITMAP, 64}};
    for (int px : {20, 40}) {
        for (const GlyphCase& g : kGlyphs) {
            FontDc f(g.family, -px, g.charset);
            FreeTypeFace ft(g.family, px);
            ASSERT_TRUE(f.ok() && ft.ok());
            const Reference ref = ft.Render(g.unicode, false);
            ASSERT_GT(ref.width, 0);
            for (const Format& fm : formats) {
                SCOPED_TRACE(std::string(g.family) + " code " + std::to_string(g.code) + " px " + std::to_string(px) +
                             " top " + std::to_string(fm.top));
                const Bitmap b = Fetch(f.dc, g.code, fm.format);
                ASSERT_EQ(b.gm.gmBlackBoxX, static_cast<UINT>(ref.width));
                ASSERT_EQ(b.gm.gmBlackBoxY, static_cast<UINT>(ref.rows));
                EXPECT_EQ(b.gm.gmptGlyphOrigin.x, ref.left);
                EXPECT_EQ(b.gm.gmptGlyphOrigin.y, ref.top);
                EXPECT_EQ(b.gm.gmCellIncX, ref.advance);
                // Gray rows hold one byte per pixel, rounded up to a multiple of 4; a width of 13
                // gives 16.
                const DWORD pitch = (ref.width + 3) / 4 * 4;
                ASSERT_EQ(b.bytes, pitch * ref.rows);
                unsigned highest = 0;
                int mismatches = 0;
                for (int y = 0; y < ref.rows; ++y) {
                    for (int x = 0; x < static_cast<int>(pitch); ++x) {
                        const unsigned got = b.data[y * pitch + x];
                        // Pixels in the padding past the glyph width must be 0.
                        const unsigned want = x < ref.width ? ExpectedLevel(ref.pixels[y * ref.width + x], fm.top) : 0;
                        mismatches += got != want;
                        highest = std::max(highest, got);
                    }
                }
                EXPECT_EQ(mismatches, 0);
                EXPECT_EQ(highest, fm.top);  // these glyphs have fully covered pixels
            }
        }
    }
}

TEST(GdiFontGlyphs, LevelRoundingByHand)
{
    struct Case {
        unsigned coverage, top, level;
    };
    // 128 * 64 / 255 = 32.1; 2 * 64 / 255 = 0.502; 1 * 64 / 255 = 0.25; 191 * 4 / 255 = 2.996;
    // 223 * 16 / 255 = 13.99; 8 * 16 / 255 = 0.502; 7 * 16 / 255 = 0.44.
    const Case cases[] = {{0, 64, 0},   {255, 64, 64}, {128, 64, 32}, {2, 64, 1},   {1, 64, 0},   {191, 4, 3},
                          {255, 4, 4},  {31, 4, 0},    {32, 4, 1},    {223, 16, 14}, {8, 16, 1},  {7, 16, 0}};
    // Two boundary cases worked through: 31 * 4 + 127 = 251, and 251 / 255 = 0; 32 * 4 + 127 =
    // 255, and 255 / 255 = 1.
    for (const Case& c : cases) EXPECT_EQ(ExpectedLevel(c.coverage, c.top), c.level) << c.coverage << "/" << c.top;

    // And in a bitmap: the vertical stem of "I" at 40 px is fully covered, the rows outside
    // the glyph are empty, and every level lies in 0..top.
    FontDc f("DejaVu Sans", -40, ANSI_CHARSET);
    ASSERT_TRUE(f.ok());
    for (UINT format : {GGO_GRAY2_BITMAP, GGO_GRAY4_BITMAP, GGO_GRAY8_BITMAP}) {
        const unsigned top = format == GGO_GRAY2_BITMAP ? 4 : format == GGO_GRAY4_BITMAP ? 16 : 64;
        const Bitmap b = Fetch(f.dc, 'I', format);
        ASSERT_GT(b.bytes, 0u);
        // The row pitch is not reported, so it is derived as total bytes divided by rows.
        const DWORD pitch = b.bytes / b.gm.gmBlackBoxY;
        const UINT middle = b.gm.gmBlackBoxY / 2;
        // The pixel at mid-height and half the black-box width falls on the stem, so it must reach
        // the top level.
        EXPECT_EQ(b.data[middle * pitch + b.gm.gmBlackBoxX / 2], top);
        for (DWORD i = 0; i < b.bytes; ++i) EXPECT_LE(b.data[i], top);
    }
}

TEST(GdiFontGlyphs, OneBitRowsMatchFreeTypeMonochrome)
{
    for (int px : {13, 20, 40}) {
        for (const GlyphCase& g : kGlyphs) {
            SCOPED_TRACE(std::string(g.family) + " code " + std::to_string(g.code) + " px " + std::to_string(px));
            FontDc f(g.family, -px, g.charset);
            FreeTypeFace ft(g.family, px);
            ASSERT_TRUE(f.ok() && ft.ok());
            const Reference ref = ft.Render(g.unicode, true);
            ASSERT_GT(ref.width, 0);
            const Bitmap b = Fetch(f.dc, g.code, GGO_BITMAP);
            ASSERT_EQ(b.gm.gmBlackBoxX, static_cast<UINT>(ref.width));
            ASSERT_EQ(b.gm.gmBlackBoxY, static_cast<UINT>(ref.rows));
            EXPECT_EQ(b.gm.gmptGlyphOrigin.x, ref.left);
            EXPECT_EQ(b.gm.gmptGlyphOrigin.y, ref.top);
            // 1-bit rows are padded to a 32-bit boundary: a width of 20 needs 4 bytes, and a width
            // of 33 needs 8.
            const DWORD pitch = (ref.width + 31) / 32 * 4;
            ASSERT_EQ(b.bytes, pitch * ref.rows);
            int mismatches = 0, set = 0;
            for (int y = 0; y < ref.rows; ++y) {
                // Runs over every bit of the padded row, so stray bits in the padding count as
                // mismatches.
                for (int x = 0; x < static_cast<int>(pitch) * 8; ++x) {
                    const int got = (b.data[y * pitch + x / 8] >> (7 - x % 8)) & 1;
                    const int want = x < ref.width ? ref.pixels[y * ref.width + x] : 0;
                    mismatches += got != want;
                    set += got;
                }
            }
            EXPECT_EQ(mismatches, 0);
            EXPECT_GT(set, 0);
        }
    }
}

TEST(GdiFontGlyphs, RowsArePaddedToFourBytes)
{
    struct Case {
        UINT format;
        bool bits;
    };
    const Case cases[] = {{GGO_BITMAP, true}, {GGO_GRAY2_BITMAP, false}, {GGO_GRAY4_BITMAP, false}, {GGO_GRAY8_BITMAP, false}};
    const UINT codes[] = {'i', 'l', '.', 'W', 'm', '@'};
    for (int px : {9, 17, 20, 33, 40, 64}) {
        FontDc f("DejaVu Sans", -px, ANSI_CHARSET);
        ASSERT_TRUE(f.ok());
        for (const Case& c : cases) {
            for (UINT code : codes) {
                SCOPED_TRACE("px " + std::to_string(px) + " format " + std::to_string(c.format) + " code " +
                             std::to_string(code));
                const Bitmap b = Fetch(f.dc, code, c.format);
                ASSERT_GT(b.bytes, 0u);
                const UINT w = b.gm.gmBlackBoxX;
                const DWORD pitch = c.bits ? (w + 31) / 32 * 4 : (w + 3) / 4 * 4;
                EXPECT_EQ(b.bytes, pitch * b.gm.gmBlackBoxY);
                EXPECT_EQ(b.bytes % 4, 0u);
                // Padding beyond the black box is zero.
                for (UINT y = 0; y < b.gm.gmBlackBoxY; ++y) {
                    // The fully padded bytes start at (w + 7) / 8 for 1-bit rows and at w for gray
                    // rows.
                    for (DWORD x = c.bits ? (w + 7) / 8 : w; x < pitch; ++x) EXPECT_EQ(b.data[y * pitch + x], 0);
                    if (c.bits && w % 8 != 0) {
                        // The last partial byte must have its low 8 - w % 8 bits clear. For w =
                        // 13: byte 1 and mask 0xFF >> 5 = 0x07, which covers pixels 13..15.
                        EXPECT_EQ(b.data[y * pitch + w / 8] & (0xFF >> (w % 8)), 0);
                    }
                }
                // A buffer one byte short is refused.
                std::vector<BYTE> small(b.bytes - 1);
                GLYPHMETRICS gm{};
                EXPECT_EQ(GetGlyphOutlineA(f.dc, code, c.format, &gm, b.bytes - 1, small.data(), &Identity()),
                          GDI_ERROR);
            }
        }
    }
}

TEST(GdiFontGlyphs, UnsupportedRequestsAreRefused)
{
    FontDc f("DejaVu Sans", -20, ANSI_CHARSET);
    ASSERT_TRUE(f.ok());
    GLYPHMETRICS gm{};
    // MAT2 holds FIXED values as {fraction, value} in the order eM11, eM12, eM21, eM22. doubled
    // scales both axes by 2, and sheared puts 0.5 (0x8000) in eM12. Both are refused, as are a
    // null matrix, GGO_NATIVE, format 3 and null metrics or context.
    const MAT2 doubled{{0, 2}, {0, 0}, {0, 0}, {0, 2}};
    const MAT2 sheared{{0, 1}, {0x8000, 0}, {0, 0}, {0, 1}};
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &doubled), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &sheared), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 'A', GGO_NATIVE, &gm, 0, nullptr, &Identity()), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 'A', 3, &gm, 0, nullptr, &Identity()), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 'A', GGO_GRAY8_BITMAP, nullptr, 0, nullptr, &Identity()), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(nullptr, 'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &Identity()), GDI_ERROR);
    // GGO_METRICS gives the metrics of the gray bitmap without any bytes.
    GLYPHMETRICS gray{};
    ASSERT_NE(GetGlyphOutlineA(f.dc, 'A', GGO_GRAY8_BITMAP, &gray, 0, nullptr, &Identity()), GDI_ERROR);
    // GGO_METRICS returns 0 rather than a byte count, yet fills the same box and advance as the
    // gray bitmap query.
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 'A', GGO_METRICS, &gm, 0, nullptr, &Identity()), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, gray.gmBlackBoxX);
    EXPECT_EQ(gm.gmBlackBoxY, gray.gmBlackBoxY);
    EXPECT_EQ(gm.gmCellIncX, gray.gmCellIncX);
}

TEST(GdiFontGlyphs, BoldAndItalicChangeTheBitmap)
{
    struct Case {
        const char* family;
        BYTE charset;
        UINT code;
    };
    // DejaVu Sans has bold and oblique faces; IPAGothic has neither, so FreeType thickens or
    // shears its outlines.
    const Case cases[] = {{"DejaVu Sans", ANSI_CHARSET, 'H'},
                          {"DejaVu Sans", ANSI_CHARSET, 'l'},
                          {"IPAGothic", SHIFTJIS_CHARSET, 0x955C},
                          {"IPAGothic", SHIFTJIS_CHARSET, 'l'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.code));
        FontDc regular(c.family, -40, c.charset, FW_NORMAL, 0);
        FontDc almost(c.family, -40, c.charset, 599, 0);
        FontDc bold(c.family, -40, c.charset, FW_SEMIBOLD, 0);
        FontDc italic(c.family, -40, c.charset, FW_NORMAL, 1);
        ASSERT_TRUE(regular.ok() && almost.ok() && bold.ok() && italic.ok());
        const Bitmap r = Fetch(regular.dc, c.code, GGO_GRAY8_BITMAP);
        const Bitmap a = Fetch(almost.dc, c.code, GGO_GRAY8_BITMAP);
        const Bitmap b = Fetch(bold.dc, c.code, GGO_GRAY8_BITMAP);
        const Bitmap i = Fetch(italic.dc, c.code, GGO_GRAY8_BITMAP);
        // FW_SEMIBOLD is 600, so 599 must still render exactly like the regular weight.
        EXPECT_EQ(a.data, r.data);  // bold starts at 600
        EXPECT_NE(b.data, r.data);
        EXPECT_NE(i.data, r.data);
        // Bold has more ink; italic leans, so its black box is wider.
        long inkRegular = 0, inkBold = 0;
        // 0xEE bytes are the sentinel tail that Fetch adds. A GRAY8 level never exceeds 64, so
        // skipping 0xEE drops only the sentinel bytes.
        for (BYTE v : r.data) inkRegular += v == 0xEE ? 0 : v;
        for (BYTE v : b.data) inkBold += v == 0xEE ? 0 : v;
        EXPECT_GT(inkBold, inkRegular);
        EXPECT_GE(b.gm.gmCellIncX, r.gm.gmCellIncX);
        // The slanted outline leans, so it spreads over more columns than the upright one.
        EXPECT_GT(i.gm.gmBlackBoxX, r.gm.gmBlackBoxX);
    }
}

}  // namespace
