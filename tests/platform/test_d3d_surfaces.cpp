// The rendering device's surfaces: Clear with rectangles, viewport and scissor; ColorFill;
// StretchRect with point and linear filtering and between formats; pixel formats as seen
// through LockRect; lock rules; the copies between pools; volume textures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QzD3DTestDevice.h"

using namespace qzp;

namespace {

// Each test starts from Open(8, 6), and the Clear cases below describe an 8x6 back buffer to
// match. The helpers only create surfaces or fill them; each test releases what it makes.
class Surfaces : public d3dtest::DeviceTest {
protected:
    void SetUp() override { Open(8, 6); }

    IDirect3DSurface9* Offscreen(int w, int h, D3DFORMAT format, D3DPOOL pool = D3DPOOL_DEFAULT)
    {
        IDirect3DSurface9* s = nullptr;
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(w, h, format, pool, &s, nullptr), D3D_OK);
        return s;
    }
    IDirect3DSurface9* Target(int w, int h, D3DFORMAT format)
    {
        IDirect3DSurface9* s = nullptr;
        EXPECT_EQ(device_->CreateRenderTarget(w, h, format, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr), D3D_OK);
        return s;
    }
    // Writes 32-bit pixels row by row through LockRect.
    static void Write32(IDirect3DSurface9* s, const std::vector<uint32_t>& pixels, int width)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
        // Pixel i goes to row i / width and column i % width. The byte offset steps by Pitch
        // rather than width * 4, so padded rows are handled. For example, with width 2, i = 3
        // lands at Pitch + 4. Because this is a void function, an ASSERT failure returns from
        // Write32 only, not from the calling test.
        for (size_t i = 0; i < pixels.size(); ++i) {
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / width) * locked.Pitch + (i % width) * 4, &pixels[i], 4);
        }
        ASSERT_EQ(s->UnlockRect(), D3D_OK);
    }
};

// One Clear scenario. The rectangles go to Clear, while the viewport and scissor are set on the
// device beforehand. Expected holds the back buffer's rows as Grid draws them for colour 0xC08040.
// D3DRECT right and bottom are exclusive, so {1, 1, 3, 2} covers columns 1-2 of row 1.
struct ClearCase {
    const char* name;
    std::vector<D3DRECT> rects;
    D3DVIEWPORT9 viewport;
    bool scissorOn;
    RECT scissor;
    std::vector<std::string> expected;
};

TEST_F(Surfaces, ClearFillsRectanglesInsideTheViewportAndTheScissor)
{
    const D3DVIEWPORT9 full{0, 0, 8, 6, 0.0f, 1.0f};
    const RECT noScissor{0, 0, 8, 6};
    // Clear keeps only pixels inside the rectangles, the viewport and the enabled scissor. For
    // example, viewport X=2, Y=1, W=3, H=2 spans columns 2-4 and rows 1-2. Rect {0, 0, 4, 6} trims
    // that to columns 2-3. In the last combined case, rect row 2, viewport columns 2-4 and scissor
    // columns 1-3 leave "..##" on row 2.
    const std::vector<ClearCase> cases = {
        {"everything", {}, full, false, noScissor, std::vector<std::string>(6, "########")},
        {"two rectangles", {{1, 1, 3, 2}, {5, 3, 8, 5}}, full, false, noScissor,
         {"........", ".##.....", "........", ".....###", ".....###", "........"}},
        {"a rectangle past the target's edge", {{6, 4, 20, 20}}, full, false, noScissor,
         {"........", "........", "........", "........", "......##", "......##"}},
        {"the viewport limits everything", {}, {2, 1, 3, 2, 0.0f, 1.0f}, false, noScissor,
         {"........", "..###...", "..###...", "........", "........", "........"}},
        {"the viewport limits the rectangles", {{0, 0, 4, 6}}, {2, 1, 3, 2, 0.0f, 1.0f}, false, noScissor,
         {"........", "..##....", "..##....", "........", "........", "........"}},
        {"scissor set but off", {}, full, false, RECT{1, 1, 2, 2}, std::vector<std::string>(6, "########")},
        {"scissor on", {}, full, true, RECT{1, 1, 3, 4},
         {"........", ".##.....", ".##.....", ".##.....", "........", "........"}},
        {"scissor, viewport and a rectangle", {{0, 2, 8, 3}}, {2, 1, 3, 2, 0.0f, 1.0f}, true, RECT{1, 1, 4, 4},
         {"........", "........", "..##....", "........", "........", "........"}},
        {"an empty rectangle", {{3, 3, 3, 5}}, full, false, noScissor, std::vector<std::string>(6, "........")},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's viewport and scissor are reset before the black ClearTarget.
        // Otherwise that clear would be limited too, and stale colour would leak into this case's
        // grid.
        const D3DVIEWPORT9 whole = full;
        ASSERT_EQ(device_->SetViewport(&whole), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
        ClearTarget(0x00000000);
        ASSERT_EQ(device_->SetViewport(&c.viewport), D3D_OK);
        ASSERT_EQ(device_->SetScissorRect(&c.scissor), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissorOn ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device_->Clear(static_cast<DWORD>(c.rects.size()), c.rects.empty() ? nullptr : c.rects.data(),
                                 D3DCLEAR_TARGET, 0x00C08040, 1.0f, 0),
                  D3D_OK);
        EXPECT_EQ(Grid(backBuffer_, 0xC08040), c.expected);
    }
}

TEST_F(Surfaces, ClearRefusesWhatItCannotDo)
{
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // A Clear with no flags at all is refused.
    EXPECT_EQ(device_->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // No depth surface: a depth clear is refused.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(8, 6, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
    // Once a depth surface is attached, depth and stencil flags are accepted along with the
    // target.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* got = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&got), D3D_OK);
    EXPECT_EQ(got, depth);
    // GetDepthStencilSurface hands out a reference, which must be released here.
    got->Release();
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
    // With no depth surface set, Get reports D3DERR_NOTFOUND instead of succeeding with null.
    EXPECT_EQ(device_->GetDepthStencilSurface(&got), D3DERR_NOTFOUND);
    depth->Release();
}

// Each case traces one value through ColorFill, the raw pixel and the widened read-back. For
// R5G6B5, 0xFF8040C0 keeps the top 5/6/5 bits: R 16, G 16, B 24, giving 0x8218. Widening repeats
// the top bits into the low ones: R 16 becomes 0x80 | 0x04 = 0x84, G 16 becomes 0x40 | 0x01 =
// 0x41, B 24 becomes 0xC0 | 0x06 = 0xC6. Formats without alpha read back as 0xFF.
struct FormatCase {
    D3DFORMAT format;
    uint32_t written;   // 0xAARRGGBB given to ColorFill
    uint32_t raw;       // what LockRect shows
    uint32_t readBack;  // the raw pixel widened again
};

TEST_F(Surfaces, FormatsConvertOnTheWayInAndOut)
{
    const FormatCase cases[] = {
        {D3DFMT_R5G6B5, 0xFF8040C0u, 0x8218u, 0xFF8441C6u},
        {D3DFMT_R5G6B5, 0x00FFFFFFu, 0xFFFFu, 0xFFFFFFFFu},
        {D3DFMT_X1R5G5B5, 0x00FF0000u, 0xFC00u, 0xFFFF0000u},
        {D3DFMT_A1R5G5B5, 0x7F00FF00u, 0x03E0u, 0x0000FF00u},
        {D3DFMT_A1R5G5B5, 0x80123456u, 0x88CAu, 0xFF103152u},
        {D3DFMT_A4R4G4B4, 0x8F4A2B1Cu, 0x8421u, 0x88442211u},
        {D3DFMT_X8R8G8B8, 0x12345678u, 0x00345678u, 0xFF345678u},
        {D3DFMT_A8R8G8B8, 0x12345678u, 0x12345678u, 0x12345678u},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " value " << std::hex << c.written);
        IDirect3DSurface9* s = Offscreen(3, 2, c.format);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(device_->ColorFill(s, nullptr, c.written), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(s->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Only the 32-bit formats here use 4 bytes per pixel; the rest use 2. The Pitch check
        // expects no row padding at width 3.
        const int bytes = c.format == D3DFMT_X8R8G8B8 || c.format == D3DFMT_A8R8G8B8 ? 4 : 2;
        EXPECT_EQ(locked.Pitch, 3 * bytes);
        uint32_t raw = 0;
        // Reads pixel (2, 1), one full row plus two pixels in. Only `bytes` bytes are copied into
        // the low end of the zeroed raw value.
        std::memcpy(&raw, static_cast<uint8_t*>(locked.pBits) + locked.Pitch + 2 * bytes, bytes);
        EXPECT_EQ(raw, c.raw) << std::hex << raw;
        ASSERT_EQ(s->UnlockRect(), D3D_OK);
        EXPECT_EQ(Pixel(s, 2, 1), c.readBack) << std::hex << Pixel(s, 2, 1);
        s->Release();
    }
}

TEST_F(Surfaces, ColorFillTakesARectangleOnDefaultPoolSurfacesOnly)
{
    IDirect3DSurface9* s = Offscreen(4, 3, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device_->ColorFill(s, nullptr, 0), D3D_OK);
    const RECT r{1, 1, 3, 3};
    // Rectangle {1, 1, 3, 3} covers columns 1-2 and rows 1-2 of the 4x3 surface, matching the grid
    // below.
    ASSERT_EQ(device_->ColorFill(s, &r, 0x00FF0000u), D3D_OK);
    EXPECT_EQ(Grid(s, 0xFF0000), (std::vector<std::string>{"....", ".##.", ".##."}));
    const RECT outside{2, 2, 5, 3};
    // The right edge 5 lies past the width of 4, so the call is refused. The next rectangle has
    // left equal to right and is empty, so it is refused too.
    EXPECT_EQ(device_->ColorFill(s, &outside, 0), D3DERR_INVALIDCALL);
    const RECT empty{2, 2, 2, 3};
    EXPECT_EQ(device_->ColorFill(s, &empty, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* sys = Offscreen(4, 3, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
    // ColorFill on a system-memory surface is refused even without a rectangle.
    EXPECT_EQ(device_->ColorFill(sys, nullptr, 0), D3DERR_INVALIDCALL);
    // The back buffer is a default-pool render target.
    ASSERT_EQ(device_->ColorFill(backBuffer_, nullptr, 0x000000FFu), D3D_OK);
    // The fill value 0x000000FF reads back with alpha 0xFF at the far corner (7, 5).
    EXPECT_EQ(Pixel(backBuffer_, 7, 5), 0xFF0000FFu);
    sys->Release();
    s->Release();
}

TEST_F(Surfaces, StretchRectPointFilterRepeatsTheSourcePixelUnderEachCentre)
{
    IDirect3DSurface9* src = Target(2, 2, D3DFMT_A8R8G8B8);
    Write32(src, {0xFF110000u, 0xFF220000u, 0xFF330000u, 0xFF440000u}, 2);
    // The destination is one column wider than the `to` rectangle. That column stays 0 from the
    // ColorFill, which shows StretchRect writes only inside `to`.
    IDirect3DSurface9* dst = Target(5, 4, D3DFMT_A8R8G8B8);
    ASSERT_EQ(device_->ColorFill(dst, nullptr, 0), D3D_OK);
    const RECT to{0, 0, 4, 4};
    ASSERT_EQ(device_->StretchRect(src, nullptr, dst, &to, D3DTEXF_POINT), D3D_OK);
    // Scaling 2 to 4 maps destination centre x + 0.5 to source (x + 0.5) / 2. Columns 0-1 land at
    // 0.25 and 0.75, which is source 0. Columns 2-3 land at 1.25 and 1.75, which is source 1.
    const std::vector<uint32_t> expected = {
        0xFF110000u, 0xFF110000u, 0xFF220000u, 0xFF220000u, 0u,
        0xFF110000u, 0xFF110000u, 0xFF220000u, 0xFF220000u, 0u,
        0xFF330000u, 0xFF330000u, 0xFF440000u, 0xFF440000u, 0u,
        0xFF330000u, 0xFF330000u, 0xFF440000u, 0xFF440000u, 0u,
    };
    EXPECT_EQ(control::ReadSurfacePixels(dst), expected);

    // Shrinking 4x4 to 2x2 takes the pixels under the centres: source columns and rows 1 and 3.
    const RECT from{0, 0, 4, 4}, small{0, 0, 2, 2};
    IDirect3DSurface9* tiny = Target(2, 2, D3DFMT_A8R8G8B8);
    // These values are written with a stride of 5, so the fifth column is 0. Row 1 is 5, 6, 7, 8
    // and row 3 is 13, 14, 15, 16, which makes column 1 and 3 picks of 6, 8, 14 and 16.
    Write32(dst, {1, 2, 3, 4, 0, 5, 6, 7, 8, 0, 9, 10, 11, 12, 0, 13, 14, 15, 16, 0}, 5);
    ASSERT_EQ(device_->StretchRect(dst, &from, tiny, &small, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(control::ReadSurfacePixels(tiny), (std::vector<uint32_t>{6, 8, 14, 16}));
    tiny->Release();
    dst->Release();
    src->Release();
}

TEST_F(Surfaces, StretchRectLinearFilterWeighsNeighboursByTheirDistance)
{
    IDirect3DSurface9* src = Target(2, 1, D3DFMT_A8R8G8B8);
    Write32(src, {0xFF000000u, 0xFF0000FFu}, 2);
    IDirect3DSurface9* dst = Target(4, 1, D3DFMT_A8R8G8B8);
    // Null rectangles mean the whole source and the whole destination.
    ASSERT_EQ(device_->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_LINEAR), D3D_OK);
    // Centres at source x = -0.25 (clamped to 0), 0.25, 0.75, 1.25 (clamped to 1):
    // blue 0, 255 * 64/256 = 63.75, 255 * 192/256 = 191.25, 255.
    EXPECT_EQ(control::ReadSurfacePixels(dst), (std::vector<uint32_t>{0xFF000000u, 0xFF000040u, 0xFF0000BFu, 0xFF0000FFu}));

    // Two dimensions: 2x2 to 4x4, the inner 2x2 pixels sit a quarter away from each corner.
    IDirect3DSurface9* src2 = Target(2, 2, D3DFMT_A8R8G8B8);
    Write32(src2, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF0000FFu}, 2);
    IDirect3DSurface9* dst2 = Target(4, 4, D3DFMT_A8R8G8B8);
    ASSERT_EQ(device_->StretchRect(src2, nullptr, dst2, nullptr, D3DTEXF_LINEAR), D3D_OK);
    // (1,1): weight of the blue corner (64/256)^2 -> 255/16 = 15.9 -> 16; (2,2): (192/256)^2 -> 143.4 -> 143;
    // (1,2) and (2,1): 64*192/65536 -> 47.8 -> 48.
    EXPECT_EQ(Pixel(dst2, 1, 1) & 0xFF, 16u);
    EXPECT_EQ(Pixel(dst2, 2, 2) & 0xFF, 143u);
    EXPECT_EQ(Pixel(dst2, 1, 2) & 0xFF, 48u);
    EXPECT_EQ(Pixel(dst2, 2, 1) & 0xFF, 48u);
    // The outer corners clamp onto the source corners, so they keep the pure black and pure blue
    // values.
    EXPECT_EQ(Pixel(dst2, 0, 0) & 0xFF, 0u);
    EXPECT_EQ(Pixel(dst2, 3, 3) & 0xFF, 255u);
    dst2->Release();
    src2->Release();
    dst->Release();
    src->Release();
}

TEST_F(Surfaces, StretchRectConvertsBetweenFormatsAndChecksItsSurfaces)
{
    IDirect3DSurface9* src = Offscreen(4, 1, D3DFMT_R5G6B5);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(src->LockRect(&locked, nullptr, 0), D3D_OK);
    const uint16_t raw[] = {0xF800, 0x07E0, 0x001F, 0x8410};
    // Four 565 pixels: pure red, pure green, pure blue, and 0x8410, which is R 16, G 32, B 16.
    std::memcpy(locked.pBits, raw, sizeof(raw));
    ASSERT_EQ(src->UnlockRect(), D3D_OK);
    IDirect3DSurface9* dst = Target(4, 1, D3DFMT_X8R8G8B8);
    // D3DTEXF_NONE is accepted for a same-size copy. 0x8410 widens to 0x84, (32 << 2) | (32 >> 4)
    // = 0x82, and 0x84, giving 0xFF848284.
    ASSERT_EQ(device_->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(control::ReadSurfacePixels(dst),
              (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF848284u}));

    // The destination must be a render target; system memory takes no part; rectangles inside.
    IDirect3DSurface9* plain = Offscreen(4, 1, D3DFMT_X8R8G8B8);
    EXPECT_EQ(device_->StretchRect(dst, nullptr, plain, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    IDirect3DSurface9* sys = Offscreen(4, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(device_->StretchRect(sys, nullptr, dst, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    const RECT tooWide{0, 0, 5, 1};
    // The source rectangle is 5 wide but the source is only 4 wide.
    EXPECT_EQ(device_->StretchRect(src, &tooWide, dst, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    // Using the same surface as both source and destination is refused.
    EXPECT_EQ(device_->StretchRect(dst, nullptr, dst, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    sys->Release();
    plain->Release();
    dst->Release();
    src->Release();
}

TEST_F(Surfaces, LockRectHandsOutTheRectangleAndKeepsItsRules)
{
    IDirect3DSurface9* s = Offscreen(4, 4, D3DFMT_A8R8G8B8);
    ASSERT_EQ(device_->ColorFill(s, nullptr, 0), D3D_OK);
    const RECT r{1, 2, 3, 4};
    D3DLOCKED_RECT locked{};
    // pBits points at the rectangle's top-left pixel (1, 2). Pitch is still the full row, 4 pixels
    // × 4 bytes.
    ASSERT_EQ(s->LockRect(&locked, &r, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16);
    const uint32_t mark = 0xCAFEF00Du;
    std::memcpy(locked.pBits, &mark, 4);  // lands on (1, 2)
    EXPECT_EQ(s->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(s->UnlockRect(), D3D_OK);
    EXPECT_EQ(s->UnlockRect(), D3DERR_INVALIDCALL);  // not locked
    EXPECT_EQ(Pixel(s, 1, 2), mark);

    // Writes through a read-only lock never reach the pixels.
    ASSERT_EQ(s->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t seen = 0;
    // Pixel (1, 2) is two rows down and one pixel across from the whole-surface origin.
    std::memcpy(&seen, static_cast<uint8_t*>(locked.pBits) + 2 * locked.Pitch + 4, 4);
    EXPECT_EQ(seen, mark);
    const uint32_t other = 0x12345678u;
    std::memcpy(locked.pBits, &other, 4);
    ASSERT_EQ(s->UnlockRect(), D3D_OK);
    EXPECT_EQ(Pixel(s, 0, 0), 0u);

    // The rectangles are refused for, in order: a negative left, a right past the width of 4, zero
    // width, and left greater than right.
    const RECT bad[] = {{-1, 0, 2, 2}, {0, 0, 5, 1}, {2, 2, 2, 3}, {3, 1, 1, 2}};
    for (const RECT& b : bad) EXPECT_EQ(s->LockRect(&locked, &b, 0), D3DERR_INVALIDCALL);
    s->Release();

    // Render targets made without lockable, depth surfaces and the ordinary back buffer refuse locks.
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    EXPECT_EQ(rt->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(4, 4, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(backBuffer_->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    depth->Release();
    rt->Release();
}

TEST_F(Surfaces, BlockCompressedTexturesLockWholeBlocks)
{
    struct Case {
        D3DFORMAT format;
        int blockBytes;
    } cases[] = {{D3DFMT_DXT1, 8}, {D3DFMT_DXT2, 16}, {D3DFMT_DXT3, 16}, {D3DFMT_DXT4, 16}, {D3DFMT_DXT5, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT whole{}, part{};
        ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), D3D_OK);
        // An 8x8 level is 2x2 blocks, so one row of blocks is two blocks wide.
        EXPECT_EQ(whole.Pitch, 2 * c.blockBytes);
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        const RECT aligned{4, 4, 8, 8}, unaligned{2, 0, 8, 4};
        ASSERT_EQ(t->LockRect(0, &part, &aligned, 0), D3D_OK);
        // The aligned rectangle starts at block (1, 1): one block row of 2 × blockBytes plus one
        // block. The offset is measured against the earlier whole-level pointer.
        EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * c.blockBytes + c.blockBytes);
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        // A left edge of 2 is not a multiple of the 4-pixel block, so the lock is refused.
        EXPECT_EQ(t->LockRect(0, &part, &unaligned, 0), D3DERR_INVALIDCALL);
        t->Release();
    }
}

TEST_F(Surfaces, TexturesHaveMipChainsAndSurfaceLevels)
{
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 4, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 5u);  // 16x4, 8x2, 4x1, 2x1, 1x1
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(t->GetLevelDesc(3, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // The chain has levels 0-4, so level 5 is out of range.
    EXPECT_EQ(t->GetLevelDesc(5, &desc), D3DERR_INVALIDCALL);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(1, &level), D3D_OK);
    t->Release();  // the surface keeps its texture alive
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
    // Level 1 is 8 pixels × 2 bytes of A4R4G4B4.
    EXPECT_EQ(locked.Pitch, 16);
    ASSERT_EQ(level->UnlockRect(), D3D_OK);
    level->Release();
}

TEST_F(Surfaces, CopiesBetweenSystemMemoryAndTheDevice)
{
    IDirect3DTexture9* sys = nullptr;
    IDirect3DTexture9* dev = nullptr;
    // Two levels, 4x2 and 2x1, in each pool. The default-pool one is a render target, so its
    // levels can later be copied back with GetRenderTargetData.
    ASSERT_EQ(device_->CreateTexture(4, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(4, 2, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dev, nullptr),
              D3D_OK);
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(sys->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Marks only pixel (0, 0) of each level: 0x11111111 on level 0 and 0x22222222 on level 1.
        // This lets the test confirm that every level was copied.
        const uint32_t v = 0x11111111u * (level + 1);
        std::memcpy(locked.pBits, &v, 4);
        ASSERT_EQ(sys->UnlockRect(level), D3D_OK);
    }
    ASSERT_EQ(device_->UpdateTexture(sys, dev), D3D_OK);
    EXPECT_EQ(device_->UpdateTexture(dev, sys), D3DERR_INVALIDCALL);  // the wrong way round
    IDirect3DSurface9* level0 = nullptr;
    IDirect3DSurface9* level1 = nullptr;
    ASSERT_EQ(dev->GetSurfaceLevel(0, &level0), D3D_OK);
    ASSERT_EQ(dev->GetSurfaceLevel(1, &level1), D3D_OK);
    EXPECT_EQ(Pixel(level0, 0, 0), 0x11111111u);
    EXPECT_EQ(Pixel(level1, 0, 0), 0x22222222u);

    // UpdateSurface: a rectangle of a system-memory surface to a point of a default-pool one.
    IDirect3DSurface9* plain = Offscreen(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    Write32(plain, {0xA0u, 0xA1u, 0xA2u, 0xA3u}, 2);
    // Source column 1, rows 0-1 (0xA1 and 0xA3), goes to destination column 3 starting at row 0.
    const RECT from{1, 0, 2, 2};
    const POINT to{3, 0};
    ASSERT_EQ(device_->UpdateSurface(plain, &from, level0, &to), D3D_OK);
    EXPECT_EQ(Pixel(level0, 3, 0), 0xA1u);
    EXPECT_EQ(Pixel(level0, 3, 1), 0xA3u);
    const POINT past{4, 0};
    // At x = 4 the one-pixel-wide copy would fall outside the 4-wide level.
    EXPECT_EQ(device_->UpdateSurface(plain, &from, level0, &past), D3DERR_INVALIDCALL);

    // GetRenderTargetData: the render target back into system memory.
    IDirect3DSurface9* readBack = nullptr;
    ASSERT_EQ(sys->GetSurfaceLevel(0, &readBack), D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(level0, readBack), D3D_OK);
    // The read-back surface must match the render target pixel for pixel, including the
    // UpdateSurface column.
    EXPECT_EQ(control::ReadSurfacePixels(readBack), control::ReadSurfacePixels(level0));
    // Level 1 is 2x1 and readBack is 4x2.
    EXPECT_EQ(device_->GetRenderTargetData(level1, readBack), D3DERR_INVALIDCALL);  // sizes differ
    readBack->Release();
    plain->Release();
    level1->Release();
    level0->Release();
    dev->Release();
    sys->Release();
}

TEST_F(Surfaces, VolumeTexturesLockBoxesAndUpdate)
{
    IDirect3DVolumeTexture9* sys = nullptr;
    IDirect3DVolumeTexture9* dev = nullptr;
    ASSERT_EQ(device_->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &dev, nullptr), D3D_OK);
    D3DLOCKED_BOX locked{};
    // D3DBOX lists Left, Top, Right, Bottom, Front, Back, so this box is the single voxel at x 1,
    // y 2, z 3.
    const D3DBOX box{1, 2, 2, 3, 3, 4};
    ASSERT_EQ(sys->LockBox(0, &locked, &box, 0), D3D_OK);
    // RowPitch is 4 pixels × 4 bytes. SlicePitch is 4 rows × 16 bytes.
    EXPECT_EQ(locked.RowPitch, 16);
    EXPECT_EQ(locked.SlicePitch, 64);
    const uint32_t v = 0x00ABCDEFu;
    std::memcpy(locked.pBits, &v, 4);
    // A second lock is refused while the box is still locked.
    EXPECT_EQ(sys->LockBox(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(sys->UnlockBox(0), D3D_OK);
    ASSERT_EQ(device_->UpdateTexture(sys, dev), D3D_OK);
    ASSERT_EQ(dev->LockBox(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t seen = 0;
    // Offsets to voxel (1, 2, 3) from the whole-volume origin: 3 slices, 2 rows and 1 pixel.
    std::memcpy(&seen, static_cast<uint8_t*>(locked.pBits) + 3 * 64 + 2 * 16 + 1 * 4, 4);
    EXPECT_EQ(seen, v);
    ASSERT_EQ(dev->UnlockBox(0), D3D_OK);
    // Right 5 lies past the volume's width of 4.
    const D3DBOX outside{0, 0, 5, 1, 0, 1};
    EXPECT_EQ(dev->LockBox(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    D3DVOLUME_DESC desc{};
    ASSERT_EQ(dev->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Depth, 4u);
    dev->Release();
    sys->Release();
}

TEST_F(Surfaces, SetRenderTargetResetsTheViewportToTheWholeTarget)
{
    const D3DVIEWPORT9 small{1, 1, 2, 2, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&small), D3D_OK);
    IDirect3DSurface9* rt = Target(5, 3, D3DFMT_R5G6B5);
    // Setting the target replaces the 1,1,2,2 viewport with the whole 5x3 target.
    ASSERT_EQ(device_->SetRenderTarget(0, rt), D3D_OK);
    D3DVIEWPORT9 vp{};
    ASSERT_EQ(device_->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Y, 0u);
    EXPECT_EQ(vp.Width, 5u);
    EXPECT_EQ(vp.Height, 3u);
    const D3DVIEWPORT9 tooBig{0, 0, 6, 3, 0.0f, 1.0f};
    // The viewport is now checked against the 5-wide target, so a width of 6 is refused.
    EXPECT_EQ(device_->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, rt);
    current->Release();
    // Render target 0 cannot be unset; a plain surface is no target.
    EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface9* plain = Offscreen(2, 2, D3DFMT_X8R8G8B8);
    EXPECT_EQ(device_->SetRenderTarget(0, plain), D3DERR_INVALIDCALL);
    // A 16-bit target is drawn through the conversions.
    ClearTarget(0x00FF8000u);
    EXPECT_EQ(Pixel(rt, 4, 2), 0xFFFF8200u);
    // Restores the back buffer as target 0 so the device is back in its starting state.
    ASSERT_EQ(device_->SetRenderTarget(0, backBuffer_), D3D_OK);
    plain->Release();
    rt->Release();
}

}  // namespace
