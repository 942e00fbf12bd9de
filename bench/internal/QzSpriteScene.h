// The sprite scene the sprite benchmark draws, and the device set-up of its device cases, kept
// apart from the peers so that other cases (the engine's own DrawGraph path) can draw the
// same sprites with the same states.
//
// A sprite is a 64x64 A8R8G8B8 picture with soft alpha edges (a disc whose alpha falls from
// 255 to 0 over its outer 8 pixels, colours varying across it); N sprites get random integer
// positions on a 640x480 target and random angles from a fixed seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Direct3D/QzpD3D9.h"

namespace spritebench {

constexpr int kTargetWidth = 640;
constexpr int kTargetHeight = 480;
constexpr int kSpriteSize = 64;
constexpr int kQuadsPerBatch = 389;  // the 2D pipeline's textured array holds 389 quads

struct Sprite {
    int x, y;      // centre, in pixels
    double angle;  // radians, clockwise on screen
};

// The sprite's texels (0xAARRGGBB, not premultiplied), row by row.
inline std::vector<uint32_t> SpriteTexels()
{
    std::vector<uint32_t> texels(kSpriteSize * kSpriteSize);
    const double centre = kSpriteSize / 2.0;
    for (int y = 0; y < kSpriteSize; ++y) {
        for (int x = 0; x < kSpriteSize; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            const double edge = std::min(1.0, std::max(0.0, (centre - d) / 8.0));
            const uint32_t a = static_cast<uint32_t>(edge * 255.0 + 0.5);
            const uint32_t r = static_cast<uint32_t>(x * 4), g = static_cast<uint32_t>(y * 4),
                           b = static_cast<uint32_t>(255 - x * 2);
            texels[y * kSpriteSize + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return texels;
}

// N sprites from the fixed seed; angle 0 for all when `turned` is false.
inline std::vector<Sprite> MakeSprites(int count, bool turned)
{
    std::mt19937 rng(20261215u);
    std::uniform_int_distribution<int> xs(0, kTargetWidth - 1), ys(0, kTargetHeight - 1);
    std::uniform_real_distribution<double> angles(0.0, 6.283185307179586);
    std::vector<Sprite> sprites(static_cast<size_t>(count));
    for (Sprite& s : sprites) {
        s.x = xs(rng);
        s.y = ys(rng);
        const double angle = angles(rng);
        s.angle = turned ? angle : 0.0;
    }
    return sprites;
}

// ---- The device case ------------------------------------------------------------------

// The 2D pipeline's textured vertex (FVF 0x144: XYZRHW, DIFFUSE, TEX1; stride 28).
struct SpriteVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr qzp::DWORD kSpriteFvf = qzp::D3DFVF_XYZRHW | qzp::D3DFVF_DIFFUSE | qzp::D3DFVF_TEX1;

// The states the 2D pipeline sets for blend mode "alpha" (parameter 255, brightness white) and
// a transparent graphic with an alpha channel: colour from the texture, alpha texture x diffuse,
// alpha test "greater than 0", source-alpha blending, flat shading, no culling, clamped
// addressing, point or linear filtering.
inline void SetAlphaBlendStates(qzp::IDirect3DDevice9* device, bool linear)
{
    using namespace qzp;
    device->SetFVF(kSpriteFvf);
    device->SetPixelShader(nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    const DWORD filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// The sprite as a managed A8R8G8B8 texture; null on failure.
inline qzp::IDirect3DTexture9* MakeSpriteTexture(qzp::IDirect3DDevice9* device)
{
    using namespace qzp;
    IDirect3DTexture9* texture = nullptr;
    if (device->CreateTexture(kSpriteSize, kSpriteSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) !=
        D3D_OK) {
        return nullptr;
    }
    const std::vector<uint32_t> texels = SpriteTexels();
    D3DLOCKED_RECT locked{};
    if (texture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
        for (int y = 0; y < kSpriteSize; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kSpriteSize],
                        kSpriteSize * 4);
        }
        texture->UnlockRect(0);
    }
    return texture;
}

// The six vertices of each sprite's quad as the 2D pipeline writes them for a rotated draw at
// scale 1 of an even-sized graphic: centre (x - 0.5, y - 0.5), corners at +-32 turned by the
// angle (skipped for angle 0); top-left, top-right, bottom-left, bottom-right, bottom-left,
// top-right; z 0.2, rhw 1, diffuse 0xFFFFFFFF.
inline std::vector<SpriteVertex> SpriteQuads(const std::vector<Sprite>& sprites)
{
    std::vector<SpriteVertex> vertices;
    vertices.reserve(sprites.size() * 6);
    const float half = kSpriteSize / 2.0f;
    for (const Sprite& s : sprites) {
        const float cx = s.x - 0.5f, cy = s.y - 0.5f;
        const float c = s.angle == 0.0 ? 1.0f : static_cast<float>(std::cos(s.angle));
        const float sn = s.angle == 0.0 ? 0.0f : static_cast<float>(std::sin(s.angle));
        const float lx[4] = {-half, half, -half, half}, ly[4] = {-half, -half, half, half};
        const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
        SpriteVertex corner[4];
        for (int i = 0; i < 4; ++i) {
            corner[i] = SpriteVertex{lx[i] * c - ly[i] * sn + cx, lx[i] * sn + ly[i] * c + cy, 0.2f, 1.0f, 0xFFFFFFFFu,
                                     u[i], v[i]};
        }
        for (int k : {0, 1, 2, 3, 2, 1}) vertices.push_back(corner[k]);
    }
    return vertices;
}

// Draws the quads in batches of at most kQuadsPerBatch, one DrawPrimitiveUP each.
inline void DrawSpriteQuads(qzp::IDirect3DDevice9* device, const std::vector<SpriteVertex>& vertices)
{
    const size_t quads = vertices.size() / 6;
    device->BeginScene();
    for (size_t first = 0; first < quads; first += kQuadsPerBatch) {
        const size_t count = std::min<size_t>(kQuadsPerBatch, quads - first);
        device->DrawPrimitiveUP(qzp::D3DPT_TRIANGLELIST, static_cast<qzp::UINT>(count * 2), &vertices[first * 6],
                                sizeof(SpriteVertex));
    }
    device->EndScene();
}

}  // namespace spritebench
