// The window background picture: when the program is switched away from, the picture is
// shown over the whole screen for one present, and the back screen, the draw target and
// the draw settings are as they were when the program comes back. In both drawing modes.
#include <string>

#include "QzDrawState.h"
#include "Window/QzpMessages.h"
#include "Window/QzpWindow.h"
#include "QzScreen.h"
#include "test_graphics_fixture.h"

namespace {

using graphicstest::FramePixel;
using graphicstest::Rgb;

// Colours that a 5-6-5 screen keeps exactly, so both modes show the same values.
const uint32_t kScreen = Rgb(0x21, 0x51, 0xA5);
const uint32_t kLeft = Rgb(255, 0, 0);
const uint32_t kRight = Rgb(0, 0, 255);

class WindowBackgroundPicture : public graphicstest::GraphicsTest, public ::testing::WithParamInterface<bool> {
protected:
    // A 4x2 picture, red on the left half and blue on the right, saved as "back.bmp".
    void WritePicture()
    {
        BASEIMAGE image{};
        ASSERT_EQ(CreateBaseImageXrgb8(4, 2, &image), 0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) SetBaseImagePixel(&image, x, y, x < 2 ? 255 : 0, 0, x < 2 ? 0 : 255, 255);
        }
        ASSERT_EQ(SaveBaseImageToBmp("back.bmp", &image), 0);
        FreeBaseImage(&image);
    }
    void Start()
    {
        if (!GetParam()) SetUseDirect3D(0);
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(IsDirect3DActive(), GetParam() ? 1 : 0);
        ASSERT_EQ(SelectDrawTarget(-2), 0);
        ASSERT_EQ(SetClearColor(0x21, 0x51, 0xA5), 0);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        ASSERT_EQ(PresentScreen(), 0);
        ASSERT_EQ(FramePixel(qzp::control::LastPresentedFrame(), 320, 240), kScreen);
    }
    static void SwitchAway() { qzp::SendMessageA(GetMainWindow(), qzp::WM_ACTIVATEAPP, 0, 0); }
    static void SwitchBack() { qzp::SendMessageA(GetMainWindow(), qzp::WM_ACTIVATEAPP, 1, 0); }
};

TEST_P(WindowBackgroundPicture, IsShownStretchedWhileInactiveAndTheScreenComesBack)
{
    WritePicture();
    ASSERT_EQ(SetWindowBackgroundPicture("back.bmp"), 0);
    Start();
    ASSERT_EQ(SetBlendMode(1, 128), 0);
    ASSERT_EQ(SetClipArea(10, 20, 300, 200), 0);
    const unsigned before = qzp::control::LastPresentedFrame().number;

    SwitchAway();
    const qzp::control::PresentedFrame shown = qzp::control::LastPresentedFrame();
    ASSERT_GT(shown.number, before);
    // 4x2 stretched over 640x480: each picture pixel covers 160x240 screen pixels.
    EXPECT_EQ(FramePixel(shown, 0, 0), kLeft);
    EXPECT_EQ(FramePixel(shown, 319, 479), kLeft);
    EXPECT_EQ(FramePixel(shown, 320, 0), kRight);
    EXPECT_EQ(FramePixel(shown, 639, 479), kRight);

    // Back in front: what was on the back screen is presented again, and the program's
    // settings are its own.
    SwitchBack();
    ASSERT_EQ(PresentScreen(), 0);
    const qzp::control::PresentedFrame again = qzp::control::LastPresentedFrame();
    EXPECT_EQ(FramePixel(again, 0, 0), kScreen);
    EXPECT_EQ(FramePixel(again, 639, 479), kScreen);
    EXPECT_EQ(FramePixel(again, 320, 240), kScreen);
    int mode = -1, param = -1;
    GetDrawBlendMode(&mode, &param);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(param, 128);
    EXPECT_EQ(g_draw.target[0], -2);
    EXPECT_EQ(g_draw.requestedArea[0], 10);
    EXPECT_EQ(g_draw.requestedArea[3], 200);
}

TEST_P(WindowBackgroundPicture, APictureThatCannotBeLoadedShowsNothing)
{
    ASSERT_EQ(SetWindowBackgroundPicture("missing.bmp"), 0);
    Start();
    const unsigned before = qzp::control::LastPresentedFrame().number;
    SwitchAway();
    EXPECT_EQ(qzp::control::LastPresentedFrame().number, before);
    SwitchBack();
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(FramePixel(qzp::control::LastPresentedFrame(), 320, 240), kScreen);
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowBackgroundPicture, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Direct3D" : "Software");
                         });

}  // namespace
