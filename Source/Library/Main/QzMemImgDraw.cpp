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
#include "QzMemImgBlend.h"

using namespace memimg;

namespace {

enum class OpKind { Alpha, Add, Subtract, Multiply, Keep, Invert, Replace, Premultiplied };
enum class SrcKind { C565, C565Alpha, C8888, C8888Alpha, Palette565, Palette888, Solid };
enum class DstKind { C565, C565Alpha, C8888 };

OpKind OpOfMode(int mode)
{
    switch (mode) {
    case 2: case 5: case 13: return OpKind::Add;
    case 3: return OpKind::Subtract;
    case 4: case 11: return OpKind::Multiply;
    case 8: return OpKind::Keep;
    case 9: return OpKind::Invert;
    case 14: return OpKind::Replace;
    case 15: return OpKind::Premultiplied;
    default: return OpKind::Alpha;   // 0, 1, 6, 7, 10, 12
    }
}

int ConstAlphaOfMode(int mode, int param)
{
    return mode == 0 || mode == 6 || mode == 7 || mode == 14 ? 255 : param;
}

bool DstKindOf(const MemImgBody* b, DstKind* kind)
{
    if (b->paletteFlag != 0 || b->type >= 2) return false;
    *kind = b->type == 1 ? DstKind::C8888 : (b->alphaFlag != 0 ? DstKind::C565Alpha : DstKind::C565);
    return true;
}

bool SrcKindOf(const MemImgBody* b, SrcKind* kind)
{
    if (b->type >= 2) return false;
    if (b->paletteFlag != 0) *kind = b->type == 1 ? SrcKind::Palette888 : SrcKind::Palette565;
    else if (b->type == 1) *kind = b->alphaFlag != 0 ? SrcKind::C8888Alpha : SrcKind::C8888;
    else *kind = b->alphaFlag != 0 ? SrcKind::C565Alpha : SrcKind::C565;
    return true;
}

// The destination's drawable rectangle: the view, limited by the draw area.
ImageRect DrawClip(const MEMIMG* dst)
{
    ImageRect clip = {0, 0, dst->width, dst->height};
    ImageRect area;
    if (GetMemImgDrawArea(&area) != 0) {
        if (area.left > clip.left) clip.left = area.left;
        if (area.top > clip.top) clip.top = area.top;
        if (area.right < clip.right) clip.right = area.right;
        if (area.bottom < clip.bottom) clip.bottom = area.bottom;
    }
    return clip;
}

DrawContext MakeContext(const MEMIMG* src)
{
    int mode, param;
    GetMemImgBlendMode(&mode, &param);
    const uint32_t bright = GetMemImgDrawBright();
    DrawContext c;
    c.product = MemImgProductRow(0);
    c.scale = MemImgScaleRow(0);
    c.brightR = MemImgScaleRow(static_cast<int>((bright >> 16) & 0xFF));
    c.brightG = MemImgScaleRow(static_cast<int>((bright >> 8) & 0xFF));
    c.brightB = MemImgScaleRow(static_cast<int>(bright & 0xFF));
    c.constAlpha = ConstAlphaOfMode(mode, param);
    c.alphaRow = MemImgScaleRow(c.constAlpha);
    c.palette = src != nullptr ? src->body->palette : nullptr;
    c.solidR = c.solidG = c.solidB = 0;
    return c;
}

// What one image draw needs beyond the context.
struct ImageDraw {
    MEMIMG* dst;
    const MEMIMG* src;
    int dstX, dstY;            // destination of the first drawn source pixel
    int srcX, srcY;            // first drawn source pixel (view coordinates)
    int width, height;
    bool transparent;
};

// Kind of one pixel when no valid run table says it.
inline int PixelKind(const MemImgBody* b, const unsigned char* p, int bytes)
{
    if (b->alphaFlag != 0) {
        const uint32_t v = Load32(p);
        const uint32_t a = b->type == 0 ? (v >> 16) & 0xFF : v >> 24;
        return a == 0 ? kRunSkip : (a == 255 ? kRunOpaque : kRunBlend);
    }
    const uint32_t v = bytes == 1 ? *p : (bytes == 2 ? Load16(p) : Load32(p));
    return v == b->colorKey ? kRunSkip : kRunOpaque;
}

template <class Op, class S, class D>
void DrawImageRows(const ImageDraw& w, const DrawContext& c)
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
        if (!w.transparent) {
            BlendSpan<Op, S, D, false>(d, s, w.width, c);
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
                    if (kind == kRunOpaque) BlendSpan<Op, S, D, false>(dp, sp, b - a, c);
                    else BlendSpan<Op, S, D, true>(dp, sp, b - a, c);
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
                if (kind == kRunOpaque) BlendSpan<Op, S, D, false>(dp, sp, end - x, c);
                else BlendSpan<Op, S, D, true>(dp, sp, end - x, c);
            }
            x = end;
        }
    }
}

// A stretched draw: destination pixel (x, y) of the rectangle [L, R) x [T, B) shows source
// pixel (((2 (x - L) + 1) w) / (2 (R - L)), ((2 (y - T) + 1) h) / (2 (B - T))), the source
// pixel under the destination pixel's centre (nearest sampling, integer arithmetic).
struct StretchDraw {
    MEMIMG* dst;
    const MEMIMG* src;
    ImageRect target;          // the whole destination rectangle, unclipped
    ImageRect clip;            // its visible part
    bool transparent;
};

template <class Op, class S, class D>
void DrawStretchRows(const StretchDraw& w, const DrawContext& c)
{
    const MemImgBody* sb = w.src->body;
    const int sBytes = MemImgBytesPerPixel(sb->type, sb->paletteFlag, sb->alphaFlag);
    const long long tw = static_cast<long long>(w.target.right) - w.target.left;
    const long long th = static_cast<long long>(w.target.bottom) - w.target.top;
    for (int y = w.clip.top; y < w.clip.bottom; ++y) {
        const long long sy = ((2 * (static_cast<long long>(y) - w.target.top) + 1) * w.src->height) / (2 * th);
        const unsigned char* srow = w.src->pixels + static_cast<ptrdiff_t>(sy) * sb->pitch;
        unsigned char* d = w.dst->pixels + static_cast<ptrdiff_t>(y) * w.dst->body->pitch +
                           static_cast<ptrdiff_t>(w.clip.left) * D::kBytes;
        for (int x = w.clip.left; x < w.clip.right; ++x, d += D::kBytes) {
            const long long sx = ((2 * (static_cast<long long>(x) - w.target.left) + 1) * w.src->width) / (2 * tw);
            const unsigned char* sp = srow + static_cast<ptrdiff_t>(sx) * sBytes;
            if (!w.transparent) {
                BlendSpan<Op, S, D, false>(d, sp, 1, c);
                continue;
            }
            const int kind = PixelKind(sb, sp, sBytes);
            if (kind == kRunOpaque) BlendSpan<Op, S, D, false>(d, sp, 1, c);
            else if (kind == kRunBlend) BlendSpan<Op, S, D, true>(d, sp, 1, c);
        }
    }
}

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
};

template <class Op, class S, class D>
void DrawRotateRows(const RotateDraw& w, const DrawContext& c)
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
            if (!w.transparent) {
                BlendSpan<Op, S, D, false>(d, sp, 1, c);
                continue;
            }
            const int kind = PixelKind(sb, sp, sBytes);
            if (kind == kRunOpaque) BlendSpan<Op, S, D, false>(d, sp, 1, c);
            else if (kind == kRunBlend) BlendSpan<Op, S, D, true>(d, sp, 1, c);
        }
    }
}

// Solid spans for the primitives: rectangles of one colour with the constant alpha.
template <class Op, class D>
void FillSolid(MEMIMG* dst, const ImageRect& r, const DrawContext& c)
{
    const int pitch = dst->body->pitch;
    for (int y = r.top; y < r.bottom; ++y) {
        unsigned char* d = dst->pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(r.left) * D::kBytes;
        BlendSpan<Op, SrcSolid, D, false>(d, nullptr, r.right - r.left, c);
    }
}

template <class Op, class S>
void DispatchDst(DstKind dk, const ImageDraw& w, const DrawContext& c)
{
    switch (dk) {
    case DstKind::C565: DrawImageRows<Op, S, Dst565>(w, c); break;
    case DstKind::C565Alpha: DrawImageRows<Op, S, Dst565Alpha>(w, c); break;
    case DstKind::C8888: DrawImageRows<Op, S, Dst8888>(w, c); break;
    }
}

template <class Op>
void DispatchSrc(SrcKind sk, DstKind dk, const ImageDraw& w, const DrawContext& c)
{
    switch (sk) {
    case SrcKind::C565: DispatchDst<Op, Src565>(dk, w, c); break;
    case SrcKind::C565Alpha: DispatchDst<Op, Src565Alpha>(dk, w, c); break;
    case SrcKind::C8888: DispatchDst<Op, Src8888>(dk, w, c); break;
    case SrcKind::C8888Alpha: DispatchDst<Op, Src8888Alpha>(dk, w, c); break;
    case SrcKind::Palette565: DispatchDst<Op, SrcPalette565>(dk, w, c); break;
    case SrcKind::Palette888: DispatchDst<Op, SrcPalette888>(dk, w, c); break;
    case SrcKind::Solid: break;
    }
}

template <class Op, class S>
void DispatchStretchDst(DstKind dk, const StretchDraw& w, const DrawContext& c)
{
    switch (dk) {
    case DstKind::C565: DrawStretchRows<Op, S, Dst565>(w, c); break;
    case DstKind::C565Alpha: DrawStretchRows<Op, S, Dst565Alpha>(w, c); break;
    case DstKind::C8888: DrawStretchRows<Op, S, Dst8888>(w, c); break;
    }
}

template <class Op, class S>
void DispatchRotateDst(DstKind dk, const RotateDraw& w, const DrawContext& c)
{
    switch (dk) {
    case DstKind::C565: DrawRotateRows<Op, S, Dst565>(w, c); break;
    case DstKind::C565Alpha: DrawRotateRows<Op, S, Dst565Alpha>(w, c); break;
    case DstKind::C8888: DrawRotateRows<Op, S, Dst8888>(w, c); break;
    }
}

template <class Op>
struct RunRotate {
    static void Run(SrcKind sk, DstKind dk, const RotateDraw& w, const DrawContext& c)
    {
        switch (sk) {
        case SrcKind::C565: DispatchRotateDst<Op, Src565>(dk, w, c); break;
        case SrcKind::C565Alpha: DispatchRotateDst<Op, Src565Alpha>(dk, w, c); break;
        case SrcKind::C8888: DispatchRotateDst<Op, Src8888>(dk, w, c); break;
        case SrcKind::C8888Alpha: DispatchRotateDst<Op, Src8888Alpha>(dk, w, c); break;
        case SrcKind::Palette565: DispatchRotateDst<Op, SrcPalette565>(dk, w, c); break;
        case SrcKind::Palette888: DispatchRotateDst<Op, SrcPalette888>(dk, w, c); break;
        case SrcKind::Solid: break;
        }
    }
};

template <class Op>
struct RunStretch {
    static void Run(SrcKind sk, DstKind dk, const StretchDraw& w, const DrawContext& c)
    {
        switch (sk) {
        case SrcKind::C565: DispatchStretchDst<Op, Src565>(dk, w, c); break;
        case SrcKind::C565Alpha: DispatchStretchDst<Op, Src565Alpha>(dk, w, c); break;
        case SrcKind::C8888: DispatchStretchDst<Op, Src8888>(dk, w, c); break;
        case SrcKind::C8888Alpha: DispatchStretchDst<Op, Src8888Alpha>(dk, w, c); break;
        case SrcKind::Palette565: DispatchStretchDst<Op, SrcPalette565>(dk, w, c); break;
        case SrcKind::Palette888: DispatchStretchDst<Op, SrcPalette888>(dk, w, c); break;
        case SrcKind::Solid: break;
        }
    }
};

template <class Op>
void DispatchSolid(DstKind dk, MEMIMG* dst, const ImageRect& r, const DrawContext& c)
{
    switch (dk) {
    case DstKind::C565: FillSolid<Op, Dst565>(dst, r, c); break;
    case DstKind::C565Alpha: FillSolid<Op, Dst565Alpha>(dst, r, c); break;
    case DstKind::C8888: FillSolid<Op, Dst8888>(dst, r, c); break;
    }
}

template <template <class> class Fn, class... Args>
void ByOp(OpKind op, Args&&... args)
{
    switch (op) {
    case OpKind::Alpha: Fn<OpAlpha>::Run(args...); break;
    case OpKind::Add: Fn<OpAdd>::Run(args...); break;
    case OpKind::Subtract: Fn<OpSubtract>::Run(args...); break;
    case OpKind::Multiply: Fn<OpMultiply>::Run(args...); break;
    case OpKind::Invert: Fn<OpInvert>::Run(args...); break;
    case OpKind::Replace: Fn<OpReplace>::Run(args...); break;
    case OpKind::Premultiplied: Fn<OpPremultiplied>::Run(args...); break;
    case OpKind::Keep: break;
    }
}

template <class Op>
struct RunImage {
    static void Run(SrcKind sk, DstKind dk, const ImageDraw& w, const DrawContext& c) { DispatchSrc<Op>(sk, dk, w, c); }
};
template <class Op>
struct RunSolid {
    static void Run(DstKind dk, MEMIMG* dst, const ImageRect& r, const DrawContext& c) { DispatchSolid<Op>(dk, dst, r, c); }
};

// A screen colour value in the destination's terms, as 8-bit channels.
void SplitColor(const MemImgBody* b, uint32_t color, DrawContext* c)
{
    if (b->type == 0) {
        c->solidR = Widen5((color >> 11) & 31);
        c->solidG = Widen6((color >> 5) & 63);
        c->solidB = Widen5(color & 31);
    } else {
        c->solidR = static_cast<int>((color >> 16) & 0xFF);
        c->solidG = static_cast<int>((color >> 8) & 0xFF);
        c->solidB = static_cast<int>(color & 0xFF);
    }
}

int CurrentOp(OpKind* op)
{
    int mode, param;
    GetMemImgBlendMode(&mode, &param);
    *op = OpOfMode(mode);
    return 0;
}

// A clipped solid rectangle in destination coordinates.
int SolidRect(MEMIMG* dst, ImageRect r, uint32_t color)
{
    DstKind dk;
    if (IsValidMemImg(dst) == 0 || IsMemImgSystemReady() == 0 || !DstKindOf(dst->body, &dk)) return -1;
    const ImageRect clip = DrawClip(dst);
    if (r.left < clip.left) r.left = clip.left;
    if (r.top < clip.top) r.top = clip.top;
    if (r.right > clip.right) r.right = clip.right;
    if (r.bottom > clip.bottom) r.bottom = clip.bottom;
    if (r.left >= r.right || r.top >= r.bottom) return 0;
    DrawContext c = MakeContext(nullptr);
    SplitColor(dst->body, color, &c);
    OpKind op;
    CurrentOp(&op);
    ByOp<RunSolid>(op, dk, dst, r, c);
    return 0;
}

}  // namespace

int DrawMemImg(MEMIMG* destination, const MEMIMG* source, int x, int y, int transFlag, const MEMIMG* blendImage)
{
    if (blendImage != nullptr) return -1;
    if (IsValidMemImg(destination) == 0 || IsValidMemImg(source) == 0 || IsMemImgSystemReady() == 0) return -1;
    DstKind dk;
    SrcKind sk;
    if (!DstKindOf(destination->body, &dk) || !SrcKindOf(source->body, &sk)) return -1;
    const ImageRect clip = DrawClip(destination);
    ImageDraw w;
    w.dst = destination;
    w.src = source;
    w.transparent = transFlag != 0;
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
    const DrawContext c = MakeContext(source);
    OpKind op;
    CurrentOp(&op);
    ByOp<RunImage>(op, sk, dk, w, c);
    return 0;
}

// The rectangle must have a positive width and height (mirroring is not done here); an
// empty one draws nothing.
int DrawMemImgStretch(MEMIMG* destination, const MEMIMG* source, const ImageRect* rect, int transFlag,
                      const MEMIMG* blendImage)
{
    if (blendImage != nullptr || rect == nullptr) return -1;
    if (IsValidMemImg(destination) == 0 || IsValidMemImg(source) == 0 || IsMemImgSystemReady() == 0) return -1;
    DstKind dk;
    SrcKind sk;
    if (!DstKindOf(destination->body, &dk) || !SrcKindOf(source->body, &sk)) return -1;
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 0;
    StretchDraw w;
    w.dst = destination;
    w.src = source;
    w.target = *rect;
    w.transparent = transFlag != 0;
    w.clip = DrawClip(destination);
    if (rect->left > w.clip.left) w.clip.left = rect->left;
    if (rect->top > w.clip.top) w.clip.top = rect->top;
    if (rect->right < w.clip.right) w.clip.right = rect->right;
    if (rect->bottom < w.clip.bottom) w.clip.bottom = rect->bottom;
    if (w.clip.left >= w.clip.right || w.clip.top >= w.clip.bottom) return 0;
    const DrawContext c = MakeContext(source);
    OpKind op;
    CurrentOp(&op);
    ByOp<RunStretch>(op, sk, dk, w, c);
    return 0;
}

// A scale of 0 or less, or not a finite number, is refused.
int DrawMemImgRotated(MEMIMG* destination, const MEMIMG* source, double cx, double cy, double angle, double scale,
                      int transFlag, int mirrorFlag, const MEMIMG* blendImage)
{
    if (blendImage != nullptr || !(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(angle) ||
        !std::isfinite(cx) || !std::isfinite(cy))
        return -1;
    if (IsValidMemImg(destination) == 0 || IsValidMemImg(source) == 0 || IsMemImgSystemReady() == 0) return -1;
    DstKind dk;
    SrcKind sk;
    if (!DstKindOf(destination->body, &dk) || !SrcKindOf(source->body, &sk)) return -1;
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
    const DrawContext c = MakeContext(source);
    OpKind op;
    CurrentOp(&op);
    ByOp<RunRotate>(op, sk, dk, w, c);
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

// Bresenham from (x1, y1) to (x2, y2), both ends drawn, each pixel once.
int DrawMemImgLine(MEMIMG* destination, int x1, int y1, int x2, int y2, uint32_t color)
{
    if (IsValidMemImg(destination) == 0) return -1;
    const long long dx = x2 > x1 ? static_cast<long long>(x2) - x1 : static_cast<long long>(x1) - x2;
    const long long dy = y2 > y1 ? static_cast<long long>(y2) - y1 : static_cast<long long>(y1) - y2;
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    long long err = dx - dy;
    int x = x1, y = y1;
    for (;;) {
        if (DrawMemImgPixel(destination, x, y, color) != 0) return -1;
        if (x == x2 && y == y2) break;
        const long long e2 = 2 * err;
        if (e2 > -dy) { err -= dy; x += sx; }
        if (e2 < dx) { err += dx; y += sy; }
    }
    return 0;
}
