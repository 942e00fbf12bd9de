// The DirectDraw timing object and the display: creating it and its failures, measuring the
// vertical blank and waiting for it, the video-memory query, the display-mode list and
// switching the display for full screen.
#include <string>
#include <vector>

#include "Control/QzpControlDisplay.h"
#include "DirectDraw/QzpDirectDraw.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzScreen.h"
#include "System/QzpModule.h"
#include "test_graphics_fixture.h"

namespace {

using graphicstest::GraphicsTest;

// Fixture for the tests below; after the base teardown it puts the simulated refresh rate,
// display-mode list and video-memory figures back, so one test's settings don't leak into the
// next.
class GraphicsVBlank : public GraphicsTest {
protected:
    void TearDown() override
    {
        // The base teardown runs first, while the settings the test chose are still in place; the
        // simulated display is reset only afterwards.
        GraphicsTest::TearDown();
        qzp::control::SetRefreshRate(0);
        qzp::control::SetDisplayModes({});
        qzp::control::SetVideoMemory(-1, 0);
    }
};

// Start-up makes exactly one DirectDraw object at the normal cooperative level, and its log lines
// come before the Direct3D ones. EngineEnd must release it, leaving zero alive.
TEST_F(GraphicsVBlank, TheTimingObjectIsMadeBeforeDirect3DWithTheNormalCooperativeLevel)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_NE(g_device.directDraw, nullptr);
    EXPECT_EQ(qzp::control::DirectDrawObjectsAlive(), 1);
    EXPECT_EQ(qzp::control::DirectDrawCooperativeLevel(), qzp::DDSCL_NORMAL);
    ExpectLinesInOrder({"DirectDraw オブジェクトの取得を行います....  成功", "引き続き初期化処理... 初期化に成功しました",
                        "IDirect3D9Ex オブジェクトを取得します.... 成功"});
    EngineEnd();
    EXPECT_EQ(qzp::control::DirectDrawObjectsAlive(), 0);
}

// Asking for the floating-point state to be kept adds DDSCL_FPUPRESERVE to the cooperative level.
// The flag is cleared at the end so later tests start without it.
TEST_F(GraphicsVBlank, PreservingTheFloatingPointStateAsksTheTimingObjectToo)
{
    ASSERT_EQ(SetFpuPreserve(1), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(qzp::control::DirectDrawCooperativeLevel(), qzp::DDSCL_NORMAL | qzp::DDSCL_FPUPRESERVE);
    SetFpuPreserve(0);
}

// One failure row: the control hook to make fail, and the exact log line start-up must then write.
struct TimingFailure {
    const char* call;
    const char* line;
};

// The parameter is an index into kTimingFailures.
class GraphicsTimingFailure : public GraphicsVBlank, public ::testing::WithParamInterface<size_t> {};

const TimingFailure kTimingFailures[] = {
    {"DirectDraw.Create", "DirectDraw オブジェクトの取得を行います....  オブジェクトの取得に失敗しました"},
    {"DirectDraw.Initialize", "引き続き初期化処理... DirectDrawオブジェクトの初期化に失敗しました"},
};

// Whichever DirectDraw step fails, start-up returns -1 before any Direct3D work is logged, and
// leaves no DirectDraw object and no reference on d3d9.dll. On a mismatch the expected line is
// printed converted to UTF-8 so it can be read.
TEST_P(GraphicsTimingFailure, WithoutTheTimingObjectGraphicsCannotStart)
{
    const TimingFailure& row = kTimingFailures[GetParam()];
    qzp::control::FailCall(row.call);
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_TRUE(HasLine(row.line)) << qztest::Utf8FromCp932(row.line);
    EXPECT_FALSE(LogHas("IDirect3D9"));
    EXPECT_EQ(qzp::control::DirectDrawObjectsAlive(), 0);
    EXPECT_EQ(qzp::ModuleReferenceCount("d3d9.dll"), 0);
}

// Range(0, 2) covers both rows of kTimingFailures; it has to grow if a row is added.
INSTANTIATE_TEST_SUITE_P(Rows, GraphicsTimingFailure, ::testing::Range<size_t>(0, 2));

// The parameter is the simulated refresh rate in Hz.
class GraphicsRefreshRate : public GraphicsVBlank, public ::testing::WithParamInterface<int> {};

// The period start-up measures must lie within one microsecond of the display's own; at 100 Hz
// that is 10000. Three waits at that rate must then take between 20000 and 40000 counter units.
TEST_P(GraphicsRefreshRate, ThePeriodMeasuredIsTheDisplaysOwn)
{
    qzp::control::SetRefreshRate(GetParam());
    ASSERT_EQ(EngineInit(), 0);
    const int64_t expected = qzp::control::VerticalBlankPeriodMicroseconds();
    EXPECT_NEAR(static_cast<double>(g_device.vblankPeriod), static_cast<double>(expected), 1.0);
    // Waiting counts blank starts: three waits take three periods (within one).
    const int64_t before = GetHighResCount();
    ASSERT_EQ(WaitVBlankCount(3), 0);
    const int64_t waited = GetHighResCount() - before;
    EXPECT_GE(waited, 2 * expected);
    EXPECT_LE(waited, 4 * expected);
    // A wait count of zero is accepted and returns 0.
    EXPECT_EQ(WaitVBlankCount(0), 0);
}

// The suite's manual clock moves in whole milliseconds across blank waits, so the rates are
// ones whose period is a whole number of milliseconds (at 60 Hz the intervals alternate
// 16 and 17 ms, a full millisecond apart, and never count as consistent).
INSTANTIATE_TEST_SUITE_P(Rates, GraphicsRefreshRate, ::testing::Values(50, 100, 125));

// With the blank wait failing there are no consistent intervals, so vblankPeriod stays -1.
TEST_F(GraphicsVBlank, WithoutConsistentBlanksThereIsNoPeriodAndWaitsTakeFourMilliseconds)
{
    qzp::control::FailCall("DirectDraw.WaitForVerticalBlank");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_device.vblankPeriod, -1);
    const int64_t before = GetHighResCount();
    // Setting the last blank time to now makes the fallback wait start from this moment, so at
    // least 4000 counter units (4 ms) must pass.
    g_device.lastVBlankTime = before;
    ASSERT_EQ(WaitVBlank(), 0);
    EXPECT_GE(GetHighResCount() - before, 4000);
}

// Before start-up there is no timing object, so the query fails even with null outputs. After it,
// the simulated byte counts come back unchanged, a null total pointer is accepted, and a failing
// GetAvailableVidMem makes the query return -1.
TEST_F(GraphicsVBlank, VideoMemoryComesFromTheTimingObject)
{
    EXPECT_EQ(QueryVideoMemory(nullptr, nullptr), -1);
    qzp::control::SetVideoMemory(100 * 1024 * 1024, 40 * 1024 * 1024);
    ASSERT_EQ(EngineInit(), 0);
    int total = 0, free = 0;
    ASSERT_EQ(QueryVideoMemory(&total, &free), 0);
    EXPECT_EQ(total, 100 * 1024 * 1024);
    EXPECT_EQ(free, 40 * 1024 * 1024);
    EXPECT_EQ(QueryVideoMemory(nullptr, &free), 0);
    qzp::control::FailCall("DirectDraw.GetAvailableVidMem");
    EXPECT_EQ(QueryVideoMemory(&total, &free), -1);
}

TEST_F(GraphicsVBlank, TheModeListHoldsTheDisplaysModesOf16BitsOrMore)
{
    qzp::control::SetDisplayModes({{800, 600, 32, 60}, {640, 480, 32, 60}});
    // Two simulated 32-bit modes, each also listed at 16 bits, give 2 × 2 = 4 entries.
    const int count = CountDisplayModes();
    // Each 32-bit mode is offered at 16 bits too.
    ASSERT_EQ(count, 4);
    int seen640 = 0;
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0, depth = 0, rate = 0;
        ASSERT_EQ(GetDisplayModeEntry(i, &w, &h, &depth, &rate), 0);
        EXPECT_TRUE(depth == 16 || depth == 32);
        EXPECT_EQ(rate, 60);
        seen640 += w == 640 && h == 480 ? 1 : 0;
    }
    // 640 x 480 shows up once per depth, 16 and 32.
    EXPECT_EQ(seen640, 2);
}

// Without Direct3D and in full screen, start-up switches the display to 640 x 480 at 16 bits, and
// EngineEnd switches it back.
TEST_F(GraphicsVBlank, FullScreenSoftwareDrawingSwitchesTheDisplayAndPutsItBack)
{
    ASSERT_EQ(SetUseDirect3D(0), 0);
    ChangeWindowMode(0);
    ASSERT_EQ(EngineInit(), 0);
    qzp::control::DisplayState display = qzp::control::CurrentDisplay();
    EXPECT_TRUE(display.switched);
    EXPECT_EQ(display.mode.width, 640);
    EXPECT_EQ(display.mode.bitsPerPixel, 16);
    ExpectLinesInOrder({"画面モードの変更処理を開始します 640 x 480  16 bit ", "画面解像度を変更します... 成功しました"});
    EngineEnd();
    EXPECT_FALSE(qzp::control::CurrentDisplay().switched);
}

TEST_F(GraphicsVBlank, ARefusedDisplayModeFailsFullScreenSoftwareStartUp)
{
    ASSERT_EQ(SetUseDirect3D(0), 0);
    ChangeWindowMode(0);
    // With -1 the mode change stays refused, so start-up returns -1 and logs the failure line.
    qzp::control::RefuseDisplayModeChange(-1);
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_TRUE(HasLine("画面解像度を変更します... 画面モードの変更に失敗しました"));
}

// A 75 Hz mode refused once is asked for again with no rate. That retry succeeds and leaves
// g_screen.refreshRate at 0.
TEST_F(GraphicsVBlank, AModeRefusedOnceIsTriedAgainWithoutTheRefreshRate)
{
    ASSERT_EQ(SetUseDirect3D(0), 0);
    ASSERT_EQ(SetScreenMode(640, 480, 16, 75), 0);
    ChangeWindowMode(0);
    qzp::control::RefuseDisplayModeChange(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_TRUE(qzp::control::CurrentDisplay().switched);
    EXPECT_EQ(g_screen.refreshRate, 0);
    EXPECT_TRUE(HasLine("画面解像度を変更します... 成功しました"));
}

}  // namespace
