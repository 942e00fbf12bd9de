// Rasterising glyphs into the cache: the characters of a string gathered with the glyphs it
// still needs, and those glyphs fetched from GDI in one batch with one memory context,
// turned into coverage levels (supersampled types count the set bits of s x s blocks) and
// written into the next cells of the ring.
#include <algorithm>
#include <cstring>
#include <vector>

#include "QzDrawState.h"
#include "QzFont.h"
#include "QzGraphics.h"
#include "QzMemory.h"

namespace {

// Codes are stored as lead byte | trail byte << 8, so this value is lead 0x81 with trail 0x40.
constexpr uint16_t kFullWidthSpace = 0x4081;

// The code GDI is asked for: lead byte x 256 + trail byte, or the single byte.
unsigned int GdiCodeOf(uint16_t code)
{
    // Two-byte codes are swapped back: 0x4081 gives low 0x81, high 0x40 and returns 0x8140; a
    // single byte such as 0x41 stays 0x41.
    const unsigned int low = code & 0xFFu, high = code >> 8;
    return high != 0 ? (low << 8 | high) : low;
}

// Empties one cache cell before a glyph is written into it.
void ClearCell(FontRecord* font, int x0, int y0)
{
    if (font->useTexture == 0) {
        // Memory cache: cellSize full rows starting at row y0 are zeroed across the whole pitch.
        std::memset(font->memCache + static_cast<size_t>(y0) * font->memCachePitch, 0,
                    static_cast<size_t>(font->memCachePitch) * font->cellSize);
        return;
    }
    BASEIMAGE* image = &font->cacheImage;
    // The empty texel has every colour bit set and no alpha bits.
    const uint32_t empty = image->format.redMask | image->format.greenMask | image->format.blueMask;
    const int bytes = image->format.bytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(font->cellSize) * bytes;
    // Edge types keep a second cell cacheWidth pixels to the right, which is cleared too.
    const int halves = FontTypeHasEdge(font->type) != 0 ? 2 : 1;
    auto* pixels = static_cast<unsigned char*>(image->pixels);
    for (int half = 0; half < halves; ++half) {
        const int left = x0 + half * font->cacheWidth;
        // The cell's first row filled pixel by pixel, the others copied from it.
        unsigned char* first = pixels + static_cast<size_t>(y0) * image->pitch + static_cast<size_t>(left) * bytes;
        for (int x = 0; x < font->cellSize; ++x) {
            if (bytes == 4) {
                std::memcpy(first + x * 4, &empty, 4);
            } else {
                const uint16_t value = static_cast<uint16_t>(empty);
                std::memcpy(first + x * 2, &value, 2);
            }
        }
        // Copying stops at the image's last row, so a cell on the bottom edge does not write past
        // it.
        for (int y = y0 + 1; y < y0 + font->cellSize && y < image->height; ++y) {
            std::memcpy(pixels + static_cast<size_t>(y) * image->pitch + static_cast<size_t>(left) * bytes, first, rowBytes);
        }
    }
}

// Scratch buffers kept across the glyphs of one batch, so each glyph reuses the same storage.
struct GlyphBuffers {
    std::vector<unsigned char> bits;
    std::vector<unsigned char> coverage;
};

// Fetches one glyph and fills the slot's metrics and cache cell; false when GDI failed.
bool RasteriseOne(FontRecord* font, qzp::HDC dc, const qzp::TEXTMETRICA& metrics, uint16_t code, GlyphSlot* slot,
                  GlyphBuffers* buffers)
{
    // s is the supersampling factor (1 for types without supersampling).
    const int s = FontSupersample(font->type);
    const int antialiased = FontTypeIsAntialiased(font->type);
    // Plain antialiased types get grey levels from GDI directly; supersampled and plain types ask
    // for a 1-bit bitmap.
    const bool grayFormat = s == 1 && antialiased != 0;
    // top is the highest coverage level: 1 for plain types, 64 for a 32-bit cache, 16 otherwise,
    // matching the GDI grey formats' 0-64 and 0-16 ranges.
    const int top = antialiased == 0 ? 1 : (font->cacheDepth == 32 ? 64 : 16);
    const unsigned int format =
        grayFormat ? (font->cacheDepth == 32 ? qzp::GGO_GRAY8_BITMAP : qzp::GGO_GRAY4_BITMAP) : qzp::GGO_BITMAP;
    // Identity transform: fixed-point 1.0 on the diagonal, 0 elsewhere.
    const qzp::MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    qzp::GLYPHMETRICS gm{};
    const unsigned int gdiCode = GdiCodeOf(code);

    // Spaces need only metrics; the advance is rounded to the nearest pixel, e.g. s = 4 and cell
    // increment 30 give (30 + 2) / 4 = 8.
    if (code == 0x20 || code == kFullWidthSpace) {
        if (qzp::GetGlyphOutlineA(dc, gdiCode, qzp::GGO_METRICS, &gm, 0, nullptr, &identity) == qzp::GDI_ERROR) {
            LogAdd("GetGlyphOutline 関数が失敗しました\n");
            return false;
        }
        slot->xOffset = slot->yOffset = 0;
        slot->width = slot->height = 0;
        slot->advance = static_cast<int16_t>((gm.gmCellIncX + s / 2) / s);
        return true;
    }
    // The first call, without a buffer, returns the bitmap's byte size.
    const qzp::DWORD size = qzp::GetGlyphOutlineA(dc, gdiCode, format, &gm, 0, nullptr, &identity);
    if (size == qzp::GDI_ERROR) {
        LogAdd("GetGlyphOutline 関数が失敗しました\n");
        return false;
    }
    // Four spare zero bytes past GDI's data, so the bitmap is never read beyond the buffer.
    buffers->bits.assign(size + 4u, 0);
    if (size != 0 &&
        qzp::GetGlyphOutlineA(dc, gdiCode, format, &gm, size, buffers->bits.data(), &identity) == qzp::GDI_ERROR) {
        LogAdd("GetGlyphOutline 関数が失敗しました\n");
        return false;
    }
    const int boxX = static_cast<int>(gm.gmBlackBoxX), boxY = static_cast<int>(gm.gmBlackBoxY);
    // down counts supersampled rows from the cell's ascent line to the glyph top; a is its offset
    // within the first band of s rows.
    const int down = metrics.tmAscent - gm.gmptGlyphOrigin.y;
    const int a = down % s;
    // Offsets are rounded by a quarter pixel, e.g. s = 4 and origin x 6 give (6 + 1) / 4 = 1.
    slot->xOffset = static_cast<int16_t>((gm.gmptGlyphOrigin.x + s / 4) / s);
    slot->yOffset = static_cast<int16_t>(down / s);
    slot->advance = static_cast<int16_t>((gm.gmCellIncX + s / 4) / s);
    if (size == 0) {
        slot->width = slot->height = 0;
        return true;
    }
    int width = (boxX + s - 1) / s;
    // Height counts the a rows above the glyph in the first band, e.g. s = 4, a = 3, boxY = 6
    // gives (3 + 6 + 3) / 4 = 3 pixel rows.
    int height = (a + boxY + s - 1) / s;
    if (s == 1) {
        width = boxX;
        height = boxY;
    }
    // GDI bitmap rows are padded to four bytes, so the size over the row count is the pitch; & ~3
    // keeps it a multiple of four.
    const int pitch = static_cast<int>(size / static_cast<qzp::DWORD>(boxY)) & ~3;

    buffers->coverage.assign(static_cast<size_t>(width) * height, 0);
    unsigned char* cov = buffers->coverage.data();
    const unsigned char* bits = buffers->bits.data();
    if (s == 1) {
        for (int y = 0; y < boxY; ++y) {
            const unsigned char* row = bits + static_cast<size_t>(y) * pitch;
            for (int x = 0; x < boxX; ++x) {
                cov[static_cast<size_t>(y) * width + x] =
                    grayFormat ? row[x] : static_cast<unsigned char>((row[x >> 3] >> (7 - (x & 7))) & 1);
            }
        }
    } else {
        // Bands of s rows from the top of the character cell; each block's set bits counted.
        const unsigned char* bitCount = FontBitCountTable();
        for (int y = 0; y < boxY; ++y) {
            const unsigned char* row = bits + static_cast<size_t>(y) * pitch;
            // Bitmap row y falls into output row (y + a) / s.
            unsigned char* out = cov + static_cast<size_t>((y + a) / s) * width;
            for (int bx = 0; bx < width; ++bx) {
                // The s bits of the block's columns in this row.
                const int first = bx * s;
                int count = 0;
                if (s == 8) {
                    // With s = 8 each block's columns are exactly one byte.
                    count = bitCount[row[first >> 3]];
                } else {
                    const unsigned char byte = row[first >> 3];
                    // With s = 4 each byte holds two blocks, the even one in the high nibble: bx =
                    // 1 gives first = 4, shift 0, the low nibble.
                    const int shift = (first & 7) == 0 ? 4 : 0;
                    count = bitCount[(byte >> shift) & 0x0F];
                }
                // Counts accumulate over the s rows of the band, so a full block reaches 16 for s
                // = 4 and 64 for s = 8.
                out[bx] = static_cast<unsigned char>(out[bx] + count);
            }
        }
        // Rescales to the cache's level range: 16 x 4 = 64, 64 / 4 = 16.
        if (s == 4 && top == 64) {
            for (size_t i = 0; i < buffers->coverage.size(); ++i) cov[i] = static_cast<unsigned char>(cov[i] * 4);
        } else if (s == 8 && top == 16) {
            for (size_t i = 0; i < buffers->coverage.size(); ++i) cov[i] = static_cast<unsigned char>(cov[i] / 4);
        }
    }

    // The cell keeps a one-pixel margin in the texture and room for the edge on each side.
    const int margin = font->useTexture != 0 ? 1 : 0;
    const int edge = FontTypeHasEdge(font->type) != 0 ? font->edgeSize : 0;
    // Glyphs larger than the room left are cut to it on the right and bottom.
    const int room = font->cellSize - margin - 2 * edge;
    const int keptWidth = width < room ? width : room;
    const int keptHeight = height < room ? height : room;
    if (keptWidth != width) {
        // Rows are packed to keptWidth in place; each destination starts no later than its source,
        // so no unread row is overwritten, and row 0 is already in place.
        for (int y = 1; y < keptHeight; ++y) std::memmove(cov + y * keptWidth, cov + y * width, static_cast<size_t>(keptWidth));
    }
    int x0 = 0, y0 = 0;
    FontCellOrigin(font, slot->index, &x0, &y0);
    // Written past the margin, at the cell's origin from FontCellOrigin.
    WriteGlyphCoverage(font, cov, keptWidth, keptHeight, top, x0 + margin, y0 + margin);
    slot->width = static_cast<int16_t>(keptWidth);
    slot->height = static_cast<int16_t>(keptHeight);
    return true;
}

}  // namespace

GlyphSlot* RasteriseGlyphs(FontRecord* font, int count, const uint16_t* codes)
{
    // Returns nullptr without touching the cache while drawing is suppressed, without a device or
    // without a font.
    if (IsDrawingSuppressed() != 0 || IsGraphicsDeviceCreated() == 0 || font == nullptr) return nullptr;
    // One memory DC with the font selected serves every glyph of the batch; the text metrics are
    // read once.
    qzp::HDC dc = qzp::CreateCompatibleDC(nullptr);
    void* previous = dc != nullptr ? qzp::SelectObject(dc, font->gdiFont) : nullptr;
    // Ends the program when the DC cannot be made or the font cannot be selected into it.
    if (previous == nullptr) FatalErrorExit("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    qzp::TEXTMETRICA metrics{};
    qzp::GetTextMetricsA(dc, &metrics);

    GlyphBuffers buffers;
    GlyphSlot* last = nullptr;
    // The cells cleared or written, sent to the texture together at the end.
    ImageRect changed{font->cacheWidth, font->cacheHeight, 0, 0};
    const int edge = FontTypeHasEdge(font->type) != 0 ? font->edgeSize : 0;
    for (int i = 0; i < count; ++i) {
        // The cache is a ring: the next slot is taken and its previous owner's index entry
        // unlinked, so that glyph is looked up afresh later.
        GlyphSlot* slot = &font->slots[font->nextSlot];
        if (slot->used != 0) {
            if (slot->owner != nullptr) {
                slot->owner->present = 0;
                slot->owner->slot = nullptr;
            }
            slot->owner = nullptr;
            slot->used = 0;
        }
        int x0 = 0, y0 = 0;
        FontCellOrigin(font, slot->index, &x0, &y0);
        // Cleared before rasterising, so a failed glyph leaves an empty cell.
        ClearCell(font, x0, y0);
        changed.left = std::min(changed.left, x0);
        changed.top = std::min(changed.top, y0);
        changed.right = std::max(changed.right, x0 + font->cellSize);
        changed.bottom = std::max(changed.bottom, y0 + font->cellSize);
        last = slot;
        // On failure the slot stays unused and nextSlot does not move, so the next code takes the
        // same cell.
        if (!RasteriseOne(font, dc, metrics, codes[i], slot, &buffers)) continue;
        // Edge types widen the metrics by the edge on both sides.
        if (edge != 0) {
            slot->advance = static_cast<int16_t>(slot->advance + 2 * edge);
            slot->width = static_cast<int16_t>(slot->width + 2 * edge);
            slot->height = static_cast<int16_t>(slot->height + 2 * edge);
        }
        // The index is addressed by the full 16-bit code.
        GlyphIndexEntry* entry = &font->glyphIndex[codes[i]];
        entry->present = 1;
        entry->slot = slot;
        slot->owner = entry;
        slot->used = 1;
        // Wraps at capacity, e.g. with capacity 3 the slots run 0, 1, 2, 0.
        font->nextSlot = font->nextSlot + 1 >= font->capacity ? 0 : font->nextSlot + 1;
    }
    if (changed.left < changed.right && font->useTexture != 0) UploadFontCache(font, &changed);
    qzp::SelectObject(dc, previous);
    qzp::DeleteDC(dc);
    // The last slot touched, including one whose glyph failed.
    return last;
}

GlyphSlot* FindOrRasteriseGlyph(FontRecord* font, uint16_t code)
{
    GlyphIndexEntry* entry = &font->glyphIndex[code];
    // A cached glyph is returned without touching GDI.
    if (entry->present != 0 && entry->slot != nullptr) return entry->slot;
    RasteriseGlyphs(font, 1, &code);
    // present is set only when rasterising succeeded.
    return entry->present != 0 ? entry->slot : nullptr;
}

// Splits text into codes in list and rasterises every code not yet cached in one batch; list must
// be released with FreeGlyphCodeList.
int CacheStringGlyphs(int byteLimit, const char* text, FontRecord* font, GlyphCodeList* list)
{
    list->allocated = nullptr;
    list->count = 0;
    // Short texts use the list's fixed array and no allocation.
    list->codes = list->fixedCodes;
    int n = static_cast<int>(std::strlen(text));
    // byteLimit -1 means the whole string.
    if (byteLimit != -1 && byteLimit < n) n = byteLimit;
    uint16_t fixedNew[kShortTextBytes + 1];
    uint16_t* newCodes = fixedNew;
    if (n > kShortTextBytes) {
        // Room for the character list and the new codes (two bytes a byte of text each).
        list->allocated = static_cast<uint16_t*>(QZ_ALLOC(static_cast<size_t>(n + 1) * 2 * sizeof(uint16_t)));
        if (list->allocated == nullptr) return -1;
        list->codes = list->allocated;
        newCodes = list->allocated + n + 1;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int newCount = 0;
    for (int i = 0; i < n; ++i) {
        uint16_t code = bytes[i];
        // A lead byte forms lead | trail << 8; a zero trail byte is not consumed.
        if (IsLeadByte(font->charsetIndex, bytes[i]) != 0) {
            code = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
            if (bytes[i + 1] != 0) ++i;
        }
        list->codes[list->count++] = code;
        GlyphIndexEntry* entry = &font->glyphIndex[code];
        // New codes are capped at capacity so one batch never wraps the ring onto itself; the rest
        // are made later by FindOrRasteriseGlyph.
        if (entry->present == 0 && newCount < font->capacity) {
            entry->present = 1;  // marked for the moment, so that a repeat is not listed twice
            newCodes[newCount++] = code;
        }
    }
    // The temporary marks are cleared before the batch, as RasteriseGlyphs sets present only on
    // success.
    for (int i = 0; i < newCount; ++i) font->glyphIndex[newCodes[i]].present = 0;
    if (newCount > 0) RasteriseGlyphs(font, newCount, newCodes);
    return 0;
}

void FreeGlyphCodeList(GlyphCodeList* list)
{
    // Only the allocated block is freed; the fixed array needs nothing.
    if (list->allocated != nullptr) QZ_FREE(list->allocated);
    list->allocated = nullptr;
}
