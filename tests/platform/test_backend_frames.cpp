// The headless desktop keeps what the program presented: the last frame, and on request a
// numbered history of the last few.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Backend/QzpBackend.h"
#include "Control/QzpControl.h"
#include "QzTestPlatform.h"

using namespace qzp;

namespace {

// A frame of width x height whose pixels say where they are and which frame they belong
// to, rows `pitchPixels` apart, with the alpha byte and the padding set to junk.
std::vector<uint32_t> MakeFrame(int width, int height, int pitchPixels, uint32_t seed)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(pitchPixels) * height, 0xDEADBEEFu);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<size_t>(y) * pitchPixels + x] =
                0xA5000000u | ((seed & 0xFF) << 16) | (static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(x);
        }
    }
    return pixels;
}

// What the store must hold for MakeFrame(width, height, *, seed): packed rows, no alpha.
std::vector<uint32_t> Expected(int width, int height, uint32_t seed)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(((seed & 0xFF) << 16) | (static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(x));
        }
    }
    return pixels;
}

class HeadlessFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(platformtest::UseHeadlessWithClass("FrameTest", DefWindowProcA), 0);
        hwnd_ = platformtest::CreateSmallWindow("FrameTest");
        ASSERT_NE(hwnd_, nullptr);
    }
    void TearDown() override
    {
        control::KeepFrameHistory(0);
        platformtest::DestroyWindowAndClass(hwnd_, "FrameTest");
    }
    void Present(int width, int height, int pitchPixels, uint32_t seed)
    {
        std::vector<uint32_t> pixels = MakeFrame(width, height, pitchPixels, seed);
        Backend().presentFrame(hwnd_, pixels.data(), width, height, pitchPixels * 4);
    }
    HWND hwnd_ = nullptr;
};

}  // namespace

TEST_F(HeadlessFrames, TheHeadlessBackendSaysItKeepsFrames)
{
    EXPECT_STREQ(control::BackendName(), "headless");
    EXPECT_NE(control::BackendCapabilities() & kBackendKeepsFrames, 0u);
    EXPECT_EQ(control::BackendCapabilities() & kBackendShowsWindows, 0u);
}

TEST_F(HeadlessFrames, TheLastFrameIsKeptPackedWithoutAlpha)
{
    const long before = control::LastPresentedFrame().number;
    Present(7, 3, 9, 1);  // padded rows
    control::PresentedFrame frame = control::LastPresentedFrame();
    EXPECT_EQ(frame.number, before + 1);
    EXPECT_EQ(frame.hwnd, hwnd_);
    EXPECT_EQ(frame.width, 7);
    EXPECT_EQ(frame.height, 3);
    EXPECT_EQ(frame.pixels, Expected(7, 3, 1));

    // A smaller frame replaces it whole.
    Present(2, 2, 2, 2);
    frame = control::LastPresentedFrame();
    EXPECT_EQ(frame.number, before + 2);
    EXPECT_EQ(frame.width, 2);
    EXPECT_EQ(frame.pixels, Expected(2, 2, 2));
    // Without a history only the last frame is kept.
    EXPECT_TRUE(control::PresentedFrames().empty());
}

TEST_F(HeadlessFrames, FramesThatAreNoFramesAreIgnored)
{
    Present(4, 4, 4, 3);
    const control::PresentedFrame kept = control::LastPresentedFrame();
    std::vector<uint32_t> pixels = MakeFrame(4, 4, 4, 9);
    struct Bad {
        const uint32_t* pixels;
        int width, height, pitchBytes;
    };
    const Bad cases[] = {
        {nullptr, 4, 4, 16}, {pixels.data(), 0, 4, 16}, {pixels.data(), 4, -1, 16}, {pixels.data(), 4, 4, 12},
    };
    for (const Bad& c : cases) Backend().presentFrame(hwnd_, c.pixels, c.width, c.height, c.pitchBytes);
    const control::PresentedFrame after = control::LastPresentedFrame();
    EXPECT_EQ(after.number, kept.number);
    EXPECT_EQ(after.pixels, kept.pixels);
}

TEST_F(HeadlessFrames, AHistoryKeepsTheLastNFramesInOrder)
{
    control::KeepFrameHistory(3);
    for (uint32_t seed = 10; seed < 15; ++seed) Present(3, 2, 3, seed);
    const long last = control::LastPresentedFrame().number;
    std::vector<control::PresentedFrame> frames = control::PresentedFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].number, last - 2 + static_cast<long>(i));
        EXPECT_EQ(frames[i].pixels, Expected(3, 2, 12 + static_cast<uint32_t>(i)));
    }

    // A shorter history drops the oldest frames; none keeps none, but the last frame stays.
    control::KeepFrameHistory(1);
    frames = control::PresentedFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].number, last);
    control::KeepFrameHistory(0);
    Present(3, 2, 3, 20);
    EXPECT_TRUE(control::PresentedFrames().empty());
    EXPECT_EQ(control::LastPresentedFrame().pixels, Expected(3, 2, 20));
}
