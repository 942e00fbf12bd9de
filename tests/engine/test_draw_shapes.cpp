// Untextured shapes (boxes, outlines, lines, pixels, circles) through the device and in
// software drawing mode, and blending compared between the two modes.
#include <cmath>

#include "test_graph_fixture.h"

namespace {

using namespace graphtest;

class DrawShapes : public GraphTest, public ::testing::WithParamInterface<size_t> {};

struct ShapeCase {
    const char* name;
    std::function<int(unsigned int colour)> draw;
    std::function<bool(int x, int y)> covered;
};

const std::vector<ShapeCase>& ShapeCases()
{
    static const std::vector<ShapeCase> cases = {
        {"filled box: x2 and y2 exclusive", [](unsigned int c) { return DrawBox(3, 4, 9, 7, c, 1); },
         [](int x, int y) { return x >= 3 && x < 9 && y >= 4 && y < 7; }},
        {"reversed corners are the same box", [](unsigned int c) { return DrawFilledBox(9, 7, 3, 4, c); },
         [](int x, int y) { return x >= 3 && x < 9 && y >= 4 && y < 7; }},
        {"outlined box", [](unsigned int c) { return DrawBox(3, 4, 9, 9, c, 0); },
         [](int x, int y) {
             const bool in = x >= 3 && x < 9 && y >= 4 && y < 9;
             return in && (x == 3 || x == 8 || y == 4 || y == 8);
         }},
        {"box clipped by the clip area",
         [](unsigned int c) {
             SetClipArea(5, 5, 7, 20);
             const int r = DrawBox(3, 4, 9, 9, c, 1);
             SetClipArea(0, 0, 640, 480);
             return r;
         },
         [](int x, int y) { return x >= 5 && x < 7 && y >= 5 && y < 9; }},
        // The device leaves out a line's end pixel; the software renderer draws it.
        {"horizontal line", [](unsigned int c) { return DrawLine(2, 5, 10, 5, c); },
         [](int x, int y) { return y == 5 && x >= 2 && x < (IsDirect3DActive() != 0 ? 10 : 11); }},
        {"vertical line", [](unsigned int c) { return DrawLine(4, 2, 4, 9, c); },
         [](int x, int y) { return x == 4 && y >= 2 && y < (IsDirect3DActive() != 0 ? 9 : 10); }},
        {"pixel", [](unsigned int c) { return DrawPixel(7, 3, c); }, [](int x, int y) { return x == 7 && y == 3; }},
        {"filled circle: centres within the radius", [](unsigned int c) { return DrawCircle(10, 10, 4, c, 1); },
         [](int x, int y) { return (x - 10) * (x - 10) + (y - 10) * (y - 10) <= 16; }},
        {"circle outline: the pixels with a neighbour outside",
         [](unsigned int c) { return DrawCircle(10, 10, 4, c, 0); },
         [](int x, int y) {
             auto in = [](int px, int py) { return (px - 10) * (px - 10) + (py - 10) * (py - 10) <= 16; };
             return in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1));
         }},
    };
    return cases;
}

TEST_P(DrawShapes, EachShapeCoversItsPixelsInBothModes)
{
    for (size_t i = 0; i < ShapeCases().size(); ++i) {
        const ShapeCase& c = ShapeCases()[i];
        const DrawMode& mode = DrawModes()[GetParam()];
        SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
        if (i == 0) Start(mode.direct3D);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        ASSERT_EQ(c.draw(MakeScreenColor(220, 120, 20)), 0);
        ExpectRegion(Shown(), 0, 0, 24, 24, [&](int x, int y) { return c.covered(x, y) ? Rgb(220, 120, 20) : clear_; });
    }
}

TEST_P(DrawShapes, BrightnessAndTheBlendParameterApplyToShapes)
{
    const DrawMode& mode = DrawModes()[GetParam()];
    SCOPED_TRACE(mode.name);
    Start(mode.direct3D, Rgb(100, 150, 230));
    SetBrightness(128, 255, 255);
    ASSERT_EQ(DrawFilledBox(0, 0, 2, 2, MakeScreenColor(200, 100, 50)), 0);
    SetBrightness(255, 255, 255);
    SetBlendMode(1, 128);
    ASSERT_EQ(DrawFilledBox(4, 0, 6, 2, MakeScreenColor(200, 100, 50)), 0);
    SetBlendMode(0, 0);
    const qzp::control::PresentedFrame frame = Shown();
    // 200 x 128 / 255 = 100.4: the vertex colour truncates.
    const uint32_t bright = FramePixel(frame, 0, 0);
    EXPECT_EQ(bright, Rgb(100, 100, 50));
    // (200 * 128 + 100 * 127 + 127) / 255 and so on, within one step for the software blend.
    const uint32_t blended = FramePixel(frame, 4, 0);
    const int want[3] = {150, 125, 140};
    for (int k = 0; k < 3; ++k) {
        const int got = static_cast<int>((blended >> (16 - 8 * k)) & 0xFF);
        EXPECT_LE(std::abs(got - want[k]), mode.direct3D != 0 ? 0 : 1) << k;
    }
}

// The same sprite blends compared between the device and the software renderer: the
// software frame is drawn first, kept, and the engine is restarted with a device. Where the
// texture's alpha is multiplied by the blend parameter, the two round that product
// differently and may differ by two steps; elsewhere by one at most. Mode 6 differs on
// purpose and is not compared: the software renderer ignores the parameter there, the
// device multiplies the texture's alpha by it.
TEST(DrawModesAgree, BlendModesMatchWithinOneOrTwoStepsPerChannel)
{
    const int modes[] = {0, 1, 2, 3, 4, 5, 8, 9, 14, 15};
    const int tolerance[] = {1, 2, 2, 2, 1, 2, 1, 1, 1, 2};
    std::vector<uint32_t> frames[2];
    for (int pass = 0; pass < 2; ++pass) {
        qztest::ScopedTempDir dir;
        qzp::control::UseBackend("headless");
        SetNoSoundMode(1);
        ChangeWindowMode(1);
        SetUseDirect3D(pass == 0 ? 0 : 1);
        SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(IsDirect3DActive(), pass);
        SelectDrawTarget(-2);
        SetClearColor(100, 150, 230);
        ClearDrawTarget(nullptr);
        BASEIMAGE picture = MakePicture(4, 2, [](int x, int y) { return static_cast<uint32_t>(255 - x * 40 - y * 20) << 24 | Rgb(200, 100 + x * 30, 50 + y * 90); });
        const int graph = CreateGraphFromBaseImage(&picture, nullptr);
        FreeBaseImage(&picture);
        ASSERT_NE(graph, -1);
        int x = 0;
        for (int mode : modes) {
            SetBlendMode(mode, 160);
            ASSERT_EQ(DrawGraphAt(x, 0, graph, 1), 0);
            x += 5;
        }
        SetBlendMode(0, 0);
        ASSERT_EQ(PresentScreen(), 0);
        const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
        for (int y = 0; y < 2; ++y) {
            for (int i = 0; i < x; ++i) frames[pass].push_back(FramePixel(frame, i, y));
        }
        EngineEnd();
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    for (size_t i = 0; i < frames[0].size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const int a = static_cast<int>((frames[0][i] >> (8 * k)) & 0xFF);
            const int b = static_cast<int>((frames[1][i] >> (8 * k)) & 0xFF);
            const size_t column = i % 50;
            EXPECT_LE(std::abs(a - b), tolerance[column / 5]) << "blend mode " << modes[column / 5] << " pixel "
                                                               << column << ", " << i / 50 << " channel " << k << " software " << a << " device " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawShapes, ::testing::Range<size_t>(0, 2));

}  // namespace
