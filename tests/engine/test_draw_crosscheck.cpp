// The same textured scenes drawn through the device and in software drawing mode, compared
// pixel by pixel in the presented frames. Each scene is drawn over a striped background on a
// cleared back screen; the table gives how far the two may be apart per channel and, where
// the two designs differ on purpose, which pixels differ and why. Copies agree exactly;
// blending within one step, and within two where the texture's alpha is multiplied by the
// blend parameter (the two round that product differently).
#include <cmath>
#include <cstdlib>

#include "test_graph_fixture.h"

namespace {

using namespace graphtest;

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kEighthTurn = 0.7853981633974483;

// The graphics every scene may use.
struct Graphs {
    int opaque;  // 8x8 without alpha, no texel of the transparent colour (black)
    int keyed;   // the same with black texels where (x + y) % 5 == 0
    int alpha;   // 8x8 with alpha from 0 to 255
    int wide;    // 4x2 without alpha, every texel its own colour
};

bool KeyedTexel(int x, int y) { return (x + y) % 5 == 0; }

// Most scenes draw inside this square; the frames are compared there.
constexpr int kSide = 64;

struct Scene {
    const char* name;
    std::function<int(const Graphs&)> draw;
    int tolerance;  // per channel, for pixels that must agree
    // Pixels where the two designs differ on purpose (null: none), and whether at least one
    // of them must actually differ (false where the device is expected to catch up).
    std::function<bool(int x, int y)> excused;
    bool mustDiffer;
    int side;  // the compared square's side, kSide unless the scene covers more
};

// The centres on the edges of the 24x24 square turned by an eighth about (29.5, 29.5) once
// the device has snapped its corners to 17 from the centre.
bool OnTurnedEdge(int x, int y) { return std::abs(2 * x - 59) + std::abs(2 * y - 59) == 34; }

// The pixels of an 8x8 picture drawn at (5, 7).
bool InAlpha(int x, int y) { return x >= 5 && x < 13 && y >= 7 && y < 15; }

// Draws with a blend mode and parameter, then puts blending back.
int Blended(int mode, int param, const std::function<int()>& draw)
{
    SetBlendMode(mode, param);
    const int result = draw();
    SetBlendMode(0, 0);
    return result;
}

const std::vector<Scene>& Scenes()
{
    static const std::vector<Scene> scenes = {
        {"at an integer position", [](const Graphs& g) { return DrawGraphAt(5, 7, g.opaque, 0); }, 0, nullptr, false,
         kSide},
        // The device drops the transparent colour's texels by the alpha test, the software
        // renderer by its images' colour key.
        {"transparent colour dropped with the flag on", [](const Graphs& g) { return DrawGraphAt(5, 7, g.keyed, 1); },
         0, nullptr, false, kSide},
        {"transparent colour drawn with the flag off", [](const Graphs& g) { return DrawGraphAt(5, 7, g.keyed, 0); }, 0,
         nullptr, false, kSide},
        {"texture alpha blends with the flag on", [](const Graphs& g) { return DrawGraphAt(5, 7, g.alpha, 1); }, 1,
         nullptr, false, kSide},
        {"texture alpha ignored with the flag off", [](const Graphs& g) { return DrawGraphAt(5, 7, g.alpha, 0); }, 0,
         nullptr, false, kSide},
        {"at a half-integer position", [](const Graphs& g) { return DrawGraphAtF(5.5f, 7.5f, g.opaque, 1); }, 0,
         nullptr, false, kSide},
        {"centred at a half-integer position",
         [](const Graphs& g) { return DrawGraphRotatedF(20.5f, 20.5f, 1.0, 0.0, g.alpha, 1, 0); }, 1, nullptr, false,
         kSide},
        {"stretched twice", [](const Graphs& g) { return DrawGraphStretched(4, 4, 20, 20, g.opaque, 1); }, 0, nullptr,
         false, kSide},
        {"stretched three times", [](const Graphs& g) { return DrawGraphStretched(4, 4, 28, 28, g.alpha, 1); }, 1,
         nullptr, false, kSide},
        {"stretched and mirrored", [](const Graphs& g) { return DrawGraphStretched(28, 4, 4, 28, g.opaque, 0); }, 0,
         nullptr, false, kSide},
        {"a quarter turn, scaled twice",
         [](const Graphs& g) { return DrawGraphRotated(30, 30, 2.0, kQuarterTurn, g.opaque, 1, 0); }, 0, nullptr,
         false, kSide},
        // The device snaps vertices to its sub-pixel grid: the corners at 16.97 from the
        // centre (29.5, 29.5) move to 17, which puts the centres with |dx| + |dy| = 17 on the
        // edges, and the top-left rule keeps those on the two left edges. The software
        // renderer works with the exact corners and leaves them out.
        {"an eighth turn, scaled three times",
         [](const Graphs& g) { return DrawGraphRotated(30, 30, 3.0, kEighthTurn, g.alpha, 1, 0); }, 1, OnTurnedEdge,
         false, kSide},
        {"alpha blend, parameter 160, stretched",
         [](const Graphs& g) { return Blended(1, 160, [&] { return DrawGraphStretched(4, 4, 28, 28, g.alpha, 1); }); },
         2, nullptr, false, kSide},
        {"add, parameter 200, turned",
         [](const Graphs& g) { return Blended(2, 200, [&] { return DrawGraphRotated(30, 30, 2.0, kQuarterTurn, g.alpha, 1, 0); }); },
         2, nullptr, false, kSide},
        {"subtract, parameter 120",
         [](const Graphs& g) { return Blended(3, 120, [&] { return DrawGraphStretched(4, 4, 20, 20, g.opaque, 1); }); },
         1, nullptr, false, kSide},
        {"multiply", [](const Graphs& g) { return Blended(4, 255, [&] { return DrawGraphStretched(4, 4, 20, 20, g.alpha, 1); }); },
         1, nullptr, false, kSide},
        // Modes 10 and 11: alpha blending and multiplying with the colour premultiplied by, or
        // faded towards white by, the alpha first (the device in a second texture stage).
        {"premultiplied alpha blend (10), parameter 180",
         [](const Graphs& g) { return Blended(10, 180, [&] { return DrawGraphAt(5, 7, g.alpha, 1); }); }, 2, nullptr,
         false, kSide},
        {"multiply with alpha (11), parameter 180",
         [](const Graphs& g) { return Blended(11, 180, [&] { return DrawGraphAt(5, 7, g.alpha, 1); }); }, 2, nullptr,
         false, kSide},
        {"multiply with alpha (11), stretched, parameter 255",
         [](const Graphs& g) { return Blended(11, 255, [&] { return DrawGraphStretched(4, 4, 28, 28, g.alpha, 1); }); },
         2, nullptr, false, kSide},
        // The software renderer has blend modes 0 to 11 only: 12 (and 16, below) exist only
        // as device blends.
        {"premultiplied, opaque alpha (12), parameter 180",
         [](const Graphs& g) { return Blended(12, 180, [&] { return DrawGraphAt(5, 7, g.alpha, 1); }); }, 2, InAlpha,
         true, kSide},
        {"premultiplied add (13), parameter 180",
         [](const Graphs& g) { return Blended(13, 180, [&] { return DrawGraphAt(5, 7, g.alpha, 1); }); }, 2, nullptr,
         false, kSide},
        // Mode 6 with a texture's alpha: the device multiplies the texture's alpha by the
        // parameter, the software renderer blends by the texture's alpha alone.
        {"mode 6, parameter 100, texture alpha",
         [](const Graphs& g) { return Blended(6, 100, [&] { return DrawGraphAt(5, 7, g.alpha, 1); }); }, 1, InAlpha,
         true, kSide},
        {"mode 6 without texture alpha is a plain copy",
         [](const Graphs& g) { return Blended(6, 100, [&] { return DrawGraphAt(5, 7, g.opaque, 0); }); }, 0, nullptr,
         false, kSide},
        // Mode 16 (reverse subtract by the alpha) exists only as a device blend; the software
        // renderer has no form of it.
        {"mode 16, parameter 200",
         [](const Graphs& g) { return Blended(16, 200, [&] { return DrawGraphAt(5, 7, g.opaque, 1); }); }, 1, InAlpha,
         true, kSide},
        {"brightness on an alpha blend",
         [](const Graphs& g) {
             SetBrightness(200, 128, 64);
             const int r = Blended(1, 200, [&] { return DrawGraphStretched(4, 4, 20, 20, g.alpha, 1); });
             SetBrightness(255, 255, 255);
             return r;
         },
         2, nullptr, false, kSide},
        {"brightness on an opaque copy",
         [](const Graphs& g) {
             SetBrightness(90, 255, 170);
             const int r = DrawGraphAt(5, 7, g.opaque, 1);
             SetBrightness(255, 255, 255);
             return r;
         },
         1, nullptr, false, kSide},
        {"linear filtering at the texel size is a copy",
         [](const Graphs& g) {
             SetFilterMode(1);
             const int r = DrawGraphAt(5, 7, g.opaque, 0);
             SetFilterMode(0);
             return r;
         },
         0, nullptr, false, kSide},
        // The software renderer samples the nearest texel whatever the filter; the device
        // mixes the four nearest, so a stretched picture differs inside, where texels meet.
        {"linear filtering, stretched three times",
         [](const Graphs& g) {
             SetFilterMode(1);
             const int r = DrawGraphStretched(4, 4, 28, 28, g.opaque, 0);
             SetFilterMode(0);
             return r;
         },
         0, [](int x, int y) { return x >= 4 && x < 28 && y >= 4 && y < 28; }, true, kSide},
        {"clipped by the draw area, stretched",
         [](const Graphs& g) {
             SetClipArea(9, 6, 21, 25);
             const int r = DrawGraphStretched(4, 4, 28, 28, g.opaque, 0);
             SetClipArea(0, 0, 640, 480);
             return r;
         },
         0, nullptr, false, kSide},
        {"clipped by the draw area, turned and blended",
         [](const Graphs& g) {
             SetClipArea(20, 22, 41, 36);
             const int r = Blended(1, 200, [&] { return DrawGraphRotated(30, 30, 3.0, kEighthTurn, g.alpha, 1, 0); });
             SetClipArea(0, 0, 640, 480);
             return r;
         },
         1, OnTurnedEdge, false, kSide},
        {"boxes and pixels, opaque and blended",
         [](const Graphs&) {
             int r = DrawBox(2, 3, 30, 20, MakeScreenColor(200, 40, 90), 1);
             r |= DrawBox(10, 12, 50, 40, MakeScreenColor(20, 220, 90), 0);
             r |= Blended(1, 120, [] { return DrawBox(20, 10, 44, 30, MakeScreenColor(250, 250, 10), 1); });
             r |= Blended(2, 90, [] { return DrawPixel(7, 50, MakeScreenColor(100, 100, 255)); });
             r |= DrawPixel(60, 60, MakeScreenColor(255, 255, 255));
             return r;
         },
         1, nullptr, false, kSide},
        // The device leaves out a line's end pixel (the usual line rule); the software
        // renderer draws it.
        {"lines: only their end pixels differ",
         [](const Graphs&) {
             int r = DrawLine(2, 40, 30, 40, MakeScreenColor(240, 200, 10));
             r |= DrawLine(50, 5, 50, 33, MakeScreenColor(10, 200, 240));
             return r;
         },
         0, [](int x, int y) { return (x == 30 && y == 40) || (x == 50 && y == 33); }, true, kSide},
        // At high magnification both change texel at the same pixel (each column and row
        // next to a texel boundary is compared too).
        {"a 4x2 picture stretched over the whole screen",
         [](const Graphs& g) { return DrawGraphStretched(0, 0, 640, 480, g.wide, 0); }, 0, nullptr, false, 480},
    };
    return scenes;
}

// The striped background every scene is drawn over, so blending has a varied target.
void DrawBackground()
{
    for (int i = 0; i < 8; ++i) {
        DrawFilledBox(i * 8, 0, i * 8 + 8, kSide, MakeScreenColor(30 + i * 25, 200 - i * 20, 60 + (i % 3) * 60));
    }
}

Graphs MakeGraphs()
{
    Graphs g{};
    const auto colour = [](int x, int y) { return Rgb(40 + x * 25, 250 - y * 30, 60 + (x * y) % 7 * 25); };
    g.opaque = GraphOf(MakeOpaquePicture(8, 8, colour));
    g.keyed = GraphOf(MakeOpaquePicture(8, 8, [&](int x, int y) { return KeyedTexel(x, y) ? 0u : colour(x, y); }));
    g.alpha = GraphOf(MakePicture(8, 8, [](int x, int y) {
        const uint32_t a = static_cast<uint32_t>(std::min(255, x * 36 + y * 3));
        return a << 24 | Rgb(250 - x * 20, 30 + y * 28, 100 + x * 15);
    }));
    g.wide = GraphOf(MakeOpaquePicture(4, 2, [](int x, int y) { return Rgb(60 + x * 50, 40 + y * 150, 220 - x * 40); }));
    return g;
}

class DrawCrossCheck : public GraphTest {};

TEST_F(DrawCrossCheck, DeviceAndSoftwareDrawTheSameScenes)
{
    // frames[mode][scene]: the compared square, row by row, device first; background[mode]:
    // the full screen with the background alone, so a scene that drew nothing is seen.
    std::vector<std::vector<std::vector<uint32_t>>> frames(2);
    std::vector<uint32_t> background[2];
    for (int pass = 0; pass < 2; ++pass) {
        const int direct3D = pass == 0 ? 1 : 0;
        Start(direct3D, 0x203040u);
        const Graphs graphs = MakeGraphs();
        ASSERT_NE(graphs.opaque, -1);
        ASSERT_NE(graphs.keyed, -1);
        ASSERT_NE(graphs.alpha, -1);
        ASSERT_NE(graphs.wide, -1);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        DrawBackground();
        const qzp::control::PresentedFrame plain = Shown();
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) background[pass].push_back(FramePixel(plain, x, y));
        }
        for (const Scene& scene : Scenes()) {
            SCOPED_TRACE(scene.name);
            ASSERT_EQ(ClearDrawTarget(nullptr), 0);
            DrawBackground();
            ASSERT_EQ(scene.draw(graphs), 0);
            const qzp::control::PresentedFrame frame = Shown();
            std::vector<uint32_t> pixels;
            for (int y = 0; y < scene.side; ++y) {
                for (int x = 0; x < (scene.side == kSide ? kSide : 640); ++x) pixels.push_back(FramePixel(frame, x, y));
            }
            frames[pass].push_back(pixels);
        }
        EngineEnd();
    }

    for (size_t s = 0; s < Scenes().size(); ++s) {
        const Scene& scene = Scenes()[s];
        SCOPED_TRACE(scene.name);
        const int width = scene.side == kSide ? kSide : 640;
        int reported = 0, excusedDiffering = 0, largest = 0, drawn[2] = {0, 0};
        for (int y = 0; y < scene.side; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t device = frames[0][s][static_cast<size_t>(y * width + x)];
                const uint32_t software = frames[1][s][static_cast<size_t>(y * width + x)];
                for (int pass = 0; pass < 2; ++pass) {
                    drawn[pass] += frames[pass][s][static_cast<size_t>(y * width + x)] !=
                                   background[pass][static_cast<size_t>(y * 640 + x)];
                }
                int difference = 0;
                for (int k = 0; k < 3; ++k) {
                    difference = std::max(difference, std::abs(static_cast<int>((device >> (8 * k)) & 0xFF) -
                                                               static_cast<int>((software >> (8 * k)) & 0xFF)));
                }
                if (scene.excused && scene.excused(x, y)) {
                    excusedDiffering += difference > scene.tolerance ? 1 : 0;
                    continue;
                }
                largest = std::max(largest, difference);
                if (difference > scene.tolerance && reported < 6) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): device " << std::hex << device << " software "
                                  << software;
                    ++reported;
                }
            }
        }
        EXPECT_GT(drawn[0], 0) << "the device drew nothing";
        EXPECT_GT(drawn[1], 0) << "the software renderer drew nothing";
        EXPECT_LE(largest, scene.tolerance);
        if (scene.mustDiffer) {
            EXPECT_GT(excusedDiffering, 0) << "the known difference is gone";
        }
    }
}

}  // namespace
