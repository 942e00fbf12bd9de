// Software image surfaces: the pieces every drawing routine shares (pairing of source and
// destination kinds, the context of the current settings, the clip rectangle, the blend
// image check).
#include <cstring>

#include "QzMemImgDrawCommon.h"

namespace memimg {

namespace {

int ConstAlphaOfMode(int mode, int param)
{
    return mode == 0 || mode == 6 || mode == 7 || mode == 14 ? 255 : param;
}

// Modes that write the source as it is (or nothing): the only ones an index can take.
bool ModeKeepsIndices(int mode)
{
    return mode == 0 || mode == 6 || mode == 7 || mode == 8 || mode == 14;
}

}  // namespace

OpKind OpOfMode(int mode)
{
    switch (mode) {
    case 2: case 5: case 13: return OpKind::Add;
    case 3: return OpKind::Subtract;
    case 4: return OpKind::Multiply;
    case 10: return OpKind::AlphaPremultiplied;
    case 11: return OpKind::MultiplyFaded;
    case 8: return OpKind::Keep;
    case 9: return OpKind::Invert;
    case 14: return OpKind::Replace;
    case 15: return OpKind::Premultiplied;
    default: return OpKind::Alpha;   // 0, 1, 6, 7, 12
    }
}

OpKind CurrentOp()
{
    int mode, param;
    GetMemImgBlendMode(&mode, &param);
    return OpOfMode(mode);
}

bool PairKinds(const MemImgBody* d, const MemImgBody* s, DstKind* dk, SrcKind* sk)
{
    if (d->paletteFlag != 0) {
        int mode, param;
        GetMemImgBlendMode(&mode, &param);
        if (!ModeKeepsIndices(mode)) return false;
        *dk = DstKind::Value8;
        if (s == nullptr) {
            *sk = SrcKind::Solid;
            return true;
        }
        // Indices mean the same colours only under the same palette.
        if (s->paletteFlag == 0 || std::memcmp(s->palette, d->palette, 256 * sizeof(uint32_t)) != 0) return false;
        *sk = SrcKind::Value8;
        return true;
    }
    if (d->type >= 2) {
        *dk = d->type == 2 ? DstKind::Value8 : DstKind::Value16;
        if (s == nullptr) *sk = SrcKind::Solid;
        else if (s->type == 2) *sk = SrcKind::Value8;
        else if (s->type == 3) *sk = SrcKind::Value16;
        else return false;   // a colour has no value: TransferBaseImageToMemImg picks a channel
        return true;
    }
    *dk = d->type == 1 ? DstKind::C8888 : (d->alphaFlag != 0 ? DstKind::C565Alpha : DstKind::C565);
    if (s == nullptr) *sk = SrcKind::Solid;
    else if (s->type >= 2) return false;   // a value has no colour
    else if (s->paletteFlag != 0) *sk = s->type == 1 ? SrcKind::Palette888 : SrcKind::Palette565;
    else if (s->type == 1) *sk = s->alphaFlag != 0 ? SrcKind::C8888Alpha : SrcKind::C8888;
    else *sk = s->alphaFlag != 0 ? SrcKind::C565Alpha : SrcKind::C565;
    return true;
}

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
    c.solidValue = 0;
    c.blendGraph = nullptr;
    c.blendBytes = 1;
    c.blendTop = 0;
    return c;
}

void SplitColor(const MemImgBody* b, uint32_t color, DrawContext* c)
{
    if (b->paletteFlag != 0 || b->type == 2) {
        c->solidValue = static_cast<int>(color & 0xFF);
    } else if (b->type == 3) {
        c->solidValue = static_cast<int>(color & 0xFFFF);
    } else if (b->type == 0) {
        Split565(color, &c->solidR, &c->solidG, &c->solidB);
    } else {
        Split888(color, &c->solidR, &c->solidG, &c->solidB);
    }
}

// The blend image must be a single-channel store covering the source view; a palette
// destination cannot fade indices.
bool UseBlendImage(const MEMIMG* blendImage, const MEMIMG* source, const MemImgBody* destination, DrawContext* c)
{
    if (blendImage == nullptr) return true;
    if (IsValidMemImg(blendImage) == 0 || source == nullptr || destination->paletteFlag != 0) return false;
    const MemImgBody* b = blendImage->body;
    if (b->type < 2 || blendImage->width < source->width || blendImage->height < source->height) return false;
    c->blendGraph = MemImgBlendGraphTable();
    c->blendBytes = b->type == 2 ? 1 : 2;
    // A type 3 value is read by its top byte, wherever the byte order puts it.
    const uint16_t top = 0xFF00;
    unsigned char bytes[2];
    std::memcpy(bytes, &top, 2);
    c->blendTop = c->blendBytes == 1 ? 0 : (bytes[0] == 0xFF ? 0 : 1);
    return true;
}

}  // namespace memimg
