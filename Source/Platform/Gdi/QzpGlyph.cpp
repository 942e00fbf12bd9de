// Glyph bitmaps and text extents: GetGlyphOutlineA's 1-bit and gray-level bitmaps with
// their GLYPHMETRICS, and GetTextExtentPoint32A's sum of advances.
#include <cstring>

#include "../QzpFaults.h"
#include "../System/QzpCodePage.h"
#include "QzpFontObject.h"

namespace qzp {
namespace {

using fontobj::FontObject;

bool IsIdentity(const MAT2* m)
{
    return m != nullptr && m->eM11.value == 1 && m->eM11.fract == 0 && m->eM12.value == 0 && m->eM12.fract == 0 &&
           m->eM21.value == 0 && m->eM21.fract == 0 && m->eM22.value == 1 && m->eM22.fract == 0;
}

// Top level of a gray format (0 for the formats without levels).
int TopLevel(UINT format)
{
    switch (format) {
    case GGO_GRAY2_BITMAP: return 4;
    case GGO_GRAY4_BITMAP: return 16;
    case GGO_GRAY8_BITMAP: return 64;
    default: return 0;
    }
}

// FreeType's 8-bit coverage as a level 0..top, the nearest one. c * top is never an odd
// multiple of 127.5, so the rounding meets no ties.
constexpr BYTE Level(unsigned coverage, unsigned top) { return static_cast<BYTE>((coverage * top + 127) / 255); }

// The same rounding, looked up: one table of 256 levels for each top level.
struct LevelTable {
    BYTE level[256];
    explicit LevelTable(unsigned top)
    {
        for (unsigned c = 0; c < 256; ++c) level[c] = Level(c, top);
    }
};
const BYTE* Levels(unsigned top)
{
    static const LevelTable two(4), four(16), eight(64);
    return top == 4 ? two.level : top == 16 ? four.level : eight.level;
}

// Renders the glyph in `format` into the font's last-bitmap record: metrics, byte count
// and the bitmap in the caller's layout. The caller holds the FreeType lock.
bool RenderInto(FontObject* font, UINT code, bool isGlyphIndex, UINT format)
{
    const bool mono = format == GGO_BITMAP;
    if (!fontobj::LoadGlyph(font, code, isGlyphIndex, mono)) return false;
    FT_GlyphSlot slot = font->face->glyph;
    // An outline without contours (a space) has no ink; FreeType would still hand back a
    // bitmap of empty rows for it.
    const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0;
    if (outline && FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    const bool ink = outline && bitmap.width > 0 && bitmap.rows > 0;

    // A glyph without ink (a space) has a 1 x 1 black box and no bitmap bytes.
    GLYPHMETRICS& gm = font->lastMetrics;
    gm.gmBlackBoxX = ink ? bitmap.width : 1;
    gm.gmBlackBoxY = ink ? bitmap.rows : 1;
    gm.gmptGlyphOrigin.x = slot->bitmap_left;
    gm.gmptGlyphOrigin.y = ink ? slot->bitmap_top : 0;
    gm.gmCellIncX = static_cast<short>(fontobj::LoadedAdvance(font));
    gm.gmCellIncY = 0;
    font->lastBytes = 0;
    if (format == GGO_METRICS || !ink) return true;

    const DWORD rowBytes = mono ? (bitmap.width + 31) / 32 * 4 : (bitmap.width + 3) / 4 * 4;
    font->lastBytes = rowBytes * bitmap.rows;
    font->lastBits.assign(font->lastBytes, 0);
    const BYTE* levels = mono ? nullptr : Levels(TopLevel(format));
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const unsigned char* src = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
        BYTE* dst = font->lastBits.data() + y * rowBytes;
        if (mono) {
            std::memcpy(dst, src, (bitmap.width + 7) / 8);
        } else {
            for (unsigned x = 0; x < bitmap.width; ++x) dst[x] = levels[src[x]];
        }
    }
    return true;
}

}  // namespace

DWORD GetGlyphOutlineA(HDC hdc, UINT uChar, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                       const MAT2* matrix)
{
    if (metrics == nullptr || !IsIdentity(matrix) || faults::ShouldFail("GetGlyphOutlineA")) return GDI_ERROR;
    const bool isGlyphIndex = (format & GGO_GLYPH_INDEX) != 0;
    const UINT key = format;
    format &= ~GGO_GLYPH_INDEX;
    if (format != GGO_METRICS && format != GGO_BITMAP && TopLevel(format) == 0) return GDI_ERROR;

    std::lock_guard<std::mutex> lock(fontobj::FreeTypeLock());
    fontobj::MemoryContext* context = fontobj::AsContext(hdc);
    FontObject* font = context != nullptr ? fontobj::ContextFont(context) : nullptr;
    if (font == nullptr) return GDI_ERROR;
    if (!font->lastValid || font->lastCode != uChar || font->lastFormat != key) {
        font->lastValid = false;
        if (!RenderInto(font, uChar, isGlyphIndex, format)) return GDI_ERROR;
        font->lastValid = true;
        font->lastCode = uChar;
        font->lastFormat = key;
    }
    *metrics = font->lastMetrics;
    const DWORD bytes = font->lastBytes;
    if (format == GGO_METRICS || bytes == 0) return 0;
    if (buffer == nullptr || size == 0) return bytes;
    if (size < bytes) return GDI_ERROR;
    std::memcpy(buffer, font->lastBits.data(), bytes);
    return bytes;
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size)
{
    if (size == nullptr || count < 0 || (text == nullptr && count > 0) || faults::ShouldFail("GetTextExtentPoint32A")) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(fontobj::FreeTypeLock());
    fontobj::MemoryContext* context = fontobj::AsContext(hdc);
    FontObject* font = context != nullptr ? fontobj::ContextFont(context) : nullptr;
    if (font == nullptr) return FALSE;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    long width = 0;
    for (int i = 0; i < count;) {
        // A lead byte and its trail byte (which may be 0x5C) make one character.
        UINT code = bytes[i];
        if (IsShiftJisLeadByte(bytes[i]) && i + 1 < count) {
            code = code << 8 | bytes[i + 1];
            i += 2;
        } else {
            i += 1;
        }
        if (!fontobj::LoadGlyph(font, code, false, false)) return FALSE;
        width += fontobj::LoadedAdvance(font);
    }
    size->cx = width;
    size->cy = font->metrics.tmHeight;
    return TRUE;
}

}  // namespace qzp
