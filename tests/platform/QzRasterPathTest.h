// What the rasteriser's path tests share: the textured 2D vertex, the implementations that run
// on this processor and a guard that puts the automatic choice back however a test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Direct3D/QzpD3D9.h"
#include "Direct3D/QzpRasterSpans.h"

namespace rastertest {

struct TexVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr qzp::DWORD kTexFvf = qzp::D3DFVF_XYZRHW | qzp::D3DFVF_DIFFUSE | qzp::D3DFVF_TEX1;

struct Point2 {
    float x, y;
};

// Texture 0 times the diffuse colour, in colour and alpha, clamped at its edges; stage 1 off
// (the stages of a 2D graphic drawn with a colour).
inline void SetModulateStages(qzp::IDirect3DDevice9* device)
{
    using namespace qzp;
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
    ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
}

// Restores the automatic choice of implementation however a test ends.
struct PathGuard {
    ~PathGuard() { qzp::d3d::SetRasterPath(qzp::d3d::RasterPath::kAuto); }
};

// The implementations that run on this processor, the generic path first.
inline std::vector<qzp::d3d::RasterPath> Paths()
{
    using qzp::d3d::RasterPath;
    std::vector<RasterPath> paths = {RasterPath::kGeneric, RasterPath::kPlain};
    if (qzp::d3d::RasterPathSupported(RasterPath::kSse2)) paths.push_back(RasterPath::kSse2);
    if (qzp::d3d::RasterPathSupported(RasterPath::kAvx2)) paths.push_back(RasterPath::kAvx2);
    return paths;
}

// The same without the generic path: the span functions alone.
inline std::vector<qzp::d3d::RasterPath> SpanPaths()
{
    std::vector<qzp::d3d::RasterPath> paths = Paths();
    paths.erase(paths.begin());
    return paths;
}

inline const char* PathName(qzp::d3d::RasterPath path)
{
    using qzp::d3d::RasterPath;
    switch (path) {
    case RasterPath::kGeneric: return "generic";
    case RasterPath::kPlain: return "plain";
    case RasterPath::kSse2: return "sse2";
    case RasterPath::kAvx2: return "avx2";
    default: return "auto";
    }
}

}  // namespace rastertest
