// Cache pixels of a glyph: coverage levels turned into the cache's values (alpha in the
// texture image, bytes or bits in the memory cache), and the edge grown around the glyph
// with the neighbourhood masks.
#include <cstring>
#include <vector>

#include "QzFont.h"

namespace {

// Edge neighbourhoods of radius 2 to 4, row by row, '#' inside.
const char* const kEdgeMask2[] = {".###.", "#####", "#####", "#####", ".###."};
const char* const kEdgeMask3[] = {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."};
const char* const kEdgeMask4[] = {"..#####..", ".#######.", "#########", "#########", "#########",
                                  "#########", "#########", ".#######.", "..#####.."};

void PutPixel(BASEIMAGE* image, int x, int y, uint32_t value)
{
    unsigned char* p = static_cast<unsigned char*>(image->pixels) + static_cast<size_t>(y) * image->pitch +
                       static_cast<size_t>(x) * image->format.bytesPerPixel;
    // Cache images are 16 or 32 bits a pixel; fixed sizes keep the copies inline.
    if (image->format.bytesPerPixel == 4) {
        std::memcpy(p, &value, 4);
    } else {
        const uint16_t half = static_cast<uint16_t>(value);
        std::memcpy(p, &half, 2);
    }
}

// The cache image value of a white pixel with alpha `alpha` (already in the channel's range).
uint32_t WhiteWithAlpha(const PixelFormat& format, uint32_t alpha)
{
    return format.redMask | format.greenMask | format.blueMask | ((alpha << format.alphaShift) & format.alphaMask);
}

// Alpha of a glyph level in the texture cache (top 1, 16 or 64; `edgeType` picks the rule of
// the antialiased edge types at 65 levels).
uint32_t GlyphAlpha(int v, int top, int alphaBits, int edgeType)
{
    if (v <= 0) return 0;
    const uint32_t full = (1u << alphaBits) - 1u;
    if (top == 1) return full;
    if (top == 16) {
        const int shift = alphaBits - 4;
        return shift >= 0 ? static_cast<uint32_t>((v << shift) - 1) : static_cast<uint32_t>(v >> -shift);
    }
    if (edgeType != 0) {
        if (v >= 64) return full;
        return static_cast<uint32_t>(v * 255 / 64) >> (8 - alphaBits);
    }
    const int shift = alphaBits - 6;
    return shift >= 0 ? static_cast<uint32_t>((v - 1) << shift) : static_cast<uint32_t>((v - 1) >> -shift);
}

}  // namespace

int IsInEdgeMask(int radius, int dx, int dy, int memoryCache)
{
    if (dx < -radius || dx > radius || dy < -radius || dy > radius) return 0;
    if (radius == 1) return memoryCache != 0 ? (dx == 0 || dy == 0 ? 1 : 0) : 1;
    const char* const* mask = radius == 2 ? kEdgeMask2 : radius == 3 ? kEdgeMask3 : radius == 4 ? kEdgeMask4 : nullptr;
    if (mask == nullptr) return 1;
    return mask[dy + radius][dx + radius] == '#' ? 1 : 0;
}

void WriteGlyphCoverage(FontRecord* font, const unsigned char* coverage, int w, int h, int top, int x, int y)
{
    const int edge = FontTypeHasEdge(font->type);
    const int r = edge != 0 ? font->edgeSize : 0;
    const int memory = font->useTexture == 0 ? 1 : 0;
    const int bw = w + 2 * r, bh = h + 2 * r;
    if (w <= 0 || h <= 0) return;

    // The glyph (and its edge) in a grid with an r-pixel border.
    std::vector<unsigned char> glyph(static_cast<size_t>(bw) * bh, 0);
    std::vector<unsigned char> edgeLevels(static_cast<size_t>(bw) * bh, 0);
    for (int j = 0; j < h; ++j) {
        std::memcpy(&glyph[static_cast<size_t>(j + r) * bw + r], coverage + static_cast<size_t>(j) * w,
                    static_cast<size_t>(w));
    }
    if (edge != 0) {
        std::vector<signed char> offsets;
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                if (IsInEdgeMask(r, dx, dy, memory) != 0) {
                    offsets.push_back(static_cast<signed char>(dx));
                    offsets.push_back(static_cast<signed char>(dy));
                }
            }
        }
        for (int j = r; j < r + h; ++j) {
            for (int i = r; i < r + w; ++i) {
                const int c = glyph[static_cast<size_t>(j) * bw + i];
                if (c == 0) continue;
                for (size_t k = 0; k < offsets.size(); k += 2) {
                    unsigned char& e = edgeLevels[static_cast<size_t>(j + offsets[k + 1]) * bw + i + offsets[k]];
                    if (top == 1) {
                        e = 1;
                    } else if (memory != 0) {
                        if (c > e) e = static_cast<unsigned char>(c);
                    } else {
                        e = static_cast<unsigned char>(e + ((top - e) * c) / top);
                    }
                }
            }
        }
    }

    if (memory != 0) {
        unsigned char* base = font->memCache;
        const int pitch = font->memCachePitch;
        for (int j = 0; j < bh && y + j < font->cacheHeight; ++j) {
            unsigned char* row = base + static_cast<size_t>(y + j) * pitch;
            for (int i = 0; i < bw && x + i < font->cellSize; ++i) {
                const int v = glyph[static_cast<size_t>(j) * bw + i];
                const int e = edgeLevels[static_cast<size_t>(j) * bw + i];
                const int px = x + i;
                if (font->memCacheBits == 1) {
                    if (v != 0) row[px >> 3] |= static_cast<unsigned char>(0x80 >> (px & 7));
                } else if (top == 1) {
                    row[px] = static_cast<unsigned char>(v != 0 ? 1 : e != 0 ? 2 : 0);
                } else if (edge == 0) {
                    row[px] = static_cast<unsigned char>(v >= 1 ? v - 1 : 0);
                } else {
                    const int low = v >= 1 ? v - 1 : 0;
                    const int high = e >= 1 ? e - 1 : 0;
                    row[px] = static_cast<unsigned char>(high << 4 | low);
                }
            }
        }
        return;
    }

    BASEIMAGE* image = &font->cacheImage;
    const PixelFormat& format = image->format;
    const int alphaBits = format.alphaBits;
    const int limitX = font->cacheWidth, limitY = font->cacheHeight;
    // The cache value of every level (top is at most 64), worked out once for the glyph.
    uint32_t glyphValue[65], edgeValue[65];
    for (int v = 0; v <= top; ++v) {
        glyphValue[v] = WhiteWithAlpha(format, GlyphAlpha(v, top, alphaBits, edge));
        uint32_t edgeAlpha = top == 1 ? (v != 0 ? (1u << alphaBits) - 1u : 0)
                                      : GlyphAlpha(v, top, alphaBits, top == 16 ? 0 : 1);
        edgeValue[v] = WhiteWithAlpha(format, edgeAlpha);
    }
    const uint32_t noEdge = WhiteWithAlpha(format, 0);
    for (int j = 0; j < bh && y + j < limitY; ++j) {
        for (int i = 0; i < bw && x + i < limitX; ++i) {
            const int v = glyph[static_cast<size_t>(j) * bw + i];
            PutPixel(image, x + i, y + j, glyphValue[v]);
            if (edge == 0) continue;
            // Where the glyph is fully covered the edge is transparent.
            const int e = edgeLevels[static_cast<size_t>(j) * bw + i];
            PutPixel(image, limitX + x + i, y + j, v < top ? edgeValue[e] : noEdge);
        }
    }
}
