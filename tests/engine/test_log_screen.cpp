// The on-screen log's text side: lines, wrapping, scrolling and the character rules.
// The screen is the default 640 x 480 draw size.
#include <gtest/gtest.h>

#include <string>

#include "QzLog.h"

namespace {

int ScreenWidth() { return 640; }

std::string Line(int i) { return ScreenLogLineText(i); }

}  // namespace

TEST(ScreenLog, SixteenPixelFontShowsThirtyLinesAndScrollsOnTheThirtyFirst)
{
    // Thirty lines fit because 480 / 16 = 30 with the default sixteen-pixel font.
    EXPECT_EQ(ScreenLogVisibleLines(), 30);
    for (int i = 0; i < 30; ++i) ScreenLogPrint(i == 0 ? "L%d" : "\nL%d", i);
    EXPECT_EQ(ScreenLogCurrentLine(), 29);
    EXPECT_EQ(Line(0), "L0");
    EXPECT_EQ(Line(29), "L29");

    // The thirty-first line does not fit, so every line moves up one: L0 drops off and the current
    // line stays at the last row.
    ScreenLogPrint("\nL30");
    EXPECT_EQ(ScreenLogCurrentLine(), 29);
    EXPECT_EQ(Line(0), "L1");
    EXPECT_EQ(Line(28), "L29");
    EXPECT_EQ(Line(29), "L30");
    // The row below the visible area stays empty after the scroll.
    EXPECT_EQ(Line(30), "");
}

TEST(ScreenLog, FontSizeDecidesTheVisibleLines)
{
    struct Case {
        int size;
        int lines;
    };
    // Each pair is the size and the lines it gives: 480 / 32 = 15 and 480 / 480 = 1. Sizes of -1
    // and 0 give the same 30 as the default 16. Size 4 gives 80, not 120, since the area holds 80
    // lines.
    const Case cases[] = {{32, 15}, {-1, 30}, {0, 30}, {4, 80}, {480, 1}};
    for (const Case& c : cases) {
        SetScreenLogFontSize(c.size);
        EXPECT_EQ(ScreenLogVisibleLines(), c.lines) << c.size;
    }
}

TEST(ScreenLog, AFontThatGrowsKeepsTheCurrentLineOnScreen)
{
    for (int i = 0; i < 25; ++i) ScreenLogPrint("row %d\n", i);
    ASSERT_EQ(ScreenLogCurrentLine(), 25);
    SetScreenLogFontSize(48);  // 10 lines fit
    ScreenLogPrint("last\n");
    // The text moves up so that the current line lands on row 9, the last of the ten.
    EXPECT_EQ(ScreenLogCurrentLine(), 9);
    EXPECT_EQ(Line(8), "last");
    EXPECT_EQ(Line(7), "row 24");
    EXPECT_EQ(Line(10), "");
}

TEST(ScreenLog, TabsBecomeSpacesAndControlCharactersAndQuestionMarksAreDropped)
{
    // The tab turns into four spaces. BEL, BS, VT, FF, CR and '?' are removed, which leaves "a
    // bc".
    ScreenLogPrint("a\tb\a\b\v\f\r?c");
    EXPECT_EQ(Line(0), "a    bc");
}

TEST(ScreenLog, ALineHoldsAtMost254Bytes)
{
    SetScreenLogFontSize(2);  // narrow characters: the byte limit comes before the width
    ScreenLogPrint("%s", std::string(300, 'x').c_str());
    // 300 bytes split as 254 + 46.
    EXPECT_EQ(Line(0), std::string(254, 'x'));
    EXPECT_EQ(Line(1), std::string(46, 'x'));
}

TEST(ScreenLog, ADoubleByteCharacterIsNeverSplitAcrossLines)
{
    SetScreenLogFontSize(2);
    // 253 bytes plus the first double-byte character would pass 254, so the whole pair moves to
    // the next line.
    ScreenLogPrint("%s", (std::string(253, 'x') + "あい").c_str());
    EXPECT_EQ(Line(0), std::string(253, 'x'));
    EXPECT_EQ(Line(1), "あい");
}

TEST(ScreenLog, LinesWrapBeforeTheyReachTheScreenWidth)
{
    ScreenLogPrint("%s", std::string(200, 'w').c_str());
    int total = 0;
    for (int i = 0; i <= ScreenLogCurrentLine(); ++i) {
        std::string line = Line(i);
        ASSERT_FALSE(line.empty());
        int width = 0;
        // Adding byte by byte works only because every byte is the single-byte 'w'.
        for (char c : line) width += ScreenLogCharWidth(&c, 1);
        EXPECT_LT(width, ScreenWidth()) << "line " << i;
        if (i < ScreenLogCurrentLine()) {
            // Every line but the last must be full: one more 'w' would reach 640.
            EXPECT_GE(width + ScreenLogCharWidth("w", 1), ScreenWidth()) << "line " << i << " broke early";
        }
        total += static_cast<int>(line.size());
    }
    EXPECT_EQ(total, 200);
    EXPECT_GT(ScreenLogCurrentLine(), 0);
}

TEST(ScreenLog, PrintShowsAndClearEmptiesAndHides)
{
    EXPECT_EQ(GetScreenLogVisible(), 0);
    EXPECT_EQ(ScreenLogPrint("x%d\ny", 1), 0);
    EXPECT_EQ(GetScreenLogVisible(), 1);
    EXPECT_EQ(Line(0), "x1");
    EXPECT_EQ(Line(1), "y");
    EXPECT_EQ(SetScreenLogVisible(0), 0);
    EXPECT_EQ(GetScreenLogVisible(), 0);
    SetScreenLogVisible(1);
    // Clearing also hides the log and resets the current line to 0.
    EXPECT_EQ(ScreenLogClear(), 0);
    EXPECT_EQ(GetScreenLogVisible(), 0);
    EXPECT_EQ(ScreenLogCurrentLine(), 0);
    EXPECT_EQ(Line(0), "");
    EXPECT_EQ(Line(1), "");
    ScreenLogPrint("again");
    EXPECT_EQ(Line(0), "again");
}

TEST(ScreenLog, LineAccessOutsideTheAreaGivesNull)
{
    EXPECT_EQ(ScreenLogLineText(-1), nullptr);
    // Indexes run from 0 to 79, the 80-line area, whatever the font size.
    EXPECT_EQ(ScreenLogLineText(80), nullptr);
    EXPECT_NE(ScreenLogLineText(79), nullptr);
}

TEST(ScreenLog, StartNeedsTheGraphicsDeviceAndTheMainWindow)
{
    // No engine is running in this process: there is neither.
    EXPECT_EQ(StartScreenLog(), -1);
    // Ending returns 0 even though the start failed.
    EXPECT_EQ(EndScreenLog(), 0);
}
