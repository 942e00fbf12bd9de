// Full-screen operation: desktop composition, the device given back when the program
// loses the focus and made again when it returns, and a 320x240 screen shown doubled.
#include <string>
#include <vector>

#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzScreen.h"
#include "System/QzpModule.h"
#include "test_graphics_fixture.h"

namespace {

using graphicstest::FramePixel;
using graphicstest::GraphicsTest;
using graphicstest::Rgb;

// Each test switches to full-screen mode before EngineInit, so the device is made for full screen.
class ScreenFullScreen : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        ChangeWindowMode(0);
    }
};

// One composition policy, and whether start-up is expected to log the switch-off line under it.
struct CompositionRow {
    const char* name;
    int setter;   // -1: not called; else the argument of SetDesktopCompositionOff
    bool logged;  // "Desktop Window Manager を無効にしました"
};

const CompositionRow kCompositionRows[] = {
    {"default: off in full screen", -1, true},
    {"never off", 0, false},
    {"off in both modes, already at start", 1, false},
};

// Parameterised by an index into kCompositionRows, instantiated below for all three rows.
class ScreenComposition : public ScreenFullScreen, public ::testing::WithParamInterface<size_t> {};

TEST_P(ScreenComposition, CompositionIsTurnedOffForAFullScreenDeviceUnlessThePolicySaysNever)
{
    const CompositionRow& row = kCompositionRows[GetParam()];
    SCOPED_TRACE(row.name);
    // -1 leaves the default policy untouched, so only the other rows call the setter before
    // start-up.
    if (row.setter >= 0) {
        ASSERT_EQ(SetDesktopCompositionOff(row.setter), 0);
    }
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(GetWindowModeFlag(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    EXPECT_EQ(HasLine("Desktop Window Manager を無効にしました"), row.logged);
}

INSTANTIATE_TEST_SUITE_P(Policies, ScreenComposition, ::testing::Range<size_t>(0, 3));

// One pump after the focus goes and returns handles both: the device is released and made again,
// which the second Z-buffer creation line shows.
TEST_F(ScreenFullScreen, LosingTheFocusGivesTheDeviceUpAndGettingItBackMakesItAgain)
{
    ASSERT_EQ(SetClearColor(40, 50, 60), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    qzp::control::Deactivate();
    qzp::control::Activate();
    PumpWindowMessages();
    EXPECT_GE(CountLines("Direct3DDevice9 の解放 2"), 1);
    EXPECT_EQ(IsDirect3DActive(), 1);
    ASSERT_NE(g_device.device, nullptr);
    EXPECT_EQ(CountLines("Ｚバッファを作成します.... 成功"), 2);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(PresentScreen(), 0);
    // Full screen keeps the depth it was given: 16 bits unless set.
    ASSERT_EQ(GetScreenColorDepth(), 16);
    EXPECT_EQ(g_device.backBufferFormat, qzp::D3DFMT_R5G6B5);
    // The 40, 50, 60 background set before start-up survives the remade device, and in 16 bits it
    // comes back widened from 565.
    EXPECT_EQ(FramePixel(qzp::control::LastPresentedFrame(), 320, 240), graphicstest::Widened565(40, 50, 60));
}

// Asked for 320x240 in full screen, every size the program sees stays 320x240, while the presented
// frame is 640x480 with each pixel doubled.
TEST_F(ScreenFullScreen, A320By240ScreenIsDrawnSmallAndShownDoubled)
{
    ASSERT_EQ(SetScreenMode(320, 240, 32, 0), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(GetWindowModeFlag(), 0);
    EXPECT_EQ(IsScreenEmulation320(), 1);
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    ASSERT_EQ(GetDrawTargetSize(-2, &w, &h), 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(SetClearColor(0, 0, 0), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(SetClearColor(0, 0, 255), 0);
    const int corner[4] = {0, 0, 160, 120};
    ASSERT_EQ(ClearDrawTarget(corner), 0);
    ASSERT_EQ(PresentScreen(), 0);
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    // The 160x120 corner of the small screen covers 320x240 of the display.
    EXPECT_EQ(FramePixel(frame, 0, 0), Rgb(0, 0, 255));
    EXPECT_EQ(FramePixel(frame, 319, 239), Rgb(0, 0, 255));
    // 321 and 241 sit just past the doubled corner's edges at 320 and 240, so they stay black.
    EXPECT_EQ(FramePixel(frame, 321, 100), Rgb(0, 0, 0));
    EXPECT_EQ(FramePixel(frame, 100, 241), Rgb(0, 0, 0));
    EXPECT_EQ(FramePixel(frame, 639, 479), Rgb(0, 0, 0));
}

}  // namespace

namespace {

// Uses the headless backend without EngineInit; adapter indices run from 0 to count − 1, and
// anything outside that, including -1 with null outputs, gives -1.
TEST(GraphicsAdapters, AdaptersAreListedOnceAndChosenByIdentifier)
{
    qzp::control::UseBackend("headless");
    const int count = GetDisplayAdapterCount();
    ASSERT_GE(count, 1);
    char description[512] = {};
    unsigned char identifier[16] = {};
    ASSERT_EQ(GetDisplayAdapterInfo(0, description, identifier), 0);
    EXPECT_STRNE(description, "");
    EXPECT_EQ(GetDisplayAdapterInfo(count, description, identifier), -1);
    EXPECT_EQ(GetDisplayAdapterInfo(-1, nullptr, nullptr), -1);
    ASSERT_EQ(SelectDisplayAdapterByIdentifier(identifier), 0);
    EXPECT_EQ(g_deviceSettings.adapterChosen, 1);
    EXPECT_EQ(g_deviceSettings.adapterIndex, 0);
    unsigned char other[16];
    // XOR with 0x5A changes every byte of adapter 0's identifier, and the test expects this
    // altered identifier to select no adapter.
    for (int i = 0; i < 16; ++i) other[i] = static_cast<unsigned char>(identifier[i] ^ 0x5A);
    EXPECT_EQ(SelectDisplayAdapterByIdentifier(other), -1);
    EXPECT_EQ(SelectDisplayAdapterByIdentifier(nullptr), -1);
    // The temporary object is gone again: nothing of d3d9.dll stays loaded.
    EXPECT_EQ(qzp::ModuleReferenceCount("d3d9.dll"), 0);
}

}  // namespace
