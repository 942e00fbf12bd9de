// Draw settings that reach the device as render and sampler states of their own: the
// program's alpha test (a comparison and reference replacing the engine's choice, -1 going
// back to it) and anisotropic filtering with its maximum. Both are checked in the states the
// device holds and in the pixels drawn with them, on the pixel-shader path and on the
// fixed-function stages, and again after a lost device.
#include <algorithm>
#include <cmath>

#include "test_graph_fixture.h"

namespace {

using namespace graphtest;

struct PathRow {
    const char* name;
    bool shaders;
};
const PathRow kPaths[] = {{"pixel shaders", true}, {"fixed-function stages", false}};

constexpr uint32_t kBack = 0x6496E6u;  // 100, 150, 230

int Over(int c, int a, int d) { return std::min(255, (c * a + d * (255 - a) + 127) / 255); }
uint32_t OverRgb(uint32_t c, int a, uint32_t d)
{
    return Rgb(Over(static_cast<int>(c >> 16), a, static_cast<int>(d >> 16)),
               Over(static_cast<int>((c >> 8) & 0xFF), a, static_cast<int>((d >> 8) & 0xFF)),
               Over(static_cast<int>(c & 0xFF), a, static_cast<int>(d & 0xFF)));
}

// One row of texels with graded alpha around the reference, each of its own colour.
const int kAlphas[] = {0, 1, 64, 127, 128, 129, 200, 254, 255};
constexpr int kTexels = static_cast<int>(sizeof(kAlphas) / sizeof(kAlphas[0]));
uint32_t TexelColour(int x) { return Rgb(20 + x * 25, 240 - x * 20, 60); }

class DrawAlphaTest : public GraphTest, public ::testing::WithParamInterface<size_t> {
protected:
    void StartPath()
    {
        if (!kPaths[GetParam()].shaders) {
            qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
            caps.PixelShaderVersion = qzp::D3DPS_VERSION(1, 1);
            caps.VertexShaderVersion = 0xFFFE0101u;
            qzp::control::SetDeviceCaps(caps);
        }
        Start(1, kBack);
        ASSERT_EQ(g_device.useProgrammableShaders, kPaths[GetParam()].shaders ? 1 : 0);
    }
    static int GradedGraph()
    {
        return GraphOf(MakePicture(kTexels, 1, [](int x, int) {
            return static_cast<uint32_t>(kAlphas[x]) << 24 | TexelColour(x);
        }));
    }
    static qzp::DWORD RenderState(qzp::D3DRENDERSTATETYPE state)
    {
        qzp::DWORD value = 0xDEADBEEFu;
        EXPECT_EQ(g_device.device->GetRenderState(state, &value), qzp::D3D_OK);
        return value;
    }
    static qzp::DWORD SamplerState(int sampler, qzp::D3DSAMPLERSTATETYPE state)
    {
        qzp::DWORD value = 0xDEADBEEFu;
        EXPECT_EQ(g_device.device->GetSamplerState(static_cast<qzp::DWORD>(sampler), state, &value), qzp::D3D_OK);
        return value;
    }
};

// ---- The program's alpha test -------------------------------------------------------------

bool Passes(int func, int alpha, int ref)
{
    switch (func) {
    case qzp::D3DCMP_NEVER: return false;
    case qzp::D3DCMP_LESS: return alpha < ref;
    case qzp::D3DCMP_EQUAL: return alpha == ref;
    case qzp::D3DCMP_LESSEQUAL: return alpha <= ref;
    case qzp::D3DCMP_GREATER: return alpha > ref;
    case qzp::D3DCMP_NOTEQUAL: return alpha != ref;
    case qzp::D3DCMP_GREATEREQUAL: return alpha >= ref;
    default: return true;
    }
}

struct TestCase {
    int blendMode;
    int func, reference;  // as given to SetAlphaTestMode
    int sentReference;    // what reaches the device (clamped to 0..255)
};
const TestCase kCases[] = {
    // Blend mode 14 copies the source: a kept texel shows its own colour exactly.
    {14, qzp::D3DCMP_GREATER, 128, 128},     {14, qzp::D3DCMP_GREATEREQUAL, 128, 128},
    {14, qzp::D3DCMP_LESS, 128, 128},        {14, qzp::D3DCMP_LESSEQUAL, 127, 127},
    {14, qzp::D3DCMP_EQUAL, 200, 200},       {14, qzp::D3DCMP_NOTEQUAL, 255, 255},
    {14, qzp::D3DCMP_NEVER, 0, 0},           {14, qzp::D3DCMP_ALWAYS, 0, 0},
    // References outside 0..255 are clamped.
    {14, qzp::D3DCMP_GREATER, 300, 255},     {14, qzp::D3DCMP_LESS, -5, 0},
    {14, qzp::D3DCMP_GREATEREQUAL, -9, 0},
    // Blend mode 0 with the transparent flag blends kept texels by their alpha.
    {0, qzp::D3DCMP_GREATER, 128, 128},      {0, qzp::D3DCMP_LESSEQUAL, 64, 64},
};

TEST_P(DrawAlphaTest, TheProgramsComparisonKeepsExactlyTheTexelsThatPassIt)
{
    SCOPED_TRACE(kPaths[GetParam()].name);
    StartPath();
    const int graph = GradedGraph();
    ASSERT_NE(graph, -1);
    int y = 1;
    for (const TestCase& c : kCases) {
        ASSERT_EQ(SetBlendMode(c.blendMode, 255), 0);
        ASSERT_EQ(SetAlphaTestMode(c.func, c.reference), 0);
        ASSERT_EQ(DrawGraphAt(2, y, graph, 1), 0);
        ASSERT_EQ(FlushDrawBatch(), 0);
        EXPECT_EQ(RenderState(qzp::D3DRS_ALPHATESTENABLE), 1u);
        EXPECT_EQ(RenderState(qzp::D3DRS_ALPHAFUNC), static_cast<qzp::DWORD>(c.func));
        EXPECT_EQ(RenderState(qzp::D3DRS_ALPHAREF), static_cast<qzp::DWORD>(c.sentReference));
        y += 2;
    }
    const qzp::control::PresentedFrame frame = Shown();
    y = 1;
    for (const TestCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.blendMode << " func " << c.func << " ref " << c.reference);
        for (int x = 0; x < kTexels; ++x) {
            const int a = kAlphas[x];
            uint32_t want = kBack;
            if (Passes(c.func, a, c.sentReference)) want = c.blendMode == 14 ? TexelColour(x) : OverRgb(TexelColour(x), a, kBack);
            EXPECT_EQ(FramePixel(frame, 2 + x, y), want) << "alpha " << a;
        }
        EXPECT_EQ(FramePixel(frame, 2 + kTexels, y), kBack);
        y += 2;
    }
}

TEST_P(DrawAlphaTest, MinusOneGoesBackToTheEnginesOwnTest)
{
    SCOPED_TRACE(kPaths[GetParam()].name);
    StartPath();
    const int graded = GradedGraph();
    // A picture without alpha: black is the transparent colour, dropped by the engine's alpha
    // test (reference 16, greater) with blending off.
    const int keyed = GraphOf(MakeOpaquePicture(4, 1, [](int x, int) { return x % 2 == 0 ? Rgb(0, 0, 0) : Rgb(9, 99, 199); }));
    ASSERT_NE(graded, -1);
    ASSERT_NE(keyed, -1);
    ASSERT_EQ(SetBlendMode(14, 255), 0);
    ASSERT_EQ(SetAlphaTestMode(qzp::D3DCMP_GREATER, 128), 0);
    ASSERT_EQ(DrawGraphAt(2, 1, graded, 1), 0);
    ASSERT_EQ(SetAlphaTestMode(-1, 128), 0);
    ASSERT_EQ(DrawGraphAt(2, 3, graded, 1), 0);
    ASSERT_EQ(FlushDrawBatch(), 0);
    // Blend mode 14 blends: the engine's test drops only alpha 0.
    EXPECT_EQ(RenderState(qzp::D3DRS_ALPHAFUNC), static_cast<qzp::DWORD>(qzp::D3DCMP_GREATER));
    EXPECT_EQ(RenderState(qzp::D3DRS_ALPHAREF), 0u);
    ASSERT_EQ(SetBlendMode(0, 0), 0);
    ASSERT_EQ(SetAlphaTestMode(qzp::D3DCMP_ALWAYS, 0), 0);
    ASSERT_EQ(DrawGraphAt(2, 5, keyed, 1), 0);
    ASSERT_EQ(SetAlphaTestMode(-1, 0), 0);
    ASSERT_EQ(DrawGraphAt(2, 7, keyed, 1), 0);
    ASSERT_EQ(FlushDrawBatch(), 0);
    EXPECT_EQ(RenderState(qzp::D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(RenderState(qzp::D3DRS_ALPHAREF), 16u);
    // Without the transparent flag and without blending the engine's test is off.
    ASSERT_EQ(DrawGraphAt(2, 9, keyed, 0), 0);
    ASSERT_EQ(FlushDrawBatch(), 0);
    EXPECT_EQ(RenderState(qzp::D3DRS_ALPHATESTENABLE), 0u);

    const qzp::control::PresentedFrame frame = Shown();
    for (int x = 0; x < kTexels; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(FramePixel(frame, 2 + x, 1), kAlphas[x] > 128 ? TexelColour(x) : kBack);
        EXPECT_EQ(FramePixel(frame, 2 + x, 3), kAlphas[x] > 0 ? TexelColour(x) : kBack);
    }
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const uint32_t texel = x % 2 == 0 ? Rgb(0, 0, 0) : Rgb(9, 99, 199);
        EXPECT_EQ(FramePixel(frame, 2 + x, 5), texel);
        EXPECT_EQ(FramePixel(frame, 2 + x, 7), x % 2 == 0 ? kBack : texel);
        EXPECT_EQ(FramePixel(frame, 2 + x, 9), texel);
    }
}

TEST_P(DrawAlphaTest, TheProgramsTestIsSentAgainToTheDeviceMadeAfterALoss)
{
    SCOPED_TRACE(kPaths[GetParam()].name);
    StartPath();
    const int graph = GradedGraph();
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SetBlendMode(14, 255), 0);
    ASSERT_EQ(SetAlphaTestMode(qzp::D3DCMP_LESS, 129), 0);
    ASSERT_EQ(DrawGraphAt(2, 1, graph, 1), 0);
    ASSERT_EQ(PresentScreen(), 0);

    ASSERT_NO_FATAL_FAILURE(LoseAndRestoreDevice());
    EXPECT_EQ(CountLines("Direct3DDevice9 の解放 2"), 1);

    SetClearColor(100, 150, 230);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawGraphAt(2, 1, graph, 1), 0);
    ASSERT_EQ(FlushDrawBatch(), 0);
    EXPECT_EQ(RenderState(qzp::D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(RenderState(qzp::D3DRS_ALPHAFUNC), static_cast<qzp::DWORD>(qzp::D3DCMP_LESS));
    EXPECT_EQ(RenderState(qzp::D3DRS_ALPHAREF), 129u);
    const qzp::control::PresentedFrame frame = Shown();
    for (int x = 0; x < kTexels; ++x) {
        EXPECT_EQ(FramePixel(frame, 2 + x, 1), kAlphas[x] < 129 ? TexelColour(x) : kBack) << "alpha " << kAlphas[x];
    }
}

// ---- Anisotropic filtering ----------------------------------------------------------------

// The filters of the first four samplers: magnification, minification, mip.
void ExpectFilters(qzp::DWORD mag, qzp::DWORD min, qzp::DWORD mip, qzp::DWORD maxAnisotropy)
{
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        qzp::DWORD v[4] = {};
        const qzp::D3DSAMPLERSTATETYPE states[4] = {qzp::D3DSAMP_MAGFILTER, qzp::D3DSAMP_MINFILTER,
                                                    qzp::D3DSAMP_MIPFILTER, qzp::D3DSAMP_MAXANISOTROPY};
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(g_device.device->GetSamplerState(static_cast<qzp::DWORD>(s), states[i], &v[i]), qzp::D3D_OK);
        }
        EXPECT_EQ(v[0], mag);
        EXPECT_EQ(v[1], min);
        EXPECT_EQ(v[2], mip);
        if (maxAnisotropy != 0) {
            EXPECT_EQ(v[3], maxAnisotropy);
        }
    }
}

TEST_P(DrawAlphaTest, AnisotropicFilteringSendsItsFiltersAndMaximumToEveryDevice)
{
    StartPath();
    using namespace qzp;
    // The maximum set beforehand waits for the mode.
    ASSERT_EQ(SetMaxAnisotropy(4), 0);
    ExpectFilters(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, 0);
    ASSERT_EQ(SetFilterMode(2), 0);
    ExpectFilters(D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 4);
    // In the mode a new maximum is sent at once; below 1 it is 1.
    ASSERT_EQ(SetMaxAnisotropy(16), 0);
    ExpectFilters(D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 16);
    ASSERT_EQ(SetMaxAnisotropy(0), 0);
    ExpectFilters(D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 1);
    ASSERT_EQ(SetMaxAnisotropy(8), 0);
    ASSERT_EQ(SetFilterMode(1), 0);
    ExpectFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE, 0);
    ASSERT_EQ(SetFilterMode(2), 0);
    ExpectFilters(D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 8);

    // A new device gets the mode and the maximum again.
    ASSERT_NO_FATAL_FAILURE(LoseAndRestoreDevice());
    EXPECT_EQ(CountLines("Direct3DDevice9 の解放 2"), 1);
    ExpectFilters(D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 8);
    const int graph = GraphOf(MakeOpaquePicture(2, 2, [](int x, int y) { return Rgb(50 + x * 100, 60 + y * 100, 70); }));
    ASSERT_EQ(DrawGraphRotated(20, 20, 2.0, 0.0, graph, 1, 0), 0);
    ASSERT_EQ(FlushDrawBatch(), 0);
    ExpectFilters(D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 8);
}

// The device samples anisotropically as it samples linearly (one bilinear sample of level 0,
// magnifying or minifying): p = u * width - 0.5 texels, mixing texels floor(p) and
// floor(p) + 1 (clamped to the texture) by the fraction.
int Linear(const int* texels, int count, double p)
{
    const int i0 = static_cast<int>(std::floor(p));
    const double f = p - i0;
    const int a = texels[std::clamp(i0, 0, count - 1)], b = texels[std::clamp(i0 + 1, 0, count - 1)];
    return static_cast<int>((1.0 - f) * a + f * b + 0.5);
}

TEST_P(DrawAlphaTest, AnisotropicDrawsGiveTheLinearSamplesMagnifiedAndMinified)
{
    StartPath();
    const int reds[8] = {40, 240, 40, 240, 0, 100, 200, 255};
    const int graph = GraphOf(MakeOpaquePicture(8, 8, [&](int x, int) { return Rgb(reds[x], 100, 60); }));
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SetMaxAnisotropy(16), 0);
    const int modes[3] = {2, 1, 0};
    for (int m = 0; m < 3; ++m) {
        ASSERT_EQ(SetFilterMode(modes[m]), 0);
        // Twice the size about (40, 40 + 60 m): 16 pixels from 31.5. Half the size about
        // (100, 40 + 60 m): 4 pixels from 97.5.
        ASSERT_EQ(DrawGraphRotated(40, 40 + 60 * m, 2.0, 0.0, graph, 1, 0), 0);
        ASSERT_EQ(DrawGraphRotated(100, 40 + 60 * m, 0.5, 0.0, graph, 1, 0), 0);
    }
    const qzp::control::PresentedFrame frame = Shown();
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(modes[m]);
        const int y = 40 + 60 * m;
        for (int x = 32; x < 48; ++x) {
            const double p = (x - 31.5) / 2.0 - 0.5;
            const int want = modes[m] == 0 ? reds[(x - 32) / 2] : Linear(reds, 8, p);
            EXPECT_EQ(FramePixel(frame, x, y), Rgb(want, 100, 60)) << "magnified x " << x;
        }
        for (int x = 98; x < 102; ++x) {
            // Texel position of the pixel centre: (x - 97.5) * 2; linear mixes the pair at
            // half weight, point takes the right one of the pair.
            const double p = (x - 97.5) * 2.0 - 0.5;
            const int want = modes[m] == 0 ? reds[(x - 98) * 2 + 1] : Linear(reds, 8, p);
            EXPECT_EQ(FramePixel(frame, x, y), Rgb(want, 100, 60)) << "minified x " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DrawAlphaTest, ::testing::Range<size_t>(0, 2));

}  // namespace
