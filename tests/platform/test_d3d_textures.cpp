// The rendering device's textured drawing: point and linear sampling, address modes, the
// fixed-function texture stages, block-compressed textures read when sampled, and the
// textured pixel shaders. Every expected pixel was worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Direct3D/QzpD3DShaders.h"
#include "QzD3DTestDevice.h"

using namespace qzp;

namespace {

// Pre-transformed vertex with a diffuse colour and two texture coordinate sets.
struct TexVertex {
    // Field order must match kTexFvf: position with reciprocal w, then the diffuse colour, then
    // the two u,v pairs, where the second pair (u1, v1) is coordinate set 1.
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v, u1, v1;
};
// TEX2 declares two coordinate sets, so each vertex is 36 bytes, and every draw passes
// sizeof(TexVertex) as the stride.
constexpr DWORD kTexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// Each test draws into an 8 x 4 target cleared to zero, so any pixel a draw does not reach reads
// as 0; textures made by Make32 or MakeBlocks belong to made_ and are released in TearDown.
class Textures : public d3dtest::DeviceTest {
protected:
    void SetUp() override
    {
        Open(8, 4);
        // The target is 8 pixels wide, which Row relies on when it slices the read-back pixels at
        // y * 8.
        ASSERT_NO_FATAL_FAILURE(UseTarget(8, 4, &target_));
        ASSERT_EQ(device_->ColorFill(target_, nullptr, 0), D3D_OK);
        // One vertex format serves every draw in the fixture, including the hand-built vertices in
        // AStageReadsTheCoordinateSetItIsGiven.
        ASSERT_EQ(device_->SetFVF(kTexFvf), D3D_OK);
    }
    void TearDown() override
    {
        // Both stages are unbound before the textures in made_ are released, so no stage still
        // points at a texture released below.
        device_->SetTexture(0, nullptr);
        device_->SetTexture(1, nullptr);
        for (IDirect3DTexture9* t : made_) t->Release();
        // target_ stays null when UseTarget failed in SetUp, which is why it is checked here.
        if (target_ != nullptr) target_->Release();
        DeviceTest::TearDown();
    }

    // A managed texture with the given 32-bit texels, or the given raw bytes for other formats.
    IDirect3DTexture9* Make32(int w, int h, const std::vector<uint32_t>& texels)
    {
        IDirect3DTexture9* t = nullptr;
        // EXPECT is used rather than ASSERT in Make32 and MakeBlocks because gtest's fatal
        // assertions return from the function and so only compile in functions returning void.
        EXPECT_EQ(device_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Rows are copied one at a time because the locked Pitch may exceed w * 4; texels must
        // hold at least w * h values, row by row from the top.
        for (int y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * w], w * 4);
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        // Recorded so TearDown releases it; callers never release the returned texture themselves.
        made_.push_back(t);
        return t;
    }
    IDirect3DTexture9* MakeBlocks(D3DFORMAT format, const std::vector<uint8_t>& block)
    {
        IDirect3DTexture9* t = nullptr;
        // For the 4 x 4 block formats used here, one level is a single block, so the bytes are
        // copied at pBits in one go with no pitch to step over.
        EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, block.data(), block.size());
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        made_.push_back(t);
        return t;
    }

    // Stage 0 shows the texture as it is; stage 1 off.
    void TextureOnly()
    {
        // SELECTARG1 with the texture as argument 1 passes the sampled colour and alpha straight
        // through, so the target shows raw texels whatever the diffuse colour is.
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), D3D_OK);
    }
    void Sampler(DWORD filter, DWORD address)
    {
        // Magnification and minification filters are set alike so the chosen filter applies
        // whichever one the device picks; U and V share the address mode so both edges behave the
        // same.
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_ADDRESSU, address), D3D_OK);
        ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_ADDRESSV, address), D3D_OK);
    }

    // A quad over pixels [0, w) x [0, h) with texture coordinates 0..u1 and 0..v1 (both sets).
    HRESULT DrawQuad(int w, int h, float uMax, float vMax, uint32_t diffuse = 0xFFFFFFFFu)
    {
        // Pixel centres sit on whole coordinates, so shifting the edges by half a pixel puts pixel
        // x's centre at u = (x + 0.5) / w * uMax; with uMax 1 and a w-wide texture that is texel
        // x's centre, e.g. x = 2 of 4 gives u = 0.625.
        const float x0 = -0.5f, y0 = -0.5f, x1 = w - 0.5f, y1 = h - 0.5f;
        // Two triangles, (x0,y0) (x1,y0) (x0,y1) and (x1,y1) (x0,y1) (x1,y0), cover the rectangle;
        // both coordinate sets carry the same values, so a stage's TEXCOORDINDEX does not change
        // what DrawQuad shows.
        const TexVertex v[6] = {
            {x0, y0, 0, 1, diffuse, 0, 0, 0, 0},       {x1, y0, 0, 1, diffuse, uMax, 0, uMax, 0},
            {x0, y1, 0, 1, diffuse, 0, vMax, 0, vMax}, {x1, y1, 0, 1, diffuse, uMax, vMax, uMax, vMax},
            {x0, y1, 0, 1, diffuse, 0, vMax, 0, vMax}, {x1, y0, 0, 1, diffuse, uMax, 0, uMax, 0},
        };
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        const HRESULT hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TexVertex));
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        // The draw's own result goes back to the caller to assert on; BeginScene and EndScene
        // failures are recorded here but do not stop the test.
        return hr;
    }

    std::vector<uint32_t> Row(int y, int count)
    {
        // The whole surface is read on each call and the row is cut out at y * 8, so y must be
        // below 4 and count at most 8.
        std::vector<uint32_t> all = control::ReadSurfacePixels(target_);
        return std::vector<uint32_t>(all.begin() + y * 8, all.begin() + y * 8 + count);
    }

    IDirect3DSurface9* target_ = nullptr;
    // Every texture made by Make32 and MakeBlocks, released in TearDown after both stages are
    // unbound.
    std::vector<IDirect3DTexture9*> made_;
};

TEST_F(Textures, PointSamplingTakesTheTexelUnderEachPixelCentre)
{
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < 4; ++y) {
        // Each texel carries its x and y in separate fields plus alpha 0x80, so a texel read from
        // the wrong place shows up as a different value; TextureOnly passes the alpha through.
        for (uint32_t x = 0; x < 4; ++x) texels.push_back(0x80000000u | (x << 20) | (y << 12) | 0x7);
    }
    ASSERT_EQ(device_->SetTexture(0, Make32(4, 4, texels)), D3D_OK);
    TextureOnly();
    Sampler(D3DTEXF_POINT, D3DTADDRESS_CLAMP);
    // A 4 x 4 texture over a 4 x 4 quad puts each pixel centre on one texel centre, so the rows
    // must equal the texels.
    ASSERT_EQ(DrawQuad(4, 4, 1.0f, 1.0f), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(Row(y, 4), std::vector<uint32_t>(texels.begin() + y * 4, texels.begin() + y * 4 + 4)) << y;
    }
    // Twice the size: each texel covers 2x2 pixels.
    ASSERT_EQ(device_->ColorFill(target_, nullptr, 0), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, Make32(2, 2, {0xFF000011u, 0xFF000022u, 0xFF000033u, 0xFF000044u})), D3D_OK);
    // With u = (x + 0.5) / 4, the 2-wide texture is read at texel positions u * 2 = 0.25, 0.75,
    // 1.25, 1.75, which point sampling floors to 0, 0, 1, 1.
    ASSERT_EQ(DrawQuad(4, 4, 1.0f, 1.0f), D3D_OK);
    EXPECT_EQ(Row(0, 4), (std::vector<uint32_t>{0xFF000011u, 0xFF000011u, 0xFF000022u, 0xFF000022u}));
    EXPECT_EQ(Row(3, 4), (std::vector<uint32_t>{0xFF000033u, 0xFF000033u, 0xFF000044u, 0xFF000044u}));
}

TEST_F(Textures, AddressModesDecideTheTexelsBeyondTheEdge)
{
    // The border colour carries its own alpha, 0x12, which TextureOnly passes through, so a border
    // pixel differs from a and b in every byte.
    const uint32_t a = 0xFF0000AAu, b = 0xFF0000BBu, border = 0x12345678u;
    struct Case {
        DWORD mode;
        std::vector<uint32_t> row;
    } cases[] = {
        {D3DTADDRESS_WRAP, {a, b, a, b, a, b, a, b}},
        {D3DTADDRESS_CLAMP, {a, b, b, b, b, b, b, b}},
        {D3DTADDRESS_MIRROR, {a, b, b, a, a, b, b, a}},
        {D3DTADDRESS_BORDER, {a, b, border, border, border, border, border, border}},
    };
    ASSERT_EQ(device_->SetTexture(0, Make32(2, 1, {a, b})), D3D_OK);
    TextureOnly();
    ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_BORDERCOLOR, border), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case redraws all eight pixels, so no clear is needed between cases.
        Sampler(D3DTEXF_POINT, c.mode);
        ASSERT_EQ(DrawQuad(8, 1, 4.0f, 1.0f), D3D_OK);  // u runs 0..4: texel index = pixel x
        // Texel index x runs 0..7 against a 2-wide texture: wrap takes x mod 2, clamp holds at
        // texel 1, mirror repeats a b b a with a period of 4, and border gives the border colour
        // past texel 1.
        EXPECT_EQ(Row(0, 8), c.row);
    }
}

TEST_F(Textures, LinearSamplingWeighsTheFourNearestTexels)
{
    ASSERT_EQ(device_->SetTexture(0, Make32(2, 1, {0xFF000000u, 0xFF0000FFu})), D3D_OK);
    TextureOnly();
    // Centres at texel positions -0.25, 0.25, 0.75, 1.25: clamped, or wrapped round.
    Sampler(D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
    // The texel position is u * 2 - 0.5; at 0.25 the weights are 0.75 on texel 0 and 0.25 on texel
    // 1, so blue is 63.75, rounded to 0x40, and at 0.75 it is 191.25, rounded to 0xBF.
    ASSERT_EQ(DrawQuad(4, 1, 1.0f, 1.0f), D3D_OK);
    EXPECT_EQ(Row(0, 4), (std::vector<uint32_t>{0xFF000000u, 0xFF000040u, 0xFF0000BFu, 0xFF0000FFu}));
    Sampler(D3DTEXF_LINEAR, D3DTADDRESS_WRAP);
    ASSERT_EQ(DrawQuad(4, 1, 1.0f, 1.0f), D3D_OK);
    // With wrap, -0.25 lies between texel 1 (at -1) and texel 0 and weighs 0.75 on texel 0, hence
    // 0x40 again; 1.25 weighs 0.75 on texel 1 and 0.25 on the wrapped texel 0, hence 0xBF.
    EXPECT_EQ(Row(0, 4), (std::vector<uint32_t>{0xFF000040u, 0xFF000040u, 0xFF0000BFu, 0xFF0000BFu}));
    // Anisotropic filtering is taken as linear.
    Sampler(D3DTEXF_ANISOTROPIC, D3DTADDRESS_CLAMP);
    ASSERT_EQ(DrawQuad(4, 1, 1.0f, 1.0f), D3D_OK);
    EXPECT_EQ(Row(0, 4), (std::vector<uint32_t>{0xFF000000u, 0xFF000040u, 0xFF0000BFu, 0xFF0000FFu}));

    // Two dimensions: one blue corner of a 2x2 texture over 4x4 pixels.
    ASSERT_EQ(device_->ColorFill(target_, nullptr, 0), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, Make32(2, 2, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF0000FFu})), D3D_OK);
    Sampler(D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
    ASSERT_EQ(DrawQuad(4, 4, 1.0f, 1.0f), D3D_OK);
    // Pixel row 1 is at texel row 0.25, so the blue texel gets a quarter of the vertical weight;
    // across the row the horizontal weights are 0, 0.25, 0.75 and 1 (clamped), e.g. 0.25 * 0.25 *
    // 255 = 15.9, which becomes 0x10.
    EXPECT_EQ(Row(1, 4), (std::vector<uint32_t>{0xFF000000u, 0xFF000010u, 0xFF000030u, 0xFF000040u}));
    // Row 2 is at texel row 0.75: 0.75 * 0.75 * 255 = 143.4 gives 0x8F, and 0.75 * 255 = 191.25
    // gives 0xBF.
    EXPECT_EQ(Row(2, 4), (std::vector<uint32_t>{0xFF000000u, 0xFF000030u, 0xFF00008Fu, 0xFF0000BFu}));
}

// One fixed-function setup for stage 0, whether stage 1 then modulates by the texture factor, and
// the single pixel that must result.
struct StageCase {
    const char* name;
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    bool secondStage;
    uint32_t expected;
};

TEST_F(Textures, TextureStagesCombineTheirArguments)
{
    // Texture 0x80C08040, diffuse 0x40206080, texture factor 0xFF102030.
    const DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, F = D3DTA_TFACTOR;
    // Channels are taken as n / 255 and the results rounded: modulate's red is 0xC0 * 0x20 / 255 =
    // 24.1, giving 0x18; subtract's blue 0x40 - 0x80 stops at 0; add signed takes 0x80 off the
    // sum, 0xC0 + 0x20 - 0x80 = 0x60; the texture-alpha blend mixes diffuse and factor by 0x80,
    // e.g. green 0x60 * 128 / 255 + 0x20 * 127 / 255 = 64.1, giving 0x40.
    const StageCase cases[] = {
        {"modulate", D3DTOP_MODULATE, T, D, D3DTOP_MODULATE, T, D, false, 0x20183020u},
        {"add", D3DTOP_ADD, T, D, D3DTOP_SELECTARG1, T, D, false, 0x80E0E0C0u},
        {"subtract, stopping at 0", D3DTOP_SUBTRACT, T, D, D3DTOP_SELECTARG2, T, D, false, 0x40A02000u},
        {"modulate 2x, alpha off keeps the current alpha", D3DTOP_MODULATE2X, T, D, D3DTOP_DISABLE, T, D, false,
         0x40306040u},
        {"texture factor", D3DTOP_SELECTARG1, F, D, D3DTOP_SELECTARG1, F, D, false, 0xFF102030u},
        {"complement", D3DTOP_SELECTARG1, T | D3DTA_COMPLEMENT, D, D3DTOP_SELECTARG1, T | D3DTA_COMPLEMENT, D, false,
         0x7F3F7FBFu},
        {"alpha replicate", D3DTOP_SELECTARG1, T | D3DTA_ALPHAREPLICATE, D, D3DTOP_SELECTARG1, D, T, false,
         0x40808080u},
        {"blend by texture alpha", 13, D, F, D3DTOP_SELECTARG1, T, D, false, 0x80184058u},
        {"add signed", D3DTOP_ADDSIGNED, T, D, D3DTOP_SELECTARG1, T, D, false, 0x80606040u},
        {"second stage modulates by the factor", D3DTOP_SELECTARG1, T, D, D3DTOP_SELECTARG1, T, D, true, 0x800C100Cu},
    };
    // A 1 x 1 texture gives the same texel wherever the pixel samples it, so the sampler's filter
    // and address modes cannot change the results.
    ASSERT_EQ(device_->SetTexture(0, Make32(1, 1, {0x80C08040u})), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF102030u), D3D_OK);
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2), D3D_OK);
        // Stage 1 is set in every case, not only the last, so a MODULATE left by one case cannot
        // carry into the next; a disabled colour op ends the stages after stage 0.
        ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_COLOROP, c.secondStage ? D3DTOP_MODULATE : D3DTOP_DISABLE),
                  D3D_OK);
        // When enabled, stage 1 multiplies stage 0's result by the factor 0xFF102030 and keeps
        // stage 0's alpha: red 0xC0 * 0x10 / 255 = 12.05 gives the 0x0C of the last case.
        ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), D3D_OK);
        ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT), D3D_OK);
        ASSERT_EQ(DrawQuad(1, 1, 1.0f, 1.0f, 0x40206080u), D3D_OK);
        // The pixel is read a second time only to print it in hex when the check fails.
        EXPECT_EQ(Row(0, 1)[0], c.expected) << std::hex << Row(0, 1)[0];
    }
}

TEST_F(Textures, AStageReadsTheCoordinateSetItIsGiven)
{
    const uint32_t a = 0xFF0000AAu, b = 0xFF0000BBu;
    ASSERT_EQ(device_->SetTexture(0, Make32(2, 1, {a, b})), D3D_OK);
    TextureOnly();
    Sampler(D3DTEXF_POINT, D3DTADDRESS_CLAMP);
    // Set 0 runs right to left, set 1 left to right.
    const TexVertex v[6] = {
        {-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 1, 0, 0, 0}, {1.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 1, 0},
        {-0.5f, 0.5f, 0, 1, 0xFFFFFFFFu, 1, 1, 0, 1},  {1.5f, 0.5f, 0, 1, 0xFFFFFFFFu, 0, 1, 1, 1},
        {-0.5f, 0.5f, 0, 1, 0xFFFFFFFFu, 1, 1, 0, 1},  {1.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 1, 0},
    };
    // Over 2 pixels, pixel 0's centre lies a quarter of the way along, so set 0 reads u = 0.75
    // (texel b) there and set 1 reads u = 0.25 (texel a).
    struct Case {
        DWORD set;
        std::vector<uint32_t> row;
    } cases[] = {{0, {b, a}}, {1, {a, b}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // Only the coordinate set changes between the cases; texture, sampler and vertices stay
        // the same.
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.set), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TexVertex)), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        EXPECT_EQ(Row(0, 2), c.row);
    }
    // The blend-graphic shaders read texture 1 at set 1: a 2x1 blend graphic whose red channel
    // masks the alpha (ps_blend2...), seen through set 1 only.
    ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0), D3D_OK);
    // A plain white texture 0, so the colour channels come out white and only the alpha varies
    // between the pixels.
    ASSERT_EQ(device_->SetTexture(0, Make32(1, 1, {0xFFFFFFFFu})), D3D_OK);
    ASSERT_EQ(device_->SetTexture(1, Make32(2, 1, {0xFF000000u, 0xFFFF0000u})), D3D_OK);
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_NO_FATAL_FAILURE(UsePixelShader("ps_blend2_type0_igcolor0_igtalpha0", &ps));
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TexVertex)), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    // Pixel 0 reads the black texel of texture 1 through set 1 and gets alpha 0; read through set
    // 0, the two pixels would come out swapped.
    EXPECT_EQ(Row(0, 2), (std::vector<uint32_t>{0x00FFFFFFu, 0xFFFFFFFFu}));
    // The shader is unbound before release so any later draw goes back to the fixed-function
    // stages.
    ASSERT_EQ(device_->SetPixelShader(nullptr), D3D_OK);
    ps->Release();
}

// A compressed texture given as the raw bytes of its single 4 x 4 block, with the expected top row
// and the one value expected in every texel of the other rows.
struct BlockCase {
    const char* name;
    D3DFORMAT format;
    std::vector<uint8_t> block;
    std::vector<uint32_t> firstRow;
    uint32_t rest;  // the texels of the other rows
};

TEST_F(Textures, BlockCompressedTexturesAreDecodedWhenSampled)
{
    // Colour end points red (0xF800) and blue (0x001F); the first row uses codes 0, 1, 2, 3.
    const BlockCase cases[] = {
        {"DXT1, four colours", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
         {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}, 0xFFFF0000u},
        {"DXT1, three colours and transparent", D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {0xFF0000FFu, 0xFFFF0000u, 0xFF7F007Fu, 0x00000000u}, 0xFF0000FFu},
        {"DXT3, explicit alpha", D3DFMT_DXT3,
         {0x8F, 0x10, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
         {0xFFFF0000u, 0x88FF0000u, 0x00FF0000u, 0x11FF0000u}, 0x00FF0000u},
        {"DXT5, eight alphas", D3DFMT_DXT5,
         {200, 100, 0x88, 0x0E, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
         {0xC8FF0000u, 0x64FF0000u, 0xB9FF0000u, 0x72FF0000u}, 0xC8FF0000u},
        {"DXT5, six alphas with 0 and 255", D3DFMT_DXT5,
         {50, 100, 0xBE, 0x0A, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {0x00FFFFFFu, 0xFFFFFFFFu, 0x3CFFFFFFu, 0x5AFFFFFFu}, 0x32FFFFFFu},
    };
    // Point sampling at one pixel per texel shows each decoded texel unchanged, so Row compares
    // decoded values directly.
    TextureOnly();
    Sampler(D3DTEXF_POINT, D3DTADDRESS_CLAMP);
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds another texture to made_, and all of them stay alive until TearDown.
        ASSERT_EQ(device_->SetTexture(0, MakeBlocks(c.format, c.block)), D3D_OK);
        ASSERT_EQ(DrawQuad(4, 4, 1.0f, 1.0f), D3D_OK);
        EXPECT_EQ(Row(0, 4), c.firstRow);
        // Row 3 is the only row besides row 0 that is checked, and it is checked against rest.
        EXPECT_EQ(Row(3, 4), std::vector<uint32_t>(4, c.rest));
    }
}

TEST_F(Textures, TexturedPixelShadersFollowTheirNames)
{
    // Texture 0: 0x80C08040; the blend graphic (texture 1): 0xC0400000; diffuse 0x40206080.
    struct Case {
        const char* name;
        uint32_t expected;
    } cases[] = {
        {"ps_blend0_type0_igcolor0_igtalpha0", 0x20183020u},
        {"ps_blend0_type0_igcolor1_igtalpha0", 0x20206080u},
        {"ps_blend0_type0_igcolor0_igtalpha1", 0x40183020u},
        {"ps_blend0_type0_igcolor1_igtalpha1", 0x40206080u},
        {"ps_blend1_type0_igcolor0_igtalpha0", 0x18183020u},
        {"ps_blend2_type0_igcolor0_igtalpha0", 0x08183020u},
        {"ps_blend3_type0_igcolor0_igtalpha0", 0x08183020u},
        {"ps_blend0_type2_igcolor0_igtalpha0", 0x20030604u},
        {"ps_blend0_type3_igcolor0_igtalpha0", 0xFF030604u},
        {"ps_mask_blend", 0x08183020u},
        {"ps_base", 0x20183020u},
    };
    // Texture 0 and the diffuse colour match TextureStagesCombineTheirArguments, so ps_base's
    // expected 0x20183020 equals that test's modulate result.
    ASSERT_EQ(device_->SetTexture(0, Make32(1, 1, {0x80C08040u})), D3D_OK);
    ASSERT_EQ(device_->SetTexture(1, Make32(1, 1, {0xC0400000u})), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DPixelShader9* ps = nullptr;
        // UsePixelShader hands back the shader so the loop can unbind and release it at the end of
        // each case.
        ASSERT_NO_FATAL_FAILURE(UsePixelShader(c.name, &ps));
        // DrawQuad writes the same coordinates to both sets, so texture 1 is read at the same
        // point as texture 0 whichever set a shader uses.
        ASSERT_EQ(DrawQuad(1, 1, 1.0f, 1.0f, 0x40206080u), D3D_OK);
        EXPECT_EQ(Row(0, 1)[0], c.expected) << std::hex << Row(0, 1)[0];
        // Unset and released within the case, so no shader outlives the case that loaded it.
        ASSERT_EQ(device_->SetPixelShader(nullptr), D3D_OK);
        ps->Release();
    }
}

TEST(D3DShaderRegistry, EveryNameTheEngineCreatesIsRegistered)
{
    // The expected names are two fixed ones, four ps_nonetex variants and every ps_blend
    // combination of 4 blends, 4 types and two values each of igcolor and igtalpha: 2 + 4 + 64 =
    // 70 in all.
    std::vector<std::string> wanted = {"ps_base", "ps_mask_blend"};
    for (int type = 0; type < 4; ++type) wanted.push_back("ps_nonetex_type" + std::to_string(type));
    for (int blend = 0; blend < 4; ++blend) {
        for (int type = 0; type < 4; ++type) {
            for (int c = 0; c < 2; ++c) {
                for (int a = 0; a < 2; ++a) {
                    wanted.push_back("ps_blend" + std::to_string(blend) + "_type" + std::to_string(type) + "_igcolor" +
                                     std::to_string(c) + "_igtalpha" + std::to_string(a));
                }
            }
        }
    }
    // Each expected name must be found, and the size check then rules out any registered pixel
    // shader outside this list.
    for (const std::string& name : wanted) EXPECT_NE(d3d::FindPixelShader(name), nullptr) << name;
    EXPECT_EQ(d3d::RegisteredPixelShaders().size(), wanted.size());
    // Names just past the ranges above, blend 4 and igcolor 2, must not resolve.
    EXPECT_EQ(d3d::FindPixelShader("ps_blend4_type0_igcolor0_igtalpha0"), nullptr);
    EXPECT_EQ(d3d::FindPixelShader("ps_blend0_type0_igcolor2_igtalpha0"), nullptr);
    // Vertex shaders are looked up through a separate call; only vs_base is required here.
    EXPECT_TRUE(d3d::IsRegisteredVertexShader("vs_base"));
}

}  // namespace
