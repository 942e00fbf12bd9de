// Text drawing through the presented frame: the game's score line, measuring against the
// drawn width, Shift-JIS text whose trail byte is a backslash, spacing, both drawing modes,
// and fonts rebuilt after a lost device.
#include <gtest/gtest.h>

#include <vector>

#include "QzFont.h"
#include "QzGraphics.h"
#include "Control/QzpControlDevice.h"
#include "test_graphics_fixture.h"

namespace {

// Each test clears the target, draws, presents and reads back the presented frame; LitBox turns
// that frame into the extent and coverage of the text, so positions and widths can be checked
// against what the font reports.
class TextDraw : public graphicstest::GraphicsTest {
protected:
    struct Box {
        // The edges start past any real pixel so the first lit pixel sets all four; right and
        // bottom are exclusive. A single lit pixel at (3, 5) gives left 3, top 5, right 4, bottom
        // 6. With nothing lit, left stays 1 << 30 and right stays -1.
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        int lit = 0;
        int full = 0;  // pixels within 5 of white in every channel (fully covered)
    };
    // The extent of the pixels that differ from black.
    static Box LitBox(const qzp::control::PresentedFrame& frame)
    {
        Box box;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const uint32_t p = graphicstest::FramePixel(frame, x, y);
                // Only a value of exactly 0 is skipped, so any non-zero value, including a faint
                // antialiased edge, counts as lit.
                if (p == 0) continue;
                ++box.lit;
                // Only the low three bytes are tested, each at 250 or more; the top byte plays no
                // part.
                box.full += (p & 0xFF) >= 250 && (p >> 8 & 0xFF) >= 250 && (p >> 16 & 0xFF) >= 250 ? 1 : 0;
                box.left = x < box.left ? x : box.left;
                box.top = y < box.top ? y : box.top;
                box.right = x + 1 > box.right ? x + 1 : box.right;
                box.bottom = y + 1 > box.bottom ? y + 1 : box.bottom;
            }
        }
        return box;
    }
    static std::vector<uint32_t> Pixels(const qzp::control::PresentedFrame& frame)
    {
        // Returns an owned copy so that a frame can still be compared after later draws and
        // presents.
        return std::vector<uint32_t>(frame.pixels.begin(), frame.pixels.end());
    }
    // Uses EXPECT rather than ASSERT so that it can return the frame even after a failed call; the
    // text is white with edge colour 0.
    qzp::control::PresentedFrame DrawAndPresent(int x, int y, const char* text, int font)
    {
        EXPECT_EQ(ClearDrawTarget(nullptr), 0);
        EXPECT_EQ(DrawTextToHandle(x, y, text, MakeScreenColor(255, 255, 255), font, 0, 0), 0);
        EXPECT_EQ(PresentScreen(), 0);
        return qzp::control::LastPresentedFrame();
    }
};

TEST_F(TextDraw, TheGameScoreLineIsDrawnWhereItMeasures)
{
    ASSERT_EQ(EngineInit(), 0);
    SetDefaultFontType(2);
    SetDefaultFontThickness(1);
    SetDefaultFontSize(20);
    for (int size : {20, 40}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        const int font = GetStandardFontHandle();
        ASSERT_NE(font, -1);
        EXPECT_EQ(GetDefaultFontSize(), size);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        // The 20-pixel line is drawn at the origin and the 40-pixel number at (320, 230), so both
        // the position and the size are exercised.
        const int x = size == 20 ? 0 : 320, y = size == 20 ? 0 : 230;
        ASSERT_EQ(DrawTextFormatted(x, y, MakeScreenColor(255, 255, 255), size == 20 ? "Score:%d" : "%d", 1234), 0);
        ASSERT_EQ(PresentScreen(), 0);
        const Box box = LitBox(qzp::control::LastPresentedFrame());
        const int width = MeasureText(size == 20 ? "Score:1234" : "1234", -1);
        ASSERT_GT(width, size);
        EXPECT_GT(box.lit, 50);
        EXPECT_GT(box.full, 10);  // antialiased, yet the stems are (nearly) fully covered
        EXPECT_GE(box.left, x);
        // The drawn pixels must lie within [x, x + width): for size 20 and a width of 110, the
        // right edge lies in (90, 110].
        EXPECT_LE(box.right, x + width);
        EXPECT_GT(box.right, x + width - size);  // the last glyph ends within its advance
        // The top row is that of the highest glyph, moved up by half the height correction.
        int top = 1 << 30;
        for (const char* c = size == 20 ? "Score:1234" : "1234"; *c != '\0'; ++c) {
            const char one[2] = {*c, '\0'};
            int yOffset = 0;
            ASSERT_EQ(GetGlyphMetricsToHandle(font, one, nullptr, &yOffset, nullptr, nullptr, nullptr), 0);
            top = yOffset < top ? yOffset : top;
        }
        // For example, a smallest yOffset of 3 and a height correction of 4 put the first lit row
        // at y + 1.
        EXPECT_EQ(box.top, y + top - GetFontHeightCorrectionToHandle(font) / 2);
        EXPECT_LE(box.bottom, y + GetDefaultFontCellSize());
    }
}

TEST_F(TextDraw, MeasuringAddsEveryAdvanceAndTheSpacing)
{
    ASSERT_EQ(EngineInit(), 0);
    // The second argument is the size, which the last test reads back with GetFontSizeToHandle.
    const int font = CreateFontToHandle(nullptr, 18, 3, 0, -1, -1, 0, -1);
    ASSERT_NE(font, -1);
    int advances = 0;
    for (const char* c : {"a", "b", "c"}) {
        int advance = 0;
        ASSERT_EQ(GetGlyphMetricsToHandle(font, c, nullptr, nullptr, &advance, nullptr, nullptr), 0);
        EXPECT_GT(advance, 0);
        advances += advance;
    }
    EXPECT_EQ(MeasureTextToHandle("abc", -1, font, 0), advances);
    // The length argument is a count of bytes: -1 measures to the end, and 3 stops "abcdef" after
    // "abc".
    EXPECT_EQ(MeasureTextToHandle("abcdef", 3, font, 0), advances);
    ASSERT_EQ(SetFontSpacingToHandle(2, font), 0);
    // The spacing is added once per character: 3 characters with spacing 2 add 6. With advances of
    // 30, the width becomes 36, and at scale 2.0 it becomes 72.
    EXPECT_EQ(MeasureTextToHandle("abc", -1, font, 0), advances + 6);
    EXPECT_EQ(MeasureTextScaledToHandle(2.0, "abc", -1, font, 0), 2 * (advances + 6));
    // A space draws nothing but moves the pen.
    const Box spaced = LitBox(DrawAndPresent(0, 0, " b", font));
    const Box plain = LitBox(DrawAndPresent(0, 0, "b", font));
    int spaceAdvance = 0;
    ASSERT_EQ(GetGlyphMetricsToHandle(font, " ", nullptr, nullptr, &spaceAdvance, nullptr, nullptr), 0);
    // The space lights nothing, but it moves the "b" by the space's advance plus the spacing of 2.
    EXPECT_EQ(spaced.left, plain.left + spaceAdvance + 2);
    EXPECT_EQ(spaced.lit, plain.lit);
    // Invalid and empty.
    EXPECT_EQ(DrawTextToHandle(0, 0, "", 0xFFFFFF, font, 0, 0), 0);
    ASSERT_EQ(FreeFontHandle(font), 0);
    // Once the handle is freed, both drawing and measuring refuse it with -1.
    EXPECT_EQ(DrawTextToHandle(0, 0, "abc", 0xFFFFFF, font, 0, 0), -1);
    EXPECT_EQ(MeasureTextToHandle("abc", -1, font, 0), -1);
    // The refused calls must have logged this message as a line of its own.
    EXPECT_TRUE(HasLine("フォントハンドル値が異常です"));
}

// Each text has a trail byte of 0x5C, the backslash's value, which must stay joined to its lead
// byte and not end the character.
TEST_F(TextDraw, ShiftJisWithABackslashTrailByteIsDrawnAndMeasuredWhole)
{
    ASSERT_EQ(EngineInit(), 0);
    const int font = CreateFontToHandle(nullptr, 24, 1, 0, 1, -1, 0, -1);
    ASSERT_NE(font, -1);
    const struct {
        const char* text;
        std::vector<uint16_t> codes;  // cache keys: low byte the lead byte
    } rows[] = {
        {"\x95\x5C\x8E\xA6", {0x5C95, 0xA68E}},                // hyou-ji
        {"\x83\x5C\x83\x74\x83\x67", {0x5C83, 0x7483, 0x6783}},  // so-fu-to
    };
    for (const auto& row : rows) {
        // The checks below read glyphIndex right after this call, so measuring must already have
        // cached every character of the text.
        const int width = MeasureTextToHandle(row.text, -1, font, 0);
        FontRecord* record = GetFontRecord(font);
        int advances = 0;
        for (uint16_t code : row.codes) {
            // The key puts the lead byte low: the pair "\x95\x5C" is looked up as 0x5C95.
            ASSERT_EQ(record->glyphIndex[code].present, 1) << std::hex << code;
            advances += record->glyphIndex[code].slot->advance;
            EXPECT_GT(record->glyphIndex[code].slot->width, 4);
        }
        // A present entry at 0x5C would mean that the trail byte had been split off as a character
        // of its own.
        EXPECT_EQ(record->glyphIndex[0x5C].present, 0);  // no stray backslash character
        EXPECT_EQ(width, advances);
        // The size is 24, so each full-width character is expected to advance at least 20 pixels.
        EXPECT_GE(width, 20 * static_cast<int>(row.codes.size()));
        const Box box = LitBox(DrawAndPresent(10, 10, row.text, font));
        EXPECT_GE(box.left, 10);
        EXPECT_LE(box.right, 10 + width);
        EXPECT_GT(box.right, 10 + width - 24);
    }
}

// The same text is drawn in both modes and compared pixel by pixel; the first pass keeps the
// Direct3D frames for each of font types 0 and 1.
TEST_F(TextDraw, TheSoftwareDrawingModeUsesTheMemoryCacheAndDrawsTheSameShapes)
{
    // Direct3D first: the lit pixels of a plain and an edged text.
    ASSERT_EQ(EngineInit(), 0);
    std::vector<std::vector<uint32_t>> direct;
    for (int type : {0, 1}) {
        const int font = CreateFontToHandle(nullptr, 22, 2, type, -1, -1, 0, -1);
        ASSERT_NE(font, -1);
        EXPECT_EQ(GetFontUsesTextureToHandle(font), 1);
        direct.push_back(Pixels(DrawAndPresent(5, 7, "Hello, qz!", font)));
    }
    EngineEnd();

    // The mode has to be chosen before EngineInit, which is why the engine was ended first.
    ASSERT_EQ(SetUseDirect3D(0), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 0);
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        const int font = CreateFontToHandle(nullptr, 22, 2, type, -1, -1, 0, -1);
        ASSERT_NE(font, -1);
        EXPECT_EQ(GetFontUsesTextureToHandle(font), 0);
        const std::vector<uint32_t> software = Pixels(DrawAndPresent(5, 7, "Hello, qz!", font));
        ASSERT_EQ(software.size(), direct[static_cast<size_t>(type)].size());
        int differing = 0, lit = 0;
        for (size_t i = 0; i < software.size(); ++i) {
            // Only the low 24 bits are compared, so a difference in the top byte does not count.
            differing += (software[i] & 0xFFFFFF) != (direct[static_cast<size_t>(type)][i] & 0xFFFFFF) ? 1 : 0;
            lit += (software[i] & 0xFFFFFF) != 0 ? 1 : 0;
        }
        EXPECT_GT(lit, 100);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(TextDraw, FontsRebuiltAfterALostDeviceDrawTheSamePixels)
{
    ASSERT_EQ(EngineInit(), 0);
    SetDefaultFontType(2);
    SetDefaultFontSize(30);
    // Several font settings are changed from their defaults, so the rebuild must restore each of
    // them; type and size are read back below.
    const int font = CreateFontToHandle(nullptr, 26, 4, 3, -1, 2, 0, -1);
    ASSERT_NE(font, -1);
    ASSERT_EQ(SetFontSpacingToHandle(1, font), 0);
    auto frame = [&] {
        EXPECT_EQ(ClearDrawTarget(nullptr), 0);
        EXPECT_EQ(DrawTextFormatted(0, 0, MakeScreenColor(255, 255, 255), "Score:%d", 42), 0);
        EXPECT_EQ(DrawTextToHandle(20, 100, "Edge", MakeScreenColor(255, 200, 0), font, MakeScreenColor(0, 0, 255), 0),
                  0);
        EXPECT_EQ(PresentScreen(), 0);
        return Pixels(qzp::control::LastPresentedFrame());
    };
    const std::vector<uint32_t> before = frame();
    const int defaultBefore = GetStandardFontHandle();

    ASSERT_NO_FATAL_FAILURE(LoseAndRestoreDevice());
    ASSERT_EQ(IsGraphicsDeviceLost(), 0);

    EXPECT_EQ(GetFontTypeToHandle(font), 3);
    EXPECT_EQ(GetFontSizeToHandle(font), 26);
    // The standard font must keep its handle number through the rebuild.
    EXPECT_EQ(GetStandardFontHandle(), defaultBefore);
    const std::vector<uint32_t> after = frame();
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    // Unlike the other tests, this one compares the whole 32-bit value.
    for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST_F(TextDraw, SubtractiveTextOnADeviceWithoutItIsEmulatedWithTheSameResult)
{
    // Each engine gets its own font, because the frame is rendered once with native support and
    // once after the engine has been restarted.
    auto frame = [] {
        EXPECT_EQ(SetClearColor(200, 150, 100), 0);
        EXPECT_EQ(ClearDrawTarget(nullptr), 0);
        const int font = CreateFontToHandle(nullptr, 28, 6, 0, -1, -1, 0, -1);
        EXPECT_NE(font, -1);
        EXPECT_EQ(SetBlendMode(3, 255), 0);
        EXPECT_EQ(DrawTextToHandle(30, 40, "Minus", MakeScreenColor(255, 100, 50), font, 0, 0), 0);
        EXPECT_EQ(SetBlendMode(0, 255), 0);
        EXPECT_EQ(PresentScreen(), 0);
        return qzp::control::LastPresentedFrame();
    };
    ASSERT_EQ(EngineInit(), 0);
    const qzp::control::PresentedFrame native = frame();
    EngineEnd();

    qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
    // Clearing the blend-operation cap makes the device report no support for it, so blend mode 3
    // has to be emulated.
    caps.PrimitiveMiscCaps &= ~qzp::D3DPMISCCAPS_BLENDOP;
    qzp::control::SetDeviceCaps(caps);
    ASSERT_EQ(EngineInit(), 0);
    const qzp::control::PresentedFrame emulated = frame();
    ASSERT_EQ(emulated.pixels.size(), native.pixels.size());
    int differing = 0, darkened = 0;
    for (size_t i = 0; i < native.pixels.size(); ++i) {
        differing += (native.pixels[i] & 0xFFFFFF) != (emulated.pixels[i] & 0xFFFFFF) ? 1 : 0;
        // Channels saturate at 0: 200 - 255 gives 0, 150 - 100 gives 50 and 100 - 50 gives 50.
        darkened += (emulated.pixels[i] & 0xFFFFFF) == graphicstest::Rgb(0, 50, 50) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(darkened, 100);  // the glyph pixels: (200, 150, 100) less (255, 100, 50)
}

}  // namespace
