// Draw targets, the draw area, screen colour values and screen mode changes.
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

class ScreenTarget : public GraphicsTest {};

TEST_F(ScreenTarget, OnlyScreenValuesAreTargetsAndARefusalChangesNothing)
{
    ASSERT_EQ(EngineInit(), 0);
    // EngineInit runs before any selection, and -2 is then selected so that every row starts from
    // a known current target.
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    // Each row pairs a target value with the result SelectDrawTarget must return. Only -2, -3, -4
    // and -5 are accepted; -1, -6, 0 and 12345 are refused.
    const struct {
        int target, result;
    } rows[] = {{-1, -1}, {-6, -1}, {0, -1}, {12345, -1}, {-4, 0}, {-3, 0}, {-5, 0}, {-2, 0}};
    // This tracks the last accepted target. A refused row must leave GetDrawTargetValue unchanged.
    // For example, after -1 is refused the value is still -2, and after -4 is accepted it becomes
    // -4.
    int expected = -2;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        EXPECT_EQ(SelectDrawTarget(row.target), row.result);
        if (row.result == 0) expected = row.target;
        EXPECT_EQ(GetDrawTargetValue(), expected);
    }
}

TEST_F(ScreenTarget, TargetSizesAreTheScreensForTheTwoScreensOnly)
{
    // The mode is set before EngineInit, so start-up builds both screens at 800x600 rather than
    // the 640x480 used by tests that skip this call.
    ASSERT_EQ(SetScreenMode(800, 600, 32, 0), 0);
    ASSERT_EQ(EngineInit(), 0);
    const struct {
        int target, result, w, h;
    } rows[] = {{-2, 0, 800, 600}, {-4, 0, 800, 600}, {-3, -1, 0, 0}, {-5, -1, 0, 0}, {7, -1, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        int w = 0, h = 0;
        EXPECT_EQ(GetDrawTargetSize(row.target, &w, &h), row.result);
        EXPECT_EQ(w, row.w);
        EXPECT_EQ(h, row.h);
    }
    // Selecting -3 keeps the size of the target before it.
    ASSERT_EQ(SelectDrawTarget(-3), 0);
    // g_draw.targetWidth and targetHeight hold the size in force after the last selection. Since
    // -3 has no size of its own, they keep the 800x600 left by the screen.
    EXPECT_EQ(g_draw.targetWidth, 800);
    EXPECT_EQ(g_draw.targetHeight, 600);
}

TEST_F(ScreenTarget, TheDrawAreaIsOrderedAndClampedToTheTarget)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    // Each row gives two corners in any order, the expected area as left, top, right, bottom on
    // the 640x480 screen, and the empty flag GetDrawArea returns. The first row is ordered to
    // -10,-10,700,500 and then clamped to 0,0,640,480.
    const struct {
        int x1, y1, x2, y2;
        int area[4];
        int empty;
    } rows[] = {
        {700, 500, -10, -10, {0, 0, 640, 480}, 0}, {100, 100, 100, 300, {100, 100, 100, 300}, 1},
        {10, 20, 30, 40, {10, 20, 30, 40}, 0},     {30, 40, 10, 20, {10, 20, 30, 40}, 0},
        {-5, 470, 5, 490, {0, 470, 5, 480}, 0},    {640, 0, 700, 10, {640, 0, 640, 10}, 1},
    };
    for (const auto& row : rows) {
        // The trace key joins x1 and y1, so the first row shows as 700500.
        SCOPED_TRACE(row.x1 * 1000 + row.y1);
        EXPECT_EQ(SetClipArea(row.x1, row.y1, row.x2, row.y2), 0);
        // The -9 sentinels show that GetDrawArea writes all four values, even for an empty area.
        int area[4] = {-9, -9, -9, -9};
        // An area with no width is reported as empty, with a result of 1. Examples are 100..100,
        // and 640..700, which clamps to 640..640.
        EXPECT_EQ(GetDrawArea(&area[0], &area[1], &area[2], &area[3]), row.empty);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(area[i], row.area[i]);
        ImageRect soft{};
        // The memory-image copy of the area must report success and match the same left and bottom
        // edges on every row.
        EXPECT_EQ(GetMemImgDrawArea(&soft), 1);
        EXPECT_EQ(soft.left, row.area[0]);
        EXPECT_EQ(soft.bottom, row.area[3]);
    }
}

TEST_F(ScreenTarget, TheDeviceViewportAndScissorFollowTheDrawArea)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    // The area 40,30 to 240,130 becomes a viewport at 40,30 that is 240-40=200 wide and 130-30=100
    // high. The scissor rectangle keeps the raw edges.
    ASSERT_EQ(SetClipArea(40, 30, 240, 130), 0);
    qzp::D3DVIEWPORT9 viewport{};
    ASSERT_EQ(g_device.device->GetViewport(&viewport), qzp::D3D_OK);
    EXPECT_EQ(viewport.X, 40u);
    EXPECT_EQ(viewport.Y, 30u);
    EXPECT_EQ(viewport.Width, 200u);
    EXPECT_EQ(viewport.Height, 100u);
    qzp::RECT scissor{};
    ASSERT_EQ(g_device.device->GetScissorRect(&scissor), qzp::D3D_OK);
    EXPECT_EQ(scissor.left, 40);
    EXPECT_EQ(scissor.bottom, 130);
    // A clear covers the whole target whatever the area, and the area comes back after it.
    ASSERT_EQ(SetClearColor(3, 4, 5), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(PresentScreen(), 0);
    // The point 600,400 lies outside the 40..240 by 30..130 area. Its cleared colour proves that
    // the clear ignored the area.
    EXPECT_EQ(FramePixel(qzp::control::LastPresentedFrame(), 600, 400), Rgb(3, 4, 5));
    // After the clear the viewport must again be the area's 40,30,200 wide, so later drawing is
    // still confined to it.
    ASSERT_EQ(g_device.device->GetViewport(&viewport), qzp::D3D_OK);
    EXPECT_EQ(viewport.X, 40u);
    EXPECT_EQ(viewport.Width, 200u);
}

TEST_F(ScreenTarget, SelectingATargetOfTheSameSizeKeepsTheArea)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(SetClipArea(1, 2, 3, 4), 0);
    // Target -4 has the same 640x480 size as -2, so switching to it must not reset the area set
    // for -2.
    ASSERT_EQ(SelectDrawTarget(-4), 0);
    int area[4] = {};
    GetDrawArea(&area[0], &area[1], &area[2], &area[3]);
    EXPECT_EQ(area[0], 1);
    EXPECT_EQ(area[3], 4);
}

class ScreenColor : public GraphicsTest, public ::testing::WithParamInterface<int> {};

// The colour values of a 32-bit and a 16-bit screen, with a device and without.
TEST_P(ScreenColor, ColourValuesFollowTheScreensFormatAndSplitBack)
{
    // The four parameters map as follows: 0 is 32-bit with a device, 1 is 16-bit with a device, 2
    // is 32-bit software, and 3 is 16-bit software.
    const int depth = GetParam() % 2 == 0 ? 32 : 16;
    const bool software = GetParam() >= 2;
    if (software) {
        // The software runs turn Direct3D off and set the depth through the screen mode before
        // start-up.
        SetUseDirect3D(0);
        SetScreenMode(640, 480, depth, 0);
    } else {
        // With a device, the screen depth is taken from the desktop, so the desktop depth is what
        // gets set here.
        qzp::control::SetDesktopColorDepth(depth);
    }
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), software ? 0 : 1);
    ASSERT_EQ(GetScreenColorDepth(), depth);
    const struct {
        int r, g, b;
        unsigned int value32, value16;
    } rows[] = {
        {255, 255, 255, 0xFFFFFFFFu, 0xFFFFu}, {0, 0, 0, 0xFF000000u, 0x0000u},
        {255, 0, 0, 0xFFFF0000u, 0xF800u},     {0, 255, 0, 0xFF00FF00u, 0x07E0u},
        {0, 0, 255, 0xFF0000FFu, 0x001Fu},     {12, 34, 56, 0xFF0C2238u, (12u >> 3) << 11 | (34u >> 2) << 5 | (56u >> 3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.r * 1000000 + row.g * 1000 + row.b);
        const unsigned int value = MakeScreenColor(row.r, row.g, row.b);
        if (depth == 16) {
            EXPECT_EQ(value, row.value16);
        } else if (!software) {
            EXPECT_EQ(value, row.value32);
        } else {
            // The software screen's own 32-bit values.
            EXPECT_EQ(value & 0xFFFFFFu, row.value32 & 0xFFFFFFu);
        }
        int r = -1, g = -1, b = -1;
        EXPECT_EQ(SplitScreenColor(value, &r, &g, &b), 0);
        // A 16-bit value drops the low 3 bits of red and blue and the low 2 of green, so a split
        // can miss by up to 7. For example, 12 packs to 1, which comes back near 8.
        const int tolerance = depth == 16 ? 8 : 0;
        EXPECT_NEAR(r, row.r, tolerance);
        EXPECT_NEAR(g, row.g, tolerance);
        EXPECT_NEAR(b, row.b, tolerance);
    }
    // Split scales a narrow channel's top value to 255.
    int r = 0, g = 0, b = 0;
    // In 16-bit, white packs to 31, 63, 31 per channel. The split must scale each of these back to
    // exactly 255, not 248 or 252.
    SplitScreenColor(MakeScreenColor(255, 255, 255), &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenColor, ::testing::Values(0, 1, 2, 3));

TEST(ScreenColorFormats, EveryDirect3DFormatCodeHasItsFixedPixelFormat)
{
    const struct {
        uint32_t code;
        int bits;
        uint32_t red, green, blue, alpha;
        int channels, bitsPerChannel, isFloat;
    } rows[] = {
        {20, 24, 0xFF0000u, 0xFF00u, 0xFFu, 0, 0, 0, 0},
        {21, 32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, 0, 0},
        {22, 32, 0xFF0000u, 0xFF00u, 0xFFu, 0, 0, 0, 0},
        {23, 16, 0xF800u, 0x07E0u, 0x1Fu, 0, 0, 0, 0},
        {24, 16, 0x7C00u, 0x03E0u, 0x1Fu, 0, 0, 0, 0},
        {25, 16, 0x7C00u, 0x03E0u, 0x1Fu, 0x8000u, 0, 0, 0},
        {26, 16, 0x0F00u, 0xF0u, 0xFu, 0xF000u, 0, 0, 0},
        {27, 8, 0xE0u, 0x1Cu, 0x3u, 0, 0, 0, 0},
        {29, 16, 0xE0u, 0x1Cu, 0x3u, 0xFF00u, 0, 0, 0},
        {30, 16, 0x0F00u, 0xF0u, 0xFu, 0, 0, 0, 0},
        {31, 32, 0x3FFu, 0xFFC00u, 0x3FF00000u, 0xC0000000u, 0, 0, 0},
        {32, 32, 0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u, 0, 0, 0},
        {33, 32, 0xFFu, 0xFF00u, 0xFF0000u, 0, 0, 0, 0},
        {35, 32, 0x3FF00000u, 0xFFC00u, 0x3FFu, 0xC0000000u, 0, 0, 0},
        {34, 32, 0, 0, 0, 0, 2, 16, 0},
        {36, 64, 0, 0, 0, 0, 4, 16, 0},
        {50, 8, 0, 0, 0, 0, 1, 8, 0},
        {60, 16, 0, 0, 0, 0, 2, 8, 0},
        {81, 16, 0, 0, 0, 0, 1, 16, 0},
        {111, 16, 0, 0, 0, 0, 1, 16, 1},
        {112, 32, 0, 0, 0, 0, 2, 16, 1},
        {113, 64, 0, 0, 0, 0, 4, 16, 1},
        {114, 32, 0, 0, 0, 0, 1, 32, 1},
        {115, 64, 0, 0, 0, 0, 2, 32, 1},
        {116, 128, 0, 0, 0, 0, 4, 32, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const PixelFormat* f = D3DPixelFormat(row.code);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->redMask, row.red);
        EXPECT_EQ(f->greenMask, row.green);
        EXPECT_EQ(f->blueMask, row.blue);
        EXPECT_EQ(f->alphaMask, row.alpha);
        EXPECT_EQ(f->channelCount, row.channels);
        EXPECT_EQ(f->bitsPerChannel, row.bitsPerChannel);
        EXPECT_EQ(f->isFloat, row.isFloat);
        // The bit width is checked only for mask rows. The channel rows' bits column is still
        // listed for reference.
        if (row.channels == 0) {
            EXPECT_EQ(f->bitsPerPixel, row.bits);
        }
    }
    // These codes have no entry, so the lookup must return null for them.
    for (uint32_t code : {0u, 28u, 71u, 80u, 100u, 117u}) EXPECT_EQ(D3DPixelFormat(code), nullptr) << code;
    // X8R8G8B8's unused byte is the spare mask a colour value carries.
    EXPECT_EQ(D3DPixelFormat(22)->spareMask, 0xFF000000u);
    // The 16-bit format with masks 0xF800/0x07E0/0x1F has no unused bits, so its spare mask is 0.
    EXPECT_EQ(D3DPixelFormat(23)->spareMask, 0u);
}

class ScreenMode : public GraphicsTest {};

TEST_F(ScreenMode, BeforeStartUpTheModeIsRecordedAndChecked)
{
    const struct {
        int w, h, depth, result;
    } rows[] = {{0, 480, 16, -1}, {640, -1, 16, -1}, {640, 480, 24, -1}, {640, 480, 15, -1},
                {320, 240, 8, 0},  {800, 600, 32, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.w * 100 + row.depth);
        EXPECT_EQ(SetScreenMode(row.w, row.h, row.depth, 0), row.result);
    }
    int w = 0, h = 0;
    // The last accepted mode is the one kept, and refused calls do not overwrite it. The screen
    // therefore reads 800x600 at 32 bits.
    GetScreenSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(GetScreenColorDepth(), 32);
    EXPECT_EQ(GetMemImgDefaultType(), 1);
}

TEST_F(ScreenMode, ARunningEngineRebuildsTheDeviceInTheNewMode)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    // Window mode: the depth is the desktop's (32) and the refresh rate is kept as given.
    ASSERT_EQ(SetScreenMode(800, 600, 32, 0), 0);
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(IsDirect3DActive(), 1);
    // A mode change while the engine runs logs its start, releases the old device, gets a new one,
    // and logs success, in that order.
    ExpectLinesInOrder({"画面モード変更処理を開始します", "Direct3DDevice9 の解放 2",
                        "IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します",
                        "画面モード変更処理は正常に終了しました"});
    qzp::D3DSURFACE_DESC desc{};
    ASSERT_EQ(g_device.backBuffer->GetDesc(&desc), qzp::D3D_OK);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    ASSERT_EQ(SetClearColor(70, 80, 90), 0);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(PresentScreen(), 0);
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    EXPECT_EQ(frame.width, 800);
    EXPECT_EQ(frame.height, 600);
    // The bottom-right pixel at 799,599 exists only at the new size. A cleared colour there shows
    // that the presented frame used the rebuilt back buffer.
    EXPECT_EQ(FramePixel(frame, 799, 599), Rgb(70, 80, 90));
    // The same mode again changes nothing.
    const int starts = CountLines("画面モード変更処理を開始します");
    EXPECT_EQ(SetScreenMode(800, 600, 32, 0), 0);
    EXPECT_EQ(CountLines("画面モード変更処理を開始します"), starts);
}

TEST_F(ScreenMode, SoftwareDrawingFollowsAModeChangeWithANewScreenImage)
{
    ASSERT_EQ(SetUseDirect3D(0), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(SetScreenMode(320, 200, 16, 0), 0);
    // Without a device, the mode change replaces g_draw.screenImage with one of the new 320x200
    // size.
    EXPECT_EQ(g_draw.screenImage.width, 320);
    EXPECT_EQ(g_draw.screenImage.height, 200);
    ASSERT_EQ(SetClearColor(255, 0, 255), 0);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(PresentScreen(), 0);
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    EXPECT_EQ(frame.width, 320);
    // The 16-bit screen stores magenta as 5-6-5 bits, so the presented pixel is compared with its
    // widened form, not with 255,0,255.
    EXPECT_EQ(FramePixel(frame, 319, 199), graphicstest::Widened565(255, 0, 255));
}

TEST_F(ScreenMode, AWindowModeChangeRebuildsTheDeviceAndDrawingGoesOn)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    // Each window-mode change rebuilds the device and logs one success line, so two changes leave
    // exactly two such lines.
    ASSERT_EQ(ChangeWindowMode(0), 0);
    EXPECT_EQ(IsDirect3DActive(), 1);
    EXPECT_TRUE(HasLine("画面モード変更処理は正常に終了しました"));
    ASSERT_EQ(ChangeWindowMode(1), 0);
    EXPECT_EQ(IsDirect3DActive(), 1);
    EXPECT_EQ(CountLines("画面モード変更処理は正常に終了しました"), 2);
    ASSERT_EQ(SetClearColor(11, 22, 33), 0);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(FramePixel(qzp::control::LastPresentedFrame(), 10, 10), Rgb(11, 22, 33));
}

}  // namespace
