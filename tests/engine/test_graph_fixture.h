// Shared by the graphic and drawing tests: pictures made in memory, the two drawing modes
// (Direct3D and software at 32 bits), and reading back what a frame shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "QzDrawState.h"
#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzASyncLoad.h"
#include "test_graphics_fixture.h"

namespace graphtest {

using graphicstest::FramePixel;
using graphicstest::Rgb;

// A w x h ARGB picture whose pixel (x, y) is colour(x, y) as 0xAARRGGBB.
inline BASEIMAGE MakePicture(int w, int h, const std::function<uint32_t(int, int)>& colour)
{
    BASEIMAGE image{};
    EXPECT_EQ(CreateBaseImageArgb8(w, h, &image), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            SetBaseImagePixel(&image, x, y, static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                              static_cast<int>(c & 0xFF), static_cast<int>(c >> 24));
        }
    }
    return image;
}

// The same without an alpha channel (XRGB), as a PNG without alpha decodes.
inline BASEIMAGE MakeOpaquePicture(int w, int h, const std::function<uint32_t(int, int)>& colour)
{
    BASEIMAGE image{};
    EXPECT_EQ(CreateBaseImageXrgb8(w, h, &image), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            SetBaseImagePixel(&image, x, y, static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                              static_cast<int>(c & 0xFF), 255);
        }
    }
    return image;
}

// A graphic made from a picture (the picture is freed).
inline int GraphOf(BASEIMAGE image)
{
    const int handle = CreateGraphFromBaseImage(&image, nullptr);
    FreeBaseImage(&image);
    return handle;
}

// The texel colours of the 4x4 test graphic: every texel differs.
inline uint32_t Texel4(int x, int y) { return Rgb(30 + x * 60, 20 + y * 70, 90 + (x + y) * 10); }

// The drawing modes the geometry tests run in.
struct DrawMode {
    const char* name;
    int direct3D;
};
inline const std::vector<DrawMode>& DrawModes()
{
    static const std::vector<DrawMode> modes = {{"Direct3D", 1}, {"software", 0}};
    return modes;
}

class GraphTest : public graphicstest::GraphicsTest {
protected:
    // Starts the engine in the mode (the software screen at 32 bits) and clears to `clear`.
    void Start(int direct3D, uint32_t clear = 0x102030u)
    {
        if (direct3D == 0) {
            SetUseDirect3D(0);
            SetScreenMode(640, 480, 32, 0);
        }
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(IsDirect3DActive(), direct3D);
        ASSERT_EQ(SelectDrawTarget(-2), 0);
        clear_ = clear;
        SetClearColor(static_cast<int>((clear >> 16) & 0xFF), static_cast<int>((clear >> 8) & 0xFF),
                      static_cast<int>(clear & 0xFF));
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    }
    // Presents and returns the frame.
    qzp::control::PresentedFrame Shown()
    {
        EXPECT_EQ(PresentScreen(), 0);
        return qzp::control::LastPresentedFrame();
    }
    uint32_t clear_ = 0;
};

// Every pixel of the frame inside [x0, x1) x [y0, y1) against expected(x, y); reports the
// first few differences.
inline void ExpectRegion(const qzp::control::PresentedFrame& frame, int x0, int y0, int x1, int y1,
                         const std::function<uint32_t(int, int)>& expected)
{
    int reported = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t got = FramePixel(frame, x, y), want = expected(x, y);
            if (got != want && reported < 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << std::hex << got << " want " << want;
                ++reported;
            }
        }
    }
}

}  // namespace graphtest
