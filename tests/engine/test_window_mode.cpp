// The style table and the switch between windowed and full-screen mode.
#include "QzGraphics.h"
#include "QzTestWindow.h"

using namespace windowtest;

namespace {

// One row per style type: the type number and the windowed style and extended style expected for
// it.
struct StyleRow {
    int type;
    qzp::DWORD windowed, windowedEx;
};

// Eleven rows for types 0 to 10, the range SetWindowStyleType accepts in the options tests. Each
// row runs through both StyleTable tests below.
const StyleRow kRows[] = {
    {0, 0x80CA0000u, 0x300}, {1, 0x80080000u, 0x300}, {2, 0x80080000u, 0x000}, {3, 0x80CA0000u, 0x080},
    {4, 0x80080000u, 0x080}, {5, 0x80C80000u, 0x100}, {6, 0x80CA0000u, 0x300}, {7, 0x80CB0000u, 0x300},
    {8, 0x81CB0000u, 0x300}, {9, 0x80CA0000u, 0x100}, {10, 0x81CB0000u, 0x100},
};

class StyleTable : public WindowTest, public ::testing::WithParamInterface<StyleRow> {};

class WindowModeTest : public WindowTest {
protected:
    void StartWindowed()
    {
        ChangeWindowMode(1);
        ASSERT_EQ(EngineInit(), 0);
    }
};

}  // namespace

// The full-screen styles stay 0x80000000 and 0x8 for every row. The test sets stylesApplied to 1
// itself before expecting the option bits. Toggling, resizing and visibility then add
// WS_MAXIMIZEBOX, WS_THICKFRAME and WS_VISIBLE to the windowed style, and layering adds
// WS_EX_LAYERED to both extended styles.
TEST_P(StyleTable, RowsGiveTheStylesAndOptionsAddTheirBits)
{
    const StyleRow row = GetParam();
    ASSERT_EQ(SetWindowStyleType(row.type), 0);
    EXPECT_EQ(MainWindowStyle(1), row.windowed);
    EXPECT_EQ(MainWindowExStyle(1), row.windowedEx);
    EXPECT_EQ(MainWindowStyle(0), 0x80000000u);
    EXPECT_EQ(MainWindowExStyle(0), 0x8u);
    SetWindowModeToggle(1, nullptr, 0);
    SetWindowResizable(1, 1);
    SetLayeredWindow(1);
    g_window.stylesApplied = 1;
    EXPECT_EQ(MainWindowStyle(1), row.windowed | qzp::WS_MAXIMIZEBOX | qzp::WS_THICKFRAME | qzp::WS_VISIBLE);
    EXPECT_EQ(MainWindowExStyle(1), row.windowedEx | qzp::WS_EX_LAYERED);
    EXPECT_EQ(MainWindowStyle(0), 0x80000000u);
    EXPECT_EQ(MainWindowExStyle(0), 0x8u | qzp::WS_EX_LAYERED);
}

// The created window carries the row's style plus WS_VISIBLE. AdjustWindowRectEx grows a 640x480
// rectangle by the frame of the same styles. Its top then turns negative by the height above the
// client, and titleBarHeight must equal that height.
TEST_P(StyleTable, TheCreatedWindowCarriesTheRowsStyles)
{
    const StyleRow row = GetParam();
    SetWindowStyleType(row.type);
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    qzp::control::WindowSnapshot window = qzp::control::SnapshotWindow();
    EXPECT_EQ(window.style, row.windowed | qzp::WS_VISIBLE);
    EXPECT_EQ(window.exStyle, row.windowedEx);
    // The client area is 640x480 whatever the frame.
    EXPECT_EQ(Width(window.clientRect), 640);
    EXPECT_EQ(Height(window.clientRect), 480);
    qzp::RECT frame{0, 0, 640, 480};
    qzp::AdjustWindowRectEx(&frame, row.windowed, qzp::FALSE, row.windowedEx);
    EXPECT_EQ(Width(window.windowRect), Width(frame));
    EXPECT_EQ(g_window.titleBarHeight, -frame.top);
}

INSTANTIATE_TEST_SUITE_P(Rows, StyleTable, ::testing::ValuesIn(kRows));

// Switches a running window from windowed to full screen and back. The client stays 640x480 both
// ways, and modeChanging is back to 0 at the end.
TEST_F(WindowModeTest, WindowedToFullScreenAndBack)
{
    StartWindowed();
    ASSERT_EQ(ChangeWindowMode(0), 0);
    qzp::control::WindowSnapshot window = qzp::control::SnapshotWindow();
    EXPECT_EQ(GetWindowModeFlag(), 0);
    EXPECT_TRUE(window.fullScreen);
    EXPECT_TRUE(window.topmost);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.style, 0x80000000u | qzp::WS_VISIBLE);
    EXPECT_EQ(window.windowRect.left, 0);
    EXPECT_EQ(window.windowRect.top, 0);
    EXPECT_EQ(Width(window.clientRect), 640);
    EXPECT_EQ(Height(window.clientRect), 480);

    ASSERT_EQ(ChangeWindowMode(1), 0);
    window = qzp::control::SnapshotWindow();
    EXPECT_EQ(GetWindowModeFlag(), 1);
    EXPECT_FALSE(window.fullScreen);
    EXPECT_FALSE(window.topmost);
    EXPECT_EQ(window.style, 0x80CA0000u | qzp::WS_VISIBLE);
    EXPECT_EQ(window.exStyle, 0x300u);
    EXPECT_EQ(Width(window.clientRect), 640);
    EXPECT_EQ(Height(window.clientRect), 480);
    EXPECT_EQ(g_window.clientRectOnScreen.right - g_window.clientRectOnScreen.left, 640);
    EXPECT_EQ(g_window.modeChanging, 0);

    const std::string log = Log();
    const size_t down = log.find(u8"ウインドウモードフラグが倒されました");
    const size_t fullStyles = log.find(u8"ウインドウスタイルをフルスクリーンモード用に変更します... 完了");
    // The raise is searched from the position of the lowering, so only a raise logged after the
    // lowering counts. The style messages must appear full screen first, then windowed.
    const size_t up = log.find(u8"ウインドウモードフラグが立てられました", down);
    const size_t windowStyles = log.find(u8"ウインドウスタイルをウインドウモード用に変更します... 完了");
    EXPECT_NE(down, std::string::npos);
    EXPECT_NE(fullStyles, std::string::npos);
    EXPECT_NE(up, std::string::npos);
    EXPECT_NE(windowStyles, std::string::npos);
    EXPECT_LT(down, fullStyles);
    EXPECT_LT(fullStyles, windowStyles);
}

// Starting in full screen, switching to windowed gives the same high-word style as the windowed
// mode above. Going back restores a 640x480 full-screen window.
TEST_F(WindowModeTest, FullScreenToWindowedAndBack)
{
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_TRUE(qzp::control::SnapshotWindow().fullScreen);
    ASSERT_EQ(ChangeWindowMode(1), 0);
    qzp::control::WindowSnapshot window = qzp::control::SnapshotWindow();
    EXPECT_FALSE(window.fullScreen);
    EXPECT_EQ(window.style & 0xFFFF0000u, 0x80CA0000u | qzp::WS_VISIBLE);
    EXPECT_EQ(Width(window.clientRect), 640);
    ASSERT_EQ(ChangeWindowMode(0), 0);
    window = qzp::control::SnapshotWindow();
    EXPECT_TRUE(window.fullScreen);
    EXPECT_EQ(Width(window.windowRect), 640);
    EXPECT_EQ(Height(window.windowRect), 480);
}

// Asking for the mode already in force logs the call but none of the flag messages. Comparing the
// prefix checks that the earlier log text was only appended to.
TEST_F(WindowModeTest, TheSameModeAgainChangesNothing)
{
    StartWindowed();
    const std::string before = Log();
    EXPECT_EQ(ChangeWindowMode(1), 0);
    const std::string after = Log();
    EXPECT_EQ(after.substr(0, before.size()), before);
    const std::string added = after.substr(before.size());
    EXPECT_NE(added.find(u8"ChangeWindowMode実行"), std::string::npos);
    EXPECT_EQ(added.find(u8"ウインドウモードフラグ"), std::string::npos);
}

// With a 1000x700 screen size, ChangeWindowMode(0) returns -1 and leaves both the window and the
// flag windowed.
TEST_F(WindowModeTest, FullScreenWithoutAFittingDisplayModeIsRefused)
{
    SetScreenSize(1000, 700);
    StartWindowed();
    EXPECT_EQ(ChangeWindowMode(0), -1);
    EXPECT_EQ(GetWindowModeFlag(), 1);
    EXPECT_FALSE(qzp::control::SnapshotWindow().fullScreen);
}

TEST_F(WindowModeTest, FullScreenStartBringsTheWindowToTheFront)
{
    ASSERT_EQ(EngineInit(), 0);
    qzp::control::WindowSnapshot window = qzp::control::SnapshotWindow();
    EXPECT_TRUE(window.foreground);
    EXPECT_TRUE(window.topmost);
    // The foreground lock time-out is put back after taking the foreground.
    qzp::DWORD timeout = 0;
    // Reads the lock time-out back after the full-screen start has taken the foreground; the test
    // expects 200000.
    qzp::SystemParametersInfoA(qzp::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    EXPECT_EQ(timeout, 200000u);
}
