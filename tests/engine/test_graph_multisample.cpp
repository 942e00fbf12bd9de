// Drawable graphics that multisample: they draw into a multisample surface of their texture's
// size, negotiated down to what the device offers, and what was drawn reaches the texture when
// drawing moves to another target. A device that offers no multisampling gives plain drawable
// graphics; a refused surface fails the graphic with the engine's message; a lost device
// gives the surface back.
#include <string>
#include <vector>

#include "QzGraph.h"
#include "QzScreen.h"
#include "test_graph_fixture.h"

using namespace graphicstest;
using namespace graphtest;

namespace {

class GraphMultiSample : public GraphTest {
protected:
    // The multisample type of the surface drawing goes to while `graph` is the target.
    static int TargetSampleType(int graph)
    {
        if (SelectDrawTarget(graph) != 0) return -1;
        qzp::IDirect3DSurface9* surface = CurrentTargetSurface();
        qzp::D3DSURFACE_DESC desc{};
        if (surface == nullptr || surface->GetDesc(&desc) != qzp::D3D_OK) return -1;
        return static_cast<int>(desc.MultiSampleType);
    }

    // Draws a box into `graph` (cleared to a dark colour), moves to the back screen and draws
    // the graphic there at (100, 100); the frame must show the box.
    void ExpectDrawingReachesTheTexture(int graph)
    {
        ASSERT_EQ(SelectDrawTarget(graph), 0);
        SetClearColor(10, 20, 30);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        ASSERT_EQ(DrawFilledBox(2, 2, 6, 4, MakeScreenColor(200, 210, 220)), 0);
        ASSERT_EQ(SelectDrawTarget(-2), 0);
        SetClearColor(0, 0, 0);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        ASSERT_EQ(DrawGraphAt(100, 100, graph, 0), 0);
        ExpectRegion(Shown(), 98, 98, 110, 110, [](int x, int y) {
            if (x < 100 || y < 100 || x >= 108 || y >= 108) return Rgb(0, 0, 0);
            return x >= 102 && x < 106 && y >= 102 && y < 104 ? Rgb(200, 210, 220) : Rgb(10, 20, 30);
        });
    }
};

TEST_F(GraphMultiSample, TheTypeIsNegotiatedDownToWhatTheDeviceOffers)
{
    const struct {
        int offered, asked, expected;
    } cases[] = {
        {4, 4, 4},  // granted
        {2, 8, 2},  // lowered to the device's best
        {0, 4, 0},  // none offered: a plain drawable graphic
        {4, 0, 0},  // none asked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("offered " + std::to_string(c.offered) + ", asked " + std::to_string(c.asked));
        qzp::control::SetMultiSampleLimit(c.offered);
        Start(1);
        ASSERT_EQ(SetGraphMultiSample(c.asked, 0), 0);
        const int graph = MakeDrawableGraph(8, 8, 0);
        ASSERT_NE(graph, -1);
        EXPECT_EQ(TargetSampleType(graph), c.expected);
        ASSERT_NO_FATAL_FAILURE(ExpectDrawingReachesTheTexture(graph));
        EngineEnd();
        qzp::control::ResetDeviceCaps();
    }
}

TEST_F(GraphMultiSample, AnImageTransferredIntoTheGraphicIsDrawnOnFromTheMultisampleSurface)
{
    // The picture sent into a multisampling graphic lands on the surface drawing goes to, so a
    // box drawn over it and resolved keeps the rest of the picture.
    qzp::control::SetMultiSampleLimit(4);
    Start(1);
    ASSERT_EQ(SetGraphMultiSample(4, 0), 0);
    ASSERT_EQ(SetGraphDrawable(1), 0);
    BASEIMAGE picture = MakeOpaquePicture(4, 4, Texel4);
    const int graph = CreateGraphFromBaseImage(&picture, nullptr);
    FreeBaseImage(&picture);
    ASSERT_EQ(SetGraphDrawable(0), 0);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(TargetSampleType(graph), 4);
    ASSERT_EQ(DrawFilledBox(0, 0, 1, 1, MakeScreenColor(255, 0, 0)), 0);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(DrawGraphAt(40, 40, graph, 0), 0);
    ExpectRegion(Shown(), 40, 40, 44, 44, [](int x, int y) {
        return x == 40 && y == 40 ? Rgb(255, 0, 0) : Texel4(x - 40, y - 40);
    });
}

TEST_F(GraphMultiSample, ARefusedMultisampleSurfaceFailsTheGraphic)
{
    qzp::control::SetMultiSampleLimit(4);
    Start(1);
    ASSERT_EQ(SetGraphMultiSample(4, 0), 0);
    qzp::control::FailCall("CreateRenderTarget");
    EXPECT_EQ(MakeDrawableGraph(8, 8, 0), -1);
    qzp::control::ClearFaults();
    EXPECT_NE(MakeDrawableGraph(8, 8, 0), -1);
    EXPECT_EQ(CountLines("書き込み専用サーフェスの作成に失敗しました"), 1);
}

TEST_F(GraphMultiSample, ALostDeviceGivesTheMultisampleSurfaceBack)
{
    qzp::control::SetMultiSampleLimit(4);
    Start(1);
    ASSERT_EQ(SetGraphMultiSample(4, 0), 0);
    const int graph = MakeDrawableGraph(8, 8, 0);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SelectDrawTarget(-2), 0);

    ASSERT_NO_FATAL_FAILURE(LoseAndRestoreDevice());
    ASSERT_EQ(IsGraphicsDeviceLost(), 0);

    EXPECT_EQ(TargetSampleType(graph), 4);
    ASSERT_NO_FATAL_FAILURE(ExpectDrawingReachesTheTexture(graph));
}

}  // namespace
