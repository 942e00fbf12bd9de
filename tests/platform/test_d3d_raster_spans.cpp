// Textured triangles as 2D drawing sends them (quads of two triangles, texture 0 times the
// diffuse colour, the pipeline's blend factor sets): hand-worked pixels for point and linear
// sampling at integer and half-integer positions, turned, scaled and clipped; each blend; and
// random scenes that must come out the same to the bit through every implementation of the
// span functions and through the generic per-pixel path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Direct3D/QzpRasterSpans.h"
#include "QzD3DTestDevice.h"
#include "QzRasterPathTest.h"

using namespace qzp;
using d3d::RasterPath;
using namespace rastertest;

namespace {

// A managed w x h texture holding `texels` (rows of 32-bit texels); the caller releases it.
IDirect3DTexture9* FilledTexture(IDirect3DDevice9* device, int w, int h, const std::vector<uint32_t>& texels,
                                 D3DFORMAT format = D3DFMT_A8R8G8B8)
{
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < h; ++y) {
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * w], w * 4);
    }
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    return t;
}

class Spans : public d3dtest::DeviceTest {
protected:
    void SetUp() override
    {
        Open(8, 8);
        ASSERT_NO_FATAL_FAILURE(UseTarget(8, 8, &target_));
        ASSERT_EQ(device_->SetFVF(kTexFvf), D3D_OK);
        AlphaStages(true);
    }
    void TearDown() override
    {
        device_->SetTexture(0, nullptr);
        for (IDirect3DTexture9* t : made_) t->Release();
        if (target_ != nullptr) target_->Release();
        DeviceTest::TearDown();
    }

    IDirect3DTexture9* Make(int w, int h, const std::vector<uint32_t>& texels, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        IDirect3DTexture9* t = FilledTexture(device_, w, h, texels, format);
        made_.push_back(t);
        return t;
    }

    // Stage 0 as the 2D pipeline sets it for a transparent graphic: colour texture x diffuse,
    // alpha texture x diffuse (or the texture's alone); stage 1 off.
    void AlphaStages(bool modulateAlpha)
    {
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAOP, modulateAlpha ? D3DTOP_MODULATE : D3DTOP_SELECTARG1),
                  D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
    }
    void Filter(DWORD filter)
    {
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
    }
    void Blend(bool on, DWORD src, DWORD dst, DWORD op)
    {
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, src), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, dst), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_BLENDOP, op), D3D_OK);
    }

    // One quad with corners top-left, top-right, bottom-left, bottom-right carrying the whole
    // texture, as the six vertices the 2D pipeline writes.
    void DrawQuad(const Point2* c, uint32_t diffuse = 0xFFFFFFFFu)
    {
        const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
        const int order[6] = {0, 1, 2, 3, 2, 1};
        TexVertex vs[6];
        for (int i = 0; i < 6; ++i) {
            const int k = order[i];
            vs[i] = TexVertex{c[k].x, c[k].y, 0.2f, 1.0f, diffuse, u[k], v[k]};
        }
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vs, sizeof(TexVertex)), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }

    // The target as letters: texel n (blue n, 1..16) as 'a' + n - 1, '.' for black.
    std::vector<std::string> Letters()
    {
        const std::vector<uint32_t> px = control::ReadSurfacePixels(target_);
        std::vector<std::string> rows;
        for (int y = 0; y < 8; ++y) {
            std::string row;
            for (int x = 0; x < 8; ++x) {
                const uint32_t p = px[y * 8 + x] & 0xFFu;
                row += p == 0 ? '.' : static_cast<char>('a' + p - 1);
            }
            rows.push_back(row);
        }
        return rows;
    }

    IDirect3DSurface9* target_ = nullptr;
    std::vector<IDirect3DTexture9*> made_;
};

// The corners of a w x h quad centred on (cx, cy), turned by `angle` (clockwise on screen).
void Turned(float cx, float cy, float hw, float hh, double angle, Point2* out)
{
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    const float lx[4] = {-hw, hw, -hw, hw}, ly[4] = {-hh, -hh, hh, hh};
    for (int i = 0; i < 4; ++i) out[i] = Point2{lx[i] * c - ly[i] * s + cx, lx[i] * s + ly[i] * c + cy};
}

TEST_F(Spans, PointSamplingPlacesEachTexelOnTheHandWorkedPixels)
{
    PathGuard guard;
    std::vector<uint32_t> texels;
    for (uint32_t i = 1; i <= 16; ++i) texels.push_back(0xFF000000u | i);
    ASSERT_EQ(device_->SetTexture(0, Make(4, 4, texels)), D3D_OK);
    Filter(D3DTEXF_POINT);
    Blend(false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD);
    const double kPi = 3.14159265358979323846;
    struct Case {
        const char* name;
        Point2 corners[4];
        RECT scissor;       // used when right > left
        D3DVIEWPORT9 view;  // used when Width > 0
        std::vector<std::string> rows;
    };
    std::vector<Case> cases = {
        {"integer position", {{1.5f, 0.5f}, {5.5f, 0.5f}, {1.5f, 4.5f}, {5.5f, 4.5f}}, {}, {},
         {"........", "..abcd..", "..efgh..", "..ijkl..", "..mnop..", "........", "........", "........"}},
        {"half-integer position", {{2, 1}, {6, 1}, {2, 5}, {6, 5}}, {}, {},
         {"........", "..abcd..", "..efgh..", "..ijkl..", "..mnop..", "........", "........", "........"}},
        {"turned by 90 degrees", {{5.5f, 1.5f}, {5.5f, 5.5f}, {1.5f, 1.5f}, {1.5f, 5.5f}}, {}, {},
         {"........", "........", "..miea..", "..njfb..", "..okgc..", "..plhd..", "........", "........"}},
        {"turned by 45 degrees", {}, {}, {},
         {"........", "........", "...eb...", "..ijgc..", "..nkkh..", "...ol...", "........", "........"}},
        {"scaled by 2", {{-0.5f, -0.5f}, {7.5f, -0.5f}, {-0.5f, 7.5f}, {7.5f, 7.5f}}, {}, {},
         {"aabbccdd", "aabbccdd", "eeffgghh", "eeffgghh", "iijjkkll", "iijjkkll", "mmnnoopp", "mmnnoopp"}},
        {"clipped by the scissor", {{-0.5f, -0.5f}, {7.5f, -0.5f}, {-0.5f, 7.5f}, {7.5f, 7.5f}}, {2, 1, 6, 7}, {},
         {"........", "..bbcc..", "..ffgg..", "..ffgg..", "..jjkk..", "..jjkk..", "..nnoo..", "........"}},
        {"clipped by the viewport", {{-0.5f, -0.5f}, {7.5f, -0.5f}, {-0.5f, 7.5f}, {7.5f, 7.5f}}, {}, {1, 2, 5, 3, 0, 1},
         {"........", "........", ".effgg..", ".effgg..", ".ijjkk..", "........", "........", "........"}},
    };
    Turned(3.5f, 3.5f, 2, 2, kPi / 4, cases[3].corners);
    for (RasterPath path : Paths()) {
        d3d::SetRasterPath(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(PathName(path)) + ": " + c.name);
            ASSERT_EQ(device_->ColorFill(target_, nullptr, 0), D3D_OK);
            const bool scissor = c.scissor.right > c.scissor.left;
            ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, scissor ? TRUE : FALSE), D3D_OK);
            if (scissor) {
                ASSERT_EQ(device_->SetScissorRect(&c.scissor), D3D_OK);
            }
            const D3DVIEWPORT9 whole{0, 0, 8, 8, 0, 1};
            ASSERT_EQ(device_->SetViewport(c.view.Width > 0 ? &c.view : &whole), D3D_OK);
            const uint64_t before = d3d::SpanRowsDrawn();
            DrawQuad(c.corners);
            EXPECT_EQ(Letters(), c.rows);
            // The span functions run unless the generic path was asked for.
            EXPECT_EQ(d3d::SpanRowsDrawn() > before, path != RasterPath::kGeneric);
        }
    }
    ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
}

// A small texture stretched over a large target, point sampled: every pixel shows the texel
// that its exact texture coordinate, (x + 1/2) * texels / pixels, gives after the sampler's
// rounding to 1/256 texel. Rounding the per-pixel step once and adding it up across the
// target would move texel changes a pixel early at this magnification.
TEST_F(Spans, AMagnifiedTextureChangesTexelWhereTheExactCoordinateDoes)
{
    PathGuard guard;
    struct Case {
        int texW, texH, width, height;
    };
    const Case cases[] = {{4, 2, 640, 480}, {4, 1, 999, 3}, {8, 8, 2000, 8}, {2, 4, 5, 1500}};
    Filter(D3DTEXF_POINT);
    Blend(false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD);
    // The sampler's texel for pixel i of n across t texels: floor(round(256 (2i + 1) t / 2n) / 256),
    // clamped to the last texel (the last pixel's coordinate may round up to the texture's edge).
    const auto texel = [](int64_t i, int64_t n, int64_t t) {
        return std::min(t - 1, ((256 * (2 * i + 1) * t + n) / (2 * n)) >> 8);
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> texels;
        for (int i = 0; i < c.texW * c.texH; ++i) texels.push_back(0xFF000000u | static_cast<uint32_t>(i + 1));
        ASSERT_EQ(device_->SetTexture(0, Make(c.texW, c.texH, texels)), D3D_OK);
        IDirect3DSurface9* big = nullptr;
        ASSERT_NO_FATAL_FAILURE(UseTarget(c.width, c.height, &big));
        const D3DVIEWPORT9 whole{0, 0, static_cast<DWORD>(c.width), static_cast<DWORD>(c.height), 0, 1};
        ASSERT_EQ(device_->SetViewport(&whole), D3D_OK);
        const float w = static_cast<float>(c.width) - 0.5f, h = static_cast<float>(c.height) - 0.5f;
        const Point2 corners[4] = {{-0.5f, -0.5f}, {w, -0.5f}, {-0.5f, h}, {w, h}};
        for (RasterPath path : Paths()) {
            d3d::SetRasterPath(path);
            SCOPED_TRACE(std::string(PathName(path)) + ": " + std::to_string(c.texW) + "x" + std::to_string(c.texH) +
                         " over " + std::to_string(c.width) + "x" + std::to_string(c.height));
            ASSERT_EQ(device_->ColorFill(big, nullptr, 0), D3D_OK);
            DrawQuad(corners);
            const std::vector<uint32_t> px = control::ReadSurfacePixels(big);
            int wrong = 0;
            for (int y = 0; y < c.height; ++y) {
                const int64_t ty = texel(y, c.height, c.texH);
                for (int x = 0; x < c.width; ++x) {
                    const uint32_t want = static_cast<uint32_t>(ty * c.texW + texel(x, c.width, c.texW) + 1);
                    const uint32_t got = px[static_cast<size_t>(y) * c.width + x] & 0xFFu;
                    if (got != want && wrong++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << "): texel " << got << ", want " << want;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
        ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
        big->Release();
    }
}

TEST_F(Spans, LinearSamplingWeighsNeighboursAsWorkedByHand)
{
    PathGuard guard;
    // Blue steps along x and green along y: 00, 40, 80, FF.
    const uint32_t level[4] = {0x00, 0x40, 0x80, 0xFF};
    std::vector<uint32_t> texels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) texels.push_back(0xFF000000u | (level[y] << 8) | level[x]);
    }
    ASSERT_EQ(device_->SetTexture(0, Make(4, 4, texels)), D3D_OK);
    Filter(D3DTEXF_LINEAR);
    Blend(false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD);
    // A channel between levels a and b at fraction f: (a (256 - f) + b f + 128) >> 8; at a
    // half-integer position every centre lies halfway (f = 128), scaled by 2 at f = 64 or 192.
    const uint32_t half[4] = {0x00, 0x20, 0x60, 0xC0};
    const uint32_t scaled[8] = {0x00, 0x10, 0x30, 0x50, 0x70, 0xA0, 0xDF, 0xFF};
    // Turned by 90 degrees green runs backwards along x: centres halfway between levels 3 and
    // 4 (clamped to 3), 2 and 3, 1 and 2, 0 and 1.
    const uint32_t backwards[4] = {0xFF, 0xC0, 0x60, 0x20};
    struct Case {
        const char* name;
        Point2 corners[4];
        int x0, y0, size;
        bool turned;  // by 90 degrees: green runs along x, blue along y
        const uint32_t* alongX;
        const uint32_t* alongY;
    } cases[] = {
        {"half-integer position", {{2, 1}, {6, 1}, {2, 5}, {6, 5}}, 2, 1, 4, false, half, half},
        {"scaled by 2", {{-0.5f, -0.5f}, {7.5f, -0.5f}, {-0.5f, 7.5f}, {7.5f, 7.5f}}, 0, 0, 8, false, scaled, scaled},
        {"turned by 90 degrees", {{6, 2}, {6, 6}, {2, 2}, {2, 6}}, 2, 2, 4, true, backwards, half},
    };
    for (RasterPath path : Paths()) {
        d3d::SetRasterPath(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(PathName(path)) + ": " + c.name);
            ASSERT_EQ(device_->ColorFill(target_, nullptr, 0), D3D_OK);
            DrawQuad(c.corners);
            const std::vector<uint32_t> px = control::ReadSurfacePixels(target_);
            for (int y = 0; y < c.size; ++y) {
                for (int x = 0; x < c.size; ++x) {
                    const uint32_t blue = c.turned ? c.alongY[y] : c.alongX[x];
                    const uint32_t green = c.turned ? c.alongX[x] : c.alongY[y];
                    EXPECT_EQ(px[(c.y0 + y) * 8 + c.x0 + x], 0xFF000000u | (green << 8) | blue) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(Spans, EachBlendOfThePipelineGivesTheHandWorkedPixel)
{
    PathGuard guard;
    // Texel 0x80C08040 x diffuse 0xFFC0FFFF = source 0x80918040, over 0x40206080; each channel
    // (s * S + d * D + 127) / 255, clamped, as the blend table says. The X8R8G8B8 target reads
    // its alpha as 255 and stores 0.
    struct Case {
        const char* name;
        DWORD src, dst, op;
        uint32_t argb, xrgb;
    } cases[] = {
        {"alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x60597060u, 0x00597060u},
        {"additive", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x8069A0A0u, 0x0069A0A0u},
        {"invert", D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x607F5020u, 0x007F5020u},
        {"multiply", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0x20123020u, 0x00123020u},
        {"destination unchanged", D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x40206080u, 0x00206080u},
        {"source replaces", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x80918040u, 0x00918040u},
        {"premultiplied", D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0xA0A1B080u, 0x00A1B080u},
        {"subtractive", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x00002060u, 0x00002060u},
    };
    ASSERT_EQ(device_->SetTexture(0, Make(1, 1, {0x80C08040u})), D3D_OK);
    Filter(D3DTEXF_POINT);
    IDirect3DSurface9* x8 = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &x8, nullptr), D3D_OK);
    const Point2 quad[4] = {{-0.5f, -0.5f}, {7.5f, -0.5f}, {-0.5f, 7.5f}, {7.5f, 7.5f}};
    for (RasterPath path : Paths()) {
        d3d::SetRasterPath(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(PathName(path)) + ": " + c.name);
            Blend(true, c.src, c.dst, c.op);
            for (IDirect3DSurface9* surface : {target_, x8}) {
                ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
                ASSERT_EQ(device_->ColorFill(surface, nullptr, 0x40206080u), D3D_OK);
                DrawQuad(quad, 0xFFC0FFFFu);
                const std::vector<uint32_t> px = control::ReadSurfacePixels(surface);
                // The X8R8G8B8 target's pixels are read back with alpha 255.
                const uint32_t want = surface == target_ ? c.argb : (c.xrgb | 0xFF000000u);
                // Every pixel of the 8-pixel rows: the SIMD forms and their tails alike.
                for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], want) << std::hex << px[i] << " at " << i;
            }
        }
    }
    ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
    x8->Release();
}

TEST_F(Spans, TheAlphaTestDropsTexelsAtOrBelowTheReference)
{
    PathGuard guard;
    // Alphas 00, 10, 11, FF along a row, alpha blending; the reference decides which are drawn
    // at all (a dropped pixel keeps the destination, alpha included).
    ASSERT_EQ(device_->SetTexture(0, Make(4, 1, {0x00FF0000u, 0x10FF0000u, 0x11FF0000u, 0xFFFF0000u})), D3D_OK);
    Filter(D3DTEXF_POINT);
    Blend(false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD);
    AlphaStages(false);
    struct Case {
        DWORD func, ref;
        std::vector<uint32_t> row;
    } cases[] = {
        {D3DCMP_GREATER, 0, {0x12345678u, 0x10FF0000u, 0x11FF0000u, 0xFFFF0000u}},
        {D3DCMP_GREATER, 16, {0x12345678u, 0x12345678u, 0x11FF0000u, 0xFFFF0000u}},
        {D3DCMP_GREATEREQUAL, 16, {0x12345678u, 0x10FF0000u, 0x11FF0000u, 0xFFFF0000u}},
        {D3DCMP_ALWAYS, 0, {0x00FF0000u, 0x10FF0000u, 0x11FF0000u, 0xFFFF0000u}},
        {D3DCMP_LESS, 17, {0x00FF0000u, 0x10FF0000u, 0x12345678u, 0x12345678u}},
    };
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
    const Point2 quad[4] = {{-0.5f, -0.5f}, {7.5f, -0.5f}, {-0.5f, 0.5f}, {7.5f, 0.5f}};
    for (RasterPath path : Paths()) {
        d3d::SetRasterPath(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(PathName(path)) + ": func " + std::to_string(c.func) + " ref " +
                         std::to_string(c.ref));
            ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAFUNC, c.func), D3D_OK);
            ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAREF, c.ref), D3D_OK);
            ASSERT_EQ(device_->ColorFill(target_, nullptr, 0x12345678u), D3D_OK);
            DrawQuad(quad);
            const std::vector<uint32_t> px = control::ReadSurfacePixels(target_);
            for (int x = 0; x < 8; ++x) EXPECT_EQ(px[x], c.row[x / 2]) << x;
        }
    }
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE), D3D_OK);
}

struct SceneCase {
    uint32_t seed;
    D3DFORMAT target;
    bool shader;      // a 2D pixel shader instead of the texture stages
    bool farCoordinates;  // texture coordinates far outside 0..1 (clamped)
    bool uprightOnly;     // every sprite upright at its own size
};

class Scenes : public d3dtest::DeviceTest {};

// Random scenes of turned, scaled and clipped sprites with soft alpha, each drawn through every
// implementation: the pixels must be the same to the bit.
TEST_F(Scenes, EveryImplementationDrawsTheSamePixels)
{
    PathGuard guard;
    const int kW = 61, kH = 47;  // odd sizes: spans end on every SIMD lane
    Open(kW, kH);
    const SceneCase cases[] = {
        {1, D3DFMT_A8R8G8B8, false, false, false},  {2, D3DFMT_X8R8G8B8, false, false, false},
        {3, D3DFMT_A8R8G8B8, true, false, false},   {4, D3DFMT_X8R8G8B8, true, false, false},
        {5, D3DFMT_A8R8G8B8, false, true, false},   {6, D3DFMT_X8R8G8B8, true, true, false},
        {7, D3DFMT_A8R8G8B8, false, false, false},  {8, D3DFMT_X8R8G8B8, false, false, false},
        {9, D3DFMT_A8R8G8B8, true, false, false},   {10, D3DFMT_A8R8G8B8, false, false, false},
        {11, D3DFMT_X8R8G8B8, true, false, false},  {12, D3DFMT_A8R8G8B8, false, false, false},
        {13, D3DFMT_X8R8G8B8, false, false, true},  {14, D3DFMT_A8R8G8B8, false, false, true},
        {15, D3DFMT_X8R8G8B8, true, false, true},   {16, D3DFMT_A8R8G8B8, false, false, true},
    };
    struct BlendSet {
        bool on;
        DWORD src, dst, op;
    };
    const BlendSet blends[] = {
        {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
        {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {true, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
        {true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
        {true, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {true, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
        {true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
        {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
        {false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
    };
    const std::vector<RasterPath> paths = Paths();
    std::vector<uint64_t> spanRows(paths.size(), 0);
    int changedScenes = 0;
    for (const SceneCase& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(device_->CreateRenderTarget(kW, kH, c.target, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr), D3D_OK);
        ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
        // A texture with soft alpha edges: alpha falls from the middle outwards.
        const int tw = c.uprightOnly ? 16 + pick(48) : 1 + pick(40), th = 1 + pick(40);
        std::vector<uint32_t> texels(static_cast<size_t>(tw) * th);
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                const double dx = (x + 0.5) / tw - 0.5, dy = (y + 0.5) / th - 0.5;
                const double edge = std::max(0.0, std::min(1.0, (0.5 - std::sqrt(dx * dx + dy * dy)) * 4.0));
                texels[y * tw + x] = (static_cast<uint32_t>(edge * 255.0) << 24) | (rng() & 0x00FFFFFFu);
            }
        }
        IDirect3DTexture9* texture = FilledTexture(device_, tw, th, texels);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
        ASSERT_EQ(device_->SetFVF(kTexFvf), D3D_OK);
        // The upright scenes alternate point (odd seeds) and linear (even seeds) sampling.
        const bool point = c.uprightOnly ? (c.seed % 2 == 1) : pick(2) == 0;
        const DWORD filter = point ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAOP, pick(2) == 0 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1),
                  D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
        IDirect3DPixelShader9* shader = nullptr;
        if (c.shader) {
            const std::string name = pick(3) == 0 ? std::string("ps_base")
                                                  : "ps_blend0_type0_igcolor" + std::to_string(pick(2)) +
                                                        "_igtalpha" + std::to_string(pick(2));
            ASSERT_NO_FATAL_FAILURE(UsePixelShader(name, &shader));
        }
        const BlendSet& b = blends[pick(9)];
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, b.on ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, b.src), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, b.dst), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_BLENDOP, b.op), D3D_OK);
        const int test = pick(3);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, test != 0 ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAFUNC, test == 1 ? D3DCMP_GREATER : D3DCMP_GREATEREQUAL), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(pick(2) == 0 ? 0 : pick(256))), D3D_OK);
        const bool scissor = pick(3) == 0;
        const RECT rect{pick(20), pick(20), 30 + pick(30), 25 + pick(20)};
        ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, scissor ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->SetScissorRect(&rect), D3D_OK);
        // The sprites: six vertices per quad, as the 2D pipeline writes them.
        std::vector<TexVertex> vertices;
        const int quads = 1 + pick(12);
        for (int q = 0; q < quads; ++q) {
            const float span = c.farCoordinates ? 600.0f : 1.0f;
            const float u0 = c.farCoordinates ? static_cast<float>(uniform(-300, 0)) : 0.0f, v0 = u0;
            const float u[4] = {u0, u0 + span, u0, u0 + span}, v[4] = {v0, v0, v0 + span, v0 + span};
            Point2 corners[4];
            // A third of the sprites upright at their own size on the pixel grid (one texel per
            // pixel, as most 2D drawing is), the others turned and scaled.
            const bool upright = c.uprightOnly || pick(3) == 0;
            const double angle = upright || pick(4) == 0 ? 0.0 : uniform(0, 6.3);
            const double scale = upright ? 1.0 : uniform(0.3, 3.0);
            Turned(static_cast<float>(uniform(-10, kW + 10)), static_cast<float>(uniform(-10, kH + 10)),
                   static_cast<float>(tw * scale / 2), static_cast<float>(th * scale / 2), angle, corners);
            if (upright) {
                // Off the grid by sixteenths in the upright scenes, so linear weights are not 0.
                const float fx = c.uprightOnly ? static_cast<float>(pick(16)) / 16.0f : 0.0f;
                const float fy = c.uprightOnly ? static_cast<float>(pick(16)) / 16.0f : 0.0f;
                const float x0 = std::floor(corners[0].x) + 0.5f + fx, y0 = std::floor(corners[0].y) + 0.5f + fy;
                corners[0] = Point2{x0, y0};
                corners[1] = Point2{x0 + tw, y0};
                corners[2] = Point2{x0, y0 + th};
                corners[3] = Point2{x0 + tw, y0 + th};
            }
            const uint32_t diffuse = pick(2) == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
            const int order[6] = {0, 1, 2, 3, 2, 1};
            for (int k : order) vertices.push_back(TexVertex{corners[k].x, corners[k].y, 0.2f, 1.0f, diffuse, u[k], v[k]});
        }
        std::vector<uint32_t> background(static_cast<size_t>(kW) * kH);
        for (uint32_t& p : background) p = static_cast<uint32_t>(rng());
        std::vector<uint32_t> reference;
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(PathName(paths[i]));
            d3d::SetRasterPath(paths[i]);
            D3DLOCKED_RECT rows{};
            ASSERT_EQ(target->LockRect(&rows, nullptr, 0), D3D_OK);
            for (int y = 0; y < kH; ++y) {
                std::memcpy(static_cast<uint8_t*>(rows.pBits) + y * rows.Pitch, &background[y * kW], kW * 4);
            }
            ASSERT_EQ(target->UnlockRect(), D3D_OK);
            const uint64_t before = d3d::SpanRowsDrawn();
            ASSERT_EQ(device_->BeginScene(), D3D_OK);
            ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(quads * 2), vertices.data(),
                                               sizeof(TexVertex)),
                      D3D_OK);
            ASSERT_EQ(device_->EndScene(), D3D_OK);
            spanRows[i] += d3d::SpanRowsDrawn() - before;
            const std::vector<uint32_t> pixels = control::ReadSurfacePixels(target);
            if (i == 0) {
                reference = pixels;
                // Count the scenes that changed the target (a scene may legitimately change
                // nothing: blending ZERO, ONE, or every texel failing a high alpha test).
                for (size_t k = 0; k < pixels.size(); ++k) {
                    if (pixels[k] != (c.target == D3DFMT_X8R8G8B8 ? (background[k] | 0xFF000000u) : background[k])) {
                        ++changedScenes;
                        break;
                    }
                }
                continue;
            }
            size_t differ = 0, first = 0;
            for (size_t k = 0; k < pixels.size(); ++k) {
                if (pixels[k] != reference[k] && differ++ == 0) first = k;
            }
            EXPECT_EQ(differ, 0u) << "first at " << first % kW << "," << first / kW << ": " << std::hex << pixels[first]
                                  << " against " << reference[first];
        }
        ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
        ASSERT_EQ(device_->SetPixelShader(nullptr), D3D_OK);
        if (shader != nullptr) shader->Release();
        ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
        texture->Release();
        ASSERT_EQ(device_->SetRenderTarget(0, backBuffer_), D3D_OK);
        target->Release();
    }
    // Most scenes drew something, so the comparisons were not of untouched frames.
    EXPECT_GE(changedScenes, 11);
    // The generic path drew no span; every other implementation drew its scenes by spans.
    EXPECT_EQ(spanRows[0], 0u);
    for (size_t i = 1; i < paths.size(); ++i) EXPECT_GT(spanRows[i], 0u) << PathName(paths[i]);
}

}  // namespace
