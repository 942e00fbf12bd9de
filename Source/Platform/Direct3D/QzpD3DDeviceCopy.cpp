// The device's clears and copies between surfaces: Clear, ColorFill, StretchRect (point and
// linear filtering, between formats), UpdateSurface, UpdateTexture, GetRenderTargetData.
//
// StretchRect's filters, exactly:
//   point   destination pixel x takes source pixel sl + ((2 (x - dl) + 1) sw) / (2 dw)
//           (the source pixel under the destination pixel's centre; integer division);
//   linear  the source position under the centre, in 1/256 pixel:
//           p = sl * 256 + ((2 (x - dl) + 1) sw * 256) / (2 dw) - 128, clamped to the source
//           rectangle's first and last pixel centres; the two (four) neighbours are weighted
//           by the fraction f = p & 255, per channel
//           (c00 (256 - fx)(256 - fy) + c10 fx (256 - fy) + c01 (256 - fx) fy + c11 fx fy
//            + 32768) >> 16.
// Equal sizes and formats copy bytes.
#include <algorithm>
#include <cstring>

#include "../QzpFaults.h"
#include "QzpD3DDevice.h"
#include "QzpD3DFormats.h"
#include "QzpTextureSampler.h"

namespace qzp {
namespace d3d {

namespace {

// A rectangle passes only if it is non-empty and lies wholly within the store. For example,
// {0,0,640,480} on a 640 x 480 store passes, but any rectangle with left == right fails.
bool Inside(const RECT& r, const SurfaceStore& s)
{
    return r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height && r.left < r.right &&
           r.top < r.bottom;
}

RECT Whole(const SurfaceStore& s) { return RECT{0, 0, s.width, s.height}; }

// Fills whole rows as 16- or 32-bit words; a rectangle of whole rows is one run.
template <typename Word>
void FillWords(SurfaceStore& s, const RECT& r, Word value)
{
    const size_t width = static_cast<size_t>(r.right - r.left);
    // When the rectangle spans full rows and the rows are packed (pitch == width * sizeof(Word)),
    // its rows are contiguous and one fill covers them all. For example, a 640-wide 32-bit store
    // with pitch 2560 fills 640 * h words at once. Otherwise each row is filled from r.left.
    if (r.left == 0 && r.right == s.width && static_cast<size_t>(s.pitch) == width * sizeof(Word)) {
        Word* start = reinterpret_cast<Word*>(s.bytes.data() + static_cast<size_t>(r.top) * s.pitch);
        std::fill_n(start, width * static_cast<size_t>(r.bottom - r.top), value);
        return;
    }
    for (LONG y = r.top; y < r.bottom; ++y) {
        Word* row = reinterpret_cast<Word*>(s.bytes.data() + static_cast<size_t>(y) * s.pitch) + r.left;
        std::fill_n(row, width, value);
    }
}

void FillRect(SurfaceStore& s, const RECT& r, uint32_t argb)
{
    FormatInfo info{};
    DescribeFormat(s.format, &info);
    uint8_t pixel[4] = {};
    // The colour is converted to the store's own pixel format first. The result is then taken as a
    // 4-byte word, or as a 2-byte word for any other bytesPerPixel.
    WriteArgb(s.format, pixel, argb);
    if (info.bytesPerPixel == 4) {
        uint32_t v;
        std::memcpy(&v, pixel, 4);
        FillWords<uint32_t>(s, r, v);
    } else {
        uint16_t v;
        std::memcpy(&v, pixel, 2);
        FillWords<uint16_t>(s, r, v);
    }
}

bool IsColor(const SurfaceStore& s)
{
    FormatInfo info{};
    // Excludes depth formats, and formats described with zero bytes per pixel, from the colour
    // operations below.
    return DescribeFormat(s.format, &info) && info.bytesPerPixel != 0 && !info.depth;
}

// The linear filter's source position for destination index i, in 1/256 pixel.
int64_t LinearPosition(int64_t i, int64_t srcStart, int64_t srcLength, int64_t dstLength)
{
    // Example: scaling 4 source pixels to 8. For i = 3, p = 7*4*256/16 - 128 = 320, which is pixel
    // 1 with fraction 64. For i = 0, p = -64, clamped to 0. For i = 7, p = 832, clamped to 768,
    // the centre of the last pixel.
    int64_t p = srcStart * 256 + ((2 * i + 1) * srcLength * 256) / (2 * dstLength) - 128;
    return std::min(std::max(p, srcStart * 256), (srcStart + srcLength - 1) * 256);
}

}  // namespace

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD)
{
    if (faults::ShouldFail("Clear")) return D3DERR_INVALIDCALL;
    // With count 0 the rects pointer is never read. Flags of 0 are rejected.
    if ((count != 0 && rects == nullptr) || flags == 0) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) != 0 && depthStencil_ == nullptr) return D3DERR_INVALIDCALL;
    // Only render target 0 is cleared, whatever the other slots hold.
    SurfaceStore& target = *StoreOf(renderTargets_[0]);
    // The area: the viewport, within the scissor rectangle when the scissor test is on.
    RECT area{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
              static_cast<LONG>(viewport_.X + viewport_.Width), static_cast<LONG>(viewport_.Y + viewport_.Height)};
    if (renderStates_[D3DRS_SCISSORTESTENABLE] != 0) {
        area.left = std::max(area.left, scissor_.left);
        area.top = std::max(area.top, scissor_.top);
        area.right = std::min(area.right, scissor_.right);
        area.bottom = std::min(area.bottom, scissor_.bottom);
    }
    SurfaceStore* depth = StoreOf(depthStencil_);
    // The depth value is clamped to [0, 1]; for example, 1.5 clears to 1.
    const float zc = std::min(1.0f, std::max(0.0f, z));
    // No rectangles clear the whole area; each rectangle is cut to it.
    for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
        const RECT r = count == 0 ? area
                                  : RECT{std::max(area.left, rects[i].x1), std::max(area.top, rects[i].y1),
                                         std::min(area.right, rects[i].x2), std::min(area.bottom, rects[i].y2)};
        if ((flags & D3DCLEAR_TARGET) != 0) {
            // The viewport can extend past a smaller render target, so the colour fill is also
            // clipped to the target's size. An empty rectangle is skipped.
            RECT t{r.left, r.top, std::min<LONG>(r.right, target.width), std::min<LONG>(r.bottom, target.height)};
            if (t.left < t.right && t.top < t.bottom) FillRect(target, t, color);
        }
        if ((flags & D3DCLEAR_ZBUFFER) != 0) ClearDepthLater(*depth, r, zc);
        // Stencil: the depth formats kept here have no stencil bits; the flag is accepted.
    }
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    if (surface == nullptr || faults::ShouldFail("ColorFill")) return D3DERR_INVALIDCALL;
    SurfaceStore& s = *StoreOf(surface);
    // ColorFill accepts only an unlocked colour surface in the default pool. A null rect fills the
    // whole surface, and a given rect must lie inside it.
    if (!IsColor(s) || s.pool != D3DPOOL_DEFAULT || s.locked) return D3DERR_INVALIDCALL;
    const RECT r = rect != nullptr ? *rect : Whole(s);
    if (!Inside(r, s)) return D3DERR_INVALIDCALL;
    FillRect(s, r, color);
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    if (source == nullptr || dest == nullptr || faults::ShouldFail("StretchRect")) return D3DERR_INVALIDCALL;
    SurfaceStore& src = *StoreOf(source);
    SurfaceStore& dst = *StoreOf(dest);
    // Source and destination must be different stores, even when their rectangles would not
    // overlap. Both must be unlocked default-pool colour surfaces, and the destination must be a
    // render target.
    if (&src == &dst || !IsColor(src) || !IsColor(dst) || src.pool != D3DPOOL_DEFAULT || dst.pool != D3DPOOL_DEFAULT ||
        (dst.usage & D3DUSAGE_RENDERTARGET) == 0 || src.locked || dst.locked) {
        return D3DERR_INVALIDCALL;
    }
    // Only the filter values up to and including LINEAR are accepted, namely none, point and
    // linear.
    if (filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    const RECT sr = sourceRect != nullptr ? *sourceRect : Whole(src);
    const RECT dr = destRect != nullptr ? *destRect : Whole(dst);
    if (!Inside(sr, src) || !Inside(dr, dst)) return D3DERR_INVALIDCALL;
    // The sizes are 64-bit, so the products (2x+1) * sw * 256 in the formulas below cannot
    // overflow.
    const int64_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int64_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    FormatInfo si{}, di{};
    DescribeFormat(src.format, &si);
    DescribeFormat(dst.format, &di);
    // When sizes and formats match, rows are copied as raw bytes and the filter is ignored.
    if (sw == dw && sh == dh && src.format == dst.format) {
        for (int64_t y = 0; y < sh; ++y) {
            std::memcpy(dst.bytes.data() + (dr.top + y) * dst.pitch + dr.left * di.bytesPerPixel,
                        src.bytes.data() + (sr.top + y) * src.pitch + sr.left * si.bytesPerPixel,
                        static_cast<size_t>(sw) * si.bytesPerPixel);
        }
        return D3D_OK;
    }
    // Linear filtering applies only when the sizes differ. Equal sizes in different formats use
    // the point path, which maps pixel for pixel: with sw == dw, (2x+1)*sw / (2*sw) = x.
    const bool linear = filter == D3DTEXF_LINEAR && !(sw == dw && sh == dh);
    for (int64_t y = 0; y < dh; ++y) {
        uint8_t* out = dst.bytes.data() + (dr.top + y) * dst.pitch;
        for (int64_t x = 0; x < dw; ++x) {
            uint32_t argb;
            if (!linear) {
                // Example of the point path, scaling 4 to 8: destination x = 5 gives (11*4)/16 =
                // 2, the source pixel under the centre at 2.75.
                const int64_t sx = sr.left + ((2 * x + 1) * sw) / (2 * dw);
                const int64_t sy = sr.top + ((2 * y + 1) * sh) / (2 * dh);
                argb = StorePixel(src, static_cast<int>(sx), static_cast<int>(sy));
            } else {
                const int64_t px = LinearPosition(x, sr.left, sw, dw), py = LinearPosition(y, sr.top, sh, dh);
                const int x0 = static_cast<int>(px >> 8), y0 = static_cast<int>(py >> 8);
                // The right and lower neighbours are clamped to the last column and row of the
                // source rectangle. At the clamped edge the fraction is 0, so the neighbour gets
                // no weight.
                const int x1 = std::min<int>(x0 + 1, sr.right - 1), y1 = std::min<int>(y0 + 1, sr.bottom - 1);
                argb = Bilinear(StorePixel(src, x0, y0), StorePixel(src, x1, y0), StorePixel(src, x0, y1),
                             StorePixel(src, x1, y1), static_cast<uint32_t>(px & 255), static_cast<uint32_t>(py & 255));
            }
            // WriteArgb converts each result into the destination's format, which is how copies
            // between formats work.
            WriteArgb(dst.format, out + (dr.left + x) * di.bytesPerPixel, argb);
        }
    }
    return D3D_OK;
}

namespace {

// Copies a rectangle of bytes between two stores of one format (block formats: whole blocks).
void CopyBytes(const SurfaceStore& src, const RECT& sr, SurfaceStore& dst, POINT at)
{
    FormatInfo info{};
    DescribeFormat(src.format, &info);
    // For block formats, offsets and sizes are counted in 4 x 4 blocks and partial blocks are
    // rounded up. For example, a 10 x 6 source with 8-byte blocks copies 2 block rows of 3*8 = 24
    // bytes each.
    if (info.blockBytes != 0) {
        const int rows = (sr.bottom - sr.top + 3) / 4;
        const size_t bytes = static_cast<size_t>((sr.right - sr.left + 3) / 4) * info.blockBytes;
        for (int r = 0; r < rows; ++r) {
            std::memcpy(dst.bytes.data() + static_cast<size_t>(at.y / 4 + r) * dst.pitch + (at.x / 4) * info.blockBytes,
                        src.bytes.data() + static_cast<size_t>(sr.top / 4 + r) * src.pitch +
                            (sr.left / 4) * info.blockBytes,
                        bytes);
        }
        return;
    }
    // For other formats, each row of the rectangle is copied as width * bytesPerPixel bytes.
    for (LONG y = 0; y < sr.bottom - sr.top; ++y) {
        std::memcpy(dst.bytes.data() + static_cast<size_t>(at.y + y) * dst.pitch + at.x * info.bytesPerPixel,
                    src.bytes.data() + static_cast<size_t>(sr.top + y) * src.pitch + sr.left * info.bytesPerPixel,
                    static_cast<size_t>(sr.right - sr.left) * info.bytesPerPixel);
    }
}

}  // namespace

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                              const POINT* destPoint)
{
    if (source == nullptr || dest == nullptr || faults::ShouldFail("UpdateSurface")) return D3DERR_INVALIDCALL;
    SurfaceStore& src = *StoreOf(source);
    SurfaceStore& dst = *StoreOf(dest);
    // Copies only from system memory into the default pool, between stores of one format. Both
    // stores' depth members must be empty and neither may be locked.
    if (src.pool != D3DPOOL_SYSTEMMEM || dst.pool != D3DPOOL_DEFAULT || src.format != dst.format ||
        !src.depth.empty() || !dst.depth.empty() || src.locked || dst.locked) {
        return D3DERR_INVALIDCALL;
    }
    const RECT sr = sourceRect != nullptr ? *sourceRect : Whole(src);
    const POINT at = destPoint != nullptr ? *destPoint : POINT{0, 0};
    if (!Inside(sr, src)) return D3DERR_INVALIDCALL;
    // The destination rectangle is the source's size placed at destPoint, and it must fit inside
    // the destination.
    const RECT dr{at.x, at.y, at.x + (sr.right - sr.left), at.y + (sr.bottom - sr.top)};
    if (!Inside(dr, dst)) return D3DERR_INVALIDCALL;
    FormatInfo info{};
    DescribeFormat(src.format, &info);
    // For block formats, the source origin and the destination point must lie on 4-pixel block
    // boundaries. The width and height need no alignment.
    if (info.blockBytes != 0 && (sr.left % 4 != 0 || sr.top % 4 != 0 || at.x % 4 != 0 || at.y % 4 != 0)) {
        return D3DERR_INVALIDCALL;
    }
    CopyBytes(src, sr, dst, at);
    return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest)
{
    if (source == nullptr || dest == nullptr || faults::ShouldFail("UpdateTexture")) return D3DERR_INVALIDCALL;
    if (source->GetType() != dest->GetType()) return D3DERR_INVALIDCALL;
    // Volume textures must come from system memory into the default pool with one format. The
    // source needs at least as many levels as the destination, and only the destination's level
    // count is copied. For example, 9 source levels into 4 copies levels 0 to 3.
    if (source->GetType() == D3DRTYPE_VOLUMETEXTURE) {
        auto* src = static_cast<VolumeTexture*>(source);
        auto* dst = static_cast<VolumeTexture*>(dest);
        if (src->Pool() != D3DPOOL_SYSTEMMEM || dst->Pool() != D3DPOOL_DEFAULT || src->Format() != dst->Format() ||
            src->Levels().size() < dst->Levels().size()) {
            return D3DERR_INVALIDCALL;
        }
        for (size_t i = 0; i < dst->Levels().size(); ++i) {
            // Every level pair is checked before any level is copied, so a mismatch leaves the
            // destination unchanged.
            if (src->Levels()[i].bytes.size() != dst->Levels()[i].bytes.size()) return D3DERR_INVALIDCALL;
        }
        for (size_t i = 0; i < dst->Levels().size(); ++i) dst->Levels()[i].bytes = src->Levels()[i].bytes;
        return D3D_OK;
    }
    // Every type other than a volume texture is handled as a Texture. Pool and format are read
    // from level 0 of each.
    auto* src = static_cast<Texture*>(source);
    auto* dst = static_cast<Texture*>(dest);
    const auto& sl = src->Levels();
    const auto& dl = dst->Levels();
    if (sl[0]->pool != D3DPOOL_SYSTEMMEM || dl[0]->pool != D3DPOOL_DEFAULT || sl[0]->format != dl[0]->format ||
        sl.size() < dl.size()) {
        return D3DERR_INVALIDCALL;
    }
    for (size_t i = 0; i < dl.size(); ++i) {
        // Width, height and lock state are checked on every level before any level is copied.
        if (sl[i]->width != dl[i]->width || sl[i]->height != dl[i]->height || sl[i]->locked || dl[i]->locked) {
            return D3DERR_INVALIDCALL;
        }
    }
    for (size_t i = 0; i < dl.size(); ++i) dl[i]->bytes = sl[i]->bytes;
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest)
{
    if (renderTarget == nullptr || dest == nullptr || faults::ShouldFail("GetRenderTargetData")) {
        return D3DERR_INVALIDCALL;
    }
    SurfaceStore& src = *StoreOf(renderTarget);
    SurfaceStore& dst = *StoreOf(dest);
    // GetRenderTargetData requires an unmultisampled render target as the source and an unlocked
    // system-memory surface of the same format and size as the destination.
    if ((src.usage & D3DUSAGE_RENDERTARGET) == 0 || dst.pool != D3DPOOL_SYSTEMMEM || src.format != dst.format ||
        src.width != dst.width || src.height != dst.height || src.multiSample != D3DMULTISAMPLE_NONE || dst.locked) {
        return D3DERR_INVALIDCALL;
    }
    // The whole byte vector is replaced at once rather than copied row by row.
    dst.bytes = src.bytes;
    return D3D_OK;
}

}  // namespace d3d
}  // namespace qzp
