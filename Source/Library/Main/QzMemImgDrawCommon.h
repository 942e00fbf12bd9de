// Software image surfaces: what the drawing routines share. The kinds of source and
// destination a draw pairs, the drawing context built from the current settings, the clip
// rectangle, the transparency of one pixel, and the dispatch that picks one specialised
// inner loop per draw (operation x source kind x destination kind).
//
// Pairings the routines accept:
//   colour destination (type 0 / 1)   colour or palette sources, or one colour (primitives)
//   single-channel destination        single-channel sources (either size), or one value
//   palette destination               palette sources with the same palette, or one index,
//                                      under the modes that do not mix colours only
// Everything else is refused before any pixel is touched; QzMemImgBlend.h says why.
#pragma once

#include <cstdint>

#include "QzMemImg.h"
#include "QzMemImgBlend.h"

namespace memimg {

enum class OpKind { Alpha, Add, Subtract, Multiply, Keep, Invert, Replace, Premultiplied, AlphaPremultiplied, MultiplyFaded };
enum class SrcKind { C565, C565Alpha, C8888, C8888Alpha, Palette565, Palette888, Value8, Value16, Solid };
enum class DstKind { C565, C565Alpha, C8888, Value8, Value16 };

OpKind OpOfMode(int mode);
OpKind CurrentOp();

// The kinds of a draw of `source` (null: one colour) onto `destination` under the current
// blend mode; false when the pairing is refused.
bool PairKinds(const MemImgBody* destination, const MemImgBody* source, DstKind* dk, SrcKind* sk);

// The destination's drawable rectangle: the view, limited by the draw area.
ImageRect DrawClip(const MEMIMG* dst);

// The context of the current settings; `source` may be null.
DrawContext MakeContext(const MEMIMG* source);

// A primitive's colour value in the destination's terms (channels, or the raw value).
void SplitColor(const MemImgBody* b, uint32_t color, DrawContext* c);

// Checks a blend image for a draw of `source` onto `destination` and points the context at
// the blend-graph table; a null image is fine and switches the transition off.
bool UseBlendImage(const MEMIMG* blendImage, const MEMIMG* source, const MemImgBody* destination, DrawContext* c);

// The blend-image pixel over source pixel (x, y), or null without a blend image.
inline const unsigned char* BlendPixelAt(const MEMIMG* blendImage, int x, int y)
{
    if (blendImage == nullptr) return nullptr;
    const MemImgBody* b = blendImage->body;
    return blendImage->pixels + static_cast<ptrdiff_t>(y) * b->pitch + static_cast<ptrdiff_t>(x) * (b->type == 2 ? 1 : 2);
}

// Kind of one pixel when no valid run table says it: colour key (raw value or palette
// index) or alpha byte.
inline int PixelKind(const MemImgBody* b, const unsigned char* p, int bytes)
{
    if (b->alphaFlag != 0) {
        const uint32_t v = Load32(p);
        const uint32_t a = b->type == 0 ? (v >> 16) & 0xFF : v >> 24;
        return a == 0 ? kRunSkip : (a == 255 ? kRunOpaque : kRunBlend);
    }
    const uint32_t v = bytes == 1 ? *p : (bytes == 2 ? Load16(p) : Load32(p));
    return IsColorKeyPixel(b, v) ? kRunSkip : kRunOpaque;
}

// One sampled source pixel (stretched, rotated and polygon draws). With transparency on,
// transparent pixels are skipped and pixels of partial alpha blended with their own alpha;
// the loops pick the variant once per draw.
template <class Op, class S, class D, bool Transparent>
inline void DrawSampled(unsigned char* d, const unsigned char* sp, const unsigned char* bp, const MemImgBody* sb,
                        int sBytes, const DrawContext& c)
{
    if constexpr (!Transparent) {
        BlendSpan<Op, S, D, false>(d, sp, 1, c, bp);
    } else {
        const int kind = PixelKind(sb, sp, sBytes);
        if (kind == kRunOpaque) BlendSpan<Op, S, D, false>(d, sp, 1, c, bp);
        else if (kind == kRunBlend) BlendSpan<Op, S, D, true>(d, sp, 1, c, bp);
    }
}

// ---- Dispatch: Loop<Op, S, D>::Run(work, context) ------------------------------------------
template <template <class, class, class> class Loop, class Op, class D, class Work>
void ByColourSource(SrcKind sk, const Work& w, const DrawContext& c)
{
    switch (sk) {
    case SrcKind::C565: Loop<Op, Src565, D>::Run(w, c); break;
    case SrcKind::C565Alpha: Loop<Op, Src565Alpha, D>::Run(w, c); break;
    case SrcKind::C8888: Loop<Op, Src8888, D>::Run(w, c); break;
    case SrcKind::C8888Alpha: Loop<Op, Src8888Alpha, D>::Run(w, c); break;
    case SrcKind::Palette565: Loop<Op, SrcPalette565, D>::Run(w, c); break;
    case SrcKind::Palette888: Loop<Op, SrcPalette888, D>::Run(w, c); break;
    case SrcKind::Solid: Loop<Op, SrcSolid, D>::Run(w, c); break;
    default: break;
    }
}

template <template <class, class, class> class Loop, class Op, class D, class Work>
void ByValueSource(SrcKind sk, const Work& w, const DrawContext& c)
{
    switch (sk) {
    case SrcKind::Value8: Loop<Op, SrcValue8, D>::Run(w, c); break;
    case SrcKind::Value16: Loop<Op, SrcValue16, D>::Run(w, c); break;
    case SrcKind::Solid: Loop<Op, SrcSolid, D>::Run(w, c); break;
    default: break;
    }
}

template <template <class, class, class> class Loop, class Op, class Work>
void ByDestination(SrcKind sk, DstKind dk, const Work& w, const DrawContext& c)
{
    switch (dk) {
    case DstKind::C565: ByColourSource<Loop, Op, Dst565>(sk, w, c); break;
    case DstKind::C565Alpha: ByColourSource<Loop, Op, Dst565Alpha>(sk, w, c); break;
    case DstKind::C8888: ByColourSource<Loop, Op, Dst8888>(sk, w, c); break;
    case DstKind::Value8: ByValueSource<Loop, Op, DstValue8>(sk, w, c); break;
    case DstKind::Value16: ByValueSource<Loop, Op, DstValue16>(sk, w, c); break;
    }
}

template <template <class, class, class> class Loop, class Work>
void RunDraw(OpKind op, SrcKind sk, DstKind dk, const Work& w, const DrawContext& c)
{
    switch (op) {
    case OpKind::Alpha: ByDestination<Loop, OpAlpha>(sk, dk, w, c); break;
    case OpKind::Add: ByDestination<Loop, OpAdd>(sk, dk, w, c); break;
    case OpKind::Subtract: ByDestination<Loop, OpSubtract>(sk, dk, w, c); break;
    case OpKind::Multiply: ByDestination<Loop, OpMultiply>(sk, dk, w, c); break;
    case OpKind::Invert: ByDestination<Loop, OpInvert>(sk, dk, w, c); break;
    case OpKind::Replace: ByDestination<Loop, OpReplace>(sk, dk, w, c); break;
    case OpKind::Premultiplied: ByDestination<Loop, OpPremultiplied>(sk, dk, w, c); break;
    case OpKind::AlphaPremultiplied: ByDestination<Loop, OpAlphaPremultiplied>(sk, dk, w, c); break;
    case OpKind::MultiplyFaded: ByDestination<Loop, OpMultiplyFaded>(sk, dk, w, c); break;
    case OpKind::Keep: break;   // the destination stays as it is
    }
}

}  // namespace memimg
