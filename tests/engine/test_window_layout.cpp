// Where the window goes and how big it is: centring, extend rates, explicit sizes, moves
// and user resizing.
#include "QzTestWindow.h"

using namespace windowtest;

namespace {

// Fixture adding Client and Outer. Each call reads a fresh snapshot of the window, so a read after
// a layout change sees the new geometry.
class WindowLayoutTest : public WindowTest {
protected:
    qzp::RECT Client() const { return qzp::control::SnapshotWindow().clientRect; }
    qzp::RECT Outer() const { return qzp::control::SnapshotWindow().windowRect; }
};

// One row for CentredWindowPosition: the frame offsets left and top (negative when the frame lies
// outside the client), the outer size, the desktop size, and the expected outer position x, y.
struct CentreCase {
    int left, top, width, height, desktopWidth, desktopHeight, x, y;
};

}  // namespace

// The expected positions follow x = left + (desktopWidth - width) / 2 with C++ integer division.
// For the first row, (1920 - 646) / 2 = 637 and 637 - 3 = 634, while (1080 - 509) / 2 = 285 and
// 285 - 26 = 259. In the third row (1000 - 1101) / 2 gives -50, not -51, because the division
// truncates toward zero.
TEST(WindowCentring, HalvingsTruncateTowardZero)
{
    const CentreCase cases[] = {
        {-3, -26, 646, 509, 1920, 1080, 634, 259},   // the 640x480 window on a full-HD desktop
        {-3, -26, 646, 509, 1921, 1081, 634, 260},   // odd remainders are dropped
        {-3, -26, 1101, 1101, 1000, 1000, -53, -76}, // larger than the desktop: -50.5 -> -50
        {0, 0, 640, 480, 640, 480, 0, 0},
    };
    for (const CentreCase& c : cases) {
        int x = 0, y = 0;
        CentredWindowPosition(c.left, c.top, c.width, c.height, c.desktopWidth, c.desktopHeight, &x, &y);
        EXPECT_EQ(x, c.x) << c.width << "x" << c.height << " on " << c.desktopWidth;
        EXPECT_EQ(y, c.y) << c.width << "x" << c.height << " on " << c.desktopHeight;
    }
}

TEST_F(WindowLayoutTest, TheGamesWindowIsCentredOnTheDesktop)
{
    SetMainWindowTitle("Zorbling");
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    // 640x480 client, frame offsets -3 and -26, a 646x509 window on 1920x1080.
    const qzp::RECT outer = Outer();
    EXPECT_EQ(outer.left, 634);
    EXPECT_EQ(outer.top, 259);
    EXPECT_EQ(Width(outer), 646);
    EXPECT_EQ(Height(outer), 509);
    const qzp::RECT client = Client();
    // The client origin is the outer origin less the frame offsets: 634 + 3 = 637 and 259 + 26 =
    // 285. titleBarHeight keeps the top offset as a positive 26.
    EXPECT_EQ(client.left, 637);
    EXPECT_EQ(client.top, 285);
    EXPECT_EQ(Width(client), 640);
    EXPECT_EQ(Height(client), 480);
    EXPECT_EQ(g_window.titleBarHeight, 26);
    EXPECT_EQ(g_window.clientRectOnScreen.left, 637);
    EXPECT_EQ(g_window.clientRectOnScreen.bottom, 285 + 480);
    int w = 0, h = 0;
    GetDrawWindowClientSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(WindowLayoutTest, ExtendRatesScaleTheClientArea)
{
    struct Case {
        double x, y;
        int width, height;
    };
    const Case cases[] = {{2.0, 1.5, 1280, 720}, {0.5, 0, 320, 240}, {1.3, 1.3, 832, 624}};
    ChangeWindowMode(1);
    SetWindowScale(cases[0].x, cases[0].y);
    ASSERT_EQ(EngineInit(), 0);
    // SetWindowScale after EngineInit lays the running window out again at once. The first row was
    // also set before start-up, so its check runs against a window that started at those rates.
    for (const Case& c : cases) {
        SetWindowScale(c.x, c.y);
        EXPECT_EQ(Width(Client()), c.width) << c.x;
        EXPECT_EQ(Height(Client()), c.height) << c.x;
    }
}

// Keep-aspect is the default (see the options tests), so a size set here is turned into rates
// against the 640x480 screen: 800 / 640 = 600 / 480 = 1.25. The later 320x480 gives 320 / 640 =
// 0.5 and 480 / 480 = 1.0, so the two rates may differ.
TEST_F(WindowLayoutTest, AnExplicitSizeOnAKeepAspectWindowBecomesRates)
{
    ChangeWindowMode(1);
    SetWindowClientSize(800, 600);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(Width(Client()), 800);
    EXPECT_EQ(Height(Client()), 600);
    double x = 0, y = 0;
    GetWindowScale(&x, &y);
    EXPECT_DOUBLE_EQ(x, 1.25);
    EXPECT_DOUBLE_EQ(y, 1.25);
    // While running on a window that is not freely resizable the size is turned into rates.
    SetWindowClientSize(320, 480);
    GetWindowScale(&x, &y);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 1.0);
    EXPECT_EQ(Width(Client()), 320);
    EXPECT_EQ(Height(Client()), 480);
}

// SetWindowResizable(1, 0) makes the window resizable without keep-aspect. The WS_THICKFRAME bit
// in the created style shows the resizing frame.
TEST_F(WindowLayoutTest, AFreelyResizableWindowTakesTheExplicitSizeWithinTheLimit)
{
    ChangeWindowMode(1);
    SetWindowResizable(1, 0);
    SetWindowClientSize(500, 300);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(Width(Client()), 500);
    EXPECT_EQ(Height(Client()), 300);
    EXPECT_NE(qzp::control::SnapshotWindow().style & qzp::WS_THICKFRAME, 0u);
    // The start-up's layout used the size: it is consumed once EngineInit completes.
    EXPECT_EQ(g_window.options.explicitSizeSet, 0);
    // A user resize is kept by the layout (within the limit of the screen times the rates).
    qzp::control::ResizeClient(400, 200);
    Settle();
    EXPECT_EQ(Width(Client()), 400);
    EXPECT_EQ(Height(Client()), 200);
    // 900x700 is larger than 640x480, the screen size times the unit rates, so both sides are cut
    // to the limit on the next layout. Settle lets that layout run before the rectangle is read.
    qzp::control::ResizeClient(900, 700);
    Settle();
    EXPECT_EQ(Width(Client()), 640);
    EXPECT_EQ(Height(Client()), 480);
}

// The same limit holds at the first layout: 800x600 is cut to 640x480 rather than kept.
TEST_F(WindowLayoutTest, AnExplicitSizeLargerThanTheLimitIsLimitedByTheFirstLayout)
{
    ChangeWindowMode(1);
    SetWindowResizable(1, 0);
    SetWindowClientSize(800, 600);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(Width(Client()), 640);
    EXPECT_EQ(Height(Client()), 480);
}

// Before start-up MoveMainWindowTo only stores the place, and creation uses it. Once the window
// exists the call moves it at once and leaves positionSet cleared.
TEST_F(WindowLayoutTest, ASetPositionPlacesTheWindowAndIsUsedOnceAfterStartup)
{
    ChangeWindowMode(1);
    MoveMainWindowTo(10, 20);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(Outer().left, 10);
    EXPECT_EQ(Outer().top, 20);
    int x = 0, y = 0;
    GetMainWindowPosition(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    MoveMainWindowTo(100, 50);
    EXPECT_EQ(Outer().left, 100);
    EXPECT_EQ(g_window.options.positionSet, 0);
    // The user moves it; the next layout keeps the user's place.
    qzp::control::Move(300, 200);
    Settle();
    // The rate change lays the window out again but keeps the user's 300, 200. The client origin
    // follows with the default style's frame offsets of 3 and 26, and 640 * 1.5 = 960.
    SetWindowScale(1.5, 1.5);
    EXPECT_EQ(Outer().left, 300);
    EXPECT_EQ(Outer().top, 200);
    EXPECT_EQ(g_window.clientRectOnScreen.left, 303);
    EXPECT_EQ(g_window.clientRectOnScreen.top, 226);
    EXPECT_EQ(Width(Client()), 960);
}

// SetWindowResizable(1, 1) turns on resizing with keep-aspect. frameW and frameH are the frame's
// share of the outer size; they are taken off every result to get client sizes.
TEST_F(WindowLayoutTest, DraggingAKeepAspectWindowKeepsTheScreensAspect)
{
    ChangeWindowMode(1);
    SetWindowResizable(1, 1);
    ASSERT_EQ(EngineInit(), 0);
    const qzp::RECT outer = Outer();
    const qzp::RECT client = Client();
    const int frameW = Width(outer) - Width(client);
    const int frameH = Height(outer) - Height(client);

    // The right edge dragged to a client width of 960: both rates become 1.5.
    qzp::RECT proposed = outer;
    proposed.right = proposed.left + 960 + frameW;
    // DragEdge hands the proposed outer rectangle to the window's sizing handling and returns it
    // as corrected. With the right edge dragged the width decides: 960 / 640 = 1.5 becomes both
    // rates, so the height is 480 * 1.5 = 720. The undragged left and top edges stay where they
    // were.
    qzp::RECT result = qzp::control::DragEdge(qzp::WMSZ_RIGHT, proposed);
    EXPECT_EQ(Width(result) - frameW, 960);
    EXPECT_EQ(Height(result) - frameH, 720);
    EXPECT_EQ(result.left, outer.left);
    EXPECT_EQ(result.top, outer.top);
    EXPECT_DOUBLE_EQ(g_window.options.scaleX, 1.5);
    EXPECT_DOUBLE_EQ(g_window.options.scaleY, 1.5);
    EXPECT_EQ(Width(Client()), 960);
    EXPECT_EQ(Height(Client()), 720);

    // The top-left corner dragged to a tiny size: the shorter screen side stops at 128
    // and the correction happens at the dragged edges.
    const qzp::RECT before = Outer();
    proposed = before;
    proposed.left = proposed.right - (50 + frameW);
    proposed.top = proposed.bottom - (40 + frameH);
    // 50x40 is below the minimum, so the shorter screen side, the 480 height, is raised to 128.
    // The width follows the aspect: 640 * 128 / 480 = 170.67, truncated to 170. The right and
    // bottom edges stay fixed, so the left and top take the correction.
    result = qzp::control::DragEdge(qzp::WMSZ_TOPLEFT, proposed);
    EXPECT_EQ(Height(result) - frameH, 128);
    EXPECT_EQ(Width(result) - frameW, 170);  // 640 * (128 / 480), truncated
    EXPECT_EQ(result.right, before.right);
    EXPECT_EQ(result.bottom, before.bottom);
}

// Without keep-aspect each side is limited on its own. The 2000 width is cut to 640, the screen
// width times the unit rate, while the 300 height is under the 480 limit and stays.
TEST_F(WindowLayoutTest, DraggingWithoutKeepAspectIsLimitedToTheScaledScreen)
{
    ChangeWindowMode(1);
    SetWindowResizable(1, 0);
    ASSERT_EQ(EngineInit(), 0);
    const qzp::RECT outer = Outer();
    const int frameW = Width(outer) - Width(Client());
    const int frameH = Height(outer) - Height(Client());
    qzp::RECT proposed = outer;
    proposed.right = proposed.left + 2000 + frameW;
    proposed.bottom = proposed.top + 300 + frameH;
    qzp::RECT result = qzp::control::DragEdge(qzp::WMSZ_BOTTOMRIGHT, proposed);
    EXPECT_EQ(Width(result) - frameW, 640);
    EXPECT_EQ(Height(result) - frameH, 300);
}

// No ChangeWindowMode(1) is made, so the engine starts in full screen. The window is 640x480 at
// the screen origin, topmost and in front, with the cursor hidden by a negative show count.
TEST_F(WindowLayoutTest, FullScreenWindowCoversTheScreenSizeAtTheOrigin)
{
    ASSERT_EQ(EngineInit(), 0);
    qzp::control::WindowSnapshot window = qzp::control::SnapshotWindow();
    EXPECT_TRUE(window.fullScreen);
    EXPECT_TRUE(window.topmost);
    EXPECT_EQ(window.windowRect.left, 0);
    EXPECT_EQ(window.windowRect.top, 0);
    EXPECT_EQ(Width(window.clientRect), 640);
    EXPECT_EQ(Height(window.clientRect), 480);
    EXPECT_TRUE(window.foreground);
    EXPECT_TRUE(LogHas(u8"フルスクリーンモード用のウインドウを作成します"));
    EXPECT_TRUE(LogHas(u8"カーソルを不可視にしました"));
    EXPECT_LT(qzp::control::SnapshotCursor().showCount, 0);
    // In full screen the window cannot be dragged.
    qzp::RECT proposed{50, 50, 690, 530};
    EXPECT_EQ(qzp::SendMessageA(GetMainWindow(), qzp::WM_MOVING, 0, reinterpret_cast<qzp::LPARAM>(&proposed)),
              qzp::TRUE);
    EXPECT_EQ(proposed.left, 0);
    EXPECT_EQ(proposed.top, 0);
}
