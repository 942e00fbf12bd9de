// Text in the software drawing mode (fonts with the memory cache): antialiased and blended
// text goes through a work image and is blended onto the screen by the blend rule, plain
// opaque text goes straight in, the work image's colour key steps past the text colours, and
// scaled text covers the stretched rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "QzFont.h"
#include "QzGraphics.h"
#include "Control/QzpControlDevice.h"
#include "test_graphics_fixture.h"

namespace {

using graphicstest::FramePixel;
using graphicstest::Rgb;

int Channel(uint32_t p, int shift) { return static_cast<int>(p >> shift & 0xFF); }

// d + trunc(a * (s - d) / 255) per channel: the software image layer's alpha blend.
uint32_t AlphaBlend(uint32_t d, uint32_t s, int a)
{
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int dc = Channel(d, shift), sc = Channel(s, shift);
        out |= static_cast<uint32_t>(dc + a * (sc - dc) / 255) << shift;
    }
    return out;
}

class TextMemoryPath : public graphicstest::GraphicsTest {
protected:
    void StartSoftware()
    {
        ASSERT_EQ(SetUseDirect3D(0), 0);
        ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(IsDirect3DActive(), 0);
        ASSERT_EQ(GetScreenColorDepth(), 32);
    }
    // Clears to `background`, draws with the blend mode set, presents; the frame's pixels.
    std::vector<uint32_t> Draw(uint32_t background, int mode, int param, int font, uint32_t color, uint32_t edge,
                               int x = 10, int y = 12, const char* text = "Wave 42!")
    {
        EXPECT_EQ(SetClearColor(Channel(background, 16), Channel(background, 8), Channel(background, 0)), 0);
        EXPECT_EQ(ClearDrawTarget(nullptr), 0);
        EXPECT_EQ(SetBlendMode(mode, param), 0);
        EXPECT_EQ(DrawTextToHandle(x, y, text, MakeScreenColor(Channel(color, 16), Channel(color, 8), Channel(color, 0)),
                                   font, MakeScreenColor(Channel(edge, 16), Channel(edge, 8), Channel(edge, 0)), 0),
                  0);
        EXPECT_EQ(SetBlendMode(0, 255), 0);
        EXPECT_EQ(PresentScreen(), 0);
        const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
        std::vector<uint32_t> pixels;
        for (int py = 0; py < frame.height; ++py) {
            for (int px = 0; px < frame.width; ++px) pixels.push_back(FramePixel(frame, px, py));
        }
        width_ = frame.width;
        return pixels;
    }
    int width_ = 0;
};

TEST_F(TextMemoryPath, AntialiasedTextBlendsOntoTheScreenByTheBlendRule)
{
    StartSoftware();
    const int font = CreateFontToHandle(nullptr, 24, 4, 2, -1, -1, 0, -1);
    ASSERT_NE(font, -1);
    ASSERT_EQ(GetFontUsesTextureToHandle(font), 0);

    // White on black, opaque: each pixel shows the alpha the work image holds, 16 x level.
    const std::vector<uint32_t> coverage = Draw(0, 0, 255, font, Rgb(255, 255, 255), 0);
    int lit = 0, partial = 0, full = 0;
    for (uint32_t p : coverage) {
        if (p == 0) continue;
        ++lit;
        const int a = Channel(p, 16);
        ASSERT_EQ(p, Rgb(a, a, a));
        ASSERT_EQ(a % 16, 0) << a;
        ASSERT_LE(a, 240);
        partial += a < 240 ? 1 : 0;
        full += a == 240 ? 1 : 0;
    }
    EXPECT_GT(lit, 150);
    EXPECT_GT(partial, 30);
    EXPECT_GT(full, 30);

    // The same text in colour, blend mode 1 at 128, over a coloured screen.
    const uint32_t background = Rgb(40, 80, 120), color = Rgb(250, 200, 10);
    const std::vector<uint32_t> blended = Draw(background, 1, 128, font, color, 0);
    ASSERT_EQ(blended.size(), coverage.size());
    int differing = 0, changed = 0;
    for (size_t i = 0; i < blended.size(); ++i) {
        const int a = 128 * Channel(coverage[i], 16) / 255;
        const uint32_t expected = coverage[i] == 0 ? background : AlphaBlend(background, color, a);
        differing += blended[i] != expected ? 1 : 0;
        changed += blended[i] != background ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(changed, 150);
}

TEST_F(TextMemoryPath, PlainTextStepsTheWorkImageKeyPastItsColours)
{
    StartSoftware();
    // Black text (and an edge one step above black) on grey: the work image's first key, 0,
    // is the text colour, and for the edged font the next one is the edge colour.
    const struct {
        int type;
        uint32_t color, edge;
    } rows[] = {
        {0, Rgb(0, 0, 0), Rgb(0, 0, 0)},
        {1, Rgb(0, 0, 0), Rgb(0, 0, 1)},
        {1, Rgb(0, 0, 1), Rgb(0, 0, 2)},
    };
    const uint32_t background = Rgb(200, 200, 200);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const int font = CreateFontToHandle(nullptr, 22, 4, row.type, -1, -1, 0, -1);
        ASSERT_NE(font, -1);
        // Opaque: straight into the screen image.
        const std::vector<uint32_t> opaque = Draw(background, 0, 255, font, row.color, row.edge);
        // Parameter 254: through the work image with a colour key.
        const std::vector<uint32_t> blended = Draw(background, 1, 254, font, row.color, row.edge);
        ASSERT_EQ(blended.size(), opaque.size());
        int text = 0, edge = 0, differing = 0;
        for (size_t i = 0; i < opaque.size(); ++i) {
            const uint32_t expected = opaque[i] == background ? background : AlphaBlend(background, opaque[i], 254);
            differing += blended[i] != expected ? 1 : 0;
            text += opaque[i] == row.color ? 1 : 0;
            edge += opaque[i] == row.edge && row.edge != row.color ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(text, 50);
        if (row.type == 1) {
            EXPECT_GT(edge, 50);
        }
        ASSERT_EQ(FreeFontHandle(font), 0);
    }
}

TEST_F(TextMemoryPath, ScaledTextCoversTheStretchedRectangle)
{
    StartSoftware();
    const int font = CreateFontToHandle(nullptr, 20, 4, 0, -1, -1, 0, -1);
    ASSERT_NE(font, -1);
    const FontRecord* record = GetFontRecord(font);
    ASSERT_NE(record, nullptr);
    const char* text = "Hi 7";
    const int w = MeasureTextToHandle(text, -1, font, 0), h = record->cellHeight;
    ASSERT_GT(w, 20);
    const int x = 30, y = 40;
    const uint32_t white = Rgb(255, 255, 255);
    // The unscaled text at (x, y): the pixels the work image holds at (0, 0).
    const std::vector<uint32_t> plain = Draw(0, 0, 255, font, white, 0, x, y, text);
    auto source = [&](int u, int v) { return plain[static_cast<size_t>((y + v) * width_ + x + u)] != 0; };

    const struct {
        double sx, sy;
    } scales[] = {{2.0, 2.0}, {1.5, 3.0}, {0.5, 1.0}, {3.0, 0.75}};
    for (const auto& s : scales) {
        SCOPED_TRACE(testing::Message() << s.sx << " x " << s.sy);
        EXPECT_EQ(SetClearColor(0, 0, 0), 0);
        EXPECT_EQ(ClearDrawTarget(nullptr), 0);
        ASSERT_EQ(DrawTextScaledToHandle(x, y, s.sx, s.sy, text, MakeScreenColor(255, 255, 255), font, 0, 0), 0);
        ASSERT_EQ(PresentScreen(), 0);
        const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
        const int tw = static_cast<int>(w * s.sx), th = static_cast<int>(h * s.sy);
        int lit = 0, differing = 0, outside = 0;
        for (int py = 0; py < frame.height; ++py) {
            for (int px = 0; px < frame.width; ++px) {
                const bool shown = FramePixel(frame, px, py) != 0;
                lit += shown ? 1 : 0;
                const int k = px - x, m = py - y;
                if (k < 0 || m < 0 || k >= tw || m >= th) {
                    outside += shown ? 1 : 0;
                    continue;
                }
                // Nearest sampling of the destination pixel's centre.
                const int u = static_cast<int>((2LL * k + 1) * w / (2LL * tw));
                const int v = static_cast<int>((2LL * m + 1) * h / (2LL * th));
                differing += shown != source(u, v) ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 20);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
