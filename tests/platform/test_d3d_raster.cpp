// The rendering device's rasteriser, pixel by pixel: coverage of triangles at integer and
// half-integer positions under the top-left rule, strips, fans, points and lines, Gouraud
// rounding, every blend factor and operation the 2D pipeline sets, alpha test, colour
// write mask, scissor, viewport and depth test. Every expected pixel was worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "QzD3DTestDevice.h"

using namespace qzp;
using d3dtest::ColorVertex;
using d3dtest::V;

namespace {

// The colour with every channel at 0xFF; most coverage checks draw with it and ask Grid which
// pixels hold it, so a pixel drawn in any other colour shows as not covered.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Every test in this fixture starts from an 8x6 target cleared to 0, which is why each expected
// grid is six strings of eight characters.
class Raster : public d3dtest::DeviceTest {
protected:
    void SetUp() override
    {
        Open(8, 6);
        ClearTarget(0);
    }
};

// One coverage case: vertices drawn as a primitive of the given type, and the target's rows, top
// row first, with '#' where a pixel took the colour.
struct CoverageCase {
    const char* name;
    D3DPRIMITIVETYPE type;
    std::vector<ColorVertex> vertices;
    std::vector<std::string> expected;
};

TEST_F(Raster, PrimitivesCoverExactlyTheHandWorkedPixels)
{
    // Worked case, right triangle on centres: row 1 has centres at y = 1, inside while x + y < 4,
    // so x = 0..2; the centre (3, 1) lies exactly on the hypotenuse, a right-hand edge, and is
    // left out. Points at half-way positions go to the lower pixel: (3.5, 1.5) lands in (3, 1) and
    // (0.5, 4.5) in (0, 4). The cut quad from 5.5 covers only columns 6 and 7 and rows 4 and 5.
    const std::vector<CoverageCase> cases = {
        {"quad on pixel edges (-0.5 offsets)", D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 3.5f, 1.5f, kWhite),
         {"####....", "####....", "........", "........", "........", "........"}},
        {"quad on pixel centres: left and top edges in, right and bottom out", D3DPT_TRIANGLELIST,
         Quad(0.0f, 0.0f, 4.0f, 2.0f, kWhite),
         {"####....", "####....", "........", "........", "........", "........"}},
        {"right triangle on centres: hypotenuse centres left out", D3DPT_TRIANGLELIST,
         {V(0, 0, kWhite), V(4, 0, kWhite), V(0, 4, kWhite)},
         {"####....", "###.....", "##......", "#.......", "........", "........"}},
        {"the same triangle wound the other way", D3DPT_TRIANGLELIST,
         {V(0, 0, kWhite), V(0, 4, kWhite), V(4, 0, kWhite)},
         {"####....", "###.....", "##......", "#.......", "........", "........"}},
        {"right triangle at half-integer corners", D3DPT_TRIANGLELIST,
         {V(0.5f, 0.5f, kWhite), V(4.5f, 0.5f, kWhite), V(0.5f, 4.5f, kWhite)},
         {"........", ".###....", ".##.....", ".#......", "........", "........"}},
        {"strip of two triangles", D3DPT_TRIANGLESTRIP,
         {V(1, 1, kWhite), V(5, 1, kWhite), V(1, 3, kWhite), V(5, 3, kWhite)},
         {"........", ".####...", ".####...", "........", "........", "........"}},
        {"fan of two triangles", D3DPT_TRIANGLEFAN,
         {V(1, 1, kWhite), V(5, 1, kWhite), V(5, 3, kWhite), V(1, 3, kWhite)},
         {"........", ".####...", ".####...", "........", "........", "........"}},
        {"points at centres, half-way points and just below half-way", D3DPT_POINTLIST,
         {V(1.0f, 1.0f, kWhite), V(3.5f, 1.5f, kWhite), V(6.49f, 0.0f, kWhite), V(0.5f, 4.5f, kWhite)},
         {"......#.", ".#.#....", "........", "........", "#.......", "........"}},
        {"lines: last pixel left out", D3DPT_LINELIST,
         {V(0, 0, kWhite), V(4, 0, kWhite), V(7, 1, kWhite), V(7, 4, kWhite), V(0, 2, kWhite), V(3, 5, kWhite)},
         {"####....", ".......#", "#......#", ".#.....#", "..#.....", "........"}},
        {"line strip: the second segment starts on the first one's end", D3DPT_LINESTRIP,
         {V(1, 1, kWhite), V(5, 1, kWhite), V(5, 4, kWhite)},
         {"........", ".#####..", ".....#..", ".....#..", "........", "........"}},
        {"a quad cut by the target's edges", D3DPT_TRIANGLELIST, Quad(5.5f, 3.5f, 20.0f, 20.0f, kWhite),
         {"........", "........", "........", "........", "......##", "......##"}},
    };
    // Each case clears first, so a grid shows only that case's primitive and never pixels left
    // over from the case before it.
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTarget(0);
        ASSERT_EQ(Draw(c.type, c.vertices), D3D_OK);
        EXPECT_EQ(Grid(backBuffer_, kWhite), c.expected);
    }
}

TEST_F(Raster, TrianglesSharingAnEdgeCoverEachPixelOnce)
{
    // Additive blending: a pixel covered twice would come out 0x020202.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE), D3D_OK);
    // One step in each colour channel; with ONE/ONE blending a pixel covered twice reads 2 in each
    // channel and fails the check below.
    const uint32_t one = 0xFF010101u;
    const std::vector<std::vector<ColorVertex>> meshes = {
        Quad(-0.5f, -0.5f, 7.5f, 5.5f, one),
        Quad(0.0f, 0.0f, 8.0f, 6.0f, one),
        Quad(0.25f, 0.75f, 6.25f, 4.75f, one),
        // A fan of four triangles around the centre (4, 3) of the target, corners on centres.
        {V(4, 3, one), V(0, 0, one), V(8, 0, one), V(4, 3, one), V(8, 0, one), V(8, 6, one),
         V(4, 3, one), V(8, 6, one), V(0, 6, one), V(4, 3, one), V(0, 6, one), V(0, 0, one)},
    };
    for (size_t m = 0; m < meshes.size(); ++m) {
        SCOPED_TRACE(m);
        ClearTarget(0);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, meshes[m]), D3D_OK);
        int covered = 0;
        // Alpha is masked off because the ONE/ONE blend also adds alpha; only the RGB sum tells
        // how many triangles touched a pixel.
        for (uint32_t p : control::ReadSurfacePixels(backBuffer_)) {
            const uint32_t rgb = p & 0x00FFFFFFu;
            EXPECT_TRUE(rgb == 0 || rgb == 0x010101u) << std::hex << rgb;
            covered += rgb != 0 ? 1 : 0;
        }
        // Worked count for the third mesh: centres with 0.25 <= x < 6.25 are columns 1..6 and
        // centres with 0.75 <= y < 4.75 are rows 1..4, so 6 * 4 = 24. The other three meshes reach
        // every centre from (0, 0) to (7, 5): 48.
        const int expected[] = {48, 48, 24, 48};
        EXPECT_EQ(covered, expected[m]);
    }
}

TEST_F(Raster, AJitteredMeshCoversEveryPixelExactlyOnce)
{
    // A 4x3 grid of cells over the whole target (-0.5 ... 7.5, -0.5 ... 5.5) whose inner
    // vertices are moved by up to 0.45 of a cell in 1/16-pixel steps, each cell cut along one
    // of its diagonals. Drawn additively, a pixel covered twice or missed shows at once.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE), D3D_OK);
    const uint32_t one = 0xFF010101u;
    const int cols = 4, rows = 3;
    // Both cells measure 2 pixels on a side here, so a jitter step is 0.9 * 2 / 2 / 7, about 0.129
    // pixel, and the largest move, 7 steps, is 0.9 pixel.
    const float cellW = 8.0f / cols, cellH = 6.0f / rows;
    // The seed is never reset between rounds, so each round gets new offsets while the whole run
    // stays the same every time.
    uint32_t seed = 12345;
    const auto jitter = [&seed](float cell) {
        seed = seed * 1103515245u + 12345u;
        const int steps = static_cast<int>((seed >> 16) % 15) - 7;  // -7 ... 7 sixteenths of 0.9 cell
        return steps * (0.9f * cell / 2.0f) / 7.0f;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<float> px((cols + 1) * (rows + 1)), py((cols + 1) * (rows + 1));
        for (int j = 0; j <= rows; ++j) {
            for (int i = 0; i <= cols; ++i) {
                float x = -0.5f + i * cellW, y = -0.5f + j * cellH;
                // Vertices on the border stay put, so the mesh keeps the exact outline -0.5 ...
                // 7.5 by -0.5 ... 5.5 and must cover all 48 centres.
                if (i > 0 && i < cols) x += jitter(cellW);
                if (j > 0 && j < rows) y += jitter(cellH);
                // Snap to the rasteriser's 1/16 grid so that shared vertices are exactly shared.
                px[j * (cols + 1) + i] = std::floor(x * 16.0f + 0.5f) / 16.0f;
                py[j * (cols + 1) + i] = std::floor(y * 16.0f + 0.5f) / 16.0f;
            }
        }
        std::vector<ColorVertex> mesh;
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < cols; ++i) {
                // a and b are a cell's top corners, c and d its bottom ones; every cell reads its
                // corners from the shared px and py arrays, so neighbouring cells use the
                // identical coordinates.
                const int a = j * (cols + 1) + i, b = a + 1, c = a + cols + 1, d = c + 1;
                const auto at = [&](int k) { return V(px[k], py[k], one); };
                // The diagonal alternates like a checkerboard and flips each round, so both a-d
                // and b-c splits meet every kind of neighbour; either split keeps a, b, d-style
                // clockwise winding on screen.
                if (((i + j + round) & 1) == 0) {
                    mesh.insert(mesh.end(), {at(a), at(b), at(d), at(a), at(d), at(c)});
                } else {
                    mesh.insert(mesh.end(), {at(a), at(b), at(c), at(b), at(d), at(c)});
                }
            }
        }
        ClearTarget(0);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, mesh), D3D_OK);
        // A missed pixel would read 0 and one covered twice 0x020202, so each row being all '#'
        // means each pixel was covered exactly once.
        EXPECT_EQ(Grid(backBuffer_, 0x010101), std::vector<std::string>(6, "########"));
    }
}

TEST_F(Raster, CullModesDropTheWindingTheyName)
{
    // With y pointing down, (0,0) -> (4,0) -> (0,4) turns clockwise on screen; the second list is
    // the same triangle reversed.
    const std::vector<ColorVertex> clockwise = {V(0, 0, kWhite), V(4, 0, kWhite), V(0, 4, kWhite)};
    const std::vector<ColorVertex> counter = {V(0, 0, kWhite), V(0, 4, kWhite), V(4, 0, kWhite)};
    struct Case {
        DWORD cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cull);
        ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, c.cull), D3D_OK);
        ClearTarget(0);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, clockwise), D3D_OK);
        // Pixel (0, 0) is the right-angle corner, on both the top and the left edge, so it is
        // covered whenever the triangle is not culled.
        EXPECT_EQ(Pixel(backBuffer_, 0, 0) & 0xFFFFFF, c.clockwiseDrawn ? 0xFFFFFFu : 0u);
        ClearTarget(0);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, counter), D3D_OK);
        EXPECT_EQ(Pixel(backBuffer_, 0, 0) & 0xFFFFFF, c.counterDrawn ? 0xFFFFFFu : 0u);
    }
}

TEST_F(Raster, GouraudRoundsHalfUpAndFlatTakesTheFirstVertex)
{
    // Red 0 at (0,0) and (0,4), 255 at (4,0): at (x, 0) the exact value is 255 * x / 4.
    const std::vector<ColorVertex> tri = {V(0, 0, 0xFF000000u), V(4, 0, 0xFFFF0000u), V(0, 4, 0xFF000000u)};
    // Green and blue are 0 at every vertex, so only the red byte carries the interpolation being
    // checked.
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, tri), D3D_OK);
    const uint32_t gouraud[] = {0, 64, 128, 191};  // 0, 63.75, 127.5, 191.25
    for (int x = 0; x < 4; ++x) EXPECT_EQ((Pixel(backBuffer_, x, 0) >> 16) & 0xFF, gouraud[x]) << x;
    // (1, 1): weights 1/4 for (4,0) -> 63.75 -> 64.
    EXPECT_EQ((Pixel(backBuffer_, 1, 1) >> 16) & 0xFF, 64u);

    ASSERT_EQ(device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT), D3D_OK);
    // The clear colour differs from all three vertex colours, so Grid's '#' can only come from the
    // first vertex's blue.
    ClearTarget(0x00123456);
    const std::vector<ColorVertex> flat = {V(0, 0, 0xFF0000FFu), V(4, 0, 0xFFFF0000u), V(0, 4, 0xFF00FF00u)};
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, flat), D3D_OK);
    EXPECT_EQ(Grid(backBuffer_, 0x0000FF), (std::vector<std::string>{"####....", "###.....", "##......",
                                                                        "#.......", "........", "........"}));
}

// One blend case: source is the vertex colour, destination the fill the pixel starts with;
// srcAlpha, destAlpha and opAlpha are used only when separate is set, and factor feeds
// D3DRS_BLENDFACTOR.
struct BlendCase {
    const char* name;
    DWORD src, dest, op;
    uint32_t source, destination, expected;
    bool separate;
    DWORD srcAlpha, destAlpha, opAlpha;
    uint32_t factor;
};

// Opens a 4x4 device and, through UseTarget, gives the tests a 2x2 surface in target_, which is
// where the draws and the Pixel reads take place.
class Blending : public d3dtest::DeviceTest {
protected:
    void SetUp() override
    {
        Open(4, 4);
        ASSERT_NO_FATAL_FAILURE(UseTarget(2, 2, &target_));
    }
    void TearDown() override
    {
        // target_ stays null if SetUp stopped before UseTarget filled it, so the check avoids
        // releasing nothing; the surface is released before the base class tears the device down.
        if (target_ != nullptr) target_->Release();
        DeviceTest::TearDown();
    }
    IDirect3DSurface9* target_ = nullptr;
};

TEST_F(Blending, EveryFactorAndOperationGivesTheHandWorkedPixel)
{
    // Worked case, alpha blending: the source alpha is 0x80 = 128/255, so red = 255 * 128/255 =
    // 0x80, blue = 255 * 127/255 = 0x7F, and alpha = 128 * 128/255 + 255 * 127/255 = 64.25 + 127 =
    // 191.25, which is 0xBF. Destination alpha: the factor is 64/255, so red = 0x40, blue = 255 *
    // 191/255 = 0xBF, and alpha = 64 + 64 * 191/255 = 111.9, which is 0x70.
    const BlendCase cases[] = {
        {"alpha blending", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x80FF0000u, 0xFF0000FFu,
         0xBF80007Fu, false, 0, 0, 0, 0},
        {"additive one one", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x20102030u, 0x10405060u, 0x30507090u, false,
         0, 0, 0, 0},
        {"additive clamps at 255", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x80C0C0C0u, 0x80808080u, 0xFFFFFFFFu,
         false, 0, 0, 0, 0},
        {"source alpha, one", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x40FF8000u, 0x00101010u, 0x10503010u,
         false, 0, 0, 0, 0},
        {"reverse subtract", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0xFF102030u, 0xFF405060u,
         0x00303030u, false, 0, 0, 0, 0},
        {"subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x00405060u, 0x00102030u, 0x00303030u, false, 0,
         0, 0, 0},
        {"subtract stops at zero", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x00102030u, 0x00405060u,
         0x00000000u, false, 0, 0, 0, 0},
        {"multiplicative", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0xFF808080u, 0xFF40C0FFu, 0xFF206080u,
         false, 0, 0, 0, 0},
        {"inversion", D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFFFFFFFFu, 0xFF204060u, 0x00DFBF9Fu,
         false, 0, 0, 0, 0},
        {"destination unchanged", D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFFFFFFFFu, 0x12345678u, 0x12345678u,
         false, 0, 0, 0, 0},
        {"source replaces", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x9ABCDEF0u, 0x12345678u, 0x9ABCDEF0u, false,
         0, 0, 0, 0},
        {"premultiplied", D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x80400000u, 0xFF00FF00u, 0xFF407F00u,
         false, 0, 0, 0, 0},
        {"destination alpha", D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLENDOP_ADD, 0xFFFF0000u, 0x400000FFu,
         0x704000BFu, false, 0, 0, 0, 0},
        {"minimum", D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLENDOP_MIN, 0x10806040u, 0x20408080u, 0x10406040u, false, 0, 0,
         0, 0},
        {"maximum", D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLENDOP_MAX, 0x10806040u, 0x20408080u, 0x20808080u, false, 0, 0,
         0, 0},
        {"blend factor", D3DBLEND_BLENDFACTOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFFFFFFFFu, 0x00000000u, 0x80808080u,
         false, 0, 0, 0, 0x80808080u},
        {"separate alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x80FF0000u, 0xFF0000FFu,
         0x8080007Fu, true, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0},
        {"separate alpha, reverse subtract", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20112233u, 0x80445566u,
         0x60112233u, true, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fill resets both the drawn pixel and its neighbour to the case's destination before
        // any state is set.
        ASSERT_EQ(device_->ColorFill(target_, nullptr, c.destination), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, c.src), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, c.dest), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_BLENDOP, c.op), D3D_OK);
        // Every blend state is written on each pass, including the alpha ones when separate is
        // off, so no case inherits a setting from the case before it.
        ASSERT_EQ(device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separate ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLENDALPHA, c.separate ? c.srcAlpha : D3DBLEND_ONE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLENDALPHA, c.separate ? c.destAlpha : D3DBLEND_ZERO), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_BLENDOPALPHA, c.separate ? c.opAlpha : D3DBLENDOP_ADD), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_BLENDFACTOR, c.factor), D3D_OK);
        // This quad covers the centre of pixel (0, 0) only; the centre (1, 0) lies on its right
        // edge and is left out.
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 0.5f, 0.5f, c.source)), D3D_OK);
        // Worked case, separate alpha with reverse subtract: colour uses ONE/ZERO and keeps the
        // source's 0x112233, while alpha is dest - src = 0x80 - 0x20 = 0x60.
        EXPECT_EQ(Pixel(target_, 0, 0), c.expected) << std::hex << Pixel(target_, 0, 0);
        // The neighbour was not drawn.
        EXPECT_EQ(Pixel(target_, 1, 0), c.destination);
    }
}

TEST_F(Blending, AlphaTestComparesTheSourceAlphaWithTheReference)
{
    struct Case {
        DWORD func;
        DWORD ref;
        uint32_t alpha;
        bool drawn;
    } cases[] = {
        {D3DCMP_GREATER, 0, 0, false},   {D3DCMP_GREATER, 0, 1, true},      {D3DCMP_GREATER, 16, 16, false},
        {D3DCMP_GREATER, 16, 17, true},  {D3DCMP_LESS, 128, 127, true},     {D3DCMP_LESS, 128, 128, false},
        {D3DCMP_EQUAL, 5, 5, true},      {D3DCMP_EQUAL, 5, 6, false},       {D3DCMP_NOTEQUAL, 5, 5, false},
        {D3DCMP_NOTEQUAL, 5, 4, true},   {D3DCMP_GREATEREQUAL, 16, 16, true}, {D3DCMP_GREATEREQUAL, 16, 15, false},
        {D3DCMP_LESSEQUAL, 16, 17, false}, {D3DCMP_LESSEQUAL, 16, 16, true}, {D3DCMP_NEVER, 0, 255, false},
        {D3DCMP_ALWAYS, 255, 0, true},   {D3DCMP_GREATER, 0x1FF, 0xFF, false},  // only the low 8 bits count
    };
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha);
        // An opaque black fill, so a pixel the alpha test drops reads 0xFF000000, different from
        // any drawn value.
        ASSERT_EQ(device_->ColorFill(target_, nullptr, 0xFF000000u), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAFUNC, c.func), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAREF, c.ref), D3D_OK);
        // Blending is off here, so a pixel that passes stores the vertex colour unchanged, alpha
        // byte included.
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 0.5f, 0.5f, (c.alpha << 24) | 0x00FFFFFFu)), D3D_OK);
        EXPECT_EQ(Pixel(target_, 0, 0), c.drawn ? ((c.alpha << 24) | 0x00FFFFFFu) : 0xFF000000u);
    }
    // Switched off, nothing is dropped.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE), D3D_OK);
    // The NEVER function is set after the test is switched off; the draw still landing shows that
    // the function is ignored while the test is off.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0x00ABCDEFu)), D3D_OK);
    EXPECT_EQ(Pixel(target_, 0, 0), 0x00ABCDEFu);
}

TEST_F(Blending, ColorWriteMaskKeepsTheChannelsLeftOut)
{
    struct Case {
        DWORD mask;
        uint32_t expected;
    } cases[] = {
        {0xF, 0xAABBCCDDu},
        {D3DCOLORWRITEENABLE_RED, 0x11BB3344u},
        {D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE, 0x1122CCDDu},
        {D3DCOLORWRITEENABLE_ALPHA, 0xAA223344u},
        {0, 0x11223344u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // The expected values need this fill to restore all four bytes whatever mask the case
        // before left, so ColorFill must not go through the write mask.
        ASSERT_EQ(device_->ColorFill(target_, nullptr, 0x11223344u), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_COLORWRITEENABLE, c.mask), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xAABBCCDDu)), D3D_OK);
        EXPECT_EQ(Pixel(target_, 0, 0), c.expected) << std::hex << Pixel(target_, 0, 0);
    }
}

TEST_F(Raster, ScissorAndViewportClipDrawing)
{
    const auto whole = Quad(-0.5f, -0.5f, 7.5f, 5.5f, kWhite);
    // Left and top are inside, right and bottom outside: columns 1 and 2, rows 1 to 3.
    const RECT scissor{1, 1, 3, 4};
    ASSERT_EQ(device_->SetScissorRect(&scissor), D3D_OK);
    // Scissor rectangle set but the test off: everything is drawn.
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, whole), D3D_OK);
    EXPECT_EQ(Grid(backBuffer_, kWhite), std::vector<std::string>(6, "########"));

    ClearTarget(0);
    ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, whole), D3D_OK);
    EXPECT_EQ(Grid(backBuffer_, kWhite),
              (std::vector<std::string>{"........", ".##.....", ".##.....", ".##.....", "........", "........"}));

    ClearTarget(0);
    ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
    // X 2, Y 3, width 5, height 2 limit drawing to columns 2..6 and rows 3 and 4.
    const D3DVIEWPORT9 viewport{2, 3, 5, 2, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, whole), D3D_OK);
    EXPECT_EQ(Grid(backBuffer_, kWhite),
              (std::vector<std::string>{"........", "........", "........", "..#####.", "..#####.", "........"}));

    // Both: the intersection.
    ClearTarget(0);
    // The viewport is still set, so columns 1..2 meet 2..6 and rows 1..3 meet 3..4, which leaves
    // the one pixel (2, 3).
    ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, whole), D3D_OK);
    EXPECT_EQ(Grid(backBuffer_, kWhite),
              (std::vector<std::string>{"........", "........", "........", "..#.....", "........", "........"}));
}

TEST_F(Raster, DepthTestAndWriteFollowTheRenderStates)
{
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(8, 6, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE), D3D_OK);
    // Every depth value starts at 0.5, the reference for the first three draws.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    const auto pixel = [](float z, uint32_t color) { return Quad(-0.5f, -0.5f, 0.5f, 0.5f, color, z); };

    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, pixel(0.7f, 0xFF0000FFu)), D3D_OK);  // behind: dropped
    EXPECT_EQ(Pixel(backBuffer_, 0, 0) & 0xFFFFFF, 0u);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, pixel(0.2f, 0xFF00FF00u)), D3D_OK);  // in front: drawn, depth 0.2
    EXPECT_EQ(Pixel(backBuffer_, 0, 0) & 0xFFFFFF, 0x00FF00u);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, pixel(0.3f, 0xFFFF0000u)), D3D_OK);  // behind the written 0.2
    EXPECT_EQ(Pixel(backBuffer_, 0, 0) & 0xFFFFFF, 0x00FF00u);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, pixel(0.2f, 0xFFFF0000u)), D3D_OK);  // equal passes
    EXPECT_EQ(Pixel(backBuffer_, 0, 0) & 0xFFFFFF, 0xFF0000u);

    // Without depth writes the buffer keeps 0.5 where nothing was drawn.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE), D3D_OK);
    // Pixel (1, 0): the 0.1 quad passes but writes no depth, so the 0.4 quad still meets 0.5 and
    // passes; had 0.1 been stored, 0.4 would fail and the pixel would stay blue.
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Quad(0.5f, -0.5f, 1.5f, 0.5f, 0xFF0000FFu, 0.1f)), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Quad(0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFFu, 0.4f)), D3D_OK);
    EXPECT_EQ(Pixel(backBuffer_, 1, 0) & 0xFFFFFF, 0xFFFFFFu);

    // The depth test off: drawn whatever the depth.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, pixel(0.9f, 0xFF123456u)), D3D_OK);
    EXPECT_EQ(Pixel(backBuffer_, 0, 0) & 0xFFFFFF, 0x123456u);
    depth->Release();
}

TEST_F(Raster, DepthClearsOfPartsAndWholesAreAllSeenByTheNextDraw)
{
    // Depth clears are kept until a draw tests depth: each pending clear that a later one
    // does not cover must still be written, and one that is covered must not show.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(8, 6, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE), D3D_OK);
    // With depth writes off, the draws never change depth, so each grid below shows only what the
    // pending clears left.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE), D3D_OK);
    const auto clearDepth = [&](const D3DRECT* rect, float z) {
        // A null rectangle goes with a count of 0, which clears the whole surface.
        return device_->Clear(rect != nullptr ? 1 : 0, rect, D3DCLEAR_ZBUFFER, 0, z, 0);
    };
    const auto drawAt = [&](float z) {
        // The colour is cleared before every draw, so a grid shows that draw alone.
        ClearTarget(0);
        return Draw(D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 7.5f, 5.5f, kWhite, z));
    };
    const D3DRECT left{0, 0, 3, 6}, right{5, 0, 8, 6}, topRows{0, 0, 8, 2};
    const D3DRECT beyond{6, 4, 20, 20};  // cut to the surface

    ASSERT_EQ(clearDepth(nullptr, 0.5f), D3D_OK);
    ASSERT_EQ(clearDepth(&left, 0.1f), D3D_OK);
    ASSERT_EQ(clearDepth(&right, 0.9f), D3D_OK);
    // Columns 0..2 hold 0.1 and fail; 3 and 4 hold 0.5 and 5..7 hold 0.9, and 0.3 passes against
    // both.
    ASSERT_EQ(drawAt(0.3f), D3D_OK);  // drawn where the depth is 0.5 or 0.9
    EXPECT_EQ(Grid(backBuffer_, kWhite),
              (std::vector<std::string>{"...#####", "...#####", "...#####", "...#####", "...#####", "...#####"}));

    // A clear that covers the pending one replaces it.
    ASSERT_EQ(clearDepth(&topRows, 0.9f), D3D_OK);
    // Had the earlier 0.9 rows survived under this whole-surface 0.2, rows 0 and 1 would pass the
    // 0.3 draw.
    ASSERT_EQ(clearDepth(nullptr, 0.2f), D3D_OK);
    ASSERT_EQ(drawAt(0.3f), D3D_OK);
    EXPECT_EQ(Grid(backBuffer_, kWhite),
              (std::vector<std::string>{"........", "........", "........", "........", "........", "........"}));

    // A rectangle reaching past the surface clears the part inside it.
    ASSERT_EQ(clearDepth(&beyond, 1.0f), D3D_OK);
    ASSERT_EQ(drawAt(0.3f), D3D_OK);
    EXPECT_EQ(Grid(backBuffer_, kWhite),
              (std::vector<std::string>{"........", "........", "........", "........", "......##", "......##"}));
    depth->Release();
}

TEST_F(Raster, DrawsFromVertexAndIndexBuffers)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ColorVertex), D3DUSAGE_WRITEONLY, d3dtest::kColorFvf,
                                          D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    // Six 16-bit indices, 2 bytes each.
    ASSERT_EQ(device_->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    const ColorVertex corners[] = {V(1, 1, kWhite), V(5, 1, kWhite), V(1, 3, kWhite), V(5, 3, kWhite)};
    // Triangles (1,1) (5,1) (1,3) and (5,3) (1,3) (5,1) together form the rectangle of columns
    // 1..4 and rows 1..2.
    const uint16_t indices[] = {0, 1, 2, 3, 2, 1};
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, corners, sizeof(corners));
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof(indices));
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vb, 0, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetIndices(ib), D3D_OK);
    const std::vector<std::string> rect = {"........", ".####...", ".####...", "........", "........", "........"};

    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Base vertex 0, lowest vertex 0, four vertices used, starting at index 0, two triangles.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(Grid(backBuffer_, kWhite), rect);

    ClearTarget(0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Read as a strip, the four vertices form the same two triangles, so the same rectangle is
    // expected.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // More primitives than the buffer holds, and an index past the vertices, are refused.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 3), D3DERR_INVALIDCALL);
    // A base vertex of 1 turns index 3 into vertex 4, past the four in the buffer.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    // The refused calls drew nothing, so only the first strip shows.
    EXPECT_EQ(Grid(backBuffer_, kWhite), rect);

    ClearTarget(0);
    const uint32_t indices32[] = {0, 1, 2, 3, 2, 1};
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Same vertices and triangles, but read from memory with 32-bit indices, to reach the same
    // rectangle.
    EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices32, D3DFMT_INDEX32, corners,
                                              sizeof(ColorVertex)),
              D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(Grid(backBuffer_, kWhite), rect);
    vb->Release();
    ib->Release();
}

TEST_F(Raster, DrawingOutsideASceneOrPastTheLayoutIsRefused)
{
    const auto quad = Quad(0, 0, 2, 2, kWhite);
    // Refused because no scene has begun.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ColorVertex)), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    // A stride shorter than the vertex format.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), 16), D3DERR_INVALIDCALL);
    // A count of zero primitives is also refused.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, quad.data(), sizeof(ColorVertex)), D3DERR_INVALIDCALL);
    // Untransformed vertices: not drawn by this device.
    ASSERT_EQ(device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ColorVertex)), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(device_->SetFVF(d3dtest::kColorFvf), D3D_OK);
    // A vertex declaration instead of an FVF: the 3D path is not built.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, 3, 0, 9, 0}, {0xFF, 0, 17, 0, 0, 0}};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    ASSERT_EQ(device_->SetVertexDeclaration(declaration), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ColorVertex)), D3DERR_NOTAVAILABLE);
    // Setting an FVF replaces the declaration, so the draw after it goes through.
    ASSERT_EQ(device_->SetFVF(d3dtest::kColorFvf), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ColorVertex)), D3D_OK);
    declaration->Release();
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    // The scene is already closed, so a second EndScene is refused.
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    // Only the accepted draw reached the target; its quad covers columns 0 and 1 of the top row.
    EXPECT_EQ(Grid(backBuffer_, kWhite)[0], "##......");
}

}  // namespace
