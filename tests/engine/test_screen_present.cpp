// Clearing and presenting, seen through the presented frame: the background colour over the
// whole screen or inside a rectangle, with a device and in software drawing mode, window
// scaling, the front screen's refresh and presenting into part of a window.
#include <string>
#include <vector>

#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzScreen.h"
#include "test_graphics_fixture.h"

namespace {

using graphicstest::FramePixel;
using graphicstest::GraphicsTest;
using graphicstest::Rgb;
using graphicstest::Widened565;

// The ways to run: a device, software drawing chosen by the program, software drawing
// because no device can be made, and a device on a 16-bit desktop.
struct ModeRow {
    const char* name;
    void (*arrange)();
    int direct3D;
    bool sixteenBit;
};

const std::vector<ModeRow>& ModeRows()
{
    static const std::vector<ModeRow> rows = {
        {"Direct3D", [] {}, 1, false},
        {"software by choice", [] { SetUseDirect3D(0); }, 0, true},
        {"software after failed devices",
         [] {
             qzp::control::FailCall("CreateDeviceEx");
             qzp::control::FailCall("CreateDevice");
         },
         // The failed window-mode device still took the desktop's depth.
         0, false},
        {"software at 32 bits",
         [] {
             SetUseDirect3D(0);
             SetScreenMode(640, 480, 32, 0);
         },
         0, false},
        {"Direct3D on a 16-bit desktop", [] { qzp::control::SetDesktopColorDepth(16); }, 1, true},
    };
    return rows;
}

class ScreenPresentMode : public GraphicsTest, public ::testing::WithParamInterface<size_t> {
protected:
    // What the screen shows for a colour in this mode's depth.
    uint32_t Shown(int r, int g, int b) const
    {
        return ModeRows()[GetParam()].sixteenBit ? Widened565(r, g, b) : Rgb(r, g, b);
    }
};

TEST_P(ScreenPresentMode, TheClearColourFillsTheFrameAndARectangleClearsOnlyItself)
{
    const ModeRow& row = ModeRows()[GetParam()];
    SCOPED_TRACE(row.name);
    row.arrange();
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), row.direct3D);
    ASSERT_EQ(SelectDrawTarget(-2), 0);

    ASSERT_EQ(SetClearColor(200, 100, 50), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    const long before = qzp::control::LastPresentedFrame().number;
    ASSERT_EQ(PresentScreen(), 0);
    qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    EXPECT_GT(frame.number, before);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    for (const auto& p : {std::pair<int, int>{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 240}}) {
        EXPECT_EQ(FramePixel(frame, p.first, p.second), Shown(200, 100, 50)) << p.first << "," << p.second;
    }

    // A rectangle (x2, y2 exclusive) clears only itself.
    ASSERT_EQ(SetClearColor(0, 0, 255), 0);
    const int rect[4] = {10, 20, 110, 70};
    ASSERT_EQ(ClearDrawTarget(rect), 0);
    ASSERT_EQ(PresentScreen(), 0);
    frame = qzp::control::LastPresentedFrame();
    const struct {
        int x, y;
        bool inside;
    } points[] = {{10, 20, true}, {109, 69, true}, {60, 45, true}, {9, 20, false},
                  {10, 19, false}, {110, 45, false}, {60, 70, false}, {500, 400, false}};
    for (const auto& p : points) {
        EXPECT_EQ(FramePixel(frame, p.x, p.y), p.inside ? Shown(0, 0, 255) : Shown(200, 100, 50))
            << p.x << "," << p.y;
    }

    // A rectangle with a negative corner clears everything.
    ASSERT_EQ(SetClearColor(0, 255, 0), 0);
    const int negative[4] = {-1, 5, 20, 20};
    ASSERT_EQ(ClearDrawTarget(negative), 0);
    ASSERT_EQ(PresentScreen(), 0);
    frame = qzp::control::LastPresentedFrame();
    EXPECT_EQ(FramePixel(frame, 600, 400), Shown(0, 255, 0));
    EXPECT_EQ(FramePixel(frame, 0, 0), Shown(0, 255, 0));
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenPresentMode, ::testing::Range<size_t>(0, ModeRows().size()));

class ScreenPresent : public GraphicsTest {};

TEST_F(ScreenPresent, TheStartingFrameShowsTheBackgroundColourSetBeforeStartUp)
{
    ASSERT_EQ(SetClearColor(1, 2, 3), 0);
    ASSERT_EQ(EngineInit(), 0);
    // Device creation primes the window with the background colour.
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    ASSERT_EQ(frame.width, 640);
    EXPECT_EQ(FramePixel(frame, 100, 100), Rgb(1, 2, 3));
}

TEST_F(ScreenPresent, AfterTheProgramMustEndPresentingFailsAndShowsNothing)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(PresentScreen(), 0);
    qzp::control::Close();
    PumpWindowMessages();
    ASSERT_EQ(g_engine.endRequested, 1);
    const long before = qzp::control::LastPresentedFrame().number;
    EXPECT_EQ(PresentScreen(), -1);
    EXPECT_EQ(qzp::control::LastPresentedFrame().number, before);
    EXPECT_EQ(IsPresenting(), 0);
}

TEST_F(ScreenPresent, BeforeStartUpNothingIsPresented)
{
    EXPECT_EQ(PresentScreen(), -1);
    EXPECT_EQ(SelectDrawTarget(-2), -1);
    EXPECT_EQ(IsPresenting(), 0);
}

TEST_F(ScreenPresent, AWindowScaleOfOneAndAHalfPresentsTheScreenAt960By720)
{
    ASSERT_EQ(SetWindowScale(1.5, 1.5), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(SetClearColor(9, 99, 199), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(g_draw.lastPresentDest.right, 960);
    EXPECT_EQ(g_draw.lastPresentDest.bottom, 720);
    EXPECT_EQ(g_draw.lastPresentSource.right, 640);
    EXPECT_EQ(g_draw.lastPresentSource.bottom, 480);
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    ASSERT_EQ(frame.width, 960);
    ASSERT_EQ(frame.height, 720);
    EXPECT_EQ(FramePixel(frame, 959, 719), Rgb(9, 99, 199));
}

TEST_F(ScreenPresent, TheFrontScreenIsShownByItsTimerWithoutPresenting)
{
    ASSERT_EQ(EngineInit(), 0);
    // Start-up leaves the front screen selected.
    ASSERT_EQ(GetDrawTargetValue(), -4);
    ASSERT_EQ(SetClearColor(250, 5, 5), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    const long before = qzp::control::LastPresentedFrame().number;
    qzp::control::AdvanceClock(40);
    PumpWindowMessages();
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    EXPECT_GT(frame.number, before);
    EXPECT_EQ(FramePixel(frame, 320, 240), Rgb(250, 5, 5));

    // On the back screen the timer shows nothing more.
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    const long afterSelect = qzp::control::LastPresentedFrame().number;
    qzp::control::AdvanceClock(100);
    PumpWindowMessages();
    PumpWindowMessages();
    EXPECT_EQ(qzp::control::LastPresentedFrame().number, afterSelect);
}

class ScreenPresentRect : public GraphicsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScreenPresentRect, PartOfTheScreenGoesIntoPartOfAWindow)
{
    if (GetParam() == 0) SetUseDirect3D(0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(SetClearColor(0, 0, 0), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(SetClearColor(255, 255, 0), 0);
    const int yellow[4] = {0, 0, 100, 100};
    ASSERT_EQ(ClearDrawTarget(yellow), 0);
    ASSERT_EQ(PresentScreen(), 0);

    const int empty[4] = {10, 10, 10, 50};
    const int source[4] = {50, 50, 150, 150};
    const int dest[4] = {300, 200, 500, 400};
    EXPECT_EQ(PresentRectToWindow(GetMainWindow(), empty, dest), -1);
    EXPECT_EQ(PresentRectToWindow(GetMainWindow(), source, empty), -1);
    ASSERT_EQ(PresentRectToWindow(GetMainWindow(), source, dest), 0);
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    ASSERT_EQ(frame.width, 640);
    // The source's yellow quarter (50..100) lands doubled in the destination's top-left.
    EXPECT_EQ(FramePixel(frame, 300, 200), Rgb(255, 255, 0));
    EXPECT_EQ(FramePixel(frame, 399, 299), Rgb(255, 255, 0));
    EXPECT_EQ(FramePixel(frame, 401, 301), Rgb(0, 0, 0));
    // Outside the destination the window keeps the frame shown before.
    EXPECT_EQ(FramePixel(frame, 20, 20), Rgb(255, 255, 0));
    // Nothing yellow lands outside the destination.
    EXPECT_EQ(FramePixel(frame, 299, 199), Rgb(0, 0, 0));
    EXPECT_EQ(FramePixel(frame, 500, 400), Rgb(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(SoftwareAndDirect3D, ScreenPresentRect, ::testing::Values(0, 1));

}  // namespace
