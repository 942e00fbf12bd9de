// Text drawn into a BASEIMAGE and into a software image: the same pixels as the software
// drawing mode's screen draw of the same text, the text's extent, and the refusals (texture
// fonts, layouts a software image cannot take, a glyph that cannot be cached).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "QzFont.h"
#include "QzGraphics.h"
#include "QzMemImg.h"
#include "Control/QzpControl.h"
#include "Control/QzpControlDevice.h"
#include "test_graphics_fixture.h"

namespace {

using graphicstest::FramePixel;

// Text is drawn to the screen, read back, and then drawn again into caller-owned images of the
// same size; the test expects the two to match pixel for pixel.
class TextIntoImages : public graphicstest::GraphicsTest {
protected:
    // A zeroed 32-bit X8R8G8B8 image of the screen's size.
    static BASEIMAGE MakeImage(int width, int height)
    {
        // The buffer comes from calloc, so the image starts black and the caller has to free
        // image.pixels with std::free.
        BASEIMAGE image{};
        MakeXrgb8Format(&image.format);
        image.width = width;
        image.height = height;
        image.pitch = width * 4;
        image.pixels = std::calloc(static_cast<size_t>(image.pitch) * static_cast<size_t>(height), 1);
        return image;
    }
    static uint32_t ImagePixel(const BASEIMAGE& image, int x, int y)
    {
        uint32_t p = 0;
        // The bytes are copied rather than read through a cast, at offset y * pitch + x * 4, and
        // the top byte is masked off so that only the colour is compared.
        std::memcpy(&p, static_cast<const unsigned char*>(image.pixels) + y * image.pitch + x * 4, 4);
        return p & 0xFFFFFFu;
    }
};

TEST_F(TextIntoImages, BaseAndSoftwareImagesGetTheScreenDrawsPixels)
{
    // Text can be drawn into images only from a font that does not use the texture cache, so
    // Direct3D is turned off before EngineInit.
    ASSERT_EQ(SetUseDirect3D(0), 0);
    ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(GetScreenColorDepth(), 32);
    const struct {
        int type;
        unsigned int color, edge;
    } rows[] = {
        {0, MakeScreenColor(255, 255, 255), 0},
        {1, MakeScreenColor(250, 200, 10), MakeScreenColor(0, 0, 255)},
        {2, MakeScreenColor(255, 255, 255), 0},
        {3, MakeScreenColor(200, 150, 250), MakeScreenColor(255, 0, 0)},
    };
    const char* text = "Hello, qz!";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const int font = CreateFontToHandle(nullptr, 22, 3, row.type, -1, -1, 0, -1);
        ASSERT_NE(font, -1);
        ASSERT_EQ(GetFontUsesTextureToHandle(font), 0);
        ASSERT_EQ(SetClearColor(0, 0, 0), 0);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        ASSERT_EQ(DrawTextToHandle(5, 7, text, row.color, font, row.edge, 0), 0);
        ASSERT_EQ(PresentScreen(), 0);
        const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();

        BASEIMAGE image = MakeImage(frame.width, frame.height);
        int sizeX = -1, sizeY = -1;
        // sizeX must equal the measured width of the text, and sizeY must equal the font's cell
        // height.
        ASSERT_EQ(DrawTextToBaseImage(5, 7, text, row.color, row.edge, &image, nullptr, font, 0, &sizeX, &sizeY), 0);
        EXPECT_EQ(sizeX, MeasureTextToHandle(text, -1, font, 0));
        EXPECT_EQ(sizeY, GetFontRecord(font)->cellHeight);

        MEMIMG soft{};
        ASSERT_EQ(SetupMemImg(&soft, frame.width, frame.height, -1, 0, 1, 0, 0, 0, nullptr), 0);
        // Both images start black like the cleared screen, so every pixel can be compared, not
        // just the lit ones.
        ASSERT_EQ(FillMemImg(&soft, nullptr, 0), 0);
        ASSERT_EQ(DrawTextToSoftImage(5, 7, text, row.color, row.edge, &soft, nullptr, font, 0, nullptr, nullptr), 0);

        int lit = 0, baseDiffers = 0, softDiffers = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const uint32_t shown = FramePixel(frame, x, y);
                lit += shown != 0 ? 1 : 0;
                baseDiffers += ImagePixel(image, x, y) != shown ? 1 : 0;
                // The top byte of the software image is masked off, as it is in ImagePixel.
                softDiffers += (GetMemImgPixel(&soft, x, y) & 0xFFFFFFu) != shown ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 100);
        EXPECT_EQ(baseDiffers, 0);
        EXPECT_EQ(softDiffers, 0);

        // A clip rectangle keeps the text inside it.
        std::memset(image.pixels, 0, static_cast<size_t>(image.pitch) * static_cast<size_t>(image.height));
        const ImageRect clip{5, 7, 25, 40};
        ASSERT_EQ(DrawTextToBaseImage(5, 7, text, row.color, row.edge, &image, &clip, font, 0, nullptr, nullptr), 0);
        int inside = 0, outside = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                if (in) {
                    inside += ImagePixel(image, x, y) == FramePixel(frame, x, y) ? 1 : 0;
                } else {
                    outside += ImagePixel(image, x, y) != 0 ? 1 : 0;
                }
            }
        }
        // Every pixel inside the clip rectangle, lit or black, must match the unclipped screen
        // draw, and every pixel outside it must stay zero.
        EXPECT_EQ(inside, (clip.right - clip.left) * (clip.bottom - clip.top));
        EXPECT_EQ(outside, 0);

        ReleaseMemImg(&soft);
        std::free(image.pixels);
        ASSERT_EQ(FreeFontHandle(font), 0);
    }
}

TEST_F(TextIntoImages, OnA16BitScreenA16BitImageGetsTheScreenDrawsPixels)
{
    // Colours that 5-6-5 holds exactly, so the work image's copy and the direct write agree.
    ASSERT_EQ(SetUseDirect3D(0), 0);
    ASSERT_EQ(SetScreenMode(640, 480, 16, 60), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(GetScreenColorDepth(), 16);
    const struct {
        int type;
        unsigned int edge;
    } rows[] = {{0, 0}, {1, MakeScreenColor(0, 0, 255)}, {2, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const int font = CreateFontToHandle(nullptr, 22, 3, row.type, -1, -1, 0, -1);
        ASSERT_NE(font, -1);
        const unsigned int white = MakeScreenColor(255, 255, 255);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        ASSERT_EQ(DrawTextToHandle(3, 4, "Sixteen 16", white, font, row.edge, 0), 0);
        ASSERT_EQ(PresentScreen(), 0);
        const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();

        BASEIMAGE image{};
        // The masks lay out 5-6-5: red in the top 5 bits, green in the middle 6 bits and blue in
        // the low 5 bits.
        ASSERT_EQ(SetupPixelFormat(&image.format, 16, 0xF800u, 0x07E0u, 0x001Fu, 0, 0, 0, 0), 0);
        image.width = frame.width;
        image.height = frame.height;
        image.pitch = frame.width * 2;
        std::vector<uint16_t> pixels(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), 0);
        // The vector owns the pixels, so unlike MakeImage this needs no free.
        image.pixels = pixels.data();
        ASSERT_EQ(DrawTextToBaseImage(3, 4, "Sixteen 16", white, row.edge, &image, nullptr, font, 0, nullptr, nullptr),
                  0);
        int lit = 0, differing = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + x];
                // Widening repeats the top bits: r5 = 31 becomes 248 | 7 = 255, g6 = 63 becomes
                // 252 | 3 = 255, and r5 = 16 becomes 128 | 4 = 132.
                const uint32_t r5 = p >> 11, g6 = p >> 5 & 63, b5 = p & 31;
                const uint32_t widened = graphicstest::Rgb(static_cast<int>(r5 << 3 | r5 >> 2),
                                                           static_cast<int>(g6 << 2 | g6 >> 4),
                                                           static_cast<int>(b5 << 3 | b5 >> 2));
                lit += FramePixel(frame, x, y) != 0 ? 1 : 0;
                differing += widened != FramePixel(frame, x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 100);
        EXPECT_EQ(differing, 0);
        ASSERT_EQ(FreeFontHandle(font), 0);
    }
}

TEST_F(TextIntoImages, TextureFontsUnsupportedLayoutsAndUncachableGlyphsAreRefused)
{
    ASSERT_EQ(EngineInit(), 0);
    BASEIMAGE image = MakeImage(64, 32);
    MEMIMG soft{};
    ASSERT_EQ(SetupMemImg(&soft, 64, 32, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(FillMemImg(&soft, nullptr, 0), 0);

    // A texture-cache font.
    const int texture = CreateFontToHandle(nullptr, 16, 3, 0, -1, -1, 0, -1);
    ASSERT_EQ(GetFontUsesTextureToHandle(texture), 1);
    // A font that uses the texture cache is refused by both targets.
    EXPECT_EQ(DrawTextToBaseImage(0, 0, "A", 0xFFFFFFFFu, 0, &image, nullptr, texture, 0, nullptr, nullptr), -1);
    EXPECT_EQ(DrawTextToSoftImage(0, 0, "A", 0xFFFFFFFFu, 0, &soft, nullptr, texture, 0, nullptr, nullptr), -1);

    // A memory-cache font, into layouts it cannot take, and with an invalid handle.
    ASSERT_EQ(SetFontCacheUseTexture(0), 0);
    const int memory = CreateFontToHandle(nullptr, 16, 3, 0, -1, -1, 0, -1);
    ASSERT_EQ(GetFontUsesTextureToHandle(memory), 0);
    // The struct copy shares image's pixel buffer, so a refused draw that still wrote would show
    // up in the zero check below.
    BASEIMAGE rgb24 = image;
    MakeRgb24Format(&rgb24.format);
    EXPECT_EQ(DrawTextToBaseImage(0, 0, "A", 0xFFFFFFFFu, 0, &rgb24, nullptr, memory, 0, nullptr, nullptr), -1);
    MEMIMG mask{};
    ASSERT_EQ(SetupMemImg(&mask, 64, 32, -1, 0, 2, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(DrawTextToSoftImage(0, 0, "A", 0xFFFFFFFFu, 0, &mask, nullptr, memory, 0, nullptr, nullptr), -1);
    // An invalid font handle is refused as well.
    EXPECT_EQ(DrawTextToBaseImage(0, 0, "A", 0xFFFFFFFFu, 0, &image, nullptr, -1, 0, nullptr, nullptr), -1);
    // No refused call may have touched the shared buffer.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) ASSERT_EQ(ImagePixel(image, x, y), 0u);
    }
    // An empty string succeeds without drawing anything.
    EXPECT_EQ(DrawTextToBaseImage(0, 0, "", 0xFFFFFFFFu, 0, &image, nullptr, memory, 0, nullptr, nullptr), 0);
    EXPECT_EQ(DrawTextToBaseImage(0, 0, "A", 0xFFFFFFFFu, 0, &image, nullptr, memory, 0, nullptr, nullptr), 0);

    // A glyph the platform cannot give: the image operations' own message.
    qzp::control::FailCall("GetGlyphOutlineA");
    // "Q" has not been drawn with this font before in this test, and the platform is made to fail
    // the glyph outline call.
    EXPECT_EQ(DrawTextToSoftImage(0, 0, "Q", 0xFFFFFFFFu, 0, &soft, nullptr, memory, 0, nullptr, nullptr), -1);
    // Faults are cleared before the images are released, so the cleanup runs with normal calls.
    qzp::control::ClearFaults();
    ReleaseMemImg(&mask);
    ReleaseMemImg(&soft);
    std::free(image.pixels);
    // The message has no line break of its own: the log is read once the engine has ended.
    EngineEnd();
    EXPECT_TRUE(LogHas("テキストキャッシュの追加に失敗しました"));
    EXPECT_FALSE(LogHas("テキストキャッシュの作成に失敗しました"));
}

}  // namespace
