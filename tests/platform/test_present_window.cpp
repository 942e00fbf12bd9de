// Pictures shown in part of a window's client area (PresentToWindow) on the headless
// desktop, read back through the presented frame: crops, scaling up and down, destination
// offsets and clipping, what lies outside the destination, and the placements that are
// refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Control/QzpControl.h"
#include "QzTestPlatform.h"
#include "Window/QzpPresent.h"
#include "Window/QzpWindow.h"

using namespace qzp;

namespace {

// Client size of the test popup. SetUp checks that the client rectangle of a window created at
// this size matches it.
constexpr int kClientWidth = 8;
constexpr int kClientHeight = 8;
// Background colour with a zero top byte, so it compares equal to presented pixels.
constexpr uint32_t kBackground = 0x00ABCDEFu;

// Picture pixel (x, y): 0x00C0yyxx with junk in the top byte, which is not shown.
uint32_t P(int x, int y) { return 0x00C00000u | (static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(x); }

// A width x height picture of P values, rows `pitch` pixels apart with junk padding.
std::vector<uint32_t> Picture(int width, int height, int pitch)
{
    // Padding pixels past the row width get a filler value. They lie outside the picture and must
    // not appear in any frame.
    std::vector<uint32_t> pixels(static_cast<size_t>(pitch) * height, 0xEE00EE00u);
    for (int y = 0; y < height; ++y) {
        // Each real pixel is its P value with 0x5A in the top byte. A frame that kept the top byte
        // would therefore fail the comparisons against P.
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * pitch + x] = P(x, y) | 0x5A000000u;
    }
    return pixels;
}

// One expected frame pixel: its client-area position and its value.
struct Pixel {
    int x, y;
    uint32_t value;
};

class PresentToWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(platformtest::UseHeadlessWithClass("PresentTest", DefWindowProcA), 0);
        // The popup is created at 8x8, and the asserts below confirm the client area is also 8x8.
        hwnd_ = CreateWindowExA(0, "PresentTest", "p", WS_POPUP, 0, 0, kClientWidth, kClientHeight, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        RECT client{};
        ASSERT_TRUE(GetClientRect(hwnd_, &client));
        ASSERT_EQ(client.right, kClientWidth);
        ASSERT_EQ(client.bottom, kClientHeight);
    }
    void TearDown() override { platformtest::DestroyWindowAndClass(hwnd_, "PresentTest"); }

    // Fills the whole client area with the background colour through a whole present.
    void ShowBackground()
    {
        // Null source and destination rectangles present the whole picture over the whole client
        // area. The pitch equals the row width, 32 bytes.
        std::vector<uint32_t> plain(kClientWidth * kClientHeight, kBackground);
        ASSERT_TRUE(PresentToWindow(hwnd_, plain.data(), kClientWidth, kClientHeight, kClientWidth * 4, nullptr,
                                    nullptr));
    }
    // The background with the given pixels changed.
    static std::vector<uint32_t> BackgroundWith(const std::vector<Pixel>& changed)
    {
        std::vector<uint32_t> expected(kClientWidth * kClientHeight, kBackground);
        // Row-major index y*width+x. For example, Pixel {5, 6} lands at 6*8+5 = 53.
        for (const Pixel& p : changed) expected[static_cast<size_t>(p.y) * kClientWidth + p.x] = p.value;
        return expected;
    }
    HWND hwnd_ = nullptr;
};

}  // namespace

TEST_F(PresentToWindowTest, AWholePictureOfClientSizeIsShownAsItIs)
{
    // Frame numbers count presents, and exactly one more is expected after one call.
    const long before = control::LastPresentedFrame().number;
    // The pitch is 11 pixels (44 bytes) instead of 8. Rows must therefore be read by pitch, and
    // the 3 padding pixels per row must not show.
    std::vector<uint32_t> picture = Picture(kClientWidth, kClientHeight, kClientWidth + 3);
    ASSERT_TRUE(PresentToWindow(hwnd_, picture.data(), kClientWidth, kClientHeight, (kClientWidth + 3) * 4, nullptr,
                                nullptr));
    const control::PresentedFrame frame = control::LastPresentedFrame();
    EXPECT_EQ(frame.number, before + 1);  // one present, one frame
    EXPECT_EQ(frame.hwnd, hwnd_);
    ASSERT_EQ(frame.width, kClientWidth);
    ASSERT_EQ(frame.height, kClientHeight);
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) EXPECT_EQ(frame.pixels[y * kClientWidth + x], P(x, y)) << x << "," << y;
    }
}

// Each case shows part of a 4x4 picture over the background; the changed pixels are worked
// out by hand from "the source pixel under each destination pixel's centre".
TEST_F(PresentToWindowTest, PlacementsShowTheRightPixelsAndKeepTheRest)
{
    // One placement: source and destination rectangles, and the frame pixels expected to differ
    // from the background.
    struct Case {
        const char* name;
        RECT source;
        RECT dest;
        std::vector<Pixel> changed;
    };
    // Worked example, 2x down: destination 1..3 from source 0..4 scales by 2. Destination pixel
    // 1's centre is 0.5 into the destination, so it reads source 1.0, column 1; the next centre,
    // 1.5, reads column 3. In 3 to 2 across, the centres map to 0.75 and 2.25, giving columns 0
    // and 2. In destination before the client area, pixel 0 sits 3.5 into the destination and
    // reads column 3. Destination parts outside the client area, or over source beyond the
    // picture, stay background.
    const std::vector<Case> cases = {
        {"crop unscaled", {1, 1, 3, 3}, {0, 0, 2, 2}, {{0, 0, P(1, 1)}, {1, 0, P(2, 1)}, {0, 1, P(1, 2)}, {1, 1, P(2, 2)}}},
        {"crop to an offset", {2, 3, 4, 4}, {5, 6, 7, 7}, {{5, 6, P(2, 3)}, {6, 6, P(3, 3)}}},
        {"2x up",
         {0, 0, 2, 2},
         {2, 2, 6, 6},
         {{2, 2, P(0, 0)}, {3, 2, P(0, 0)}, {4, 2, P(1, 0)}, {5, 2, P(1, 0)},
          {2, 3, P(0, 0)}, {3, 3, P(0, 0)}, {4, 3, P(1, 0)}, {5, 3, P(1, 0)},
          {2, 4, P(0, 1)}, {3, 4, P(0, 1)}, {4, 4, P(1, 1)}, {5, 4, P(1, 1)},
          {2, 5, P(0, 1)}, {3, 5, P(0, 1)}, {4, 5, P(1, 1)}, {5, 5, P(1, 1)}}},
        {"2x down", {0, 0, 4, 4}, {1, 1, 3, 3}, {{1, 1, P(1, 1)}, {2, 1, P(3, 1)}, {1, 2, P(1, 3)}, {2, 2, P(3, 3)}}},
        {"3 to 2 across, 1 to 3 down",
         {0, 2, 3, 3},
         {0, 0, 2, 3},
         {{0, 0, P(0, 2)}, {1, 0, P(2, 2)}, {0, 1, P(0, 2)}, {1, 1, P(2, 2)}, {0, 2, P(0, 2)}, {1, 2, P(2, 2)}}},
        {"destination beyond the client area",
         {0, 0, 4, 4},
         {6, 6, 10, 10},
         {{6, 6, P(0, 0)}, {7, 6, P(1, 0)}, {6, 7, P(0, 1)}, {7, 7, P(1, 1)}}},
        {"destination before the client area", {0, 0, 4, 1}, {-3, 0, 1, 1}, {{0, 0, P(3, 0)}}},
        {"source beyond the picture", {2, 0, 6, 1}, {0, 4, 4, 5}, {{0, 4, P(2, 0)}, {1, 4, P(3, 0)}}},
    };
    // A 4x4 picture with a 5-pixel pitch, passed as 20 bytes per row.
    std::vector<uint32_t> picture = Picture(4, 4, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the whole client area, so each case is judged on its own against the background.
        ShowBackground();
        const long before = control::LastPresentedFrame().number;
        ASSERT_TRUE(PresentToWindow(hwnd_, picture.data(), 4, 4, 5 * 4, &c.source, &c.dest));
        const control::PresentedFrame frame = control::LastPresentedFrame();
        EXPECT_EQ(frame.number, before + 1);
        ASSERT_EQ(frame.width, kClientWidth);
        ASSERT_EQ(frame.height, kClientHeight);
        EXPECT_EQ(frame.pixels, BackgroundWith(c.changed));
    }
}

TEST_F(PresentToWindowTest, WhatLiesOutsideStaysAsTheLastPresentLeftIt)
{
    // A whole picture, then two small ones into different corners: each keeps the others.
    std::vector<uint32_t> whole = Picture(kClientWidth, kClientHeight, kClientWidth);
    // A whole picture with an 8-pixel pitch, leaving P(x, y) across the client area.
    ASSERT_TRUE(PresentToWindow(hwnd_, whole.data(), kClientWidth, kClientHeight, kClientWidth * 4, nullptr, nullptr));
    const uint32_t red = 0x00FF0000u, green = 0x0000FF00u;
    const RECT one{0, 0, 1, 1};
    const RECT topLeft{0, 0, 2, 2}, bottomRight{6, 6, 8, 8};
    // A 1x1 red picture stretched over the 2x2 top-left corner. The pitch of 4 bytes is exactly
    // one pixel. The green present uses a null source, which means its whole 1x1 picture.
    ASSERT_TRUE(PresentToWindow(hwnd_, &red, 1, 1, 4, &one, &topLeft));
    ASSERT_TRUE(PresentToWindow(hwnd_, &green, 1, 1, 4, nullptr, &bottomRight));
    const control::PresentedFrame frame = control::LastPresentedFrame();
    ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(kClientWidth * kClientHeight));
    // Expected: P everywhere except red in the top-left 2x2 and green in the bottom-right 2x2.
    // Neither partial present cleared what the earlier presents drew.
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) {
            uint32_t expected = P(x, y);
            if (x < 2 && y < 2) expected = red;
            if (x >= 6 && y >= 6) expected = green;
            EXPECT_EQ(frame.pixels[y * kClientWidth + x], expected) << x << "," << y;
        }
    }
}

TEST_F(PresentToWindowTest, AResizedClientAreaStartsBlackAtItsNewSize)
{
    ShowBackground();
    // Resizes the client area to 4x3. The background shown before does not carry over into the new
    // size.
    ASSERT_TRUE(MoveWindow(hwnd_, 0, 0, 4, 3, FALSE));
    const uint32_t blue = 0x000000FFu;
    const RECT dest{1, 1, 2, 2};
    ASSERT_TRUE(PresentToWindow(hwnd_, &blue, 1, 1, 4, nullptr, &dest));
    const control::PresentedFrame frame = control::LastPresentedFrame();
    ASSERT_EQ(frame.width, 4);
    ASSERT_EQ(frame.height, 3);
    // The 4x3 frame in row-major order: only index 1*4+1 = 5 is blue, and all other pixels are
    // zero.
    const std::vector<uint32_t> expected = {0, 0, 0, 0, 0, blue, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(frame.pixels, expected);
}

TEST_F(PresentToWindowTest, PlacementsThatShowNothingAreRefusedAndPresentNothing)
{
    ShowBackground();
    std::vector<uint32_t> picture = Picture(4, 4, 4);
    // A window created and destroyed at once, giving a stale handle for the destroyed-window row.
    HWND dead = CreateWindowExA(0, "PresentTest", "d", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dead, nullptr);
    ASSERT_TRUE(DestroyWindow(dead));
    const RECT whole{0, 0, 4, 4};
    struct Case {
        const char* name;
        HWND hwnd;
        const uint32_t* pixels;
        int width, height, pitchBytes;
        RECT source, dest;
    };
    // Each row breaks one requirement. The requirements are: pixels, a positive width and height,
    // and a pitch of at least width*4 (15 < 16 here). The source must be non-empty and the
    // destination ordered. The destination must overlap the 8x8 client area; 8..12 only touches
    // its edge. The source must overlap the picture, and the window must be live.
    const Case cases[] = {
        {"no pixels", hwnd_, nullptr, 4, 4, 16, whole, whole},
        {"no width", hwnd_, picture.data(), 0, 4, 16, whole, whole},
        {"negative height", hwnd_, picture.data(), 4, -4, 16, whole, whole},
        {"pitch shorter than a row", hwnd_, picture.data(), 4, 4, 15, whole, whole},
        {"empty source", hwnd_, picture.data(), 4, 4, 16, {2, 0, 2, 4}, whole},
        {"reversed destination", hwnd_, picture.data(), 4, 4, 16, whole, {4, 4, 0, 0}},
        {"destination right of the client area", hwnd_, picture.data(), 4, 4, 16, whole, {8, 0, 12, 4}},
        {"destination above the client area", hwnd_, picture.data(), 4, 4, 16, whole, {0, -4, 4, 0}},
        {"source beyond the picture", hwnd_, picture.data(), 4, 4, 16, {4, 0, 8, 4}, whole},
        {"window destroyed", dead, picture.data(), 4, 4, 16, whole, whole},
        {"no window", nullptr, picture.data(), 4, 4, 16, whole, whole},
    };
    // Snapshot of the background frame. Every refused call must leave its number and its pixels
    // unchanged.
    const control::PresentedFrame kept = control::LastPresentedFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PresentToWindow(c.hwnd, c.pixels, c.width, c.height, c.pitchBytes, &c.source, &c.dest));
        EXPECT_EQ(control::LastPresentedFrame().number, kept.number);
    }
    EXPECT_EQ(control::LastPresentedFrame().pixels, kept.pixels);
}

TEST_F(PresentToWindowTest, EachWindowKeepsItsOwnPicture)
{
    // A second window with a 2x1 client area. Its frame is kept apart from hwnd_'s.
    HWND other = CreateWindowExA(0, "PresentTest", "o", WS_POPUP, 0, 0, 2, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ShowBackground();
    const uint32_t pair[2] = {0x00111111u, 0x00222222u};
    ASSERT_TRUE(PresentToWindow(other, pair, 2, 1, 8, nullptr, nullptr));
    const uint32_t one = 0x00333333u;
    const RECT corner{7, 7, 8, 8};
    // After this present, the last frame is hwnd_'s: the background plus one corner pixel,
    // untouched by the earlier present to other.
    ASSERT_TRUE(PresentToWindow(hwnd_, &one, 1, 1, 4, nullptr, &corner));
    control::PresentedFrame frame = control::LastPresentedFrame();
    EXPECT_EQ(frame.hwnd, hwnd_);
    EXPECT_EQ(frame.pixels, BackgroundWith({{7, 7, one}}));
    const RECT right{1, 0, 2, 1};
    // This present to other keeps its earlier left pixel, showing that other's frame survived the
    // presents to hwnd_.
    ASSERT_TRUE(PresentToWindow(other, &one, 1, 1, 4, nullptr, &right));
    frame = control::LastPresentedFrame();
    EXPECT_EQ(frame.hwnd, other);
    EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{0x00111111u, one}));
    DestroyWindow(other);
}
