// Upright pictures drawn at their own size at whole pixels: every pixel takes one texel, and
// the implementations that have a blit function copy the rectangle row by row without walking
// texture coordinates. Their pixels (and depth values) must be those of the generic per-pixel
// path for every blend, alpha test, colour, texture and target format, clipped at each edge,
// and a rectangle that does not copy one texel per pixel must not be taken for one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Control/QzpControlDevice.h"
#include "Direct3D/QzpD3DResources.h"
#include "Direct3D/QzpRasterSpans.h"
#include "QzD3DTestDevice.h"
#include "QzRasterPathTest.h"

using namespace qzp;
using d3d::RasterPath;
using namespace rastertest;

namespace {

// The 61 x 37 target holds the whole 21 x 11 texture for the "inside" placement at (5, 4), while
// the other placements run past an edge: for example 50 + 21 = 71 > 61 and 30 + 11 = 41 > 37 for
// "clipped right and bottom".
constexpr int kW = 61, kH = 37;
constexpr int kTexW = 21, kTexH = 11;  // rows of two whole groups of eight and a tail of five

// Rows that make every kind of group: opaque throughout, transparent throughout, graded, and
// transparent then opaque within one group.
uint32_t Texel(int x, int y)
{
    uint32_t alpha = 0;
    // The row index modulo 4 picks the kind of row, so each of the 11 rows repeats one of four
    // alpha patterns.
    switch (y % 4) {
    case 0: alpha = 255; break;
    case 1: alpha = 0; break;
    // Graded alpha, for example x = 3, y = 2 gives (111 + 22) & 0xFF = 133.
    case 2: alpha = static_cast<uint32_t>(x * 37 + y * 11) & 0xFF; break;
    // The second group of eight (x 8 to 15) has texels 8 and 9 at alpha 0 and texels 10 to 15 at
    // alpha 255.
    default: alpha = x < 10 ? 0 : 255; break;
    }
    // Red x * 12 stays within its byte only while x <= 21, and green y * 23 only while y <= 11, so
    // a larger texture would carry into the next byte up.
    return alpha << 24 | static_cast<uint32_t>(x * 12) << 16 | static_cast<uint32_t>(y * 23) << 8 |
           static_cast<uint32_t>((x * y * 7 + 30) & 0xFF);
}

// One blend setting handed to States; name only labels the trace.
struct Blend {
    const char* name;
    bool enable;
    DWORD src, dst, op;
};
// The factors read source alpha, destination colour and source colour, and the last entry uses
// reverse subtraction, so each blend input the blit must reproduce is exercised.
const Blend kBlends[] = {
    {"off", false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
    {"alpha", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
    {"additive", true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
    {"invdest", true, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
    {"multiply", true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
    {"keep", true, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD},
    {"premultiplied", true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
    {"revsubtract", true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
};

// Where the texture rectangle (tx0, ty0)-(tx1, ty1) (texels) lands with its top-left texel on
// pixel (x, y).
struct Placement {
    const char* name;
    int x, y;
    int tx0, ty0, tx1, ty1;
};
// "clipped left" starts six pixels off the target and so drops texel columns 0 to 5; "part of the
// texture" copies texels 3..16 by 2..8, a 14 x 7 rectangle placed at (30, 10).
const Placement kPlacements[] = {
    {"inside", 5, 4, 0, 0, kTexW, kTexH},
    {"clipped left", -6, 3, 0, 0, kTexW, kTexH},
    {"clipped right and bottom", 50, 30, 0, 0, kTexW, kTexH},
    {"clipped top", 20, -4, 0, 0, kTexW, kTexH},
    {"part of the texture", 30, 10, 3, 2, 17, 9},
};

// Index 0 of targets_ and textures_ is A8R8G8B8 and index 1 is X8R8G8B8, both filled with the same
// texel bytes.
class BlitRectangles : public d3dtest::DeviceTest {
protected:
    void SetUp() override
    {
        Open(kW, kH);
        for (int i = 0; i < 2; ++i) {
            const D3DFORMAT format = i == 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
            // The target is created lockable because Draw locks it to write the background
            // pattern.
            ASSERT_EQ(device_->CreateRenderTarget(kW, kH, format, D3DMULTISAMPLE_NONE, 0, TRUE, &targets_[i], nullptr),
                      D3D_OK);
            // A managed texture can be locked to write the texels.
            ASSERT_EQ(device_->CreateTexture(kTexW, kTexH, 1, 0, format, D3DPOOL_MANAGED, &textures_[i], nullptr), D3D_OK);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(textures_[i]->LockRect(0, &locked, nullptr, 0), D3D_OK);
            for (int y = 0; y < kTexH; ++y) {
                // Rows are addressed through Pitch because a row may be padded beyond kTexW * 4
                // bytes.
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
                for (int x = 0; x < kTexW; ++x) row[x] = Texel(x, y);
            }
            ASSERT_EQ(textures_[i]->UnlockRect(0), D3D_OK);
        }
        ASSERT_EQ(device_->SetFVF(kTexFvf), D3D_OK);
        // Point filtering on both filters, so each pixel takes exactly the texel under its centre
        // and nothing is interpolated.
        ASSERT_NO_FATAL_FAILURE(SetModulateStages(device_));
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT), D3D_OK);
    }
    void TearDown() override
    {
        // device_ can be null if Open failed; the bindings are cleared before the surfaces they
        // refer to are released.
        if (device_ != nullptr) {
            device_->SetTexture(0, nullptr);
            device_->SetDepthStencilSurface(nullptr);
        }
        for (IDirect3DTexture9* t : textures_) {
            if (t != nullptr) t->Release();
        }
        for (IDirect3DSurface9* s : targets_) {
            if (s != nullptr) s->Release();
        }
        DeviceTest::TearDown();
    }

    // A negative alphaRef turns the alpha test off, and ALPHAREF is then set to 0. Otherwise
    // pixels pass only when their alpha is greater than the reference: 0 drops the rows of alpha
    // 0, and 100 also drops graded texels of alpha 100 or less.
    void States(const Blend& blend, int alphaRef)
    {
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend.enable ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, blend.src), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, blend.dst), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_BLENDOP, blend.op), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, alphaRef >= 0 ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(alphaRef < 0 ? 0 : alphaRef)), D3D_OK);
    }

    // The quad of a placement, u and v given in texels (fractions are of the texture's size).
    static std::vector<TexVertex> Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                                       uint32_t diffuse, float z = 0.0f)
    {
        // The corners are stored top-left, top-right, bottom-left, bottom-right.
        const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        // Texel coordinates are divided by the texture size to give normalised u and v.
        const float us[4] = {u0 / kTexW, u1 / kTexW, u0 / kTexW, u1 / kTexW};
        const float vs[4] = {v0 / kTexH, v0 / kTexH, v1 / kTexH, v1 / kTexH};
        // The two triangles 0-1-2 and 3-2-1 share the diagonal from corner 1 to corner 2.
        static const int kOrder[6] = {0, 1, 2, 3, 2, 1};
        std::vector<TexVertex> out;
        for (int k : kOrder) out.push_back(TexVertex{xs[k], ys[k], z, 1.0f, diffuse, us[k], vs[k]});
        return out;
    }
    static std::vector<TexVertex> Quad(const Placement& p, uint32_t diffuse, float z = 0.0f)
    {
        // Pixel centres lie at whole coordinates, so the edges are moved half a pixel out. For
        // "inside", x runs from 4.5 to 25.5 and covers pixels 5 to 25, one texel centre on each
        // pixel centre.
        const float x0 = p.x - 0.5f, y0 = p.y - 0.5f;
        return Quad(x0, y0, x0 + (p.tx1 - p.tx0), y0 + (p.ty1 - p.ty0), static_cast<float>(p.tx0),
                    static_cast<float>(p.ty0), static_cast<float>(p.tx1), static_cast<float>(p.ty1), diffuse, z);
    }

    // The target's pixels after filling it with a pattern (its alpha byte varied too) and
    // drawing `vertices` on `path`; `blits` gets the rectangles drawn by a blit function.
    std::vector<uint32_t> Draw(IDirect3DSurface9* target, RasterPath path, const std::vector<TexVertex>& vertices,
                               uint64_t* blits)
    {
        // The raster path is selected before the draw that uses it.
        d3d::SetRasterPath(path);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);
        // The background is rewritten on every call, so every path blends over the same
        // destination pixels, alpha byte included.
        for (int y = 0; y < kH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < kW; ++x) {
                // Each byte stays in range: x * 4 reaches at most 240, and 255 - y * 6 falls no
                // lower than 39.
                row[x] = static_cast<uint32_t>((x * 5 + y * 3) & 0xFF) << 24 | static_cast<uint32_t>(x * 4) << 16 |
                         static_cast<uint32_t>(255 - y * 6) << 8 | static_cast<uint32_t>((x * y) & 0xFF);
            }
        }
        EXPECT_EQ(target->UnlockRect(), D3D_OK);
        EXPECT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
        // SpanBlitsDrawn is a running total, so only the difference taken around this draw counts
        // its blits.
        const uint64_t before = d3d::SpanBlitsDrawn();
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                                           sizeof(TexVertex)),
                  D3D_OK);
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        *blits = d3d::SpanBlitsDrawn() - before;
        return control::ReadSurfacePixels(target);
    }

    // Whether `path` draws such rectangles with a blit function.
    static bool HasBlit(RasterPath path) { return path == RasterPath::kPlain || path == RasterPath::kAvx2; }

    IDirect3DSurface9* targets_[2] = {};
    IDirect3DTexture9* textures_[2] = {};
};

// Returns the index of the first pixel that differs, -1 when all pixels match, and 0 when the
// sizes differ, so a size mismatch still fails the check against -1.
int FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return static_cast<int>(i);
    }
    return -1;
}

// The loops cover 8 blends x 3 references x 2 textures x 2 targets x 2 diffuse colours x 5
// placements, which is 960 scenes, and each scene is drawn on the generic path and then on every
// span path.
TEST_F(BlitRectangles, EveryBlendTestColourAndFormatGivesTheGenericPathsPixels)
{
    PathGuard guard;
    const int alphaRefs[] = {-1, 0, 100};
    // White diffuse leaves texels as sampled; 0xA0C08040 scales every channel, alpha included,
    // before the alpha test.
    const uint32_t diffuses[] = {0xFFFFFFFFu, 0xA0C08040u};
    int checked = 0;
    for (const Blend& blend : kBlends) {
        for (int ref : alphaRefs) {
            ASSERT_NO_FATAL_FAILURE(States(blend, ref));
            for (int t = 0; t < 2; ++t) {
                ASSERT_EQ(device_->SetTexture(0, textures_[t]), D3D_OK);
                for (IDirect3DSurface9* target : targets_) {
                    for (uint32_t diffuse : diffuses) {
                        for (const Placement& place : kPlacements) {
                            SCOPED_TRACE(std::string(blend.name) + ", test > " + std::to_string(ref) + ", " +
                                         (t == 0 ? "A8R8G8B8" : "X8R8G8B8") + " texture, " +
                                         (target == targets_[0] ? "A8R8G8B8" : "X8R8G8B8") + " target, diffuse " +
                                         std::to_string(diffuse) + ", " + place.name);
                            const std::vector<TexVertex> quad = Quad(place, diffuse);
                            uint64_t blits = 0;
                            // The generic path is the reference and must never blit.
                            const std::vector<uint32_t> generic = Draw(target, RasterPath::kGeneric, quad, &blits);
                            EXPECT_EQ(blits, 0u);
                            for (RasterPath path : SpanPaths()) {
                                SCOPED_TRACE(PathName(path));
                                const std::vector<uint32_t> drawn = Draw(target, path, quad, &blits);
                                const int first = FirstDifference(drawn, generic);
                                // The flat index is decoded as x = first % kW and y = first / kW,
                                // so 130 reports (8, 2); ASSERT stops this test at the first
                                // mismatch.
                                ASSERT_EQ(first, -1) << "first at (" << first % kW << ", " << first / kW << "): "
                                                     << std::hex << drawn[first] << " instead of " << generic[first];
                                // A clipped placement still counts as exactly one blit.
                                EXPECT_EQ(blits, HasBlit(path) ? 1u : 0u);
                                ++checked;
                            }
                        }
                    }
                }
            }
        }
    }
    // Fails if SpanPaths returned no paths and nothing was compared.
    EXPECT_GT(checked, 0);
}

TEST_F(BlitRectangles, TheDepthFormStoresItsDepthWhereTheAlphaTestKeepsAPixel)
{
    PathGuard guard;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(kW, kH, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE), D3D_OK);
    // With the buffer cleared to 1.0 and every vertex at 0.25, LESSEQUAL passes at every pixel the
    // quad covers.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
    // This applies alpha blending with the alpha test set to greater than 0.
    ASSERT_NO_FATAL_FAILURE(States(kBlends[1], 0));
    ASSERT_EQ(device_->SetTexture(0, textures_[0]), D3D_OK);
    // The pending clear is applied first, so pixels the draw left alone read 1.0 and not stale
    // data.
    auto depthValues = [&] {
        d3d::SurfaceStore& store = *d3d::StoreOf(depth);
        d3d::ApplyPendingDepthClear(store);
        return store.depth;
    };
    for (const Placement& place : kPlacements) {
        SCOPED_TRACE(place.name);
        const std::vector<TexVertex> quad = Quad(place, 0xFFFFFFFFu, 0.25f);
        uint64_t blits = 0;
        // Each draw starts from a buffer at 1.0, so the generic draw and each span path's draw
        // write onto the same depth values.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        const std::vector<uint32_t> generic = Draw(targets_[0], RasterPath::kGeneric, quad, &blits);
        const std::vector<float> genericDepth = depthValues();
        // The rows of alpha 0 leave the depth buffer as it was.
        size_t written = 0;
        // Exact float comparison holds because all four corners carry 0.25, so no interpolated
        // value can differ from it.
        for (float z : genericDepth) written += z == 0.25f ? 1 : 0;
        EXPECT_GT(written, 0u);
        // Fewer than all pixels hold 0.25, because the quad is smaller than the target and the
        // rows of alpha 0 are dropped.
        EXPECT_LT(written, static_cast<size_t>(kW) * kH);
        for (RasterPath path : SpanPaths()) {
            SCOPED_TRACE(PathName(path));
            ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
            EXPECT_EQ(Draw(targets_[0], path, quad, &blits), generic);
            // The whole depth buffer must match the generic path's, value for value.
            EXPECT_EQ(depthValues(), genericDepth);
            EXPECT_EQ(blits, HasBlit(path) ? 1u : 0u);
        }
    }
    // Depth is switched off and the buffer unbound before it is released.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
    depth->Release();
}

TEST_F(BlitRectangles, RectanglesThatDoNotCopyOneTexelPerPixelAreNotBlitted)
{
    PathGuard guard;
    ASSERT_NO_FATAL_FAILURE(States(kBlends[1], 0));
    ASSERT_EQ(device_->SetTexture(0, textures_[0]), D3D_OK);
    // An edge at 9.5 starts the rectangle on pixel 10, so only the change each case makes moves it
    // off a one-texel-per-pixel copy.
    const float x0 = 9.5f, y0 = 6.5f, w = kTexW, h = kTexH;
    // Each case breaks one condition of a texel-for-pixel copy: alignment to pixel centres,
    // alignment to texel centres, scale, direction, or staying inside the texture.
    const struct {
        const char* name;
        std::vector<TexVertex> quad;
    } cases[] = {
        {"half a pixel off", Quad(x0 + 0.5f, y0, x0 + 0.5f + w, y0 + h, 0, 0, w, h, 0xFFFFFFFFu)},
        {"a quarter texel off", Quad(x0, y0, x0 + w, y0 + h, 0.25f, 0.25f, w + 0.25f, h + 0.25f, 0xFFFFFFFFu)},
        {"twice the size", Quad(x0, y0, x0 + 2 * w, y0 + 2 * h, 0, 0, w, h, 0xFFFFFFFFu)},
        {"mirrored across", Quad(x0, y0, x0 + w, y0 + h, w, 0, 0, h, 0xFFFFFFFFu)},
        {"upside down", Quad(x0, y0, x0 + w, y0 + h, 0, h, w, 0, 0xFFFFFFFFu)},
        {"past the texture's edge", Quad(x0, y0, x0 + w, y0 + h, 4, 0, w + 4, h, 0xFFFFFFFFu)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t blits = 0;
        const std::vector<uint32_t> generic = Draw(targets_[0], RasterPath::kGeneric, c.quad, &blits);
        for (RasterPath path : SpanPaths()) {
            SCOPED_TRACE(PathName(path));
            // Colours must still equal the generic path's; only the way they are drawn may differ.
            EXPECT_EQ(Draw(targets_[0], path, c.quad, &blits), generic);
            // None of these rectangles may be counted as a blit on any path.
            EXPECT_EQ(blits, 0u);
        }
    }
}

}  // namespace
