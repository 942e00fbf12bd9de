// Software image surfaces: drawing an image at a point, and the pixel, box and line
// primitives, with every blend mode, the brightness and the transparency of the software
// path. The arithmetic is set out in QzMemImgBlend.h.
//
// The inner loops are chosen once per draw (operation x source kind x destination kind) and
// run over spans of constant kind: transparent spans are skipped through the run table (or
// found by looking at the pixels when the table is missing or stale), opaque spans blend
// with the constant alpha and blended spans with each pixel's alpha.
#include <cmath>

#include "QzMemImg.h"
#include "QzMemImgDrawCommon.h"

using namespace memimg;

namespace {

// What one image draw needs beyond the context.
struct ImageDraw {
    MEMIMG* dst;
    const MEMIMG* src;
    int dstX, dstY;            // destination of the first drawn source pixel
    int srcX, srcY;            // first drawn source pixel (view coordinates)
    int width, height;
    bool transparent;
    const MEMIMG* blend;       // blend image over the source, or null
};

template <class Op, class S, class D>
struct ImageRows {
    static void Run(const ImageDraw& w, const DrawContext& c);
};

template <class Op, class S, class D>
void ImageRows<Op, S, D>::Run(const ImageDraw& w, const DrawContext& c)
{
    const MemImgBody* sb = w.src->body;
    const int dPitch = w.dst->body->pitch;
    const int sPitch = sb->pitch;
    const int sBytes = MemImgBytesPerPixel(sb->type, sb->paletteFlag, sb->alphaFlag);
    // Where the source view sits in its store, for the run table.
    const ptrdiff_t viewOffset = w.src->pixels - sb->pixels;
    const int viewY = static_cast<int>(viewOffset / sPitch);
    const int viewX = static_cast<int>((viewOffset % sPitch) / sBytes);
    const bool useRuns = w.transparent && sb->runTableValid != 0 && sb->runTable != nullptr;
    const int runRowBytes = MemImgRunRowBytes(sb->width);

    for (int row = 0; row < w.height; ++row) {
        unsigned char* d = w.dst->pixels + static_cast<ptrdiff_t>(w.dstY + row) * dPitch + static_cast<ptrdiff_t>(w.dstX) * D::kBytes;
        const unsigned char* s = w.src->pixels + static_cast<ptrdiff_t>(w.srcY + row) * sPitch + static_cast<ptrdiff_t>(w.srcX) * sBytes;
        const unsigned char* bl = BlendPixelAt(w.blend, w.srcX, w.srcY + row);
        // The blend-image pixel under source column x of this row.
        auto blendAt = [&](int x) { return bl != nullptr ? bl + static_cast<ptrdiff_t>(x) * c.blendBytes : nullptr; };
        if (!w.transparent) {
            BlendSpan<Op, S, D, false>(d, s, w.width, c, bl);
            continue;
        }
        if (useRuns) {
            // Body columns [from, to) are drawn; runs before them are passed over.
            const unsigned char* run = sb->runTable + static_cast<ptrdiff_t>(viewY + w.srcY + row) * runRowBytes;
            const int from = viewX + w.srcX;
            const int to = from + w.width;
            int x = 0;
            for (; *run != kRunEnd && x < to; ++run) {
                const int kind = *run >> 6;
                const int end = x + (*run & 63) + 1;
                const int a = x > from ? x : from;
                const int b = end < to ? end : to;
                if (a < b && kind != kRunSkip) {
                    unsigned char* dp = d + static_cast<ptrdiff_t>(a - from) * D::kBytes;
                    const unsigned char* sp = s + static_cast<ptrdiff_t>(a - from) * sBytes;
                    if (kind == kRunOpaque) BlendSpan<Op, S, D, false>(dp, sp, b - a, c, blendAt(a - from));
                    else BlendSpan<Op, S, D, true>(dp, sp, b - a, c, blendAt(a - from));
                }
                x = end;
            }
            continue;
        }
        // No table: find the spans from the pixels.
        int x = 0;
        while (x < w.width) {
            const int kind = PixelKind(sb, s + static_cast<ptrdiff_t>(x) * sBytes, sBytes);
            int end = x + 1;
            while (end < w.width && PixelKind(sb, s + static_cast<ptrdiff_t>(end) * sBytes, sBytes) == kind) ++end;
            if (kind != kRunSkip) {
                unsigned char* dp = d + static_cast<ptrdiff_t>(x) * D::kBytes;
                const unsigned char* sp = s + static_cast<ptrdiff_t>(x) * sBytes;
                if (kind == kRunOpaque) BlendSpan<Op, S, D, false>(dp, sp, end - x, c, blendAt(x));
                else BlendSpan<Op, S, D, true>(dp, sp, end - x, c, blendAt(x));
            }
            x = end;
        }
    }
}

// A stretched draw: destination pixel (x, y) of the rectangle [L, R) x [T, B) shows source
// pixel (((2 k + 1) w) / (2 (R - L)), ((2 m + 1) h) / (2 (B - T))), the source pixel under
// the destination pixel's centre (nearest sampling, integer arithmetic), with k = x - L and
// m = y - T. A reversed rectangle (x2 < x1) puts the source's left edge at x1: the same
// geometry read from the other side, k = R - 1 - x (likewise m = B - 1 - y for y2 < y1).
struct StretchDraw {
    MEMIMG* dst;
    const MEMIMG* src;
    ImageRect target;          // the whole destination rectangle, unclipped, left < right
    ImageRect clip;            // its visible part
    bool transparent;
    bool flipX, flipY;
    const MEMIMG* blend;
};

template <class Op, class S, class D>
struct StretchRows {
    static void Run(const StretchDraw& w, const DrawContext& c) { w.transparent ? Rows<true>(w, c) : Rows<false>(w, c); }

    template <bool Transparent>
    static void Rows(const StretchDraw& w, const DrawContext& c)
    {
        const MemImgBody* sb = w.src->body;
        const int sBytes = MemImgBytesPerPixel(sb->type, sb->paletteFlag, sb->alphaFlag);
        const long long tw = static_cast<long long>(w.target.right) - w.target.left;
        const long long th = static_cast<long long>(w.target.bottom) - w.target.top;
        for (int y = w.clip.top; y < w.clip.bottom; ++y) {
            const long long m = w.flipY ? static_cast<long long>(w.target.bottom) - 1 - y : static_cast<long long>(y) - w.target.top;
            const int sy = static_cast<int>(((2 * m + 1) * w.src->height) / (2 * th));
            const unsigned char* srow = w.src->pixels + static_cast<ptrdiff_t>(sy) * sb->pitch;
            unsigned char* d = w.dst->pixels + static_cast<ptrdiff_t>(y) * w.dst->body->pitch +
                               static_cast<ptrdiff_t>(w.clip.left) * D::kBytes;
            for (int x = w.clip.left; x < w.clip.right; ++x, d += D::kBytes) {
                const long long k = w.flipX ? static_cast<long long>(w.target.right) - 1 - x : static_cast<long long>(x) - w.target.left;
                const int sx = static_cast<int>(((2 * k + 1) * w.src->width) / (2 * tw));
                DrawSampled<Op, S, D, Transparent>(d, srow + static_cast<ptrdiff_t>(sx) * sBytes, BlendPixelAt(w.blend, sx, sy),
                                                   sb, sBytes, c);
            }
        }
    }
};

// A rotated draw: the source's centre (w / 2, h / 2) lands on (cx, cy) in the destination's
// pixel-edge coordinates. Destination pixel (x, y) shows the source pixel under its centre:
//     u = ( (x + 0.5 - cx) cos a + (y + 0.5 - cy) sin a) / scale + w / 2
//     v = (-(x + 0.5 - cx) sin a + (y + 0.5 - cy) cos a) / scale + h / 2
// sampled at (floor(u), floor(v)) when 0 <= u < w and 0 <= v < h (mirrored: w - 1 - floor(u)).
struct RotateDraw {
    MEMIMG* dst;
    const MEMIMG* src;
    ImageRect box;             // the visible part of the rotated image's bounding box
    double cx, cy, cosA, sinA, invScale;
    bool transparent, mirror;
    const MEMIMG* blend;
};

template <class Op, class S, class D>
struct RotateRows {
    static void Run(const RotateDraw& w, const DrawContext& c) { w.transparent ? Rows<true>(w, c) : Rows<false>(w, c); }

    template <bool Transparent>
    static void Rows(const RotateDraw& w, const DrawContext& c)
    {
        const MemImgBody* sb = w.src->body;
        const int sBytes = MemImgBytesPerPixel(sb->type, sb->paletteFlag, sb->alphaFlag);
        const double halfW = w.src->width / 2.0, halfH = w.src->height / 2.0;
        for (int y = w.box.top; y < w.box.bottom; ++y) {
            const double py = y + 0.5 - w.cy;
            unsigned char* d = w.dst->pixels + static_cast<ptrdiff_t>(y) * w.dst->body->pitch +
                               static_cast<ptrdiff_t>(w.box.left) * D::kBytes;
            for (int x = w.box.left; x < w.box.right; ++x, d += D::kBytes) {
                const double px = x + 0.5 - w.cx;
                const double u = (px * w.cosA + py * w.sinA) * w.invScale + halfW;
                const double v = (-px * w.sinA + py * w.cosA) * w.invScale + halfH;
                if (!(u >= 0.0 && u < w.src->width && v >= 0.0 && v < w.src->height)) continue;
                int sx = static_cast<int>(u);
                const int sy = static_cast<int>(v);
                if (w.mirror) sx = w.src->width - 1 - sx;
                const unsigned char* sp = w.src->pixels + static_cast<ptrdiff_t>(sy) * sb->pitch + static_cast<ptrdiff_t>(sx) * sBytes;
                DrawSampled<Op, S, D, Transparent>(d, sp, BlendPixelAt(w.blend, sx, sy), sb, sBytes, c);
            }
        }
    }
};

// Solid rectangles for the primitives: one colour (or value) with the constant alpha.
struct SolidDraw {
    MEMIMG* dst;
    ImageRect rect;
};

template <class Op, class S, class D>
struct SolidRows {
    static void Run(const SolidDraw& w, const DrawContext& c)
    {
        const int pitch = w.dst->body->pitch;
        for (int y = w.rect.top; y < w.rect.bottom; ++y) {
            unsigned char* d = w.dst->pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(w.rect.left) * D::kBytes;
            BlendSpan<Op, S, D, false>(d, nullptr, w.rect.right - w.rect.left, c);
        }
    }
};

// A line from (x1, y1) to (x2, y2) by Bresenham, both ends drawn, each pixel once; pixels
// outside the clip rectangle are passed over.
struct LineDraw {
    MEMIMG* dst;
    ImageRect clip;
    int x1, y1, x2, y2;
};

template <class Op, class S, class D>
struct LinePixels {
    static void Run(const LineDraw& w, const DrawContext& c)
    {
        const long long dx = w.x2 > w.x1 ? static_cast<long long>(w.x2) - w.x1 : static_cast<long long>(w.x1) - w.x2;
        const long long dy = w.y2 > w.y1 ? static_cast<long long>(w.y2) - w.y1 : static_cast<long long>(w.y1) - w.y2;
        const int sx = w.x1 < w.x2 ? 1 : -1;
        const int sy = w.y1 < w.y2 ? 1 : -1;
        const int pitch = w.dst->body->pitch;
        long long err = dx - dy;
        int x = w.x1, y = w.y1;
        for (;;) {
            if (x >= w.clip.left && x < w.clip.right && y >= w.clip.top && y < w.clip.bottom)
                BlendSpan<Op, S, D, false>(w.dst->pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * D::kBytes,
                                           nullptr, 1, c);
            if (x == w.x2 && y == w.y2) break;
            const long long e2 = 2 * err;
            if (e2 > -dy) { err -= dy; x += sx; }
            if (e2 < dx) { err += dx; y += sy; }
        }
    }
};

// The checks every image draw starts with: live views, tables built, a pairing the
// routines accept, a usable blend image.
bool PrepareImageDraw(MEMIMG* destination, const MEMIMG* source, const MEMIMG* blendImage, DstKind* dk, SrcKind* sk,
                      DrawContext* c)
{
    if (IsValidMemImg(destination) == 0 || IsValidMemImg(source) == 0 || IsMemImgSystemReady() == 0) return false;
    if (!PairKinds(destination->body, source->body, dk, sk)) return false;
    *c = MakeContext(source);
    return UseBlendImage(blendImage, source, destination->body, c);
}

// A clipped solid rectangle in destination coordinates.
int SolidRect(MEMIMG* dst, ImageRect r, uint32_t color)
{
    DstKind dk;
    SrcKind sk;
    if (IsValidMemImg(dst) == 0 || IsMemImgSystemReady() == 0 || !PairKinds(dst->body, nullptr, &dk, &sk)) return -1;
    const ImageRect clip = DrawClip(dst);
    if (r.left < clip.left) r.left = clip.left;
    if (r.top < clip.top) r.top = clip.top;
    if (r.right > clip.right) r.right = clip.right;
    if (r.bottom > clip.bottom) r.bottom = clip.bottom;
    if (r.left >= r.right || r.top >= r.bottom) return 0;
    DrawContext c = MakeContext(nullptr);
    SplitColor(dst->body, color, &c);
    RunDraw<SolidRows>(CurrentOp(), sk, dk, SolidDraw{dst, r}, c);
    return 0;
}

}  // namespace

int DrawMemImg(MEMIMG* destination, const MEMIMG* source, int x, int y, int transFlag, const MEMIMG* blendImage)
{
    DstKind dk;
    SrcKind sk;
    DrawContext c;
    if (!PrepareImageDraw(destination, source, blendImage, &dk, &sk, &c)) return -1;
    const ImageRect clip = DrawClip(destination);
    ImageDraw w;
    w.dst = destination;
    w.src = source;
    w.transparent = transFlag != 0;
    w.blend = blendImage;
    w.dstX = x;
    w.dstY = y;
    w.srcX = 0;
    w.srcY = 0;
    w.width = source->width;
    w.height = source->height;
    if (w.dstX < clip.left) { w.srcX += clip.left - w.dstX; w.width -= clip.left - w.dstX; w.dstX = clip.left; }
    if (w.dstY < clip.top) { w.srcY += clip.top - w.dstY; w.height -= clip.top - w.dstY; w.dstY = clip.top; }
    if (w.width > clip.right - w.dstX) w.width = clip.right - w.dstX;
    if (w.height > clip.bottom - w.dstY) w.height = clip.bottom - w.dstY;
    if (w.width <= 0 || w.height <= 0) return 0;
    RunDraw<ImageRows>(CurrentOp(), sk, dk, w, c);
    return 0;
}

// The rectangle runs from (left, top) to (right, bottom); right < left or bottom < top
// mirrors the image along that axis. An empty rectangle (equal sides) draws nothing.
int DrawMemImgStretch(MEMIMG* destination, const MEMIMG* source, const ImageRect* rect, int transFlag,
                      const MEMIMG* blendImage)
{
    if (rect == nullptr) return -1;
    DstKind dk;
    SrcKind sk;
    DrawContext c;
    if (!PrepareImageDraw(destination, source, blendImage, &dk, &sk, &c)) return -1;
    if (rect->right == rect->left || rect->bottom == rect->top) return 0;
    StretchDraw w;
    w.dst = destination;
    w.src = source;
    w.flipX = rect->right < rect->left;
    w.flipY = rect->bottom < rect->top;
    w.target.left = w.flipX ? rect->right : rect->left;
    w.target.right = w.flipX ? rect->left : rect->right;
    w.target.top = w.flipY ? rect->bottom : rect->top;
    w.target.bottom = w.flipY ? rect->top : rect->bottom;
    w.transparent = transFlag != 0;
    w.blend = blendImage;
    w.clip = DrawClip(destination);
    if (w.target.left > w.clip.left) w.clip.left = w.target.left;
    if (w.target.top > w.clip.top) w.clip.top = w.target.top;
    if (w.target.right < w.clip.right) w.clip.right = w.target.right;
    if (w.target.bottom < w.clip.bottom) w.clip.bottom = w.target.bottom;
    if (w.clip.left >= w.clip.right || w.clip.top >= w.clip.bottom) return 0;
    RunDraw<StretchRows>(CurrentOp(), sk, dk, w, c);
    return 0;
}

// A scale of 0 or less, or not a finite number, is refused.
int DrawMemImgRotated(MEMIMG* destination, const MEMIMG* source, double cx, double cy, double angle, double scale,
                      int transFlag, int mirrorFlag, const MEMIMG* blendImage)
{
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(angle) || !std::isfinite(cx) || !std::isfinite(cy))
        return -1;
    DstKind dk;
    SrcKind sk;
    DrawContext c;
    if (!PrepareImageDraw(destination, source, blendImage, &dk, &sk, &c)) return -1;
    RotateDraw w;
    w.dst = destination;
    w.src = source;
    w.cx = cx;
    w.cy = cy;
    w.cosA = std::cos(angle);
    w.sinA = std::sin(angle);
    w.invScale = 1.0 / scale;
    w.transparent = transFlag != 0;
    w.mirror = mirrorFlag != 0;
    w.blend = blendImage;
    // The image lies within its half diagonal of the centre.
    const double radius = scale * std::sqrt(static_cast<double>(source->width) * source->width +
                                            static_cast<double>(source->height) * source->height) / 2.0 + 1.0;
    w.box = DrawClip(destination);
    const double left = std::floor(cx - radius), right = std::ceil(cx + radius);
    const double top = std::floor(cy - radius), bottom = std::ceil(cy + radius);
    if (left > w.box.left) w.box.left = left >= w.box.right ? w.box.right : static_cast<int>(left);
    if (top > w.box.top) w.box.top = top >= w.box.bottom ? w.box.bottom : static_cast<int>(top);
    if (right < w.box.right) w.box.right = right <= w.box.left ? w.box.left : static_cast<int>(right);
    if (bottom < w.box.bottom) w.box.bottom = bottom <= w.box.top ? w.box.top : static_cast<int>(bottom);
    if (w.box.left >= w.box.right || w.box.top >= w.box.bottom) return 0;
    RunDraw<RotateRows>(CurrentOp(), sk, dk, w, c);
    return 0;
}

int DrawMemImgPixel(MEMIMG* destination, int x, int y, uint32_t color)
{
    return SolidRect(destination, ImageRect{x, y, x + 1, y + 1}, color);
}

int DrawMemImgBox(MEMIMG* destination, const ImageRect* rect, uint32_t color, int fillFlag)
{
    if (rect == nullptr) return -1;
    if (rect->left >= rect->right || rect->top >= rect->bottom) return IsValidMemImg(destination) != 0 ? 0 : -1;
    if (fillFlag != 0) return SolidRect(destination, *rect, color);
    // The outline: top and bottom rows whole, the sides between them, no pixel twice.
    const ImageRect& r = *rect;
    if (SolidRect(destination, ImageRect{r.left, r.top, r.right, r.top + 1}, color) != 0) return -1;
    if (r.bottom - r.top > 1) SolidRect(destination, ImageRect{r.left, r.bottom - 1, r.right, r.bottom}, color);
    if (r.bottom - r.top > 2) {
        SolidRect(destination, ImageRect{r.left, r.top + 1, r.left + 1, r.bottom - 1}, color);
        if (r.right - r.left > 1) SolidRect(destination, ImageRect{r.right - 1, r.top + 1, r.right, r.bottom - 1}, color);
    }
    return 0;
}

// The settings are read once for the whole line, not once per pixel.
int DrawMemImgLine(MEMIMG* destination, int x1, int y1, int x2, int y2, uint32_t color)
{
    DstKind dk;
    SrcKind sk;
    if (IsValidMemImg(destination) == 0 || IsMemImgSystemReady() == 0 || !PairKinds(destination->body, nullptr, &dk, &sk))
        return -1;
    DrawContext c = MakeContext(nullptr);
    SplitColor(destination->body, color, &c);
    RunDraw<LinePixels>(CurrentOp(), sk, dk, LineDraw{destination, DrawClip(destination), x1, y1, x2, y2}, c);
    return 0;
}
