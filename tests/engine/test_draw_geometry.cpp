// Where graphics land: a 4x4 graphic whose texels all differ, drawn by each member of the
// draw family, at integer and half-integer positions, turned, scaled, stretched, mirrored
// and clipped, checked pixel by pixel in the presented frame. Every case runs through the
// device and in software drawing mode with the same expectations, so the two agree.
#include <cmath>

#include "test_graph_fixture.h"

namespace {

using namespace graphtest;

// One placement of the 4x4 graphic. draw makes the call and returns its result, and the test
// requires that result to be 0. texel maps a frame pixel to the source texel expected there.
struct PlaceCase {
    const char* name;
    // Takes the graph handle. A case may change engine state around the call, but it must put that
    // state back before returning, because the frame is checked with nothing else reset.
    std::function<int(int graph)> draw;
    // The texel a pixel shows, or false for a pixel left at the clear colour.
    std::function<bool(int x, int y, int* tx, int* ty)> texel;
};

// Both bounds are inclusive, so Inside(x, 8, 11) accepts the four pixels 8, 9, 10 and 11.
bool Inside(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Built once on the first call and shared by every test. The instantiation's Range(0, 16) must
// equal the 16 entries here, so adding a case means raising that bound.
const std::vector<PlaceCase>& PlaceCases()
{
    static const std::vector<PlaceCase> cases = {
        {"rotated call at an integer position: the centre is between pixels 9 and 10",
         [](int g) { return DrawGraphRotated(10, 10, 1.0, 0.0, g, 1, 0); },
         [](int x, int y, int* tx, int* ty) {
             *tx = x - 8, *ty = y - 8;
             // A 4-wide graphic centred on 10 starts at 10 - 2 = 8 and covers pixels 8..11. For
             // example, pixel 9 shows texel 1.
             return Inside(x, 8, 11) && Inside(y, 8, 11);
         }},
        {"float call at a half-integer position",
         [](int g) { return DrawGraphRotatedF(10.5f, 10.5f, 1.0, 0.0, g, 1, 0); },
         [](int x, int y, int* tx, int* ty) {
             *tx = x - 9, *ty = y - 9;
             // Moving the centre half a pixel moves the whole footprint one pixel right and down,
             // to 9..12, so pixel 9 shows texel 0.
             return Inside(x, 9, 12) && Inside(y, 9, 12);
         }},
        {"float call at an integer position is the integer call",
         [](int g) { return DrawGraphRotatedF(10.0f, 10.0f, 1.0, 0.0, g, 1, 0); },
         [](int x, int y, int* tx, int* ty) {
             *tx = x - 8, *ty = y - 8;
             // Same footprint and texels as the integer call at (10, 10), so the float path adds
             // no offset here.
             return Inside(x, 8, 11) && Inside(y, 8, 11);
         }},
        {"a quarter turn clockwise",
         [](int g) { return DrawGraphRotated(10, 10, 1.0, 1.5707963267948966, g, 1, 0); },
         [](int x, int y, int* tx, int* ty) {
             *tx = y - 8, *ty = 11 - x;
             // Pixel (x, y) shows texel (y - 8, 11 - x). For example, the top-left pixel (8, 8)
             // shows texel (0, 3), the graphic's bottom-left texel.
             return Inside(x, 8, 11) && Inside(y, 8, 11);
         }},
        {"half a turn",
         [](int g) { return DrawGraphRotated(10, 10, 1.0, 3.141592653589793, g, 1, 0); },
         [](int x, int y, int* tx, int* ty) {
             *tx = 11 - x, *ty = 11 - y;
             // Both axes reverse, so pixel (8, 8) shows texel (3, 3) and pixel (11, 11) shows
             // texel (0, 0).
             return Inside(x, 8, 11) && Inside(y, 8, 11);
         }},
        {"the turn flag mirrors about the centre",
         [](int g) { return DrawGraphRotated(10, 10, 1.0, 0.0, g, 1, 1); },
         [](int x, int y, int* tx, int* ty) {
             *tx = 11 - x, *ty = y - 8;
             // Only columns reverse: pixel 8 shows column 3, and rows stay as in the unturned
             // case.
             return Inside(x, 8, 11) && Inside(y, 8, 11);
         }},
        {"scale 2 about (20, 20)",
         [](int g) { return DrawGraphRotated(20, 20, 2.0, 0.0, g, 1, 0); },
         [](int x, int y, int* tx, int* ty) {
             *tx = (x - 16) / 2, *ty = (y - 16) / 2;
             // The footprint doubles to 8 pixels, 20 - 4 = 16 through 23, and each texel covers
             // 2x2 pixels. Pixel 17 gives (17 - 16) / 2 = 0, and pixel 18 gives 1.
             return Inside(x, 16, 23) && Inside(y, 16, 23);
         }},
        {"DrawGraphAt puts the top-left corner on the pixel",
         [](int g) { return DrawGraphAt(5, 6, g, 1); },
         [](int x, int y, int* tx, int* ty) {
             *tx = x - 5, *ty = y - 6;
             // No centring here: the graphic starts exactly at (5, 6) and ends at (8, 9).
             return Inside(x, 5, 8) && Inside(y, 6, 9);
         }},
        {"stretched onto 8x4",
         [](int g) { return DrawGraphStretched(20, 20, 28, 24, g, 1); },
         [](int x, int y, int* tx, int* ty) {
             *tx = (x - 20) / 2, *ty = y - 20;
             // The right and bottom edges, 28 and 24, are exclusive. Eight columns 20..27 share
             // four texels in pairs, and the four rows 20..23 map one to one.
             return Inside(x, 20, 27) && Inside(y, 20, 23);
         }},
        {"stretched with the sides reversed mirrors",
         [](int g) { return DrawGraphStretched(28, 20, 20, 24, g, 1); },
         [](int x, int y, int* tx, int* ty) {
             *tx = 3 - (x - 20) / 2, *ty = y - 20;
             // Swapping the x arguments reverses the columns: pixel 20 shows texel 3, and pixel 27
             // shows 3 - 3 = 0.
             return Inside(x, 20, 27) && Inside(y, 20, 23);
         }},
        {"DrawGraphMirrored",
         [](int g) { return DrawGraphMirrored(5, 6, g, 1); },
         [](int x, int y, int* tx, int* ty) {
             *tx = 8 - x, *ty = y - 6;
             // Pixel 5 shows texel column 8 - 5 = 3, and pixel 8 shows column 0. Rows are not
             // mirrored.
             return Inside(x, 5, 8) && Inside(y, 6, 9);
         }},
        {"DrawGraphPart shows the source rectangle only",
         [](int g) { return DrawGraphPart(30, 30, 1, 2, 2, 2, g, 1, 0); },
         [](int x, int y, int* tx, int* ty) {
             *tx = x - 29, *ty = y - 28;
             // The source rectangle starts at (1, 2) and is 2x2. Its first texel lands on (30,
             // 30), which is why the mapping subtracts 29 and 28.
             return Inside(x, 30, 31) && Inside(y, 30, 31);
         }},
        {"DrawGraphPartStretched scales the source rectangle onto the destination",
         [](int g) { return DrawGraphPartStretched(40, 40, 44, 44, 2, 2, 2, 2, g, 1); },
         [](int x, int y, int* tx, int* ty) {
             *tx = 2 + (x - 40) / 2, *ty = 2 + (y - 40) / 2;
             // The 2x2 source at (2, 2) is doubled onto 40..43. For example, pixel 42 gives 2 +
             // (42 - 40) / 2 = 3.
             return Inside(x, 40, 43) && Inside(y, 40, 43);
         }},
        {"four corners on a rectangle are the stretched call",
         [](int g) { return DrawGraphFourCorners(20, 20, 28, 20, 28, 24, 20, 24, g, 1); },
         [](int x, int y, int* tx, int* ty) {
             *tx = (x - 20) / 2, *ty = y - 20;
             // Same expectations as the stretched 8x4 case, so an axis-aligned quad must match it
             // pixel for pixel.
             return Inside(x, 20, 27) && Inside(y, 20, 23);
         }},
        {"four corners on a parallelogram shear the rows",
         [](int g) { return DrawGraphFourCorners(10, 10, 14, 10, 16, 14, 12, 14, g, 1); },
         [](int x, int y, int* tx, int* ty) {
             // Row y's left edge is at 9.75 + (y - 10) / 2; the texel is how far the centre is past it.
             const double left = 9.75 + (y - 10) / 2.0;
             *tx = static_cast<int>(std::floor(x - left));
             *ty = y - 10;
             // Take row 11: left is 10.25, so pixels 11..14 are covered and pixel 11 shows texel
             // floor(0.75) = 0. Left always ends in .25 or .75, so no integer x sits exactly on an
             // edge.
             return Inside(y, 10, 13) && x > left && x < left + 4.0;
         }},
        {"SetClipArea keeps the drawing inside the area",
         [](int g) {
             // With right and bottom exclusive, this area keeps only pixels 9 and 10 of the 8..11
             // footprint on each axis.
             SetClipArea(9, 9, 11, 11);
             const int result = DrawGraphRotated(10, 10, 1.0, 0.0, g, 1, 0);
             // The whole 640x480 screen is restored after the draw, so only this one call is
             // clipped.
             SetClipArea(0, 0, 640, 480);
             return result;
         },
         [](int x, int y, int* tx, int* ty) {
             *tx = x - 8, *ty = y - 8;
             // Clipping removes pixels but shifts none: the surviving pixels keep the texels of
             // the unclipped draw.
             return Inside(x, 9, 10) && Inside(y, 9, 10);
         }},
    };
    return cases;
}

// The first tuple element indexes DrawModes and the second indexes PlaceCases.
class DrawGeometry : public GraphTest, public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {};

TEST_P(DrawGeometry, EachPixelShowsTheTexelItsPlacementPutsThere)
{
    const DrawMode& mode = DrawModes()[std::get<0>(GetParam())];
    const PlaceCase& c = PlaceCases()[std::get<1>(GetParam())];
    SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
    // mode.direct3D chooses between the device and software drawing, so both renderers face
    // identical expectations.
    Start(mode.direct3D);
    // Texel4 gives every texel its own colour, so any misplaced or flipped texel shows up as a
    // wrong colour.
    const int graph = GraphOf(MakeOpaquePicture(4, 4, Texel4));
    ASSERT_NE(graph, -1);
    ASSERT_EQ(c.draw(graph), 0);
    const qzp::control::PresentedFrame frame = Shown();
    // The case footprints assume this 640-wide screen.
    ASSERT_EQ(frame.width, 640);
    // The 50x50 region covers every footprint, the farthest ending at 43, plus clear margin. A
    // stray pixel outside a footprint therefore fails as well.
    ExpectRegion(frame, 0, 0, 50, 50, [&](int x, int y) {
        int tx = 0, ty = 0;
        return c.texel(x, y, &tx, &ty) ? Texel4(tx, ty) : clear_;
    });
}

// Every mode is paired with every placement: 2 x 16 = 32 tests.
INSTANTIATE_TEST_SUITE_P(ModesAndPlacements, DrawGeometry,
                         ::testing::Combine(::testing::Range<size_t>(0, 2), ::testing::Range<size_t>(0, 16)));

class DrawGeometryMode : public GraphTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(DrawGeometryMode, An8thTurnCoversThePixelCentresInsideTheDiamond)
{
    const DrawMode& mode = DrawModes()[GetParam()];
    SCOPED_TRACE(mode.name);
    Start(mode.direct3D);
    const uint32_t colour = Rgb(200, 100, 50);
    // A single colour means only coverage is tested, not which texel lands where.
    const int graph = GraphOf(MakeOpaquePicture(4, 4, [&](int, int) { return colour; }));
    ASSERT_EQ(DrawGraphRotated(10, 10, 1.0, 0.7853981633974483, graph, 1, 0), 0);
    const qzp::control::PresentedFrame frame = Shown();
    // The square's corners lie 2 * sqrt(2) from the centre (9.5, 9.5) along the axes.
    ExpectRegion(frame, 0, 0, 24, 24, [&](int x, int y) {
        // For example, pixel (8, 9) gives 1.5 + 0.5 = 2 < 2.83 and is covered, while (7, 9) gives
        // 2.5 + 0.5 = 3 and stays clear.
        return std::fabs(x - 9.5) + std::fabs(y - 9.5) < 2.0 * std::sqrt(2.0) ? colour : clear_;
    });
}

TEST_P(DrawGeometryMode, OddAndEvenSidesFollowTheirCentringRules)
{
    const DrawMode& mode = DrawModes()[GetParam()];
    SCOPED_TRACE(mode.name);
    Start(mode.direct3D);
    const struct {
        // Examples: a 3x3 starts at 99 and covers 99..101, a 4x4 starts at 98, and a 32x33 starts
        // at (85, 84).
        int w, h, x0, y0;  // first pixel covered when drawn at (100, 100)
    } rows[] = {{3, 3, 99, 99}, {4, 4, 98, 98}, {3, 4, 99, 99}, {4, 3, 99, 99}, {32, 33, 85, 84}};
    int at = 0;
    for (const auto& r : rows) {
        const int graph = GraphOf(MakeOpaquePicture(r.w, r.h, [](int, int) { return Rgb(250, 250, 250); }));
        // Each graphic is drawn 50 pixels further right so footprints never overlap. The widest,
        // 32 wide, spans 85..116 plus the offset.
        ASSERT_EQ(DrawGraphRotated(100 + at, 100, 1.0, 0.0, graph, 1, 0), 0);
        at += 50;
    }
    const qzp::control::PresentedFrame frame = Shown();
    at = 0;
    for (const auto& r : rows) {
        // The label encodes the size, so a 3x4 failure is traced as 304.
        SCOPED_TRACE(r.w * 100 + r.h);
        // Each graphic's region spans 70..120 by 70..130 plus its offset. That is enough for the
        // 32x33 footprint, which ends at 116.
        ExpectRegion(frame, 70 + at, 70, 120 + at, 130, [&](int x, int y) {
            const bool in = x >= r.x0 + at && x < r.x0 + at + r.w && y >= r.y0 && y < r.y0 + r.h;
            return in ? Rgb(250, 250, 250) : clear_;
        });
        at += 50;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawGeometryMode, ::testing::Range<size_t>(0, 2));

}  // namespace
