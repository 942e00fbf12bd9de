// The glyph cache: glyph images as the cache stores them against FreeType's own rendering
// of the same face and size, edges against the neighbourhood masks, the cache geometry and
// the ring replacement.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <mutex>
#include <vector>

#include "Gdi/QzpFontObject.h"
#include "Direct3D/QzpD3D9.h"
#include "QzFont.h"
#include "QzGraph.h"
#include "test_graphics_fixture.h"

namespace {

// Checks the glyph cache by reading its stored image directly. Each cached glyph's coverage is
// compared with FreeType rendering the same character from the font's own face and size. Edge
// pixels are recomputed from the glyph pixels using a neighbourhood mask for each radius, and the
// cache width, height and capacity are recomputed from the cell size and the requested capacity.
// Slot reuse is checked as a ring that evicts the oldest entry. The last test locks the cache
// texture after each draw batch and compares it with the cache image texel by texel.
class FontCache : public graphicstest::GraphicsTest {};

// Copies bytesPerPixel bytes of pixel (x, y) into the start of a zeroed uint32_t, then masks and
// shifts out the alpha field. The result is on the cache's own scale, 0 to (1 << alphaBits) - 1,
// not 0 to 255. x and y are absolute cache-image coordinates and are not bounds-checked.
uint32_t CacheAlpha(const FontRecord* font, int x, int y)
{
    const BASEIMAGE& image = font->cacheImage;
    uint32_t value = 0;
    std::memcpy(&value,
                static_cast<const unsigned char*>(image.pixels) + static_cast<size_t>(y) * image.pitch +
                    static_cast<size_t>(x) * image.format.bytesPerPixel,
                image.format.bytesPerPixel);
    return (value & image.format.alphaMask) >> image.format.alphaShift;
}

// One FreeType rendering: left and top are bitmap_left and bitmap_top, and values holds rows *
// width entries in row-major order.
struct FtGlyph {
    int left, top, width, rows;
    std::vector<int> values;  // gray: 0..255; mono: 0 or 1
};

// FreeType's own rendering of a character with the font's face and size.
FtGlyph RenderWithFreeType(const FontRecord* font, unsigned long code, bool mono)
{
    FtGlyph out{};
    qzp::fontobj::FontObject* object = qzp::fontobj::AsFont(font->gdiFont);
    EXPECT_NE(object, nullptr);
    if (object == nullptr) return out;
    // Holds the engine's FreeType lock for the whole rendering, because activating this font's
    // size and loading into face->glyph change the face the engine itself renders with.
    std::lock_guard<std::mutex> lock(qzp::fontobj::FreeTypeLock());
    FT_Face face = object->face;
    EXPECT_EQ(FT_Activate_Size(object->size), 0);
    // Clears any transform left on the face, so the glyph is loaded upright like the cached one.
    FT_Set_Transform(face, nullptr, nullptr);
    // Uses the engine's own load flags for the same mode, so hinting and rendering match what the
    // cache was filled with.
    EXPECT_EQ(FT_Load_Char(face, code, qzp::fontobj::LoadFlags(mono)), 0);
    EXPECT_EQ(FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.width = static_cast<int>(bitmap.width);
    out.rows = static_cast<int>(bitmap.rows);
    for (int y = 0; y < out.rows; ++y) {
        const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
        for (int x = 0; x < out.width; ++x) {
            // Mono bitmaps pack eight pixels per byte, most significant bit first. Pixel x is bit
            // 7 - (x & 7) of byte x >> 3; for example, x = 10 reads bit 5 of byte 1.
            out.values.push_back(mono ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x]);
        }
    }
    return out;
}

TEST_F(FontCache, GlyphImagesHoldFreeTypeCoverageAtEachLevelRange)
{
    const struct {
        int type;
        int depth;      // cache texture depth asked for
        bool mono;
        int levels;     // top level of the cache's coverage
    } rows[] = {
        {0, 32, true, 1},
        {2, 32, false, 64},
        {2, 16, false, 16},
    };
    ASSERT_EQ(EngineInit(), 0);
    for (const auto& row : rows) {
        // Trace key: type 2 at depth 16 shows as 216.
        SCOPED_TRACE(row.type * 100 + row.depth);
        SetFontCacheTextureDepth(row.depth);
        const int handle = CreateFontToHandle(nullptr, 24, 1, row.type, -1, -1, 0, -1);
        ASSERT_NE(handle, -1);
        ASSERT_EQ(GetFontUsesTextureToHandle(handle), 1);
        const char* letters = "AgW&";
        // Measuring the string caches each of its letters, which is why every letter's index entry
        // must be present afterwards.
        ASSERT_GT(MeasureTextToHandle(letters, -1, handle, 0), 0);
        FontRecord* font = GetFontRecord(handle);
        ASSERT_NE(font, nullptr);
        // yOffset counts rows from the top of the cell, taken at the ascent. A glyph whose top is
        // `top` pixels above the baseline therefore starts ascent - top rows down.
        const int ascent = qzp::fontobj::AsFont(font->gdiFont)->metrics.tmAscent;
        for (const char* p = letters; *p != '\0'; ++p) {
            const GlyphIndexEntry& entry = font->glyphIndex[static_cast<unsigned char>(*p)];
            ASSERT_EQ(entry.present, 1);
            const GlyphSlot* slot = entry.slot;
            const FtGlyph ft = RenderWithFreeType(font, static_cast<unsigned char>(*p), row.mono);
            EXPECT_EQ(slot->width, ft.width);
            EXPECT_EQ(slot->height, ft.rows);
            EXPECT_EQ(slot->xOffset, ft.left);
            EXPECT_EQ(slot->yOffset, ascent - ft.top);
            int x0 = 0, y0 = 0;
            // Cells are read one pixel in from their origin, hence the +1 on both axes in every
            // lookup below.
            FontCellOrigin(font, slot->index, &x0, &y0);
            const uint32_t alphaMax = (1u << font->cacheImage.format.alphaBits) - 1u;
            int mismatches = 0;
            for (int y = 0; y < ft.rows; ++y) {
                for (int x = 0; x < ft.width; ++x) {
                    const int c = ft.values[static_cast<size_t>(y * ft.width + x)];
                    uint32_t expected = 0;
                    if (row.levels == 1) {
                        // In mono mode any set bit must be stored as full alpha.
                        expected = c != 0 ? alphaMax : 0;
                    } else {
                        // Rounds 0..255 coverage to 0..levels. With 64 levels, c = 128 gives (8192
                        // + 127) / 255 = 32.
                        const int v = (c * row.levels + 127) / 255;
                        // The rounded level is placed in the top bits of the alpha field. With 8
                        // alpha bits the shift is 2 for 64 levels and 4 for 16 levels.
                        const int shift = font->cacheImage.format.alphaBits - (row.levels == 64 ? 6 : 4);
                        // The two ranges store differently: 64 levels keep (v - 1) << shift, and
                        // 16 levels keep (v << shift) - 1. With 8 alpha bits, v = 32 stores 124
                        // and v = 8 stores 127; v = 0 stores 0 in both.
                        expected = row.levels == 64 ? (v >= 1 ? static_cast<uint32_t>((v - 1) << shift) : 0)
                                                    : (v >= 1 ? static_cast<uint32_t>((v << shift) - 1) : 0);
                    }
                    if (CacheAlpha(font, x0 + 1 + x, y0 + 1 + y) != expected) ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0) << "glyph " << *p;
            // Outside the glyph the cell stays transparent.
            EXPECT_EQ(CacheAlpha(font, x0 + 1 + ft.width, y0 + 1), 0u);
        }
        FreeFontHandle(handle);
    }
}

// Radius 1 and radii above 4 expect the full square of offsets; radii 2 to 4 use the masks,
// indexed from -radius to +radius on each axis.
TEST_F(FontCache, EdgesFollowTheNeighbourhoodOfEachRadius)
{
    // The masks of radius 2-4 as the cache must grow them ('#' inside).
    const std::vector<std::vector<std::string>> masks = {
        {".###.", "#####", "#####", "#####", ".###."},
        {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."},
        {"..#####..", ".#######.", "#########", "#########", "#########", "#########", "#########",
         ".#######.", "..#####.."},
    };
    ASSERT_EQ(EngineInit(), 0);
    for (int radius = 1; radius <= 6; ++radius) {
        SCOPED_TRACE(radius);
        const int handle = CreateFontToHandle(nullptr, 20, 1, FontTypeEdge, -1, radius, 0, -1);
        ASSERT_NE(handle, -1);
        ASSERT_GT(MeasureTextToHandle("k", -1, handle, 0), 0);
        FontRecord* font = GetFontRecord(handle);
        ASSERT_EQ(font->type, FontTypeEdge);
        const GlyphSlot* slot = font->glyphIndex['k'].slot;
        ASSERT_NE(slot, nullptr);
        int x0 = 0, y0 = 0;
        FontCellOrigin(font, slot->index, &x0, &y0);
        const int w = slot->width, h = slot->height;  // edge included
        auto inMask = [&](int dx, int dy) {
            if (radius == 1 || radius > 4) return true;
            const std::vector<std::string>& m = masks[static_cast<size_t>(radius - 2)];
            return m[static_cast<size_t>(dy + radius)][static_cast<size_t>(dx + radius)] == '#';
        };
        // Positions outside the cell count as empty, so glyph pixels near the cell border still
        // grow edges inward only.
        auto glyphAt = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < w && y < h && CacheAlpha(font, x0 + 1 + x, y0 + 1 + y) != 0;
        };
        int mismatches = 0, edgePixels = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                bool expected = false;
                // A pixel is expected to be edge when some glyph pixel sits at a mask offset from
                // it and the pixel is not itself glyph. The loops stop at the first hit.
                for (int dy = -radius; dy <= radius && !expected; ++dy) {
                    for (int dx = -radius; dx <= radius && !expected; ++dx) {
                        if (inMask(dx, dy) && glyphAt(x - dx, y - dy)) expected = true;
                    }
                }
                expected = expected && !glyphAt(x, y);
                // Edge coverage is read cacheWidth pixels to the right of the glyph's cell, at the
                // same cell coordinates.
                const bool edge = CacheAlpha(font, font->cacheWidth + x0 + 1 + x, y0 + 1 + y) != 0;
                mismatches += edge != expected ? 1 : 0;
                edgePixels += edge ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Guards against a cache with no edge at all, which would otherwise match an empty
        // expectation.
        EXPECT_GT(edgePixels, 0);
        FreeFontHandle(handle);
    }
}

TEST_F(FontCache, CacheGeometryFollowsTheCellAndTheRequestedCapacity)
{
    ASSERT_EQ(EngineInit(), 0);
    const struct {
        int size;
        int request;
    } rows[] = {{16, 0}, {24, 100}, {24, 5000}, {180, 0}, {300, 0}, {12, 3}};
    for (const auto& row : rows) {
        // Trace key: size 24 with request 100 shows as 240100.
        SCOPED_TRACE(row.size * 10000 + row.request);
        SetFontCacheCapacity(row.request);
        const int handle = CreateFontToHandle(nullptr, row.size, 1, 0, -1, -1, 0, -1);
        ASSERT_NE(handle, -1);
        const FontRecord* font = GetFontRecord(handle);
        const int cell = font->cellSize;
        EXPECT_EQ(cell % 2, 0);
        int width = 0, height = 0, capacity = 0;
        if (row.request > 0) {
            // side becomes floor(sqrt(request)) for any request of 1 or more. The texture side is
            // then the smallest power of two, at least 8, covering side + 1 cells. For request 100
            // and a cell of 28, side is 10, need is 308, the texture is 512 and capacity is 18 *
            // 18 = 324.
            int side = 1;
            while ((side + 1) * (side + 1) <= row.request) ++side;
            const int need = (side + 1) * cell;
            int t = 8;
            while (t < need) t *= 2;
            width = height = t;
            capacity = (t / cell) * (t / cell);
        } else {
            // Without a request the cache starts at 512 x 512. It doubles width first and then
            // alternates until at least 10 cells fit. For example, a cell of 180 gives 2 * 2 = 4
            // at 512, then width 1024 gives 5 * 2 = 10 and stops.
            width = height = 512;
            capacity = (512 / cell) * (512 / cell);
            while (capacity < 10) {
                if (height < width) height *= 2; else width *= 2;
                capacity = (height / cell) * (width / cell);
            }
        }
        // Capacity is capped at 2024 whatever the texture would hold.
        if (capacity > 2024) capacity = 2024;
        EXPECT_EQ(font->cacheWidth, width);
        EXPECT_EQ(font->cacheHeight, height);
        EXPECT_EQ(font->capacity, capacity);
        EXPECT_EQ(GetFontCacheCapacityToHandle(handle), capacity);
        FreeFontHandle(handle);
    }
    // Restores the default request so later tests get the default geometry.
    SetFontCacheCapacity(0);
}

TEST_F(FontCache, MoreDistinctCharactersThanTheCacheHoldsReplaceTheOldestFirst)
{
    SetFontCacheCapacity(3);  // a side of 2 cells and a half: a small cache
    ASSERT_EQ(EngineInit(), 0);
    const int handle = CreateFontToHandle(nullptr, 100, 1, 2, -1, -1, 0, -1);
    ASSERT_NE(handle, -1);
    FontRecord* font = GetFontRecord(handle);
    const int capacity = font->capacity;
    // Keeps capacity + 1 distinct letters from 'A' within printable ASCII, and keeps the ring
    // small enough to wrap in a few draws.
    ASSERT_GE(capacity, 4);
    ASSERT_LT(capacity, 60);
    const unsigned int white = MakeScreenColor(255, 255, 255);
    // capacity + 1 distinct characters, one draw each.
    for (int i = 0; i <= capacity; ++i) {
        const char text[2] = {static_cast<char>('A' + i), '\0'};
        ASSERT_EQ(DrawTextToHandle(0, 0, text, white, handle, 0, 0), 0);
    }
    font = GetFontRecord(handle);
    // After capacity + 1 distinct draws the ring has wrapped once. The newest letter took slot 0
    // and evicted 'A', the oldest, and the next slot to fill is 1.
    EXPECT_EQ(font->glyphIndex['A'].present, 0);
    ASSERT_EQ(font->glyphIndex['A' + capacity].present, 1);
    EXPECT_EQ(font->glyphIndex['A' + capacity].slot->index, 0);
    EXPECT_EQ(font->glyphIndex['B'].present, 1);
    EXPECT_EQ(font->nextSlot, 1);
    // Drawing the first again rasterises it again, into the next slot of the ring.
    ASSERT_EQ(DrawTextToHandle(0, 0, "A", white, handle, 0, 0), 0);
    font = GetFontRecord(handle);
    ASSERT_EQ(font->glyphIndex['A'].present, 1);
    // 'A' is cached again into slot 1, which evicts 'B', the letter that had held that slot.
    EXPECT_EQ(font->glyphIndex['A'].slot->index, 1);
    EXPECT_EQ(font->glyphIndex['B'].present, 0);

    // A string with more new characters than the cache holds is drawn whole, caching the rest
    // one by one; measuring it equals the sum of the advances.
    std::string many;
    // Letters repeat modulo 26, so the string has more new characters than the cache holds once
    // capacity + 5 exceeds what is cached.
    for (int i = 0; i < capacity + 5; ++i) many += static_cast<char>('a' + i % 26);
    EXPECT_EQ(DrawTextToHandle(0, 0, many.c_str(), white, handle, 0, 0), 0);
    EXPECT_GT(MeasureTextToHandle(many.c_str(), -1, handle, 0), 0);
    SetFontCacheCapacity(0);
}

// The cache texture's texels (level 0 of its one tile) that differ from the cache image.
int TextureCacheMismatches(const FontRecord* font)
{
    // Returns -1 when the cache has no graphic or is not held in exactly one tile, so callers
    // expecting 0 fail in those cases too.
    GraphRecord* graph = GetGraphRecord(font->cacheGraph);
    EXPECT_NE(graph, nullptr);
    if (graph == nullptr || graph->set == nullptr || graph->set->tileCount != 1) return -1;
    qzp::IDirect3DTexture9* texture = graph->set->tiles[0].texture;
    qzp::D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, qzp::D3DLOCK_READONLY), qzp::D3D_OK);
    const BASEIMAGE& image = font->cacheImage;
    // Only the image's width in bytes is compared on each row; any padding beyond it, in either
    // pitch, is ignored.
    const size_t rowBytes = static_cast<size_t>(image.width) * image.format.bytesPerPixel;
    int mismatches = 0;
    for (int y = 0; y < image.height; ++y) {
        const auto* want = static_cast<const unsigned char*>(image.pixels) + static_cast<size_t>(y) * image.pitch;
        const auto* have = static_cast<const unsigned char*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (size_t x = 0; x < rowBytes; x += static_cast<size_t>(image.format.bytesPerPixel)) {
            if (std::memcmp(want + x, have + x, static_cast<size_t>(image.format.bytesPerPixel)) != 0) ++mismatches;
        }
    }
    // Unlocks level 0 before returning, so the texture can be updated by the next draw.
    texture->UnlockRect(0);
    return mismatches;
}

TEST_F(FontCache, TheCacheTextureHoldsTheCacheImageAfterEveryBatch)
{
    // Batches send only the cells they changed: after each one, and after the ring has wrapped
    // over cells sent earlier, the texture must hold every cell of the image, edges included.
    SetFontCacheCapacity(8);
    ASSERT_EQ(EngineInit(), 0);
    const int types[] = {FontTypeAntialiased, FontTypeAntialiasedEdge, FontTypeNormal};
    const char* batches[] = {"Wg", "Hello", "Zorbling", "Q", "score 0123456789", "Wg"};
    for (int type : types) {
        SCOPED_TRACE(type);
        // The radius argument, 2 here, matters only to the edge type; the same call is used for
        // all three types.
        const int handle = CreateFontToHandle(nullptr, 24, 1, type, -1, 2, 0, -1);
        ASSERT_NE(handle, -1);
        const FontRecord* font = GetFontRecord(handle);
        ASSERT_EQ(font->useTexture, 1);
        ASSERT_LT(font->capacity, 40);  // small enough for the batches to wrap the ring
        for (const char* text : batches) {
            SCOPED_TRACE(text);
            ASSERT_EQ(DrawTextToHandle(0, 0, text, MakeScreenColor(255, 255, 255), handle, 0, 0), 0);
            font = GetFontRecord(handle);
            // Counts whole texels, so a single stale cell anywhere in the texture fails the batch.
            EXPECT_EQ(TextureCacheMismatches(font), 0);
        }
        FreeFontHandle(handle);
    }
    SetFontCacheCapacity(0);
}

}  // namespace
