// The vertex batch: quads queue up and reach the device in one DrawPrimitiveUP, flushed by
// a state change, a full array, a target change, a clear or a present.
//
// Calls are counted with the device's fault injection: FailCall("DrawPrimitiveUP", n) arms n
// failures and ArmedFaultCount drops to 0 once n calls were made; a failed call draws
// nothing, so the frame also shows which batch was the failing one.
#include "test_graph_fixture.h"

namespace {

using namespace graphtest;

class DrawBatch : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        Start(1);
        graph_ = GraphOf(MakeOpaquePicture(2, 2, [](int, int) { return Rgb(250, 240, 230); }));
        ASSERT_NE(graph_, -1);
        other_ = GraphOf(MakeOpaquePicture(2, 2, [](int, int) { return Rgb(20, 240, 30); }));
        ASSERT_NE(other_, -1);
    }
    int graph_ = -1, other_ = -1;
};

TEST_F(DrawBatch, SpritesQueueUntilSomethingForcesAFlush)
{
    const struct {
        const char* name;
        std::function<void(int graph, int other)> between;  // run between two draws of `graph`
        int queuedAfter;                                     // vertices queued after the second draw
    } rows[] = {
        {"nothing changes", [](int, int) {}, 12},
        {"the same blend mode again", [](int, int) { SetBlendMode(0, 0); }, 12},
        {"another blend mode", [](int, int) { SetBlendMode(1, 200); }, 6},
        {"another texture", [](int, int other) { DrawGraphAt(50, 50, other, 1); }, 6},
        // The brightness travels in the vertices; with the pixel shaders nothing on the
        // device changes, so nothing is flushed.
        {"the brightness stops being white", [](int, int) { SetBrightness(128, 128, 128); }, 12},
        {"the filter mode", [](int, int) { SetFilterMode(1); }, 6},
        {"the clip area", [](int, int) { SetClipArea(0, 0, 600, 400); }, 6},
        {"the draw target is selected again", [](int, int) { SelectDrawTarget(-2); }, 6},
        {"a clear", [](int, int) { ClearDrawTarget(nullptr); }, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetBlendMode(0, 0);
        SetBrightness(255, 255, 255);
        SetFilterMode(0);
        ASSERT_EQ(FlushDrawBatch(), 0);
        ASSERT_EQ(DrawGraphAt(0, 0, graph_, 1), 0);
        EXPECT_EQ(QueuedVertexCount(), 6);
        row.between(graph_, other_);
        ASSERT_EQ(DrawGraphAt(4, 0, graph_, 1), 0);
        EXPECT_EQ(QueuedVertexCount(), row.queuedAfter);
    }
    // Presenting draws the rest.
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(QueuedVertexCount(), 0);
}

TEST_F(DrawBatch, TwoSpritesOfOneTextureAreOneDrawCall)
{
    qzp::control::FailCall("DrawPrimitiveUP", 2);
    ASSERT_EQ(DrawGraphAt(0, 0, graph_, 1), 0);
    ASSERT_EQ(DrawGraphAt(4, 0, graph_, 1), 0);
    ASSERT_EQ(PresentScreen(), 0);
    // One call used one of the two armed failures: both sprites were in it, so neither shows.
    EXPECT_EQ(qzp::control::ArmedFaultCount(), 1);
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    EXPECT_EQ(FramePixel(frame, 0, 0), clear_);
    EXPECT_EQ(FramePixel(frame, 4, 0), clear_);
}

TEST_F(DrawBatch, ABlendChangeBetweenTwoSpritesMakesTwoCalls)
{
    qzp::control::FailCall("DrawPrimitiveUP", 1);
    ASSERT_EQ(DrawGraphAt(0, 0, graph_, 1), 0);
    SetBlendMode(2, 255);
    ASSERT_EQ(DrawGraphAt(4, 0, graph_, 1), 0);
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(qzp::control::ArmedFaultCount(), 0);
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    // The first call (the first sprite) failed; the second drew.
    EXPECT_EQ(FramePixel(frame, 0, 0), clear_);
    EXPECT_NE(FramePixel(frame, 4, 0), clear_);
}

TEST_F(DrawBatch, TheArrayHolds389QuadsAndFlushesBeforeThe390th)
{
    const int graph = GraphOf(MakeOpaquePicture(1, 1, [](int, int) { return Rgb(255, 255, 255); }));
    qzp::control::FailCall("DrawPrimitiveUP", 1);
    for (int i = 0; i < 390; ++i) {
        ASSERT_EQ(DrawGraphAt(i % 40, i / 40, graph, 1), 0);
        if (i == 388) {
            EXPECT_EQ(QueuedVertexCount(), 2334);
        }
    }
    // The 390th quad went into a fresh batch after the full one was flushed (and failed).
    EXPECT_EQ(QueuedVertexCount(), 6);
    EXPECT_EQ(qzp::control::ArmedFaultCount(), 0);
    ASSERT_EQ(PresentScreen(), 0);
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    for (int i = 0; i < 390; ++i) {
        const uint32_t want = i == 389 ? Rgb(255, 255, 255) : clear_;
        ASSERT_EQ(FramePixel(frame, i % 40, i / 40), want) << i;
    }
}

TEST_F(DrawBatch, WhiteBrightnessWithoutBlendingGivesOpaqueWhiteVertices)
{
    EXPECT_EQ(GetDrawDiffuse(), 0xFFFFFFFFu);
    SetBlendMode(1, 100);
    EXPECT_EQ(GetDrawDiffuse(), 0x64FFFFFFu);
    SetBrightness(1, 2, 3);
    EXPECT_EQ(GetDrawDiffuse(), 0x64010203u);
    SetBlendMode(0, 100);
    EXPECT_EQ(GetDrawDiffuse(), 0xFF010203u);
    SetBlendMode(1, 999);
    EXPECT_EQ(GetDrawDiffuse(), 0xFF010203u);  // the parameter is clamped to 255
}

}  // namespace
