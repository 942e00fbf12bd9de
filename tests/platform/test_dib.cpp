// Device-independent bitmaps copied into a window's device context (SetDIBitsToDevice,
// StretchDIBits), read back through the presented frame: 16-bit 5-6-5 and 5-5-5 and 32-bit
// pixels, top-down and bottom-up rows, padded rows, offsets, stretching, bands of scan
// lines, and the headers and arguments that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Control/QzpControl.h"
#include "Gdi/QzpDib.h"
#include "QzTestPlatform.h"
#include "Window/QzpPaint.h"
#include "Window/QzpPresent.h"
#include "Window/QzpWindow.h"

using namespace qzp;

namespace {

// The window's client area, which every frame read back through Shown must match; WS_POPUP adds no
// frame, so the size given to CreateWindowExA is the client size.
constexpr int kClientWidth = 6;
constexpr int kClientHeight = 4;
// Pixels that no copy touches keep this colour; its top byte is 0, as in every expected pixel, and
// no test colour equals it.
constexpr uint32_t kBackground = 0x00102030u;

// A header for width x height at bits per pixel, where a negative height makes the rows top-down;
// r, g and b go into the first three colour entries, where BI_BITFIELDS headers carry their
// channel masks, and every other field stays zero from the memset.
BITMAPINFO Info(int width, int height, int bits, DWORD compression, DWORD r = 0, DWORD g = 0, DWORD b = 0)
{
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    // biSize must be the size of BITMAPINFOHEADER; BadHeadersAndArgumentsCopyNothing sets 12
    // instead to get a refused header.
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biCompression = compression;
    info.bmiColors[0] = r;
    info.bmiColors[1] = g;
    info.bmiColors[2] = b;
    return info;
}

// Bitmap bytes from rows of 16- or 32-bit values, each row padded to `rowBytes` with junk.
template <typename Value>
std::vector<uint8_t> Rows(const std::vector<std::vector<Value>>& rows, int rowBytes)
{
    // Every byte starts as 0xCD, so padding past a row's values holds junk that would show if a
    // copy read it; rowBytes must be at least each row's size in bytes.
    std::vector<uint8_t> bytes(rows.size() * rowBytes, 0xCD);
    for (size_t y = 0; y < rows.size(); ++y) {
        std::memcpy(&bytes[y * rowBytes], rows[y].data(), rows[y].size() * sizeof(Value));
    }
    return bytes;
}
// Named wrappers are needed because a nested braced list cannot deduce Value for the template.
std::vector<uint8_t> Rows16(const std::vector<std::vector<uint16_t>>& rows, int rowBytes) { return Rows(rows, rowBytes); }
std::vector<uint8_t> Rows32(const std::vector<std::vector<uint32_t>>& rows, int rowBytes) { return Rows(rows, rowBytes); }

// Each test gets a headless 6 x 4 popup window and its device context; copies reach the pixels
// only through presented frames, which Shown reads back.
class DibCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The DibTest class is registered with DefWindowProcA, and TearDown destroys the window
        // and the class together.
        ASSERT_NE(platformtest::UseHeadlessWithClass("DibTest", DefWindowProcA), 0);
        hwnd_ = CreateWindowExA(0, "DibTest", "d", WS_POPUP, 0, 0, kClientWidth, kClientHeight, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        hdc_ = GetDC(hwnd_);
        ASSERT_NE(hdc_, nullptr);
    }
    void TearDown() override
    {
        // The DC is released before the window it belongs to is destroyed.
        ReleaseDC(hwnd_, hdc_);
        platformtest::DestroyWindowAndClass(hwnd_, "DibTest");
    }
    void ShowBackground()
    {
        // Presented before each case so that every pixel a copy leaves alone reads as kBackground
        // and nothing from the previous case shows.
        std::vector<uint32_t> plain(kClientWidth * kClientHeight, kBackground);
        ASSERT_TRUE(PresentToWindow(hwnd_, plain.data(), kClientWidth, kClientHeight, kClientWidth * 4, nullptr,
                                    nullptr));
    }
    // The client area as rows, from the last presented frame.
    std::vector<std::vector<uint32_t>> Shown()
    {
        const control::PresentedFrame frame = control::LastPresentedFrame();
        // The frame must belong to this window and have the client size, or the rows sliced below
        // would be cut at the wrong places.
        EXPECT_EQ(frame.hwnd, hwnd_);
        EXPECT_EQ(frame.width, kClientWidth);
        EXPECT_EQ(frame.height, kClientHeight);
        std::vector<std::vector<uint32_t>> rows;
        for (int y = 0; y < frame.height; ++y) {
            rows.emplace_back(frame.pixels.begin() + y * frame.width, frame.pixels.begin() + (y + 1) * frame.width);
        }
        return rows;
    }
    HWND hwnd_ = nullptr;
    HDC hdc_ = nullptr;
};

// Short name for the background so the expected rows stay readable.
constexpr uint32_t B = kBackground;

}  // namespace

TEST(DibRows, RowsAreWholeThirtyTwoBitWords)
{
    const struct {
        int width, bits;
        LONG bytes;
    } cases[] = {{1, 16, 4}, {2, 16, 4}, {3, 16, 8}, {5, 16, 12}, {320, 16, 640}, {1, 32, 4}, {3, 32, 12}};
    // Row bytes are width * bits / 8 rounded up to a multiple of 4: 3 x 16 bits is 6 bytes, stored
    // as 8; 5 x 16 is 10, stored as 12; 320 x 16 is already 640.
    for (const auto& c : cases) {
        BITMAPINFO info = Info(c.width, 1, c.bits, BI_RGB);
        EXPECT_EQ(DibRowBytes(info.bmiHeader), c.bytes) << c.width << " x " << c.bits;
    }
}

// Each pixel format's corner values and a middle value, worked out by hand: a 5-bit 0x10
// widens to 0x84, a 6-bit 0x20 to 0x82.
TEST_F(DibCopies, SixteenAndThirtyTwoBitPixelsAreWidenedByRepeatingTheirBits)
{
    struct Case {
        const char* name;
        BITMAPINFO info;
        std::vector<uint8_t> bits;
        std::vector<uint32_t> shown;  // the top row of the client area, 4 pixels
    };
    // Every header is one top-down row (height -1); for the middle values, 5-6-5 0x8410 splits
    // into red 0x10, green 0x20 and blue 0x10, giving 0x84, 0x82, 0x84; plain 16-bit 0x0001 is a
    // blue of 1, widened to 0x08; and each 10-bit field of 0x20080200 holds 0x200, whose top 8
    // bits are 0x80.
    const std::vector<Case> cases = {
        {"5-6-5 fields", Info(4, -1, 16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F),
         Rows16({{0xF800, 0x07E0, 0x001F, 0x8410}}, 8), {0xFF0000, 0x00FF00, 0x0000FF, 0x848284}},
        {"5-5-5 fields", Info(4, -1, 16, BI_BITFIELDS, 0x7C00, 0x03E0, 0x001F),
         Rows16({{0x7C00, 0x03E0, 0x001F, 0x4210}}, 8), {0xFF0000, 0x00FF00, 0x0000FF, 0x848484}},
        {"16-bit plain is 5-5-5, top bit ignored", Info(4, -1, 16, BI_RGB), Rows16({{0xFC00, 0x0001, 0x7FFF, 0x0000}}, 8),
         {0xFF0000, 0x000008, 0xFFFFFF, 0x000000}},
        {"32-bit plain, top byte ignored", Info(4, -1, 32, BI_RGB),
         Rows32({{0xFF123456u, 0x00ABCDEFu, 0x80000001u, 0x00FFFFFFu}}, 16), {0x123456, 0xABCDEF, 0x000001, 0xFFFFFF}},
        {"32-bit fields in blue-green-red order", Info(4, -1, 32, BI_BITFIELDS, 0x000000FF, 0x0000FF00, 0x00FF0000),
         Rows32({{0x00123456u, 0x000000FFu, 0x00FF0000u, 0x0000FF00u}}, 16), {0x563412, 0xFF0000, 0x0000FF, 0x00FF00}},
        {"32-bit 10-bit fields keep their top 8 bits", Info(4, -1, 32, BI_BITFIELDS, 0x3FF00000, 0x000FFC00, 0x000003FF),
         Rows32({{0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0x20080200u}}, 16), {0xFF0000, 0x00FF00, 0x0000FF, 0x808080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowBackground();
        ASSERT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 4, 1, 0, 0, 0, 1, c.bits.data(), &c.info, DIB_RGB_COLORS), 1);
        const auto rows = Shown();
        ASSERT_EQ(rows.size(), 4u);
        // Only the first 4 pixels of row 0 change; columns 4 and 5 and the rows below keep the
        // background.
        EXPECT_EQ(rows[0], (std::vector<uint32_t>{c.shown[0], c.shown[1], c.shown[2], c.shown[3], B, B}));
        EXPECT_EQ(rows[1], std::vector<uint32_t>(kClientWidth, B));
    }
}

TEST_F(DibCopies, BottomUpRowsAreShownTheRightWayUpAndCountTheirSourceFromTheBottom)
{
    // Visual rows top to bottom: 0x0001.., 0x0002.., 0x0003.., stored last row first.
    const std::vector<std::vector<uint32_t>> visual = {{0x010000, 0x010001}, {0x020000, 0x020001}, {0x030000, 0x030001}};
    // The same three visual rows are stored both ways; a header with positive height reads the
    // first stored row as the bottom one.
    const std::vector<uint8_t> bottomUp = Rows32({visual[2], visual[1], visual[0]}, 8);
    const std::vector<uint8_t> topDown = Rows32(visual, 8);
    const BITMAPINFO up = Info(2, 3, 32, BI_RGB), down = Info(2, -3, 32, BI_RGB);
    struct Case {
        const char* name;
        const BITMAPINFO* info;
        const std::vector<uint8_t>* bits;
        int ySrc, height;
        std::vector<uint32_t> column;  // client column 0, rows 0-3
    };
    // For the bottom-up header ySrc counts from the bottom: height 2 from ySrc 0 takes visual rows
    // 1 and 2, and ySrc 2 with height 1 takes visual row 0; the top-down header counts from the
    // top.
    const Case cases[] = {
        {"bottom-up whole", &up, &bottomUp, 0, 3, {0x010000, 0x020000, 0x030000, B}},
        {"top-down whole", &down, &topDown, 0, 3, {0x010000, 0x020000, 0x030000, B}},
        {"bottom-up lower two", &up, &bottomUp, 0, 2, {0x020000, 0x030000, B, B}},
        {"top-down upper two", &down, &topDown, 0, 2, {0x010000, 0x020000, B, B}},
        {"bottom-up upper one", &up, &bottomUp, 2, 1, {0x010000, B, B, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowBackground();
        // The return value is the 3 scan lines given, even when height shows fewer of them.
        ASSERT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, static_cast<DWORD>(c.height), 0, c.ySrc, 0, 3, c.bits->data(),
                                    c.info, DIB_RGB_COLORS),
                  3);
        const auto rows = Shown();
        for (int y = 0; y < kClientHeight; ++y) EXPECT_EQ(rows[y][0], c.column[y]) << "row " << y;
    }
}

TEST_F(DibCopies, TheCopyGoesToItsOffsetAndOnlyTheWidthAskedForIsShown)
{
    // As the engine shows a 6-pixel-wide 16-bit screen: the header's width is the row
    // length rounded up to 8 pixels, and the copy is 3 x 2 of it at (2, 1).
    std::vector<std::vector<uint16_t>> rows = {{0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                               {0x0000, 0xFFFF, 0x8410, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
    // Height -2 makes it top-down, and 16 bytes per row is 8 pixels at 2 bytes, so Rows16 adds no
    // padding here.
    const BITMAPINFO info = Info(8, -2, 16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F);
    const std::vector<uint8_t> bits = Rows16(rows, 16);
    ShowBackground();
    // A 3 x 2 copy from the source's (0, 0) to the client's (2, 1); the five 0xFFFF columns past
    // width 3 are never shown.
    ASSERT_EQ(SetDIBitsToDevice(hdc_, 2, 1, 3, 2, 0, 0, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
    const std::vector<std::vector<uint32_t>> expected = {
        {B, B, B, B, B, B},
        {B, B, 0xFF0000, 0x00FF00, 0x0000FF, B},
        {B, B, 0x000000, 0xFFFFFF, 0x848284, B},
        {B, B, B, B, B, B},
    };
    EXPECT_EQ(Shown(), expected);
    // Starting inside the bitmap: the source's x and y move the picture, not the target.
    ShowBackground();
    // Source (1, 1) is row 1, columns 1 and 2, which are white and the 0x8410 grey; they land at
    // the client's (0, 0).
    ASSERT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, 1, 1, 1, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(Shown()[0], (std::vector<uint32_t>{0xFFFFFF, 0x848284, B, B, B, B}));
}

TEST_F(DibCopies, OnlyTheScanLinesGivenAreCopied)
{
    // A 1 x 4 bottom-up bitmap whose bits hold scan lines 1 and 2 (visual rows 2 and 1).
    const std::vector<uint8_t> band = Rows32({{0x000002}, {0x000001}}, 4);
    const BITMAPINFO info = Info(1, 4, 32, BI_RGB);
    ShowBackground();
    ASSERT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 1, 4, 0, 0, 1, 2, band.data(), &info, DIB_RGB_COLORS), 2);
    const auto rows = Shown();
    EXPECT_EQ(rows[0][0], B);
    EXPECT_EQ(rows[1][0], 0x000001u);
    EXPECT_EQ(rows[2][0], 0x000002u);
    EXPECT_EQ(rows[3][0], B);
}

TEST_F(DibCopies, StretchingScalesTheSourceRectangleIntoTheDestination)
{
    // A 3 x 2 5-6-5 bitmap: red green blue / black white grey.
    const std::vector<uint8_t> bits = Rows16({{0xF800, 0x07E0, 0x001F}, {0x0000, 0xFFFF, 0x8410}}, 8);
    const BITMAPINFO top = Info(3, -2, 16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F);
    const BITMAPINFO bottom = Info(3, 2, 16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F);
    // One-letter colour names for the expected grids; U is blue and M the widened 0x8410 grey.
    const uint32_t R = 0xFF0000, G = 0x00FF00, U = 0x0000FF, K = 0x000000, W = 0xFFFFFF, M = 0x848284;
    struct Case {
        const char* name;
        const BITMAPINFO* info;
        int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
        std::vector<std::vector<uint32_t>> shown;
    };
    // Each case maps srcWidth x srcHeight source pixels onto destWidth x destHeight: a 2 x 2 to 4
    // x 4 repeats each pixel in a 2 x 2 square, and 3 x 2 squeezed into 3 x 1 shows the second
    // source row (black, white, grey).
    const Case cases[] = {
        {"2x up of the left 2 x 2", &top, 0, 0, 4, 4, 0, 0, 2, 2,
         {{R, R, G, G, B, B}, {R, R, G, G, B, B}, {K, K, W, W, B, B}, {K, K, W, W, B, B}}},
        {"whole into 6 x 2 at the bottom", &top, 0, 2, 6, 2, 0, 0, 3, 2,
         {{B, B, B, B, B, B}, {B, B, B, B, B, B}, {R, R, G, G, U, U}, {K, K, W, W, M, M}}},
        {"down to one row", &top, 1, 0, 3, 1, 0, 0, 3, 2, {{B, K, W, M, B, B}, {B, B, B, B, B, B},
                                                           {B, B, B, B, B, B}, {B, B, B, B, B, B}}},
        {"bottom-up: the source's y counts from the bottom", &bottom, 0, 0, 2, 2, 1, 1, 1, 1,
         {{W, W, B, B, B, B}, {W, W, B, B, B, B}, {B, B, B, B, B, B}, {B, B, B, B, B, B}}},
        {"source reaching beyond the bitmap", &top, 0, 0, 4, 1, 2, 0, 2, 1,
         {{U, U, B, B, B, B}, {B, B, B, B, B, B}, {B, B, B, B, B, B}, {B, B, B, B, B, B}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowBackground();
        // In the bottom-up case the first stored row, red green blue, is the bottom visual row, so
        // ySrc 1 is the top row and xSrc 1 its white; source columns past the width of 3 leave
        // their destination as background, and the call must return srcHeight.
        ASSERT_EQ(StretchDIBits(hdc_, c.xDest, c.yDest, c.destWidth, c.destHeight, c.xSrc, c.ySrc, c.srcWidth,
                                c.srcHeight, bits.data(), c.info, DIB_RGB_COLORS, SRCCOPY),
                  c.srcHeight);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(DibCopies, BadHeadersAndArgumentsCopyNothing)
{
    std::vector<uint8_t> bits(64, 0x11);
    const BITMAPINFO good = Info(2, -2, 32, BI_RGB);
    struct Header {
        const char* name;
        BITMAPINFO info;
    };
    // Ten headers, each refused by both calls; the first two start from the good header and have
    // one field changed just below.
    std::vector<Header> headers = {
        {"old header size", good},   {"two planes", good},          {"24 bits", Info(2, -2, 24, BI_RGB)},
        {"8 bits", Info(2, -2, 8, BI_RGB)}, {"run-length compression", Info(2, -2, 16, 1)},
        {"no width", Info(0, -2, 32, BI_RGB)}, {"no height", Info(2, 0, 32, BI_RGB)},
        {"a zero mask", Info(2, -2, 16, BI_BITFIELDS, 0xF800, 0, 0x1F)},
        {"a mask with a gap", Info(2, -2, 16, BI_BITFIELDS, 0xF800, 0x0660, 0x1F)},
        {"a 16-bit mask beyond 16 bits", Info(2, -2, 16, BI_BITFIELDS, 0x1F800, 0x07E0, 0x1F)},
    };
    headers[0].info.bmiHeader.biSize = 12;
    headers[1].info.bmiHeader.biPlanes = 2;
    ShowBackground();
    // The frame number is taken after the background is shown, so any copy that presented a frame
    // would raise it.
    const long kept = control::LastPresentedFrame().number;
    for (const Header& h : headers) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, 2, 0, 0, 0, 2, bits.data(), &h.info, DIB_RGB_COLORS), 0);
        EXPECT_EQ(StretchDIBits(hdc_, 0, 0, 4, 4, 0, 0, 2, 2, bits.data(), &h.info, DIB_RGB_COLORS, SRCCOPY), 0);
    }
    // A DC from GetDC(nullptr) is not the window's, and both calls must refuse it.
    HDC screen = GetDC(nullptr);
    const int invalid = 0;
    // Null bits, a null header, DIB_PAL_COLORS, zero scan lines, a first scan line of 2 in a
    // 2-high bitmap and a source x of 2 in a 2-wide bitmap are each refused.
    EXPECT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, 2, 0, 0, 0, 2, nullptr, &good, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, 2, 0, 0, 0, 2, bits.data(), nullptr, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, 2, 0, 0, 0, 2, bits.data(), &good, DIB_PAL_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, 2, 0, 0, 0, 0, bits.data(), &good, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, 2, 0, 0, 2, 1, bits.data(), &good, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, 2, 2, 0, 0, 2, bits.data(), &good, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 2, 2, 0, 0, 0, 2, bits.data(), &good, DIB_RGB_COLORS), 0);
    // The address of an int is passed where a DC handle goes, a handle that GetDC never returned.
    EXPECT_EQ(SetDIBitsToDevice(const_cast<int*>(&invalid), 0, 0, 2, 2, 0, 0, 0, 2, bits.data(), &good,
                                DIB_RGB_COLORS),
              0);
    // A raster operation other than SRCCOPY, a negative destination width, a negative source
    // height, DIB_PAL_COLORS and a destination x of 9, past the 6-pixel client, are each refused.
    EXPECT_EQ(StretchDIBits(hdc_, 0, 0, 4, 4, 0, 0, 2, 2, bits.data(), &good, DIB_RGB_COLORS, 0x00EE0086), 0);
    EXPECT_EQ(StretchDIBits(hdc_, 0, 0, -4, 4, 0, 0, 2, 2, bits.data(), &good, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(hdc_, 0, 0, 4, 4, 0, 0, 2, -2, bits.data(), &good, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(hdc_, 0, 0, 4, 4, 0, 0, 2, 2, bits.data(), &good, DIB_PAL_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(hdc_, 9, 0, 4, 4, 0, 0, 2, 2, bits.data(), &good, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(screen, 0, 0, 4, 4, 0, 0, 2, 2, bits.data(), &good, DIB_RGB_COLORS, SRCCOPY), 0);
    ReleaseDC(nullptr, screen);
    // No refused call presented a frame.
    EXPECT_EQ(control::LastPresentedFrame().number, kept);
    // The good header itself copies.
    EXPECT_EQ(SetDIBitsToDevice(hdc_, 0, 0, 2, 2, 0, 0, 0, 2, bits.data(), &good, DIB_RGB_COLORS), 2);
    // A successful copy raises the frame number by exactly one, so the unchanged number above
    // shows that the refused calls presented nothing.
    EXPECT_EQ(control::LastPresentedFrame().number, kept + 1);
}
