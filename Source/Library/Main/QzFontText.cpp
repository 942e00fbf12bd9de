// Text drawing and measuring: the text engine that lays the characters of a string on a pen
// line and either queues each cached glyph as one textured rectangle (texture cache) or
// writes its pixels into the software target (memory cache), and the central entry points.
#include <cmath>
#include <cstring>

#include "QzDrawState.h"
#include "QzFont.h"
#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzMemImgBlend.h"
#include "QzScreen.h"

namespace {

// Same lead | trail << 8 encoding as in the rasteriser.
constexpr uint16_t kFullWidthSpace = 0x4081;

struct TextColors {
    int r, g, b;         // text colour after the brightness
    int er, eg, eb;      // edge colour after the brightness
};

TextColors PrepareColors(unsigned int color, unsigned int edgeColor)
{
    // Brightness is packed as 0xRRGGBB and scales each channel, e.g. red 200 at brightness 128
    // gives 200 x 128 / 255 = 100.
    const uint32_t bright = GetDrawBright();
    const int br = static_cast<int>(bright >> 16 & 0xFF), bg = static_cast<int>(bright >> 8 & 0xFF),
              bb = static_cast<int>(bright & 0xFF);
    TextColors c{};
    SplitScreenColor(color, &c.r, &c.g, &c.b);
    SplitScreenColor(edgeColor, &c.er, &c.eg, &c.eb);
    c.r = c.r * br / 255;
    c.g = c.g * bg / 255;
    c.b = c.b * bb / 255;
    c.er = c.er * br / 255;
    c.eg = c.eg * bg / 255;
    c.eb = c.eb * bb / 255;
    return c;
}

// One glyph rectangle of the cache texture onto four corners (top-left, top-right,
// bottom-left, bottom-right, in pixel-edge coordinates), queued in the batch.
int QueueGlyphQuad(int graphHandle, int srcX, int srcY, int width, int height, const float* xs, const float* ys)
{
    GraphRecord* graph = GetGraphRecord(graphHandle);
    // Needs a graph with a set and at least one tile; only the first tile is used, so the cache
    // must lie in one texture.
    if (graph == nullptr || graph->set == nullptr || graph->tileCount < 1) return -1;
    const DrawTile& tile = GraphTiles(graph)[0];
    if (tile.tile == nullptr || tile.tile->texture == nullptr) return -1;
    // Drawn with transparency always, adding texture alpha or alpha test as the graph's kind asks.
    int flags = kDrawTransparent;
    if (graph->set->kind.alpha != 0) flags |= kDrawTextureAlpha;
    if (graph->set->kind.alphaTest != 0) flags |= kDrawTextureAlphaTest;
    BeginSceneIfClosed();
    PrepareDrawState(tile.tile->texture, flags);
    const float tw = static_cast<float>(tile.tile->textureWidth), th = static_cast<float>(tile.tile->textureHeight);
    // Texture coordinates: the graph's image position within the tile plus the cell offset, over
    // the texture size.
    const float u0 = static_cast<float>(graph->imageX - tile.tile->x + srcX) / tw;
    const float v0 = static_cast<float>(graph->imageY - tile.tile->y + srcY) / th;
    const float u1 = u0 + static_cast<float>(width) / tw, v1 = v0 + static_cast<float>(height) / th;
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    VertexTex2D* v = ReserveTexturedVertices(6);
    const uint32_t diffuse = GetDrawDiffuse();
    // Two triangles, 0-1-2 and 3-2-1, cover the quad's four corners.
    static const int kOrder[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        // The vertex colour is the current diffuse, which the caller sets through SetDrawBright
        // before each quad.
        v[i] = VertexTex2D{xs[k], ys[k], kDepth2D, 1.0f, diffuse, us[k], vs[k]};
    }
    CommitVertices(6);
    return 0;
}

// The colour and alpha (0-255, 255 full) one memory-cache value gives.
struct GlyphPixel {
    int r, g, b, alpha;
};

GlyphPixel MemoryGlyphPixel(int type, int value, const TextColors& c)
{
    GlyphPixel p{c.r, c.g, c.b, 0};
    switch (type) {
    case FontTypeNormal:
        // Plain types store one bit per pixel, drawn opaque or not at all.
        p.alpha = value != 0 ? 255 : 0;
        break;
    case FontTypeEdge:
        p.alpha = value != 0 ? 255 : 0;
        // Edge type: value 2 marks an edge pixel, which takes the edge colour.
        if (value == 2) p.r = c.er, p.g = c.eg, p.b = c.eb;
        break;
    case FontTypeAntialiased: case FontTypeAntialiased4x4: case FontTypeAntialiased8x8:
        // Each level adds 16 to alpha, e.g. level 8 gives 128.
        p.alpha = 16 * value;
        break;
    default: {
        // Glyph level in the low four bits, edge level in the high four.
        const int gl = value & 0x0F, h = value >> 4;
        if (gl == 15) {
            p.alpha = 255;
        } else if (gl == 0 && h > 0) {
            p.r = c.er, p.g = c.eg, p.b = c.eb;
            p.alpha = 16 * h;
        } else if (gl != 0 || h != 0) {
            // Glyph levels add 16 each and the edge fills part of the rest; e.g. gl = 5, h = 10
            // gives a = 180, k = 113, so the colour lies 113/256 of the way from the edge colour
            // to the text colour.
            const int a = 16 * gl + (15 - gl) * h;
            const int k = 16 * gl * 256 / a;
            p.r = c.er + (c.r - c.er) * k / 256;
            p.g = c.eg + (c.g - c.eg) * k / 256;
            p.b = c.eb + (c.b - c.eb) * k / 256;
            p.alpha = a;
        }
        break;
    }
    }
    return p;
}

// Puts one glyph pixel into a software image pixel. Images with alpha take the colour and
// the alpha as they are (the work images, cleared beforehand); the others blend the colour
// in by its alpha the way the software image layer's alpha blend does.
void PutGlyphPixel(unsigned char* p, const MemImgBody* body, const GlyphPixel& s)
{
    // Type 1 is 32-bit; all others reaching here are 16-bit.
    if (body->type == 1) {
        uint32_t d = 0;
        std::memcpy(&d, p, 4);
        if (body->alphaFlag != 0) {
            // Images with alpha are overwritten with the colour and alpha.
            d = static_cast<uint32_t>(s.alpha) << 24 | static_cast<uint32_t>(s.r << 16 | s.g << 8 | s.b);
        } else {
            int dr = 0, dg = 0, db = 0;
            memimg::Split888(d, &dr, &dg, &db);
            // Blend toward the text colour by alpha, e.g. dr = 0, s.r = 255, alpha 128 gives 128;
            // the destination's top byte is kept.
            const int nr = dr + s.alpha * (s.r - dr) / 255, ng = dg + s.alpha * (s.g - dg) / 255,
                      nb = db + s.alpha * (s.b - db) / 255;
            d = (d & 0xFF000000u) | static_cast<uint32_t>(nr << 16 | ng << 8 | nb);
        }
        std::memcpy(p, &d, 4);
        return;
    }
    if (body->alphaFlag != 0) {
        // 5-6-5 colour, then the alpha byte, then a spare byte.
        const uint32_t d = memimg::Pack565(s.r, s.g, s.b) | static_cast<uint32_t>(s.alpha) << 16;
        std::memcpy(p, &d, 4);
        return;
    }
    uint16_t d = 0;
    std::memcpy(&d, p, 2);
    int dr = 0, dg = 0, db = 0;
    memimg::Split565(d, &dr, &dg, &db);
    d = static_cast<uint16_t>(memimg::Pack565(dr + s.alpha * (s.r - dr) / 255, dg + s.alpha * (s.g - dg) / 255,
                                              db + s.alpha * (s.b - db) / 255));
    std::memcpy(p, &d, 2);
}

// Writes one cached glyph of the memory cache into a software image at (gx, gy) (vertical:
// turned a quarter clockwise with its top-left corner at (gx, gy)), clipped to `clip`.
void WriteMemoryGlyph(MEMIMG* target, const FontRecord* font, const GlyphSlot* slot, int gx, int gy, int vertical,
                      const ImageRect& clip, const TextColors& c, int transparent)
{
    const MemImgBody* body = target->body;
    // Only types 0 and 1 without a palette are written; any other target is left untouched.
    if (body->type > 1 || body->paletteFlag != 0) return;
    int x0 = 0, y0 = 0;
    FontCellOrigin(font, slot->index, &x0, &y0);
    const int bytes = MemImgBytesPerPixelOf(target);
    const int pitch = body->pitch;
    for (int j = 0; j < slot->height; ++j) {
        // memCacheBits 1 means one bit per pixel, most significant bit first; otherwise one byte
        // per pixel.
        const unsigned char* row = font->memCache + static_cast<size_t>(y0 + j) * font->memCachePitch;
        for (int i = 0; i < slot->width; ++i) {
            int value = 0;
            if (font->memCacheBits == 1) {
                value = (row[(x0 + i) >> 3] >> (7 - ((x0 + i) & 7))) & 1;
            } else {
                value = row[x0 + i];
            }
            // Vertical: glyph pixel (i, j) goes to (gx - j, gy + i), so glyph rows run leftward
            // and columns downward.
            const int px = vertical != 0 ? gx - j : gx + i;
            const int py = vertical != 0 ? gy + i : gy + j;
            // Pixels outside the clip rectangle or the image are skipped.
            if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom) continue;
            if (px < 0 || py < 0 || px >= target->width || py >= target->height) continue;
            unsigned char* p = target->pixels + static_cast<size_t>(py) * pitch + static_cast<size_t>(px) * bytes;
            const GlyphPixel s = MemoryGlyphPixel(font->type, value, c);
            // A fully clear pixel is zeroed in opaque mode and left as it is in transparent mode.
            if (s.alpha == 0) {
                if (transparent == 0) std::memset(p, 0, static_cast<size_t>(bytes));
                continue;
            }
            PutGlyphPixel(p, body, s);
        }
    }
}

}  // namespace

int RenderTextCore(int draw, int x, int y, int scaled, double scaleX, double scaleY, const char* text, unsigned int color,
                   MEMIMG* destination, const ImageRect* clip, int transparent, int handle, unsigned int edgeColor,
                   int byteCount, int vertical, int* sizeX, int* sizeY)
{
    // Uses the default cache-failure message.
    return RenderTextCoreLogging("テキストキャッシュの作成に失敗しました", draw, x, y, scaled, scaleX, scaleY, text, color,
                                 destination, clip, transparent, handle, edgeColor, byteCount, vertical, sizeX, sizeY);
}

int RenderTextCoreLogging(const char* cacheFailMessage, int draw, int x, int y, int scaled, double scaleX,
                          double scaleY, const char* text, unsigned int color, MEMIMG* destination,
                          const ImageRect* clip, int transparent, int handle, unsigned int edgeColor, int byteCount,
                          int vertical, int* sizeX, int* sizeY)
{
    if (IsDrawingSuppressed() != 0 || IsGraphicsDeviceCreated() == 0) return -1;
    FontRecord* font = GetFontRecord(handle);
    if (font == nullptr) return -1;
    // Scaling works only with the texture cache; otherwise everything is laid at scale 1.
    if (scaled == 0 || font->useTexture == 0) {
        scaleX = scaleY = 1.0;
        scaled = 0;
    }
    // Half the height correction, scaled across the line, e.g. correction 6 and scaleY 1.5 give 9
    // / 2 = 4, so y moves up by 4.
    const int correction = static_cast<int>(font->heightCorrection * (vertical != 0 ? scaleX : scaleY)) / 2;
    if (vertical != 0) {
        x += correction;
    } else {
        y -= correction;
    }
    // The pen runs along the line: with scaleY when vertical, scaleX otherwise.
    const double penScale = vertical != 0 ? scaleY : scaleX;
    const TextColors colors = PrepareColors(color, edgeColor);
    // Empty text returns 0 and leaves sizeX and sizeY untouched.
    if (text == nullptr || text[0] == '\0') return 0;

    GlyphCodeList list;
    // Missing glyphs are made in one batch before laying out; the loop still falls back to
    // FindOrRasteriseGlyph per character.
    if (CacheStringGlyphs(byteCount, text, font, &list) != 0) return -1;
    double pen = 0.0;
    int result = 0;
    const int edge = FontTypeHasEdge(font->type);
    // Edge and text colours go through the draw brightness, so the caller's value is saved and
    // restored after the loop.
    const uint32_t savedBright = GetDrawBright();
    for (int i = 0; i < list.count; ++i) {
        const uint16_t code = list.codes[i];
        GlyphSlot* slot = FindOrRasteriseGlyph(font, code);
        // The record is fetched again after each lookup; when the handle no longer resolves the
        // loop ends with -1.
        font = GetFontRecord(handle);
        if (slot == nullptr || font == nullptr) {
            LogAdd(cacheFailMessage);
            result = -1;
            break;
        }
        // Spaces and empty glyphs only move the pen.
        const bool blank = code == 0x20 || code == kFullWidthSpace || (slot->width == 0 && slot->height == 0);
        if (draw != 0 && !blank) {
            int x0 = 0, y0 = 0;
            FontCellOrigin(font, slot->index, &x0, &y0);
            if (font->useTexture != 0) {
                // Skips the cell's one-pixel texture margin.
                x0 += 1;
                y0 += 1;
                float xs[4], ys[4];
                if (vertical != 0) {
                    // Vertical: the glyph's top lies at x + (cellHeight - yOffset) x scaleX and
                    // its rows run leftward, its columns along the pen.
                    const double X1 = x + (font->cellHeight - slot->yOffset) * scaleX;
                    const double Y1 = y + pen + slot->xOffset * scaleY;
                    // Top-left, top-right, bottom-left, bottom-right of the glyph, turned.
                    const double cx[4] = {X1, X1, X1 - slot->height * scaleX, X1 - slot->height * scaleX};
                    const double cy[4] = {Y1, Y1 + slot->width * scaleY, Y1, Y1 + slot->width * scaleY};
                    for (int k = 0; k < 4; ++k) {
                        // All three branches shift corners by half a pixel before queueing.
                        xs[k] = static_cast<float>(cx[k] - 0.5);
                        ys[k] = static_cast<float>(cy[k] - 0.5);
                    }
                } else if (scaled != 0) {
                    const double left = x + pen + slot->xOffset * scaleX, topY = y + slot->yOffset * scaleY;
                    const double right = left + slot->width * scaleX, bottom = topY + slot->height * scaleY;
                    const double cx[4] = {left, right, left, right}, cy[4] = {topY, topY, bottom, bottom};
                    for (int k = 0; k < 4; ++k) {
                        xs[k] = static_cast<float>(cx[k] - 0.5);
                        ys[k] = static_cast<float>(cy[k] - 0.5);
                    }
                } else {
                    // Unscaled: whole-pixel corners with the pen truncated.
                    const int left = x + static_cast<int>(pen) + slot->xOffset, topY = y + slot->yOffset;
                    const int cx[4] = {left, left + slot->width, left, left + slot->width};
                    const int cy[4] = {topY, topY, topY + slot->height, topY + slot->height};
                    for (int k = 0; k < 4; ++k) {
                        xs[k] = static_cast<float>(cx[k]) - 0.5f;
                        ys[k] = static_cast<float>(cy[k]) - 0.5f;
                    }
                }
                // The edge quad is queued first from the edge cache graph in the edge colour, then
                // the glyph on top from the same cell position.
                if (edge != 0) {
                    SetDrawBright(static_cast<uint32_t>(colors.er << 16 | colors.eg << 8 | colors.eb));
                    QueueGlyphQuad(font->edgeCacheGraph, x0, y0, slot->width, slot->height, xs, ys);
                }
                SetDrawBright(static_cast<uint32_t>(colors.r << 16 | colors.g << 8 | colors.b));
                QueueGlyphQuad(font->cacheGraph, x0, y0, slot->width, slot->height, xs, ys);
            } else if (destination != nullptr) {
                // Vertical memory writes start at the glyph's rightmost column, one left of x +
                // cellHeight - yOffset.
                const int gx = vertical != 0 ? x + font->cellHeight - slot->yOffset - 1
                                             : x + static_cast<int>(pen) + slot->xOffset;
                const int gy = vertical != 0 ? y + static_cast<int>(pen) + slot->xOffset : y + slot->yOffset;
                // Without a clip the whole destination is used.
                const ImageRect whole{0, 0, destination->width, destination->height};
                WriteMemoryGlyph(destination, font, slot, gx, gy, vertical, clip != nullptr ? *clip : whole, colors,
                                 transparent);
            }
        }
        // e.g. advance 10, spacing 2, scale 1.5 add 18 to the pen.
        pen += (slot->advance + font->spacing) * penScale;
    }
    if (draw != 0 && font != nullptr && font->useTexture != 0) SetDrawBright(savedBright);
    FreeGlyphCodeList(&list);
    if (result != 0) return -1;
    if (font != nullptr) {
        // Vertical: the width is the cell height and the height the pen length; horizontal the
        // other way round.
        if (sizeX != nullptr) *sizeX = vertical != 0 ? font->cellHeight : static_cast<int>(pen);
        if (sizeY != nullptr) *sizeY = vertical != 0 ? static_cast<int>(pen) : font->cellHeight;
    }
    // The pen length in pixels, truncated, whether drawing or only measuring.
    return static_cast<int>(pen);
}

namespace {

// Fills a box with white under subtraction at full strength, which inverts it; the program's
// brightness and blend parameter are kept.
void InvertTextBox(int x1, int y1, int x2, int y2, int param)
{
    const uint32_t bright = GetDrawBright();
    SetDrawBright(0xFFFFFFu);
    SetDrawBlendMode(3, 255);
    DrawFilledBox(x1, y1, x2, y2, MakeScreenColor(255, 255, 255));
    SetDrawBlendMode(3, param);
    SetDrawBright(bright);
}

int DrawTextCommon(int x, int y, int scaled, double scaleX, double scaleY, const char* text, unsigned int color,
                   int handle, unsigned int edgeColor, int vertical)
{
    if (text == nullptr || text[0] == '\0' || IsDrawingSuppressed() != 0) return 0;
    // A non-zero result here ends with 0 and nothing drawn.
    if (GetDrawArea(nullptr, nullptr, nullptr, nullptr) != 0) return 0;
    FontRecord* font = GetFontRecord(handle);
    // An invalid handle returns what LogAdd returns.
    if (font == nullptr) return LogAdd("フォントハンドル値が異常です\n");
    if (GetAppActive() == 0) {
        // After waiting, the handle is looked up again; if it no longer resolves, -1.
        WaitWhileInactive();
        font = GetFontRecord(handle);
        if (font == nullptr) return -1;
    }
    int area[4];
    GetDrawArea(&area[0], &area[1], &area[2], &area[3]);
    if (font->useTexture != 0) {
        // A stale cache texture is made again before any glyph is queued from it.
        if (font->cacheTextureStale != 0) {
            CreateFontCacheTexture(font);
            font = GetFontRecord(handle);
            if (font == nullptr) return -1;
        }
        const ImageRect clip{area[0], area[1], area[2], area[3]};
        int mode = 0, param = 0;
        GetDrawBlendMode(&mode, &param);
        // Any mode other than subtraction, or a device with native subtraction, draws directly.
        if (mode != 3 || g_device.nativeSubtractBlend != 0) {
            const int r = RenderTextCore(1, x, y, scaled, scaleX, scaleY, text, color, nullptr, &clip, 1, handle,
                                         edgeColor, -1, vertical, nullptr, nullptr);
            return r < 0 ? -1 : 0;
        }
        // Subtraction on a device without it: invert the text's box, add, invert it again.
        const int c = scaled != 0 ? 0 : font->heightCorrection / 2;
        const int extent = (scaled != 0 ? static_cast<int>(scaleY * font->size) : font->size) + 3;
        const int x1 = vertical != 0 ? x + c : x, y1 = vertical != 0 ? y : y - c;
        const int x2 = vertical != 0 ? x + c + extent : area[2], y2 = vertical != 0 ? area[3] : y - c + extent;
        // A box starting at or past the area's right edge draws nothing.
        if (x1 >= area[2]) return 0;
        // Invert, add, invert gives subtraction: dest 200 and text 50 give 55, then 105, then 150
        // = 200 - 50.
        InvertTextBox(x1, y1, x2, y2, param);
        SetDrawBlendMode(5, param);
        const int r = RenderTextCore(1, x, y, scaled, scaleX, scaleY, text, color, nullptr, &clip, 1, handle,
                                     edgeColor, -1, vertical, nullptr, nullptr);
        SetDrawBlendMode(3, param);
        InvertTextBox(x1, y1, x2, y2, param);
        return r < 0 ? -1 : 0;
    }
    // Fonts with a memory cache are drawn by DrawTextMemoryPath.
    return DrawTextMemoryPath(x, y, scaled, scaleX, scaleY, text, color, handle, edgeColor, vertical);
}

}  // namespace

int DrawTextToHandle(int x, int y, const char* text, unsigned int color, int font, unsigned int edgeColor, int vertical)
{
    // Unscaled drawing: scale 1 on both axes.
    return DrawTextCommon(x, y, 0, 1.0, 1.0, text, color, font, edgeColor, vertical);
}

int DrawTextScaledToHandle(int x, int y, double scaleX, double scaleY, const char* text, unsigned int color, int font,
                           unsigned int edgeColor, int vertical)
{
    return DrawTextCommon(x, y, 1, scaleX, scaleY, text, color, font, edgeColor, vertical);
}

int MeasureTextToHandle(const char* text, int byteCount, int font, int vertical)
{
    // The handle is checked before the text, so a bad handle gives -1 even for null text.
    if (GetFontRecord(font) == nullptr) return -1;
    if (text == nullptr) return 0;
    // draw = 0 lays out without output; the result is the pen length.
    return RenderTextCore(0, 0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, 0, font, 0, byteCount, vertical, nullptr,
                          nullptr);
}

int MeasureTextScaledToHandle(double scale, const char* text, int byteCount, int font, int vertical)
{
    if (GetFontRecord(font) == nullptr) return -1;
    if (text == nullptr) return 0;
    if (text[0] == '\0') return 0;
    // Measuring keeps the scale as the horizontal factor only.
    FontRecord* record = GetFontRecord(font);
    GlyphCodeList list;
    if (CacheStringGlyphs(byteCount, text, record, &list) != 0) return -1;
    double pen = 0.0;
    int result = 0;
    for (int i = 0; i < list.count; ++i) {
        // Looked up afresh each step; a lost handle ends the loop with -1.
        record = GetFontRecord(font);
        GlyphSlot* slot = record != nullptr ? FindOrRasteriseGlyph(record, list.codes[i]) : nullptr;
        if (slot == nullptr) {
            LogAdd("テキストキャッシュの作成に失敗しました");
            result = -1;
            break;
        }
        // Vertical text ignores scale, e.g. advance 10 and spacing 0 give 10 whatever the scale.
        pen += (slot->advance + record->spacing) * (vertical != 0 ? 1.0 : scale);
    }
    FreeGlyphCodeList(&list);
    return result != 0 ? -1 : static_cast<int>(pen);
}

int GetGlyphMetricsToHandle(int handle, const char* text, int* xOffset, int* yOffset, int* advance, int* width,
                            int* height)
{
    FontRecord* font = GetFontRecord(handle);
    // Only the first character of text is measured.
    if (font == nullptr || text == nullptr || text[0] == '\0') return -1;
    GlyphCodeList list;
    if (CacheStringGlyphs(-1, text, font, &list) != 0) return -1;
    // Only the first code is needed, so the list is freed at once.
    const uint16_t code = list.codes[0];
    FreeGlyphCodeList(&list);
    font = GetFontRecord(handle);
    // -1 when the glyph is not cached after the call or the handle is gone.
    if (font == nullptr || font->glyphIndex[code].present == 0) return -1;
    const GlyphSlot* slot = font->glyphIndex[code].slot;
    if (xOffset != nullptr) *xOffset = slot->xOffset;
    if (yOffset != nullptr) *yOffset = slot->yOffset;
    if (advance != nullptr) *advance = slot->advance;
    if (width != nullptr) *width = slot->width;
    if (height != nullptr) *height = slot->height;
    return 0;
}
