// GDI fonts over FreeType and fontconfig: which face a request gets (installed faces, the
// Japanese and Latin fallbacks), the height convention and the text metrics, memory
// contexts and object lifetimes, face listing, measuring Shift-JIS text whose trail byte is
// 0x5C, blank glyphs, and every call failing through the fault switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Gdi/QzpFont.h"
#include "QzGdiFontTest.h"
#include "Window/QzpPaint.h"

using namespace qzp;
using fonttest::FontDc;
using fonttest::Identity;

namespace {

// Asks GetGlyphOutlineA for metrics only, with a zero-sized null buffer under the identity
// transform. The return value is the byte count the bitmap needs, 0 for a blank glyph or
// GDI_ERROR, and it is handed back through bytes when that pointer is given.
GLYPHMETRICS Metrics(HDC dc, UINT code, UINT format = GGO_GRAY8_BITMAP, DWORD* bytes = nullptr)
{
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineA(dc, code, format, &gm, 0, nullptr, &Identity());
    if (bytes != nullptr) *bytes = size;
    return gm;
}

// The fallback rules in the table: an unknown face with ANSI or DEFAULT charset gets DejaVu Sans,
// and with SHIFTJIS_CHARSET it gets IPAGothic. An uninstalled Japanese-named face gets IPAGothic
// even with DEFAULT_CHARSET. An empty name follows the charset rule.
TEST(GdiFontFaces, RequestsGetTheInstalledFaceOrTheFallback)
{
    struct Case {
        const char* face;
        BYTE charset;
        const char* expected;
    };
    const Case cases[] = {
        {"DejaVu Sans", ANSI_CHARSET, "DejaVu Sans"},
        {"IPAGothic", DEFAULT_CHARSET, "IPAGothic"},
        {"No Such Face Qz", ANSI_CHARSET, "DejaVu Sans"},
        {"No Such Face Qz", DEFAULT_CHARSET, "DejaVu Sans"},
        {"No Such Face Qz", SHIFTJIS_CHARSET, "IPAGothic"},
        {"ＭＳ ゴシック", SHIFTJIS_CHARSET, "IPAGothic"},  // Japanese name, not installed
        {"ＭＳ ゴシック", DEFAULT_CHARSET, "IPAGothic"},
        {"Arial", ANSI_CHARSET, "DejaVu Sans"},
        {"", DEFAULT_CHARSET, "DejaVu Sans"},
        {"", SHIFTJIS_CHARSET, "IPAGothic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " charset " + std::to_string(c.charset));
        FontDc f(c.face, -20, c.charset);
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f.Face(), c.expected);
        char needed[64];
        // With no buffer, GetTextFaceA returns the name length plus the terminator ("DejaVu Sans"
        // gives 12). With a 4-byte buffer it copies 3 characters and a NUL and returns 3, so the
        // result is "Dej".
        EXPECT_EQ(GetTextFaceA(f.dc, 0, nullptr), static_cast<int>(std::string(c.expected).size()) + 1);
        EXPECT_EQ(GetTextFaceA(f.dc, 4, needed), 3);
        EXPECT_EQ(std::string(needed), std::string(c.expected).substr(0, 3));
    }
}

TEST(GdiFontFaces, AJapaneseFallbackHasTheKanjiALatinOneDoesNot)
{
    // 表 (0x955C) has ink in IPAGothic; DejaVu Sans has no kanji and draws its empty
    // replacement box, which differs in size from the kanji.
    FontDc japanese("No Such Face Qz", -20, SHIFTJIS_CHARSET);
    FontDc latin("No Such Face Qz", -20, ANSI_CHARSET);
    ASSERT_TRUE(japanese.ok() && latin.ok());
    DWORD jbytes = 0, lbytes = 0;
    const GLYPHMETRICS j = Metrics(japanese.dc, 0x955C, GGO_GRAY8_BITMAP, &jbytes);
    const GLYPHMETRICS l = Metrics(latin.dc, 0x955C, GGO_GRAY8_BITMAP, &lbytes);
    EXPECT_GT(jbytes, 0u);
    EXPECT_EQ(j.gmCellIncX, 20);  // a full-width glyph advances one em
    EXPECT_GE(j.gmBlackBoxX, 15u);
    // Folds width and height into one number (width * 1000 + height), so the check passes when
    // either dimension differs.
    EXPECT_NE(l.gmBlackBoxX * 1000 + l.gmBlackBoxY, j.gmBlackBoxX * 1000 + j.gmBlackBoxY);
}

TEST(GdiFontMetrics, HeightFollowsTheSignConvention)
{
    struct Case {
        const char* face;
        int height;
    };
    const Case cases[] = {{"DejaVu Sans", -20}, {"DejaVu Sans", -40}, {"DejaVu Sans", 24}, {"DejaVu Sans", 48},
                          {"IPAGothic", -20},   {"IPAGothic", -16},   {"IPAGothic", 20},   {"IPAGothic", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
        FontDc f(c.face, c.height);
        ASSERT_TRUE(f.ok());
        TEXTMETRICA tm{};
        ASSERT_EQ(GetTextMetricsA(f.dc, &tm), TRUE);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        if (c.height < 0) {
            // Character height: the em is -lfHeight, the rest of the cell is internal leading.
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height);
        } else {
            // Cell height: the cell comes out within a pixel of the request.
            EXPECT_LE(std::abs(tm.tmHeight - c.height), 1);
            // With a positive (cell) height, the em must come out strictly smaller than the
            // request, so internal leading has to be at least one pixel.
            EXPECT_LT(tm.tmHeight - tm.tmInternalLeading, c.height);
        }
        EXPECT_GE(tm.tmInternalLeading, 0);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        EXPECT_EQ(tm.tmWeight, FW_NORMAL);
        EXPECT_EQ(tm.tmItalic, 0);
    }
}

TEST(GdiFontMetrics, DejaVuSansAt20PixelsByHand)
{
    // DejaVu Sans: 2048 units an em, Windows ascent 1901 and descent 483. At 20 px:
    // ascent ceil(18.56) = 19, descent ceil(4.72) = 5, cell 24, internal leading 4.
    FontDc f("DejaVu Sans", -20);
    ASSERT_TRUE(f.ok());
    TEXTMETRICA tm{};
    ASSERT_EQ(GetTextMetricsA(f.dc, &tm), TRUE);
    EXPECT_EQ(tm.tmAscent, 19);
    EXPECT_EQ(tm.tmDescent, 5);
    EXPECT_EQ(tm.tmHeight, 24);
    EXPECT_EQ(tm.tmInternalLeading, 4);
}

TEST(GdiFontMetrics, GlyphsFitTheTextMetrics)
{
    struct Case {
        const char* face;
        BYTE charset;
        int height;
        int weight;
        int italic;
        std::vector<UINT> codes;
    };
    // The Latin set mixes letters that reach below the baseline ('g', 'j', 'y', 'Q', '_') and tall
    // marks ('|', '{', '@'). The Japanese set holds double-byte codes, two of them with trail byte
    // 0x5C, and the full-width space 0x8140.
    const std::vector<UINT> latin{'A', 'g', 'j', 'W', 'M', '@', '|', 'y', 'Q', '_', '{'};
    const std::vector<UINT> japanese{'A', 'g', 0x955C, 0x8EA6, 0x835C, 0x82A0, 0x8140, 0x81A1};
    const Case cases[] = {
        {"DejaVu Sans", ANSI_CHARSET, -20, FW_NORMAL, 0, latin},
        {"DejaVu Sans", ANSI_CHARSET, -40, FW_BOLD, 0, latin},
        {"DejaVu Sans", ANSI_CHARSET, 20, FW_NORMAL, 1, latin},
        {"IPAGothic", SHIFTJIS_CHARSET, -20, FW_NORMAL, 0, japanese},
        {"IPAGothic", SHIFTJIS_CHARSET, -40, FW_BOLD, 1, japanese},
        {"IPAGothic", SHIFTJIS_CHARSET, 16, FW_NORMAL, 0, japanese},
    };
    for (const Case& c : cases) {
        FontDc f(c.face, c.height, c.charset, c.weight, c.italic);
        ASSERT_TRUE(f.ok());
        TEXTMETRICA tm{};
        ASSERT_EQ(GetTextMetricsA(f.dc, &tm), TRUE);
        for (UINT code : c.codes) {
            SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height) + " code " + std::to_string(code));
            DWORD bytes = 0;
            const GLYPHMETRICS gm = Metrics(f.dc, code, GGO_GRAY8_BITMAP, &bytes);
            ASSERT_NE(bytes, GDI_ERROR);
            EXPECT_GT(gm.gmCellIncX, 0);
            EXPECT_LE(gm.gmCellIncX, tm.tmMaxCharWidth);
            EXPECT_EQ(gm.gmCellIncY, 0);
            // A glyph with zero bytes is blank and has no ink box, so the checks against ascent
            // and descent are skipped for it.
            if (bytes == 0) continue;
            EXPECT_LE(gm.gmptGlyphOrigin.y, tm.tmAscent);
            // gmptGlyphOrigin.y is the distance from the baseline up to the top of the black box,
            // so box height minus that value is how far the ink reaches below the baseline, and
            // that must fit in tmDescent.
            EXPECT_LE(static_cast<LONG>(gm.gmBlackBoxY) - gm.gmptGlyphOrigin.y, tm.tmDescent);
        }
    }
}

TEST(GdiFontMetrics, WeightAndItalicShowInTheMetrics)
{
    struct Case {
        int weight;
        int italic;
        LONG tmWeight;
    };
    // FW_DONTCARE (0) is reported as FW_NORMAL, an odd weight such as 599 passes through
    // unchanged, and the italic flag is echoed as given.
    const Case cases[] = {{FW_DONTCARE, 0, FW_NORMAL}, {FW_NORMAL, 1, FW_NORMAL}, {599, 0, 599}, {FW_BOLD, 1, FW_BOLD}};
    for (const Case& c : cases) {
        FontDc f("IPAGothic", -20, SHIFTJIS_CHARSET, c.weight, c.italic);
        ASSERT_TRUE(f.ok());
        TEXTMETRICA tm{};
        ASSERT_EQ(GetTextMetricsA(f.dc, &tm), TRUE);
        EXPECT_EQ(tm.tmWeight, c.tmWeight);
        EXPECT_EQ(tm.tmItalic, c.italic);
        EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    }
}

TEST(GdiFontText, ShiftJisWithTrailByte5CIsMeasuredWhole)
{
    struct Case {
        const char* text;
        std::vector<UINT> codes;  // the characters the text must be read as
    };
    const Case cases[] = {
        {"表示", {0x955C, 0x8EA6}},
        {"ソフト", {0x835C, 0x8374, 0x8367}},
        {"Score:0", {'S', 'c', 'o', 'r', 'e', ':', '0'}},
        {"A表\\B", {'A', 0x955C, '\\', 'B'}},
        {"", {}},
    };
    // The same Shift-JIS byte strings are measured with a Latin face too. The byte pairs must
    // still be read as whole characters even when the face draws replacement boxes for them.
    for (const char* face : {"IPAGothic", "DejaVu Sans"}) {
        FontDc f(face, -20, SHIFTJIS_CHARSET);
        ASSERT_TRUE(f.ok());
        TEXTMETRICA tm{};
        ASSERT_EQ(GetTextMetricsA(f.dc, &tm), TRUE);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(face) + " text of " + std::to_string(c.codes.size()) + " characters");
            LONG sum = 0;
            // If a trail byte 0x5C were taken as its own character, the extent would include a
            // backslash advance and would not equal this sum of per-character advances. The empty
            // text gives a sum of 0.
            for (UINT code : c.codes) sum += Metrics(f.dc, code).gmCellIncX;
            SIZE size{-1, -1};
            ASSERT_EQ(GetTextExtentPoint32A(f.dc, c.text, static_cast<int>(std::strlen(c.text)), &size), TRUE);
            EXPECT_EQ(size.cx, sum);
            EXPECT_EQ(size.cy, tm.tmHeight);
        }
    }
    // The literals are Shift-JIS and their trail bytes are backslashes.
    EXPECT_EQ(static_cast<unsigned char>("表示"[1]), 0x5C);
    EXPECT_EQ(static_cast<unsigned char>("ソフト"[1]), 0x5C);
    // By hand: IPAGothic's kanji and katakana advance a full em.
    FontDc ipa("IPAGothic", -20, SHIFTJIS_CHARSET);
    SIZE size{};
    ASSERT_EQ(GetTextExtentPoint32A(ipa.dc, "表示", 4, &size), TRUE);
    // Two full-width characters at 20 px give 2 * 20 = 40; three give 60.
    EXPECT_EQ(size.cx, 40);
    ASSERT_EQ(GetTextExtentPoint32A(ipa.dc, "ソフト", 6, &size), TRUE);
    EXPECT_EQ(size.cx, 60);
}

TEST(GdiFontText, CountLimitsTheMeasuredBytes)
{
    FontDc f("IPAGothic", -20, SHIFTJIS_CHARSET);
    ASSERT_TRUE(f.ok());
    SIZE whole{}, part{}, none{-1, -1};
    // The count is in bytes: 2 covers only the first kanji, and 4 covers both.
    ASSERT_EQ(GetTextExtentPoint32A(f.dc, "表示", 2, &part), TRUE);
    ASSERT_EQ(GetTextExtentPoint32A(f.dc, "表示", 4, &whole), TRUE);
    ASSERT_EQ(GetTextExtentPoint32A(f.dc, "表示", 0, &none), TRUE);
    EXPECT_EQ(part.cx, Metrics(f.dc, 0x955C).gmCellIncX);
    EXPECT_EQ(whole.cx, 2 * part.cx);
    EXPECT_EQ(none.cx, 0);
    // A negative count and a null SIZE pointer are both refused with FALSE.
    EXPECT_EQ(GetTextExtentPoint32A(f.dc, "A", -1, &none), FALSE);
    EXPECT_EQ(GetTextExtentPoint32A(f.dc, "A", 1, nullptr), FALSE);
}

TEST(GdiFontText, BlankGlyphsHaveNoBytesAndValidMetrics)
{
    struct Case {
        const char* face;
        BYTE charset;
        UINT code;
        short advance;  // 0: only positive
    };
    const Case cases[] = {
        {"DejaVu Sans", ANSI_CHARSET, 0x20, 0},
        {"IPAGothic", SHIFTJIS_CHARSET, 0x20, 0},
        {"IPAGothic", SHIFTJIS_CHARSET, 0x8140, 20},  // the full-width space is one em wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code));
        FontDc f(c.face, -20, c.charset);
        ASSERT_TRUE(f.ok());
        for (UINT format : {GGO_BITMAP, GGO_GRAY2_BITMAP, GGO_GRAY4_BITMAP, GGO_GRAY8_BITMAP}) {
            GLYPHMETRICS gm{};
            BYTE buffer[16];
            // Blank glyphs return 0 bytes both on the size query and when a buffer is given, and
            // the black box is still reported as 1x1 rather than 0x0.
            EXPECT_EQ(GetGlyphOutlineA(f.dc, c.code, format, &gm, 0, nullptr, &Identity()), 0u);
            EXPECT_EQ(GetGlyphOutlineA(f.dc, c.code, format, &gm, sizeof(buffer), buffer, &Identity()), 0u);
            EXPECT_EQ(gm.gmBlackBoxX, 1u);
            EXPECT_EQ(gm.gmBlackBoxY, 1u);
            EXPECT_GT(gm.gmCellIncX, 0);
            if (c.advance != 0) {
                EXPECT_EQ(gm.gmCellIncX, c.advance);
            }
        }
    }
}

TEST(GdiFontObjects, ContextsSelectAndDelete)
{
    // A non-null source context is refused; only a null source (screen-compatible) is accepted.
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(0x1)), nullptr);  // only screen-compatible
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    TEXTMETRICA stock{};
    EXPECT_EQ(GetTextMetricsA(dc, &stock), TRUE);  // the stock font is selected at first
    EXPECT_GT(stock.tmHeight, 0);

    HFONT a = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 3, 1, "DejaVu Sans");
    HFONT b = CreateFontA(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 3, 1, "DejaVu Sans");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // SelectObject returns what was selected before: the first time that is the stock font, and
    // the next time it is a.
    void* stockFont = SelectObject(dc, a);
    EXPECT_NE(stockFont, nullptr);
    EXPECT_EQ(SelectObject(dc, b), a);
    TEXTMETRICA tm{};
    ASSERT_EQ(GetTextMetricsA(dc, &tm), TRUE);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 30);
    // The sequence relies on the selection state: b cannot be deleted while selected in dc, a can
    // be deleted once b has replaced it, and after DeleteDC b is no longer held and its deletion
    // succeeds.
    EXPECT_EQ(DeleteObject(b), FALSE);  // still selected
    EXPECT_EQ(DeleteObject(a), TRUE);
    EXPECT_EQ(DeleteFontObject(a), -1);  // no longer a font
    // Selecting a handle that has already been deleted fails with nullptr.
    EXPECT_EQ(SelectObject(dc, a), nullptr);
    EXPECT_EQ(DeleteObject(stockFont), FALSE);  // stock objects stay
    EXPECT_EQ(DeleteDC(dc), TRUE);
    EXPECT_EQ(DeleteDC(dc), FALSE);
    EXPECT_EQ(DeleteObject(b), TRUE);  // released with its context
    // The context was deleted above, so any use of it fails.
    EXPECT_EQ(GetTextMetricsA(dc, &tm), FALSE);
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
    // Brushes still go through DeleteObject as before.
    EXPECT_EQ(DeleteObject(CreateSolidBrush(RGB(1, 2, 3))), TRUE);
}

// Gathers the face names and charsets in the order the callback sees them. stopAfter is the number
// of entries after which Collect asks the enumeration to stop.
struct Listing {
    std::vector<std::string> names;
    std::vector<BYTE> charsets;
    int stopAfter = 1000;
};

// lParam carries the Listing pointer. Returning 1 continues the enumeration and 0 stops it. With
// stopAfter 1, the first entry makes size 1, 1 < 1 is false, and the callback returns 0.
int Collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM lParam)
{
    auto* listing = reinterpret_cast<Listing*>(lParam);
    listing->names.push_back(lf->lfFaceName);
    listing->charsets.push_back(tm->tmCharSet);
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    return static_cast<int>(listing->names.size()) < listing->stopAfter ? 1 : 0;
}

TEST(GdiFontFaces, ListingFindsFacesByNameAndCharset)
{
    struct Case {
        const char* face;
        BYTE charset;
        bool found;
    };
    const Case cases[] = {
        {"IPAGothic", SHIFTJIS_CHARSET, true},    {"IPAGothic", DEFAULT_CHARSET, true},
        {"DejaVu Sans", DEFAULT_CHARSET, true},   {"DejaVu Sans", SHIFTJIS_CHARSET, false},
        {"ＭＳ ゴシック", SHIFTJIS_CHARSET, false}, {"No Such Face Qz", DEFAULT_CHARSET, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.charset));
        LOGFONTA lf{};
        lf.lfCharSet = c.charset;
        // lf{} zeroed the whole struct and at most LF_FACESIZE - 1 bytes are copied, so the face
        // name stays terminated.
        std::strncpy(lf.lfFaceName, c.face, LF_FACESIZE - 1);
        Listing listing;
        EnumFontFamiliesExA(nullptr, &lf, Collect, reinterpret_cast<LPARAM>(&listing), 0);
        // Listing filters by charset and by installed name: DejaVu Sans is not listed for
        // SHIFTJIS_CHARSET, and the Japanese name is not listed even though a font request for it
        // falls back to IPAGothic.
        EXPECT_EQ(!listing.names.empty(), c.found);
        for (const std::string& name : listing.names) EXPECT_EQ(name, c.face);
    }
    // Every face, each once; the Japanese ones say so; a callback returning 0 stops it.
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    Listing listing;
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, &all, Collect, reinterpret_cast<LPARAM>(&listing), 0), 1);
    ASSERT_GE(listing.names.size(), 2u);
    for (size_t i = 0; i < listing.names.size(); ++i) {
        if (listing.names[i] == "IPAGothic") {
            EXPECT_EQ(listing.charsets[i], SHIFTJIS_CHARSET);
        }
        if (listing.names[i] == "DejaVu Sans") {
            EXPECT_EQ(listing.charsets[i], ANSI_CHARSET);
        }
        for (size_t k = i + 1; k < listing.names.size(); ++k) EXPECT_NE(listing.names[i], listing.names[k]);
    }
    Listing first;
    first.stopAfter = 1;
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, &all, Collect, reinterpret_cast<LPARAM>(&first), 0), 0);
    EXPECT_EQ(first.names.size(), 1u);
}

class GdiFontFaults : public ::testing::Test {
protected:
    // Clearing faults in TearDown means a case that fails an assertion while a fault is armed
    // cannot leave that fault to later tests.
    void TearDown() override { control::ClearFaults(); }
};

TEST_F(GdiFontFaults, EachCallFailsOnceWhenArmed)
{
    FontDc f("IPAGothic", -20, SHIFTJIS_CHARSET);
    ASSERT_TRUE(f.ok());
    struct Case {
        const char* call;
        // The lambdas capture nothing, so each converts to this plain function pointer.
        bool (*fails)(HDC dc, HFONT font);  // true when the call failed as its error says
    };
    const Case cases[] = {
        {"CreateFontA",
         [](HDC, HFONT) {
             HFONT font = CreateFontA(-20, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 3, 1, "IPAGothic");
             // Each probe frees what it created, so that no font or context outlives a single
             // check.
             if (font != nullptr) DeleteFontObject(font);
             return font == nullptr;
         }},
        {"CreateFontIndirectA",
         [](HDC, HFONT) {
             LOGFONTA lf{};
             lf.lfHeight = -20;
             HFONT font = CreateFontIndirectA(&lf);
             if (font != nullptr) DeleteFontObject(font);
             return font == nullptr;
         }},
        {"CreateCompatibleDC",
         [](HDC, HFONT) {
             HDC dc = CreateCompatibleDC(nullptr);
             if (dc != nullptr) DeleteDC(dc);
             return dc == nullptr;
         }},
        {"SelectObject", [](HDC dc, HFONT font) { return SelectObject(dc, font) == nullptr; }},
        {"GetTextMetricsA",
         [](HDC dc, HFONT) {
             TEXTMETRICA tm{};
             return GetTextMetricsA(dc, &tm) == FALSE;
         }},
        {"GetGlyphOutlineA",
         [](HDC dc, HFONT) {
             GLYPHMETRICS gm{};
             return GetGlyphOutlineA(dc, 0x955C, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &Identity()) == GDI_ERROR;
         }},
        {"GetTextExtentPoint32A",
         [](HDC dc, HFONT) {
             SIZE size{};
             return GetTextExtentPoint32A(dc, "表示", 4, &size) == FALSE;
         }},
        {"EnumFontFamiliesExA",
         [](HDC, HFONT) {
             LOGFONTA lf{};
             lf.lfCharSet = DEFAULT_CHARSET;
             Listing listing;
             EnumFontFamiliesExA(nullptr, &lf, Collect, reinterpret_cast<LPARAM>(&listing), 0);
             // The return value is not checked here; the failure shows as an empty listing.
             return listing.names.empty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_FALSE(c.fails(f.dc, f.font));  // works while nothing is armed
        control::FailCall(c.call, 1);
        EXPECT_TRUE(c.fails(f.dc, f.font));
        EXPECT_FALSE(c.fails(f.dc, f.font));  // the armed failure is used up
        // Once the single armed failure has fired, no armed fault is left.
        EXPECT_EQ(control::ArmedFaultCount(), 0);
    }
}

}  // namespace
