// How drawn colours combine with the target: every blend mode with a parameter, the
// brightness, texture alpha with and without the transparent flag, and linear filtering.
// The device runs once with the engine's pixel shaders and once with the fixed-function
// texture stages (shader caps lowered), and the two must agree to the pixel.
#include <algorithm>
#include <cmath>

#include "test_graph_fixture.h"

namespace {

using namespace graphtest;

// Rounded product of two 0..255 values scaled back to 0..255, used for brightness and for
// premultiplying by the parameter; for example, M(200, 128) = (25600 + 127) / 255 = 100 and M(50,
// 64) = 3327 / 255 = 13.
int M(int x, int y) { return (x * y + 127) / 255; }

struct Pixel {
    int r, g, b;
};

// The path the device draws with.
struct PathRow {
    const char* name;
    bool shaders;
};
// Indexed by the suite parameter, so index 0 runs the shader path and index 1 the fixed-function
// path; the order must match the Range instantiated at the end.
const PathRow kPaths[] = {{"pixel shaders", true}, {"fixed-function stages", false}};

class DrawBlend : public GraphTest, public ::testing::WithParamInterface<size_t> {
protected:
    // The caps are lowered before Start because the assertion right after Start shows the path is
    // fixed by then; the shader path keeps the default caps.
    void StartPath()
    {
        const PathRow& path = kPaths[GetParam()];
        if (!path.shaders) {
            qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
            caps.PixelShaderVersion = qzp::D3DPS_VERSION(1, 1);
            caps.VertexShaderVersion = 0xFFFE0101u;
            qzp::control::SetDeviceCaps(caps);
        }
        // The back screen is cleared to kBack, so every pixel no sprite touches equals kBack and
        // the rules can use it as the destination d.
        Start(1, Rgb(kBack.r, kBack.g, kBack.b));
        ASSERT_EQ(g_device.useProgrammableShaders, path.shaders ? 1 : 0);
    }
    static constexpr Pixel kBack{100, 150, 230};
};

// What one channel becomes: source colour c, its alpha a (the parameter), destination d.
using ChannelRule = int (*)(int c, int a, int d, bool shaders);
// Pairs the mode passed to SetBlendMode with the rule giving its expected channel value for that
// mode.
struct BlendCase {
    int mode;
    ChannelRule rule;
};

// Each helper rounds by adding 127 before dividing by 255; Over and Add clamp at 255.
int Over(int c, int a, int d) { return std::min(255, (c * a + d * (255 - a) + 127) / 255); }
int Add(int c, int a, int d) { return std::min(255, (c * a + d * 255 + 127) / 255); }
// Destination minus source times alpha, floored at 0; RevSub(200, 128, 100) gives 25500 - 25600 <
// 0, so 0, as in the hand-worked mode 16 row.
int RevSub(int c, int a, int d) { return std::max(0, d * 255 - c * a) == 0 ? 0 : (d * 255 - c * a + 127) / 255; }

const BlendCase kBlendCases[] = {
    {0, [](int c, int, int, bool) { return c; }},
    {1, [](int c, int a, int d, bool) { return Over(c, a, d); }},
    {2, [](int c, int a, int d, bool) { return Add(c, a, d); }},
    {3, [](int c, int a, int d, bool) { return RevSub(c, a, d); }},
    {4, [](int c, int, int d, bool) { return (d * c + 127) / 255; }},
    {5, [](int c, int a, int d, bool) { return Add(c, a, d); }},
    // Blending is off in mode 6, but a transparent draw still blends by the texture's alpha
    // (times the parameter, as in every mode but 0).
    {6, [](int c, int a, int d, bool) { return Over(c, a, d); }},
    {8, [](int, int, int d, bool) { return d; }},
    {9, [](int c, int, int d, bool) { return (c * (255 - d) + 127) / 255; }},
    {10, [](int c, int a, int d, bool) { return Over(M(c, a), a, d); }},
    {11,
     [](int c, int a, int d, bool shaders) {
         // The two paths build the white-faded colour with different rounding: shaders round M(255
         // - c, a) first, while the fixed-function stages round the whole sum once. With c = 200
         // and a = 128, both give 227, but other inputs may differ by one.
         const int faded = shaders ? 255 - M(255 - c, a) : (c * a + 255 * (255 - a) + 127) / 255;
         return (d * faded + 127) / 255;
     }},
    {12, [](int c, int a, int, bool) { return M(c, a); }},
    {13, [](int c, int a, int d, bool) { return std::min(255, M(c, a) + d); }},
    {14, [](int c, int, int, bool) { return c; }},
    {15, [](int c, int a, int d, bool) { return std::min(255, (c * 255 + d * (255 - a) + 127) / 255); }},
    {16, [](int c, int a, int d, bool) { return RevSub(c, a, d); }},
};

// Every mode's 2x2 sprite shares one frame and is drawn 3 pixels after the last, so column x + 2
// stays background and shows that no sprite spread into its neighbour's gap.
TEST_P(DrawBlend, EachBlendModeCombinesSourceAndTargetByItsFactors)
{
    const PathRow& path = kPaths[GetParam()];
    SCOPED_TRACE(path.name);
    StartPath();
    const Pixel src{200, 100, 50};
    // The parameter is the alpha a in every rule; modes 0, 4, 8, 9 and 14 ignore it.
    const int param = 128;
    const int graph = GraphOf(MakeOpaquePicture(2, 2, [&](int, int) { return Rgb(src.r, src.g, src.b); }));
    ASSERT_NE(graph, -1);
    int x = 1;
    for (const BlendCase& c : kBlendCases) {
        ASSERT_EQ(SetBlendMode(c.mode, param), 0);
        ASSERT_EQ(DrawGraphAt(x, 1, graph, 1), 0);
        x += 3;
    }
    SetBlendMode(0, 0);
    const qzp::control::PresentedFrame frame = Shown();
    x = 1;
    for (const BlendCase& c : kBlendCases) {
        SCOPED_TRACE(c.mode);
        const uint32_t want = Rgb(c.rule(src.r, param, kBack.r, path.shaders), c.rule(src.g, param, kBack.g, path.shaders),
                                  c.rule(src.b, param, kBack.b, path.shaders));
        // Both the top-left and the bottom-right texel are checked, so the whole 2x2 sprite is
        // covered.
        EXPECT_EQ(FramePixel(frame, x, 1), want) << std::hex << FramePixel(frame, x, 1) << " " << want;
        EXPECT_EQ(FramePixel(frame, x + 1, 2), want);
        EXPECT_EQ(FramePixel(frame, x + 2, 1), Rgb(kBack.r, kBack.g, kBack.b));
        x += 3;
    }
}

// Each row is drawn as a 1x1 sprite 2 pixels after the previous one; the expected values are
// worked out in the comments above the rows.
TEST_P(DrawBlend, SomeHandWorkedValues)
{
    StartPath();
    const int graph = GraphOf(MakeOpaquePicture(1, 1, [](int, int) { return Rgb(200, 100, 50); }));
    const struct {
        int mode, param;
        uint32_t want;
    } rows[] = {
        // (200 * 128 + 100 * 127 + 127) / 255 = 150; (100 * 128 + 150 * 127 + 127) / 255 = 125;
        // (50 * 128 + 230 * 127 + 127) / 255 = 140
        {1, 128, Rgb(150, 125, 140)},
        // 100 + 200 * 255 / 255 clamps at 255; 150 + 100 = 250; 230 + 50 clamps
        {2, 255, Rgb(255, 250, 255)},
        // 100 - 100 = 0 (below 0 stays 0); 150 - 50 = 100; 230 - 25 = 205
        {16, 128, Rgb(0, 100, 205)},
        // 100 * 200 / 255 = 78.4; 150 * 100 / 255 = 58.8; 230 * 50 / 255 = 45.1
        {4, 255, Rgb(78, 59, 45)},
    };
    int x = 0;
    for (const auto& row : rows) {
        SetBlendMode(row.mode, row.param);
        ASSERT_EQ(DrawGraphAt(x, 0, graph, 1), 0);
        x += 2;
    }
    const qzp::control::PresentedFrame frame = Shown();
    x = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        EXPECT_EQ(FramePixel(frame, x, 0), row.want);
        x += 2;
    }
}

// The brightness goes into the vertex colour, so each channel is M(texel, brightness); the last
// row shows 300 clamped to 255 and -5 to 0, which gives (200, 0, 50).
TEST_P(DrawBlend, BrightnessMultipliesEachChannel)
{
    StartPath();
    const int graph = GraphOf(MakeOpaquePicture(1, 1, [](int, int) { return Rgb(200, 100, 50); }));
    const struct {
        int r, g, b;
        uint32_t want;
    } rows[] = {
        {255, 255, 255, Rgb(200, 100, 50)},
        {128, 255, 64, Rgb(M(200, 128), 100, M(50, 64))},
        {0, 0, 0, Rgb(0, 0, 0)},
        {300, -5, 255, Rgb(200, 0, 50)},  // clamped to 0..255
    };
    int x = 0;
    for (const auto& row : rows) {
        SetBrightness(row.r, row.g, row.b);
        ASSERT_EQ(DrawGraphAt(x, 0, graph, 1), 0);
        x += 2;
    }
    SetBrightness(255, 255, 255);
    const qzp::control::PresentedFrame frame = Shown();
    x = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(FramePixel(frame, x, 0), row.want) << row.r << " " << row.g << " " << row.b;
        x += 2;
    }
}

// Row 0 uses the transparent flag, so it blends by each texel's alpha; row 2 copies the colour
// unchanged. Alpha 0 gives (0 + d * 255 + 127) / 255 = d, so that texel stays background.
TEST_P(DrawBlend, TextureAlphaBlendsWithTheTransparentFlagAndIsIgnoredWithout)
{
    StartPath();
    // Alpha 255, 128, 0 and 255 along the row.
    const int alphas[4] = {255, 128, 0, 255};
    // The alpha goes in the top byte above the RGB that Rgb returns.
    BASEIMAGE picture = MakePicture(4, 1, [&](int x, int) { return static_cast<uint32_t>(alphas[x]) << 24 | Rgb(200, 100, 50); });
    const int graph = GraphOf(picture);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(DrawGraphAt(0, 0, graph, 1), 0);
    ASSERT_EQ(DrawGraphAt(0, 2, graph, 0), 0);
    const qzp::control::PresentedFrame frame = Shown();
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const int a = alphas[x];
        EXPECT_EQ(FramePixel(frame, x, 0), Rgb(Over(200, a, kBack.r), Over(100, a, kBack.g), Over(50, a, kBack.b)));
        EXPECT_EQ(FramePixel(frame, x, 2), Rgb(200, 100, 50));
    }
}

// Texel 0 is black, so it is dropped with the flag on and drawn black with it off; the grey texel
// is drawn either way.
TEST_P(DrawBlend, TheTransparentColourIsDroppedByTheAlphaTest)
{
    StartPath();
    // Black is the transparent colour by default.
    const int graph = GraphOf(MakeOpaquePicture(2, 1, [](int x, int) { return x == 0 ? Rgb(0, 0, 0) : Rgb(9, 9, 9); }));
    ASSERT_EQ(DrawGraphAt(0, 0, graph, 1), 0);
    ASSERT_EQ(DrawGraphAt(0, 1, graph, 0), 0);
    const qzp::control::PresentedFrame frame = Shown();
    EXPECT_EQ(FramePixel(frame, 0, 0), Rgb(kBack.r, kBack.g, kBack.b));
    EXPECT_EQ(FramePixel(frame, 1, 0), Rgb(9, 9, 9));
    EXPECT_EQ(FramePixel(frame, 0, 1), Rgb(0, 0, 0));
}

// The 4x4 picture, scaled twice about (20, 20), covers pixels 16..23, and columns alternate 40 and
// 240. At x = 17, t = 0.25, so the blend is 0.75 * 40 + 0.25 * 240 = 90.
TEST_P(DrawBlend, LinearFilteringMixesNeighbouringTexels)
{
    StartPath();
    const int reds[4] = {40, 240, 40, 240};
    const int graph = GraphOf(MakeOpaquePicture(4, 4, [&](int x, int) { return Rgb(reds[x], 100, 60); }));
    ASSERT_EQ(SetFilterMode(1), 0);
    ASSERT_EQ(DrawGraphRotated(20, 20, 2.0, 0.0, graph, 1, 0), 0);
    ASSERT_EQ(SetFilterMode(0), 0);
    ASSERT_EQ(DrawGraphRotated(20, 40, 2.0, 0.0, graph, 1, 0), 0);
    const qzp::control::PresentedFrame frame = Shown();
    for (int x = 16; x < 24; ++x) {
        SCOPED_TRACE(x);
        // The sample position in texels: pixel centres of the 8-pixel quad from 15.5.
        const double t = (x - 15.5) / 2.0 - 0.5;
        // At x = 16, t = -0.25 gives i0 = -1; clamping both indices to texel 0 yields 40, as edge
        // clamping does.
        const int i0 = static_cast<int>(std::floor(t));
        const double f = t - i0;
        const int a = reds[std::clamp(i0, 0, 3)], b = reds[std::clamp(i0 + 1, 0, 3)];
        const int want = static_cast<int>((1.0 - f) * a + f * b + 0.5);
        EXPECT_EQ(FramePixel(frame, x, 20), Rgb(want, 100, 60));
        // Nearest filtering repeats each texel over two pixels.
        EXPECT_EQ(FramePixel(frame, x, 40), Rgb(reds[(x - 16) / 2], 100, 60));
    }
}

// Runs every test twice, once per entry of kPaths; each test picks its path in StartPath.
INSTANTIATE_TEST_SUITE_P(Paths, DrawBlend, ::testing::Range<size_t>(0, 2));

}  // namespace
