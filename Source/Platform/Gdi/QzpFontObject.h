// The objects behind the font calls: a logical font (a FreeType size on a shared face, the
// style it must synthesise, its text metrics) and a memory device context. Shared by the
// font, metrics and glyph units of this folder.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <mutex>
#include <string>
#include <vector>

#include "QzpFont.h"

namespace qzp {
namespace fontobj {

struct FontObject {
    LOGFONTA logFont;
    FT_Face face;  // shared by every font on the same file and index; never released
    FT_Size size;  // this font's own size on the face
    int pixelsPerEm;
    bool emboldened;  // bold asked for, the face is not bold: FreeType thickens the outline
    bool slanted;  // italic asked for, the face is not italic: sheared
    TEXTMETRICA metrics;
    std::string faceName;  // Shift-JIS family name of the face in use
    int selections;  // memory contexts it is selected into
    bool stock;
    // The last bitmap made, kept because callers ask for the size and then for the bitmap of
    // the same glyph: the second call copies it instead of rendering again.
    bool lastValid;
    UINT lastCode;
    UINT lastFormat;  // with GGO_GLYPH_INDEX when the code was an index
    GLYPHMETRICS lastMetrics;
    DWORD lastBytes;
    std::vector<BYTE> lastBits;
};

struct MemoryContext {
    FontObject* font;
};

// Every FreeType call runs under this lock: faces are shared between fonts, and fonts may
// be made on a loader thread while the main thread draws.
std::mutex& FreeTypeLock();

FontObject* AsFont(void* object);  // null when `object` is no live font
MemoryContext* AsContext(HDC hdc);  // null when `hdc` is no live memory context
// The font to use in a context: the one selected, else the stock font.
FontObject* ContextFont(MemoryContext* context);

// Loads the glyph of `code` (a Shift-JIS code, or a glyph index with `isGlyphIndex`) into
// the face's slot with this font's size and style; `mono` hints for 1-bit rendering.
// The caller holds FreeTypeLock. False when FreeType refuses.
bool LoadGlyph(FontObject* font, UINT code, bool isGlyphIndex, bool mono);
// The pen advance of the loaded glyph in whole pixels.
int LoadedAdvance(FontObject* font);

// The FreeType load flags used for gray and for 1-bit glyphs.
int LoadFlags(bool mono);

}  // namespace fontobj
}  // namespace qzp
