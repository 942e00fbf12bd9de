// The window options: what they store, what they refuse, and what they change at once.
#include "QzTestWindow.h"

using namespace windowtest;

namespace {

class WindowOptionsTest : public WindowTest {};

struct StyleTypeCase {
    int type;
    int result;
};

// Parameterised over a type and the result SetWindowStyleType must return for it.
class StyleTypeRefusal : public WindowTest, public ::testing::WithParamInterface<StyleTypeCase> {};

}  // namespace

// Type 3 is set first, so a refused type (-1) must leave styleType at 3, while an accepted one
// replaces it. The cases put the accepted range at 0 to 10: -1, 11 and 1000 are refused.
TEST_P(StyleTypeRefusal, AcceptsOnlyTheRowsOfTheTable)
{
    SetWindowStyleType(3);
    const StyleTypeCase c = GetParam();
    EXPECT_EQ(SetWindowStyleType(c.type), c.result);
    EXPECT_EQ(g_window.options.styleType, c.result == 0 ? c.type : 3);
}

INSTANTIATE_TEST_SUITE_P(Types, StyleTypeRefusal,
                         ::testing::Values(StyleTypeCase{-1, -1}, StyleTypeCase{0, 0}, StyleTypeCase{10, 0},
                                           StyleTypeCase{11, -1}, StyleTypeCase{1000, -1}));

// The class name given before start-up is used for the window class. Once the window exists, a new
// name returns -1, and neither the stored name nor the window's class changes.
TEST_F(WindowOptionsTest, ClassNameIsRefusedOnceTheWindowExists)
{
    ASSERT_EQ(SetWindowClassName("FirstClass"), 0);
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(SetWindowClassName("SecondClass"), -1);
    EXPECT_STREQ(MainWindowClassName(), "FirstClass");
    EXPECT_STREQ(g_window.options.className, "FirstClass");
    EXPECT_EQ(qzp::control::SnapshotWindow().className, "FirstClass");
}

// Both ways of handing the engine an outside window return -1 after EngineInit, and no user window
// is recorded.
TEST_F(WindowOptionsTest, UserWindowsAreRefusedOnceTheEngineRuns)
{
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(AdoptUserWindow(GetMainWindow()), -1);
    EXPECT_EQ(SetUserChildWindow(GetMainWindow()), -1);
    EXPECT_EQ(g_window.options.userWindow, nullptr);
    EXPECT_EQ(IsUserWindowMode(), 0);
}

TEST_F(WindowOptionsTest, DefaultsAreKeepAspectAndUnitRates)
{
    int resizable = -1, keepAspect = -1;
    GetWindowResizable(&resizable, &keepAspect);
    EXPECT_EQ(resizable, 0);
    EXPECT_EQ(keepAspect, 1);
    ChangeWindowMode(1);
    double x = 0, y = 0;
    GetWindowScale(&x, &y);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
}

// An x rate of zero or less counts as 1, and a y rate of zero or less takes the corrected x rate:
// 2, -1 gives 2, 2 and 0, 0 gives 1, 1. Every call returns 0, even for these rates. In full screen
// GetWindowScale reports 1, 1 whatever was stored.
TEST_F(WindowOptionsTest, ScaleRatesAtOrBelowZeroCountAsOneAndYTakesX)
{
    struct Case {
        double x, y, wantX, wantY;
    };
    const Case cases[] = {{0, 0, 1, 1}, {2, -1, 2, 2}, {-3, 1.5, 1, 1.5}, {0.5, 0.25, 0.5, 0.25}};
    ChangeWindowMode(1);
    for (const Case& c : cases) {
        EXPECT_EQ(SetWindowScale(c.x, c.y), 0);
        double x = 0, y = 0;
        GetWindowScale(&x, &y);
        EXPECT_DOUBLE_EQ(x, c.wantX) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(y, c.wantY) << c.x << "," << c.y;
    }
    // Full screen has no extend rates.
    ChangeWindowMode(0);
    double x = 0, y = 0;
    GetWindowScale(&x, &y);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
}

// Before EngineInit the mode flag is only recorded, and no window is created.
TEST_F(WindowOptionsTest, ChangeWindowModeBeforeStartOnlyStoresTheFlag)
{
    EXPECT_EQ(ChangeWindowMode(1), 0);
    EXPECT_EQ(GetWindowModeFlag(), 1);
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(qzp::PrimaryWindow(), nullptr);
}

// With neither a title nor a class name set, the class name falls back to "D123987X" and the title
// to "QzLib".
TEST_F(WindowOptionsTest, WithoutTitleOrClassNameTheDefaultsAreUsed)
{
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_STREQ(MainWindowClassName(), "D123987X");
    qzp::control::WindowSnapshot window = qzp::control::SnapshotWindow();
    EXPECT_EQ(window.className, "D123987X");
    EXPECT_EQ(window.title, "QzLib");
}

TEST_F(WindowOptionsTest, WithOnlyATitleTheClassNameIsTheTitle)
{
    SetMainWindowTitle(u8"Zorbling");
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_STREQ(MainWindowClassName(), "Zorbling");
    EXPECT_EQ(qzp::control::SnapshotWindow().title, "Zorbling");
}

TEST_F(WindowOptionsTest, TitleAndIconChangeTheRunningWindow)
{
    SetMainWindowTitle("One");
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    // Shift-JIS reaches the window as it is.
    const std::string japanese = qztest::Cp932FromUtf8(u8"ゾーブリング");
    EXPECT_EQ(SetMainWindowTitle(japanese.c_str()), 0);
    EXPECT_EQ(qzp::control::SnapshotWindow().title, japanese);
    // Without an icon resource of that id the system's application icon is used.
    EXPECT_EQ(SetMainWindowIconId(7777), 0);
    // The call still returns 0; the class icon is compared with the stock application icon handle.
    EXPECT_EQ(qzp::GetClassLongPtrA(GetMainWindow(), qzp::GCLP_HICON),
              reinterpret_cast<qzp::LONG_PTR>(qzp::LoadIconA(nullptr, qzp::IDI_APPLICATION())));
}

// SetWindowVisible and SetWindowMinimised act on the running window at once. The minimised call
// also updates g_window.windowMinimised both ways.
TEST_F(WindowOptionsTest, VisibleAndMinimisedApplyAtOnce)
{
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_TRUE(qzp::control::SnapshotWindow().visible);
    SetWindowVisible(0);
    EXPECT_FALSE(qzp::control::SnapshotWindow().visible);
    SetWindowVisible(1);
    EXPECT_TRUE(qzp::control::SnapshotWindow().visible);
    SetWindowMinimised(1);
    EXPECT_TRUE(qzp::control::SnapshotWindow().minimised);
    EXPECT_EQ(g_window.windowMinimised, 1);
    SetWindowMinimised(0);
    EXPECT_FALSE(qzp::control::SnapshotWindow().minimised);
    EXPECT_EQ(g_window.windowMinimised, 0);
}

// A window hidden before start-up stays hidden, and start-up never logs showing it.
TEST_F(WindowOptionsTest, HiddenStartLeavesTheWindowHidden)
{
    SetWindowVisible(0);
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_FALSE(qzp::control::SnapshotWindow().visible);
    EXPECT_FALSE(LogHas(u8"ウインドウを表示します"));
}

// The addresses of the ints serve only as distinct handle values. The list takes 100; the 101st
// add returns -1, and so does removing a handle never added. Removing the second entry shifts the
// later ones down in order, so tags[2] moves to index 1 and the count drops to 99.
TEST_F(WindowOptionsTest, MessageWindowsAreLimitedToAHundredAndRemovedInPlace)
{
    std::vector<int> tags(101);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(AddMessageWindow(reinterpret_cast<qzp::HWND>(&tags[static_cast<size_t>(i)])), 0);
    }
    EXPECT_EQ(AddMessageWindow(reinterpret_cast<qzp::HWND>(&tags[100])), -1);
    EXPECT_EQ(RemoveMessageWindow(reinterpret_cast<qzp::HWND>(&tags[100])), -1);
    EXPECT_EQ(RemoveMessageWindow(reinterpret_cast<qzp::HWND>(&tags[1])), 0);
    EXPECT_EQ(g_window.options.messageWindowCount, 99);
    EXPECT_EQ(g_window.options.messageWindows[0], reinterpret_cast<qzp::HWND>(&tags[0]));
    EXPECT_EQ(g_window.options.messageWindows[1], reinterpret_cast<qzp::HWND>(&tags[2]));
}

// Options set before start-up are still in force after EngineInit, and stopTime reads -1
// afterwards.
TEST_F(WindowOptionsTest, OptionsSurviveTheWindowStartup)
{
    SetWindowStyleType(5);
    SetWindowCloseEnabled(0);
    SetAlwaysRun(1);
    SetWindowScale(1.5, 1.5);
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_window.options.styleType, 5);
    EXPECT_EQ(g_window.options.closeDisabled, 1);
    EXPECT_EQ(GetAlwaysRun(), 1);
    EXPECT_DOUBLE_EQ(g_window.options.scaleX, 1.5);
    EXPECT_EQ(g_window.stopTime, -1);
}

// OEM code pages 932, 949, 950 and 936 map to character sets 1 to 4 with the same code page. Any
// other page, such as 437 or 1252, gives set 1 with code page 0.
TEST_F(WindowOptionsTest, CharacterSetFollowsTheOemCodePage)
{
    struct Case {
        int oem, set, page;
    };
    const Case cases[] = {{932, 1, 932}, {949, 2, 949}, {950, 3, 950}, {936, 4, 936}, {437, 1, 0}, {1252, 1, 0}};
    for (const Case& c : cases) {
        int page = -1;
        EXPECT_EQ(CharacterSetForCodePage(c.oem, &page), c.set) << c.oem;
        EXPECT_EQ(page, c.page) << c.oem;
    }
}

TEST_F(WindowOptionsTest, StartupTakesTheCharacterSetFromTheSystem)
{
    qzp::control::SetOemCodePage(949);
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(GetCharacterSet(), 2);
    EXPECT_EQ(GetCharacterCodePage(), 949);
    // Put back after the checks. If an ASSERT above fails, the test returns early and this line is
    // skipped.
    qzp::control::SetOemCodePage(0);
}
