// Depth-tested sprites through the span functions: a triangle of one depth whose test passes at
// every pixel (ALWAYS, or LESS / LESSEQUAL in front of everything in the depth buffer) is drawn
// a span at a time, storing its depth where the alpha test keeps a pixel. Every implementation
// must leave the colour and the depth values of the generic per-pixel path, to the bit; later
// draws must see what was written; and any way depth gets in front of the buffer's floor (a
// partial clear, a sloped triangle, untextured drawing, points, lines) must send the next draw
// back to the per-pixel test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Direct3D/QzpD3DResources.h"
#include "Direct3D/QzpRasterSpans.h"
#include "QzD3DTestDevice.h"
#include "QzRasterPathTest.h"

using namespace qzp;
using d3d::RasterPath;
using namespace rastertest;

namespace {

// Odd sizes: spans end on every SIMD lane.
constexpr int kW = 29, kH = 13;

// The corners (top-left, top-right, bottom-left, bottom-right) of a quad centred on (cx, cy),
// turned clockwise by `angle`.
void Turned(float cx, float cy, float hw, float hh, double angle, Point2* out)
{
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    const float lx[4] = {-hw, hw, -hw, hw}, ly[4] = {-hh, -hh, hh, hh};
    for (int i = 0; i < 4; ++i) out[i] = Point2{lx[i] * c - ly[i] * s + cx, lx[i] * s + ly[i] * c + cy};
}

// The corners of the axis-aligned quad covering pixels x0 <= x < x1, y0 <= y < y1.
void Box(int x0, int y0, int x1, int y1, Point2* out)
{
    const float l = x0 - 0.5f, t = y0 - 0.5f, r = x1 - 0.5f, b = y1 - 0.5f;
    out[0] = Point2{l, t};
    out[1] = Point2{r, t};
    out[2] = Point2{l, b};
    out[3] = Point2{r, b};
}

class DepthSpans : public d3dtest::DeviceTest {
protected:
    void SetUp() override
    {
        Open(kW, kH);
        ASSERT_EQ(device_->CreateRenderTarget(kW, kH, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target_, nullptr),
                  D3D_OK);
        ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
        ASSERT_EQ(device_->CreateDepthStencilSurface(kW, kH, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth_,
                                                     nullptr),
                  D3D_OK);
        ASSERT_EQ(device_->SetDepthStencilSurface(depth_), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
        ASSERT_NO_FATAL_FAILURE(SpriteStates());
    }
    void TearDown() override
    {
        if (device_ != nullptr) {
            device_->SetTexture(0, nullptr);
            device_->SetDepthStencilSurface(nullptr);
        }
        for (IDirect3DTexture9* t : made_) t->Release();
        if (depth_ != nullptr) depth_->Release();
        if (target_ != nullptr) target_->Release();
        DeviceTest::TearDown();
    }

    // The states of a blended 2D graphic: texture x diffuse, alpha blending, alpha test > 0.
    void SpriteStates()
    {
        ASSERT_EQ(device_->SetFVF(kTexFvf), D3D_OK);
        ASSERT_NO_FATAL_FAILURE(SetModulateStages(device_));
        ASSERT_NO_FATAL_FAILURE(Filter(D3DTEXF_POINT));
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAREF, 0), D3D_OK);
    }
    void Filter(DWORD filter)
    {
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter), D3D_OK);
    }

    // A managed w x h texture of `texels`, bound to stage 0.
    void UseTexture(int w, int h, const std::vector<uint32_t>& texels)
    {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(device_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        made_.push_back(t);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < h; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[static_cast<size_t>(y) * w], w * 4);
        }
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        ASSERT_EQ(device_->SetTexture(0, t), D3D_OK);
    }

    // The six vertices of a quad carrying the whole texture, with a depth per corner.
    static void AppendQuad(const Point2* c, const float* z, uint32_t diffuse, std::vector<TexVertex>* out)
    {
        const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
        const int order[6] = {0, 1, 2, 3, 2, 1};
        for (int k : order) out->push_back(TexVertex{c[k].x, c[k].y, z[k], 1.0f, diffuse, u[k], v[k]});
    }

    void DrawTextured(const std::vector<TexVertex>& vertices)
    {
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                                           sizeof(TexVertex)),
                  D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }

    // One quad at one depth.
    void DrawQuad(const Point2* c, float z, uint32_t diffuse)
    {
        const float zs[4] = {z, z, z, z};
        std::vector<TexVertex> vertices;
        AppendQuad(c, zs, diffuse, &vertices);
        DrawTextured(vertices);
    }

    void ClearDepth(float z, const D3DRECT* rect = nullptr)
    {
        ASSERT_EQ(device_->Clear(rect != nullptr ? 1 : 0, rect, D3DCLEAR_ZBUFFER, 0, z, 0), D3D_OK);
    }

    // The pixels of a kW x kH lockable target set to `pixels`, or all to `color`.
    static void FillTarget(IDirect3DSurface9* surface, const std::vector<uint32_t>& pixels)
    {
        D3DLOCKED_RECT rows{};
        ASSERT_EQ(surface->LockRect(&rows, nullptr, 0), D3D_OK);
        for (int y = 0; y < kH; ++y) {
            std::memcpy(static_cast<uint8_t*>(rows.pBits) + y * rows.Pitch, &pixels[static_cast<size_t>(y) * kW], kW * 4);
        }
        ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    }
    void FillTarget(uint32_t color) { FillTarget(target_, std::vector<uint32_t>(static_cast<size_t>(kW) * kH, color)); }

    // The depth buffer's values as the next draw sees them (a pending clear written first).
    std::vector<float> DepthValues()
    {
        d3d::SurfaceStore& store = *d3d::StoreOf(depth_);
        d3d::ApplyPendingDepthClear(store);
        return store.depth;
    }

    IDirect3DSurface9* target_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
    std::vector<IDirect3DTexture9*> made_;
};

// Random scenes of sprites, each at one of a few depths in random order (some in front of all
// drawn so far, some behind), with soft alpha and texels of alpha 0 that the alpha test drops:
// the colour and the depth values must be those of the generic path to the bit, and every
// other implementation must have drawn some of its triangles by spans.
TEST_F(DepthSpans, EveryImplementationLeavesTheGenericPathsColourAndDepth)
{
    PathGuard guard;
    struct Case {
        uint32_t seed;
        DWORD zfunc;
        bool linear;
        bool x8;
    };
    const Case cases[] = {
        {1, D3DCMP_LESSEQUAL, false, false}, {2, D3DCMP_LESSEQUAL, true, true},  {3, D3DCMP_LESS, false, true},
        {4, D3DCMP_LESS, true, false},       {5, D3DCMP_ALWAYS, false, false},   {6, D3DCMP_ALWAYS, true, true},
        {7, D3DCMP_LESSEQUAL, true, false},  {8, D3DCMP_LESS, false, false},
    };
    const std::vector<RasterPath> paths = Paths();
    std::vector<uint64_t> spanRows(paths.size(), 0);
    IDirect3DSurface9* x8 = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(kW, kH, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &x8, nullptr), D3D_OK);
    // The draws go to target_ (A8R8G8B8) or to x8.
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        const int tw = 4 + pick(12), th = 4 + pick(12);
        std::vector<uint32_t> texels(static_cast<size_t>(tw) * th);
        for (uint32_t& t : texels) t = (pick(3) == 0 ? 0u : static_cast<uint32_t>(pick(256)) << 24) | (rng() & 0xFFFFFFu);
        ASSERT_NO_FATAL_FAILURE(UseTexture(tw, th, texels));
        ASSERT_NO_FATAL_FAILURE(Filter(c.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT));
        ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, c.zfunc), D3D_OK);
        IDirect3DSurface9* surface = c.x8 ? x8 : target_;
        ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
        const float depths[3] = {0.25f, 0.5f, 0.75f};
        std::vector<TexVertex> vertices;
        for (int q = 0, quads = 4 + pick(6); q < quads; ++q) {
            Point2 corners[4];
            if (pick(2) == 0) {
                const int x0 = pick(kW) - 4, y0 = pick(kH) - 4;
                Box(x0, y0, x0 + tw, y0 + th, corners);
            } else {
                const double scale = uniform(0.5, 2.5);
                Turned(static_cast<float>(uniform(0, kW)), static_cast<float>(uniform(0, kH)),
                       static_cast<float>(tw * scale / 2), static_cast<float>(th * scale / 2), uniform(0, 6.3), corners);
            }
            const float z = depths[pick(3)];
            const float zs[4] = {z, z, z, z};
            AppendQuad(corners, zs, pick(2) == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng()) | 0x80000000u, &vertices);
        }
        std::vector<uint32_t> background(static_cast<size_t>(kW) * kH);
        for (uint32_t& p : background) p = static_cast<uint32_t>(rng());
        std::vector<uint32_t> wantColour;
        std::vector<float> wantDepth;
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(PathName(paths[i]));
            d3d::SetRasterPath(paths[i]);
            ASSERT_NO_FATAL_FAILURE(FillTarget(surface, background));
            ASSERT_NO_FATAL_FAILURE(ClearDepth(1.0f));
            const uint64_t before = d3d::SpanRowsDrawn();
            ASSERT_NO_FATAL_FAILURE(DrawTextured(vertices));
            spanRows[i] += d3d::SpanRowsDrawn() - before;
            const std::vector<uint32_t> colour = control::ReadSurfacePixels(surface);
            const std::vector<float> depth = DepthValues();
            if (i == 0) {
                wantColour = colour;
                wantDepth = depth;
                // The scene wrote depth at some pixels and the alpha test kept the clear at
                // others, so the comparisons below are of something.
                size_t written = 0;
                for (float z : depth) written += z != 1.0f ? 1 : 0;
                EXPECT_GT(written, 0u);
                EXPECT_LT(written, depth.size());
                continue;
            }
            size_t colourDiffer = 0, depthDiffer = 0, first = 0;
            for (size_t k = 0; k < colour.size(); ++k) {
                if (colour[k] != wantColour[k] && colourDiffer++ == 0) first = k;
                if (std::memcmp(&depth[k], &wantDepth[k], sizeof(float)) != 0 && depthDiffer++ == 0) first = k;
            }
            EXPECT_EQ(colourDiffer, 0u) << "first at " << first % kW << "," << first / kW;
            EXPECT_EQ(depthDiffer, 0u) << "first at " << first % kW << "," << first / kW << ": " << depth[first]
                                       << " against " << wantDepth[first];
        }
    }
    ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
    x8->Release();
    EXPECT_EQ(spanRows[0], 0u);
    for (size_t i = 1; i < paths.size(); ++i) EXPECT_GT(spanRows[i], 0u) << PathName(paths[i]);
}

// A sprite over the whole target, one texel per pixel, some texels of alpha 0: with depth
// writes on, exactly the pixels the alpha test keeps get the sprite's depth; with them off
// nothing changes in the depth buffer, though the colours are drawn. The span functions draw it.
TEST_F(DepthSpans, DepthIsStoredWhereTheAlphaTestKeepsAPixelAndOnlyWithWritesOn)
{
    PathGuard guard;
    std::vector<uint32_t> texels(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) texels[y * kW + x] = ((x * 7 + y * 3) % 5 == 0 ? 0u : 0x80000000u) | 0x00FF8040u;
    }
    ASSERT_NO_FATAL_FAILURE(UseTexture(kW, kH, texels));
    Point2 whole[4];
    Box(0, 0, kW, kH, whole);
    const float kClear = 0.9f, kSprite = 0.3f;
    for (RasterPath path : Paths()) {
        d3d::SetRasterPath(path);
        for (const bool write : {true, false}) {
            SCOPED_TRACE(std::string(PathName(path)) + (write ? ", depth writes on" : ", depth writes off"));
            ASSERT_EQ(device_->SetRenderState(D3DRS_ZWRITEENABLE, write ? TRUE : FALSE), D3D_OK);
            ASSERT_NO_FATAL_FAILURE(FillTarget(0xFF000000u));
            ASSERT_NO_FATAL_FAILURE(ClearDepth(kClear));
            const uint64_t before = d3d::SpanRowsDrawn();
            ASSERT_NO_FATAL_FAILURE(DrawQuad(whole, kSprite, 0xFFFFFFFFu));
            EXPECT_EQ(d3d::SpanRowsDrawn() > before, path != RasterPath::kGeneric);
            const std::vector<float> depth = DepthValues();
            const std::vector<uint32_t> colour = control::ReadSurfacePixels(target_);
            int wrongDepth = 0, wrongColour = 0;
            for (size_t k = 0; k < depth.size(); ++k) {
                const bool kept = (texels[k] >> 24) != 0;
                const float want = kept && write ? kSprite : kClear;
                if (depth[k] != want && wrongDepth++ < 3) ADD_FAILURE() << "depth at " << k << ": " << depth[k];
                // Half of 0xFF8040 over black: 0x804020.
                const uint32_t wantColour = kept ? 0x804020u : 0u;
                if ((colour[k] & 0xFFFFFFu) != wantColour && wrongColour++ < 3) {
                    ADD_FAILURE() << "colour at " << k << ": " << std::hex << colour[k];
                }
            }
            EXPECT_EQ(wrongDepth, 0);
            EXPECT_EQ(wrongColour, 0);
        }
    }
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE), D3D_OK);
}

// A red sprite written at depth 0.3 over the left part, then a green one over everything at
// another depth and comparison: pixels behind what was written are dropped, those in front
// drawn, and the span functions draw the second sprite exactly when its test passes everywhere.
TEST_F(DepthSpans, ALaterDrawSeesTheWrittenDepth)
{
    PathGuard guard;
    ASSERT_NO_FATAL_FAILURE(UseTexture(1, 1, {0xFFFFFFFFu}));
    const uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
    struct Case {
        DWORD func;
        float z;
        bool drawnOverRed;
        bool bySpans;
    };
    const Case cases[] = {
        {D3DCMP_LESSEQUAL, 0.5f, false, false}, {D3DCMP_LESSEQUAL, 0.3f, true, true},
        {D3DCMP_LESSEQUAL, 0.1f, true, true},   {D3DCMP_LESS, 0.3f, false, false},
        {D3DCMP_LESS, 0.1f, true, true},        {D3DCMP_ALWAYS, 0.9f, true, true},
        {D3DCMP_GREATER, 0.5f, true, false},  // the buffer's 1.0 elsewhere is not below 0.5
    };
    Point2 left[4], whole[4];
    Box(0, 0, 11, kH, left);
    Box(0, 0, kW, kH, whole);
    for (RasterPath path : Paths()) {
        d3d::SetRasterPath(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(PathName(path)) + ": func " + std::to_string(c.func) + " at " + std::to_string(c.z));
            ASSERT_NO_FATAL_FAILURE(FillTarget(0xFF000000u));
            ASSERT_NO_FATAL_FAILURE(ClearDepth(1.0f));
            ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
            uint64_t before = d3d::SpanRowsDrawn();
            ASSERT_NO_FATAL_FAILURE(DrawQuad(left, 0.3f, kRed));
            EXPECT_EQ(d3d::SpanRowsDrawn() > before, path != RasterPath::kGeneric);
            ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, c.func), D3D_OK);
            before = d3d::SpanRowsDrawn();
            ASSERT_NO_FATAL_FAILURE(DrawQuad(whole, c.z, kGreen));
            EXPECT_EQ(d3d::SpanRowsDrawn() > before, c.bySpans && path != RasterPath::kGeneric);
            const bool greaterCase = c.func == D3DCMP_GREATER;
            const std::string over(11, c.drawnOverRed ? 'g' : 'r');
            const std::string rest(kW - 11, greaterCase ? '.' : 'g');
            std::vector<std::string> want(kH, over + rest);
            std::vector<std::string> got;
            const std::vector<uint32_t> px = control::ReadSurfacePixels(target_);
            for (int y = 0; y < kH; ++y) {
                std::string row;
                for (int x = 0; x < kW; ++x) {
                    const uint32_t p = px[y * kW + x] & 0xFFFFFFu;
                    row += p == (kGreen & 0xFFFFFFu) ? 'g' : p == (kRed & 0xFFFFFFu) ? 'r' : '.';
                }
                got.push_back(row);
            }
            EXPECT_EQ(got, want);
        }
    }
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
}

// Depth 0.1 put in front of a buffer cleared to 1 over the left columns, in each way depth is
// written; a sprite at 0.5 over everything must then be tested pixel by pixel (no spans) and
// dropped there. A later clear of the whole buffer lifts the floor again.
TEST_F(DepthSpans, EveryWayDepthGetsInFrontKeepsTheNextDrawPerPixel)
{
    PathGuard guard;
    ASSERT_NO_FATAL_FAILURE(UseTexture(1, 1, {0xFFFFFFFFu}));
    const uint32_t kGreen = 0xFF00FF00u;
    constexpr int kLeft = 9;
    const D3DRECT leftRect{0, 0, kLeft, kH}, rightRect{kLeft, 0, kW, kH};
    Point2 left[4], whole[4];
    Box(0, 0, kLeft, kH, left);
    Box(0, 0, kW, kH, whole);
    // Untextured drawing with the texture stages passing the diffuse colour.
    const auto untextured = [this](D3DPRIMITIVETYPE type, const std::vector<d3dtest::ColorVertex>& vertices) {
        ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2), D3D_OK);
        ASSERT_EQ(device_->SetFVF(d3dtest::kColorFvf), D3D_OK);
        ASSERT_EQ(Draw(type, vertices), D3D_OK);
        ASSERT_NO_FATAL_FAILURE(SpriteStates());
        ASSERT_EQ(device_->SetTexture(0, made_.back()), D3D_OK);
    };
    struct Case {
        const char* name;
        std::function<void()> putInFront;
    };
    const Case cases[] = {
        {"a partial clear", [&] { ClearDepth(0.1f, &leftRect); }},
        {"a partial clear behind the rest",
         [&] {
             ClearDepth(0.1f);
             ClearDepth(0.9f, &rightRect);
         }},
        {"a sloped sprite",
         [&] {
             const float zs[4] = {0.05f, 0.1f, 0.15f, 0.1f};
             std::vector<TexVertex> vertices;
             AppendQuad(left, zs, 0xFFFFFFFFu, &vertices);
             DrawTextured(vertices);
         }},
        {"an untextured quad",
         [&] { untextured(D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, kLeft - 0.5f, kH - 0.5f, 0xFF0000FFu, 0.1f)); }},
        {"points",
         [&] {
             std::vector<d3dtest::ColorVertex> points;
             for (int y = 0; y < kH; ++y) {
                 for (int x = 0; x < kLeft; ++x) points.push_back(d3dtest::V(x + 0.0f, y + 0.0f, 0xFF0000FFu, 0.1f));
             }
             untextured(D3DPT_POINTLIST, points);
         }},
        {"lines",
         [&] {
             std::vector<d3dtest::ColorVertex> lines;
             for (int y = 0; y < kH; ++y) {
                 lines.push_back(d3dtest::V(-0.5f, y + 0.0f, 0xFF0000FFu, 0.1f));
                 lines.push_back(d3dtest::V(kLeft - 0.5f, y + 0.0f, 0xFF0000FFu, 0.1f));
             }
             untextured(D3DPT_LINELIST, lines);
         }},
    };
    const std::vector<std::string> leftDropped(kH, std::string(kLeft, '.') + std::string(kW - kLeft, '#'));
    const std::vector<std::string> allDrawn(kH, std::string(kW, '#'));
    for (RasterPath path : Paths()) {
        d3d::SetRasterPath(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(PathName(path)) + ": " + c.name);
            ASSERT_NO_FATAL_FAILURE(FillTarget(0xFF000000u));
            ASSERT_NO_FATAL_FAILURE(ClearDepth(1.0f));
            ASSERT_NO_FATAL_FAILURE(c.putInFront());
            uint64_t before = d3d::SpanRowsDrawn();
            ASSERT_NO_FATAL_FAILURE(DrawQuad(whole, 0.5f, kGreen));
            EXPECT_EQ(d3d::SpanRowsDrawn(), before);
            EXPECT_EQ(Grid(target_, kGreen), leftDropped);
            // A clear of the whole buffer: every value is 1 again, the sprite passes everywhere.
            ASSERT_NO_FATAL_FAILURE(ClearDepth(1.0f));
            before = d3d::SpanRowsDrawn();
            ASSERT_NO_FATAL_FAILURE(DrawQuad(whole, 0.5f, kGreen));
            EXPECT_EQ(d3d::SpanRowsDrawn() > before, path != RasterPath::kGeneric);
            EXPECT_EQ(Grid(target_, kGreen), allDrawn);
        }
    }
}

// A depth buffer smaller than the target: pixels outside it are never drawn under a depth test,
// so the draw does not go to the span functions, which would draw them.
TEST_F(DepthSpans, ADepthBufferSmallerThanTheTargetKeepsTheDrawPerPixel)
{
    PathGuard guard;
    ASSERT_NO_FATAL_FAILURE(UseTexture(1, 1, {0xFFFFFFFFu}));
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(16, 8, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &small, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(small), D3D_OK);
    Point2 whole[4];
    Box(0, 0, kW, kH, whole);
    std::vector<std::string> want(kH, std::string(kW, '.'));
    for (int y = 0; y < 8; ++y) want[y] = std::string(16, '#') + std::string(kW - 16, '.');
    for (RasterPath path : Paths()) {
        d3d::SetRasterPath(path);
        SCOPED_TRACE(PathName(path));
        ASSERT_NO_FATAL_FAILURE(FillTarget(0xFF000000u));
        ASSERT_NO_FATAL_FAILURE(ClearDepth(1.0f));
        const uint64_t before = d3d::SpanRowsDrawn();
        ASSERT_NO_FATAL_FAILURE(DrawQuad(whole, 0.5f, 0xFF00FF00u));
        EXPECT_EQ(d3d::SpanRowsDrawn(), before);
        EXPECT_EQ(Grid(target_, 0xFF00FF00u), want);
    }
    ASSERT_EQ(device_->SetDepthStencilSurface(depth_), D3D_OK);
    small->Release();
}

}  // namespace
