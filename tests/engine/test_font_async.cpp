// Fonts created with asynchronous loading on: the handle comes back at once and is refused
// while its job runs, then draws like a font made at once; a creation that fails deletes the
// handle; the default font is always made at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "QzASyncLoad.h"
#include "QzFont.h"
#include "QzGraphics.h"
#include "QzHandle.h"
#include "Control/QzpControl.h"
#include "Control/QzpControlDevice.h"
#include "test_graphics_fixture.h"

namespace {

class FontAsync : public graphicstest::GraphicsTest {
protected:
    void TearDown() override
    {
        SetUseAsyncLoad(0);
        graphicstest::GraphicsTest::TearDown();
    }
    // Runs the main thread's loader step until `done` holds; loader threads run at the
    // lowest priority, so they get real time on a busy machine.
    template <class Done>
    static bool ServeUntil(Done done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            ServiceAsyncLoad();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    static std::vector<uint32_t> DrawFrame(int font)
    {
        EXPECT_EQ(ClearDrawTarget(nullptr), 0);
        EXPECT_EQ(DrawTextToHandle(8, 9, "Async 123", MakeScreenColor(255, 255, 255), font, 0, 0), 0);
        EXPECT_EQ(PresentScreen(), 0);
        const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
        std::vector<uint32_t> pixels;
        for (uint32_t p : frame.pixels) pixels.push_back(p & 0xFFFFFFu);
        return pixels;
    }
};

TEST_F(FontAsync, AQueuedFontIsRefusedWhileLoadingThenDrawsLikeOneMadeAtOnce)
{
    for (int direct3D : {1, 0}) {
        SCOPED_TRACE(direct3D);
        ASSERT_EQ(SetUseDirect3D(direct3D), 0);
        ASSERT_EQ(EngineInit(), 0);
        const int type = direct3D != 0 ? 2 : 3;
        const int now = CreateFontToHandle(nullptr, 24, 4, type, -1, -1, 0, -1);
        ASSERT_NE(now, -1);

        SetUseAsyncLoad(1);
        const int queued = CreateFontToHandle(nullptr, 24, 4, type, -1, -1, 0, -1);
        ASSERT_NE(queued, -1);
        // The job needs the main thread for the cache, so it cannot end before a service step.
        EXPECT_EQ(IsHandleLoading(queued), 1);
        EXPECT_EQ(GetFontSizeToHandle(queued), -1);
        EXPECT_EQ(SetFontSpacingToHandle(1, queued), -1);
        EXPECT_EQ(MeasureTextToHandle("abc", -1, queued, 0), -1);
        EXPECT_EQ(DrawTextToHandle(0, 0, "abc", MakeScreenColor(255, 255, 255), queued, 0, 0), -1);
        EXPECT_EQ(FreeFontHandle(queued), -1);

        // The default font is made at once even now.
        ASSERT_EQ(SetDefaultFontSize(30), 0);
        const int standard = GetStandardFontHandle();
        ASSERT_NE(standard, -1);
        EXPECT_EQ(IsHandleLoading(standard), 0);
        EXPECT_EQ(GetFontSizeToHandle(standard), 30);

        ASSERT_TRUE(ServeUntil([&] { return IsHandleLoading(queued) == 0; }));
        EXPECT_EQ(GetHandleLoadResult(queued), 0);
        EXPECT_EQ(GetFontSizeToHandle(queued), 24);
        EXPECT_EQ(GetFontTypeToHandle(queued), type);
        EXPECT_EQ(GetFontUsesTextureToHandle(queued), direct3D);
        EXPECT_EQ(MeasureTextToHandle("Async 123", -1, queued, 0), MeasureTextToHandle("Async 123", -1, now, 0));
        SetUseAsyncLoad(0);

        const std::vector<uint32_t> expected = DrawFrame(now);
        const std::vector<uint32_t> drawn = DrawFrame(queued);
        ASSERT_EQ(drawn.size(), expected.size());
        int lit = 0, differing = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            lit += drawn[i] != 0 ? 1 : 0;
            differing += drawn[i] != expected[i] ? 1 : 0;
        }
        EXPECT_GT(lit, 100);
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(FreeFontHandle(queued), 0);
        EngineEnd();
    }
}

TEST_F(FontAsync, AFailingCreationDeletesTheHandle)
{
    const struct {
        const char* call;
        const char* message;
    } faults[] = {
        {"CreateFontA", "フォントの作成に失敗しました"},
        {"CreateCompatibleDC", "ＤＣの取得に失敗しました"},
    };
    ASSERT_EQ(EngineInit(), 0);
    SetUseAsyncLoad(1);
    const int fonts = GetHandleTable(HandleTypeFont)->count;
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.call);
        qzp::control::FailCall(fault.call);
        const int font = CreateFontToHandle(nullptr, 20, 4, 0, -1, -1, 0, -1);
        ASSERT_NE(font, -1);
        ASSERT_TRUE(ServeUntil([&] { return GetHandleRecord(font) == nullptr; }));
        EXPECT_EQ(GetFontSizeToHandle(font), -1);
        EXPECT_TRUE(HasLine(fault.message));
        qzp::control::ClearFaults();
    }
    EXPECT_EQ(GetHandleTable(HandleTypeFont)->count, fonts);
    // Without a fault the same creation gives a font.
    const int font = CreateFontToHandle(nullptr, 20, 4, 0, -1, -1, 0, -1);
    ASSERT_NE(font, -1);
    ASSERT_TRUE(ServeUntil([&] { return IsHandleLoading(font) == 0; }));
    EXPECT_EQ(GetFontSizeToHandle(font), 20);
    EXPECT_EQ(GetHandleTable(HandleTypeFont)->count, fonts + 1);
}

}  // namespace
