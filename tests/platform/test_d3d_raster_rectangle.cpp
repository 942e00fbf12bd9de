// Axis-aligned textured quads drawn a whole row at a time: two triangles of a list that make a
// rectangle with texture coordinates following its sides go to the span function as one span
// per row. Their pixels must be those of the generic per-pixel path drawing the two triangles
// (every position, size, mirroring, filter and blend), and anything that is not such a
// rectangle must still be drawn as triangles.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Control/QzpControlDevice.h"
#include "Direct3D/QzpRasterSpans.h"
#include "QzD3DTestDevice.h"
#include "QzRasterPathTest.h"

using namespace qzp;
using d3d::RasterPath;
using namespace rastertest;

namespace {

constexpr int kW = 61, kH = 37;

// A quad given by its corners (top-left, top-right, bottom-left, bottom-right) with their
// texture coordinates, split along one of its diagonals.
struct TexQuad {
    float x[4], y[4], u[4], v[4];
    bool otherDiagonal;  // split top-left to bottom-right instead of top-right to bottom-left
};

std::vector<TexVertex> Vertices(const TexQuad& q, uint32_t diffuse)
{
    static const int kEngineOrder[6] = {0, 1, 2, 3, 2, 1};
    static const int kOtherOrder[6] = {0, 1, 3, 0, 3, 2};
    const int* order = q.otherDiagonal ? kOtherOrder : kEngineOrder;
    std::vector<TexVertex> out;
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        out.push_back(TexVertex{q.x[k], q.y[k], 0.0f, 1.0f, diffuse, q.u[k], q.v[k]});
    }
    return out;
}

// An upright quad from (x0, y0) to (x1, y1) carrying the texture rectangle (u0, v0)-(u1, v1).
TexQuad Upright(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, bool otherDiagonal)
{
    return TexQuad{{x0, x1, x0, x1}, {y0, y0, y1, y1}, {u0, u1, u0, u1}, {v0, v0, v1, v1}, otherDiagonal};
}

class RectangleSpans : public d3dtest::DeviceTest {
protected:
    void SetUp() override
    {
        Open(kW, kH);
        ASSERT_EQ(device_->CreateRenderTarget(kW, kH, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target_, nullptr),
                  D3D_OK);
        ASSERT_EQ(device_->SetRenderTarget(0, target_), D3D_OK);
        ASSERT_EQ(device_->SetFVF(kTexFvf), D3D_OK);
        ASSERT_NO_FATAL_FAILURE(SetModulateStages(device_));
        // A 7 x 5 texture of distinct, partly transparent texels.
        ASSERT_EQ(device_->CreateTexture(7, 5, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture_->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 5; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < 7; ++x) {
                const uint32_t alpha = (x + y) % 3 == 0 ? 0u : (x * 37 + y * 53 + 40) & 0xFF;
                row[x] = alpha << 24 | static_cast<uint32_t>(x * 36) << 16 | static_cast<uint32_t>(y * 60) << 8 |
                         static_cast<uint32_t>((x * y * 29) & 0xFF);
            }
        }
        ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
        ASSERT_EQ(device_->SetTexture(0, texture_), D3D_OK);
    }
    void TearDown() override
    {
        if (device_ != nullptr) device_->SetTexture(0, nullptr);
        if (texture_ != nullptr) texture_->Release();
        if (target_ != nullptr) target_->Release();
        DeviceTest::TearDown();
    }

    void States(DWORD filter, bool blend, bool alphaTest)
    {
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAREF, 0), D3D_OK);
    }

    // The target's pixels after clearing it to a pattern and drawing `vertices` on `path`,
    // and the span rows that drew them.
    std::vector<uint32_t> Draw(RasterPath path, const std::vector<TexVertex>& vertices, uint64_t* rows)
    {
        d3d::SetRasterPath(path);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(target_->LockRect(&locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < kH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < kW; ++x) row[x] = 0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 6);
        }
        EXPECT_EQ(target_->UnlockRect(), D3D_OK);
        const uint64_t before = d3d::SpanRowsDrawn();
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                                           sizeof(TexVertex)),
                  D3D_OK);
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        *rows = d3d::SpanRowsDrawn() - before;
        return control::ReadSurfacePixels(target_);
    }

    IDirect3DSurface9* target_ = nullptr;
    IDirect3DTexture9* texture_ = nullptr;
};

// Pixel rows whose centres lie inside [top, bottom) and the clip.
uint64_t RowsInside(float top, float bottom)
{
    uint64_t rows = 0;
    for (int y = 0; y < kH; ++y) rows += (y >= top && y < bottom) ? 1 : 0;
    return rows;
}

uint64_t ColumnsInside(float left, float right)
{
    uint64_t columns = 0;
    for (int x = 0; x < kW; ++x) columns += (x >= left && x < right) ? 1 : 0;
    return columns;
}

TEST_F(RectangleSpans, UprightQuadsGiveTheGenericPathsPixelsWithOneSpanPerRow)
{
    PathGuard guard;
    std::mt19937 random(20261215);
    // Positions on the 1/16 grid, so that which centres are inside is known exactly.
    auto position = [&](int low, int high) {
        return static_cast<float>(std::uniform_int_distribution<int>(low * 16, high * 16)(random)) / 16.0f;
    };
    auto coordinate = [&]() { return std::uniform_real_distribution<float>(-0.3f, 1.3f)(random); };
    int drawn = 0;
    for (int n = 0; n < 300; ++n) {
        float x0 = position(-8, kW), y0 = position(-8, kH);
        float x1 = x0 + position(0, 40) + 0.0625f, y1 = y0 + position(0, 30) + 0.0625f;
        float u0 = coordinate(), v0 = coordinate(), u1 = coordinate(), v1 = coordinate();
        if (n % 5 == 0) {
            // The whole texture, exactly, at whole pixels: the common sprite.
            x0 = static_cast<float>(static_cast<int>(x0)) - 0.5f;
            y0 = static_cast<float>(static_cast<int>(y0)) - 0.5f;
            x1 = x0 + 7 * (1 + n % 3);
            y1 = y0 + 5 * (1 + n % 2);
            u0 = v0 = 0.0f;
            u1 = v1 = 1.0f;
        }
        const TexQuad quad = Upright(x0, y0, x1, y1, u0, v0, u1, v1, n % 2 == 1);
        const DWORD filter = n % 3 == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        ASSERT_NO_FATAL_FAILURE(States(filter, n % 4 != 3, n % 4 != 2));
        const uint32_t diffuse = n % 7 == 0 ? 0x80C0FF40u : 0xFFFFFFFFu;
        const std::vector<TexVertex> vertices = Vertices(quad, diffuse);
        SCOPED_TRACE("quad " + std::to_string(n));
        uint64_t rows = 0;
        const std::vector<uint32_t> generic = Draw(RasterPath::kGeneric, vertices, &rows);
        EXPECT_EQ(rows, 0u);
        const uint64_t columns = ColumnsInside(x0, x1);
        const uint64_t expectedRows = columns == 0 ? 0 : RowsInside(y0, y1);
        drawn += expectedRows != 0 ? 1 : 0;
        for (RasterPath path : SpanPaths()) {
            SCOPED_TRACE(static_cast<int>(path));
            const std::vector<uint32_t> spans = Draw(path, vertices, &rows);
            int differing = 0, first = -1;
            for (size_t i = 0; i < spans.size(); ++i) {
                if (spans[i] != generic[i]) {
                    if (first < 0) first = static_cast<int>(i);
                    ++differing;
                }
            }
            EXPECT_EQ(differing, 0) << "first at (" << first % kW << ", " << first / kW << ")";
            EXPECT_EQ(rows, expectedRows);
        }
    }
    EXPECT_GT(drawn, 150);  // most quads reach the target
}

TEST_F(RectangleSpans, APictureDrawnOneToOneUnderLinearFilteringKeepsItsTexels)
{
    // At whole pixels and 1:1 every pixel samples a texel centre: linear filtering weighs
    // nothing in, and the pixels are the texels themselves, upright and mirrored.
    PathGuard guard;
    ASSERT_NO_FATAL_FAILURE(States(D3DTEXF_LINEAR, false, false));
    std::vector<uint32_t> texels(7 * 5);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture_->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 5; ++y) std::memcpy(&texels[static_cast<size_t>(y) * 7], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 28);
    ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
    auto texel = [&](int x, int y) { return texels[static_cast<size_t>(y) * 7 + x]; };
    const struct {
        bool mirrorU, mirrorV;
    } rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mirrorU * 2 + row.mirrorV);
        const float u0 = row.mirrorU ? 1.0f : 0.0f, v0 = row.mirrorV ? 1.0f : 0.0f;
        const TexQuad quad = Upright(10.5f, 20.5f, 17.5f, 25.5f, u0, v0, 1.0f - u0, 1.0f - v0, false);
        const std::vector<TexVertex> vertices = Vertices(quad, 0xFFFFFFFFu);
        uint64_t rows = 0;
        const std::vector<uint32_t> generic = Draw(RasterPath::kGeneric, vertices, &rows);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const uint32_t want = texel(row.mirrorU ? 6 - x : x, row.mirrorV ? 4 - y : y);
                ASSERT_EQ(generic[static_cast<size_t>(21 + y) * kW + 11 + x], want) << x << "," << y;
            }
        }
        for (RasterPath path : SpanPaths()) {
            SCOPED_TRACE(static_cast<int>(path));
            EXPECT_EQ(Draw(path, vertices, &rows), generic);
            EXPECT_EQ(rows, 5u);
        }
    }
}

TEST_F(RectangleSpans, WhatIsNotAnUprightRectangleIsDrawnAsTriangles)
{
    PathGuard guard;
    ASSERT_NO_FATAL_FAILURE(States(D3DTEXF_LINEAR, true, true));
    const TexQuad upright = Upright(3.5f, 2.5f, 40.5f, 30.5f, 0.0f, 0.0f, 1.0f, 1.0f, false);
    struct Case {
        const char* name;
        TexQuad quad;
        uint32_t secondDiffuse;
    };
    std::vector<Case> cases;
    TexQuad tilted = upright;
    tilted.x[3] += 0.25f;  // one corner off the rectangle
    cases.push_back({"a corner off the rectangle", tilted, 0xFFFFFFFFu});
    TexQuad skewed = upright;
    skewed.u[2] = 0.25f;  // u no longer follows the columns
    cases.push_back({"texture coordinates across the sides", skewed, 0xFFFFFFFFu});
    cases.push_back({"two colours", upright, 0xFF40FF40u});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TexVertex> vertices = Vertices(c.quad, 0xFFFFFFFFu);
        for (int i = 3; i < 6; ++i) vertices[static_cast<size_t>(i)].diffuse = c.secondDiffuse;
        uint64_t rows = 0;
        const std::vector<uint32_t> generic = Draw(RasterPath::kGeneric, vertices, &rows);
        for (RasterPath path : SpanPaths()) {
            SCOPED_TRACE(static_cast<int>(path));
            EXPECT_EQ(Draw(path, vertices, &rows), generic);
            // Two triangles over the same rows: a span each per row.
            EXPECT_GT(rows, RowsInside(2.5f, 30.5f));
        }
    }
    // Two triangles of the box's corners that leave out neighbouring corners overlap instead
    // of sharing the diagonal: each is drawn.
    const TexQuad q = upright;
    const int leftHalf[6] = {0, 1, 2, 0, 2, 3};    // without the bottom-right, then the top-right
    const int bottomHalf[6] = {0, 1, 3, 1, 2, 3};  // without the bottom-left, then the top-left
    for (const int* pick : {leftHalf, bottomHalf}) {
        std::vector<TexVertex> vertices;
        for (int i = 0; i < 6; ++i) {
            const int k = pick[i];
            vertices.push_back(TexVertex{q.x[k], q.y[k], 0.0f, 1.0f, 0xFFFFFFFFu, q.u[k], q.v[k]});
        }
        uint64_t rows = 0;
        const std::vector<uint32_t> generic = Draw(RasterPath::kGeneric, vertices, &rows);
        for (RasterPath path : SpanPaths()) {
            EXPECT_EQ(Draw(path, vertices, &rows), generic);
            EXPECT_GT(rows, RowsInside(2.5f, 30.5f));
        }
    }
}

}  // namespace
