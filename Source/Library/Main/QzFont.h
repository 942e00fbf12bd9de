// Fonts: the font record behind a font handle, its glyph cache and the steps the text
// drawing units share. Internal to the font and text units; programs use QzLib.h.
//
// A font owns one GDI font and a cache of rasterised glyphs. The cache is a grid of square
// cells, filled column by column and replaced in ring order. In texture mode the cells live
// in a system-memory image (cacheImage) that is copied into a graphic handle (cacheGraph)
// glyph by glyph; in memory mode they live in a plain byte block (memCache) that the
// software drawing path reads directly. Edge types keep their outline in a second half of
// the texture (edgeCacheGraph) or in the high bits of the cached bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../../Platform/Gdi/QzpFont.h"
#include "QzHandle.h"
#include "QzLib.h"
#include "QzMemImg.h"

// ---- Types and limits ---------------------------------------------------------------------
constexpr int FontTypeNormal = 0;
constexpr int FontTypeEdge = 1;
constexpr int FontTypeAntialiased = 2;
constexpr int FontTypeAntialiasedEdge = 3;
constexpr int FontTypeAntialiased4x4 = 18;
constexpr int FontTypeAntialiased4x4Edge = 19;
constexpr int FontTypeAntialiased8x8 = 34;
constexpr int FontTypeAntialiased8x8Edge = 35;

constexpr int kFontMaxHandles = 40;
constexpr int kFontMaxGlyphs = 2024;
constexpr int kFontGlyphCodes = 65536;
constexpr int kFontFaceBytes = 256;

// Copies a face name into a fixed buffer of `size` bytes, cut to size - 1 and terminated.
inline void CopyFaceName(char* destination, size_t size, const char* source)
{
    const size_t n = strnlen(source, size - 1);
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

inline int FontTypeHasEdge(int type) { return type & 1; }
inline int FontTypeIsAntialiased(int type) { return (type & 2) != 0 ? 1 : 0; }
inline int FontSupersample(int type)
{
    return (type & 0x30) == 0x10 ? 4 : (type & 0x30) == 0x20 ? 8 : 1;
}
int IsValidFontType(int type);

// ---- Records ------------------------------------------------------------------------------
struct GlyphIndexEntry;
struct GlyphSlot {
    uint8_t used;
    int16_t xOffset;   // pen position to the left of the image
    int16_t yOffset;   // drawing y to the top of the image
    int16_t advance;
    int32_t index;     // fixed number in the ring; -1 in the terminator
    int16_t width, height;
    GlyphIndexEntry* owner;
};
struct GlyphIndexEntry {
    int present;
    GlyphSlot* slot;
};

struct FontRecord {
    HandleHeader header;
    int* deletedNotify;
    GlyphSlot slots[kFontMaxGlyphs + 1];
    GlyphIndexEntry glyphIndex[kFontGlyphCodes];
    int nextSlot;
    int capacity;
    unsigned char* memCache;
    int memCachePitch;
    int memCacheBits;
    char faceName[kFontFaceBytes];
    int thickness, size;
    int cellHeight, heightCorrection;
    int italic, spacing;
    int cellSize;
    qzp::HFONT gdiFont;
    int type, charsetIndex, edgeSize;
    int cacheWidth, cacheHeight;
    int cellsPerColumn;
    int cacheGraph;
    int edgeCacheGraph;
    int cacheTextureStale;
    BASEIMAGE cacheImage;
    int cacheDepth;
    int useTexture;
};

// The engine-wide cache settings copied into each creation.
struct FontCacheSettings {
    int textureCacheOff;
    int texture16Bit;
    int cacheCapacity;
};
extern FontCacheSettings g_fontCacheSettings;

// The description a creation works from.
struct FontCreateArgs {
    FontCacheSettings cache;
    char faceName[kFontFaceBytes];
    int size, thickness, type, charsetIndex, edgeSize, italic;
};

// ---- Font system (QzFontHandle.cpp) -------------------------------------------------------
int InitFontSystem();                 // from the graphics start-up
int TerminateFontSystem();            // from the graphics shut-down
int RebuildAllFonts();                // after the device was made again
FontRecord* GetFontRecord(int handle);   // ready font or null
// The set bits of each byte value.
const unsigned char* FontBitCountTable();

// ---- Creation (QzFontCreate.cpp) ----------------------------------------------------------
// Creates (or re-creates) the font of an existing handle. 0 or -1.
int CreateFontInto(int handle, const FontCreateArgs* args);
// Releases the font's glyph cache: the memory cache, the cache texture and its image.
void ReleaseFontCaches(FontRecord* font);
// Lead byte test by the character-set index.
inline int IsLeadByte(int charsetIndex, unsigned char byte)
{
    if (charsetIndex >= 2 && charsetIndex <= 4) return byte >= 0x80 ? 1 : 0;
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC) ? 1 : 0;
}
int GdiCharsetOfIndex(int charsetIndex);

// ---- Cache (QzFontCache.cpp) --------------------------------------------------------------
void ResetFontCache(FontRecord* font);
// Makes the cache texture when it is stale. 0, or -1 when it could not be made.
int CreateFontCacheTexture(FontRecord* font);
// Top-left of slot n's cell in the cache.
inline void FontCellOrigin(const FontRecord* font, int n, int* x0, int* y0)
{
    *x0 = (n / font->cellsPerColumn) * font->cellSize;
    *y0 = (n % font->cellsPerColumn) * font->cellSize;
}
// Sends cacheImage to the cache texture: the rectangle `cells` of the glyph half (and the
// same rectangle of the edge half), or everything when `cells` is null.
int UploadFontCache(FontRecord* font, const ImageRect* cells);

// ---- Rasterising (QzFontRaster.cpp) -------------------------------------------------------
constexpr int kShortTextBytes = 256;
struct GlyphCodeList {
    uint16_t* codes;       // one code per character
    int count;
    uint16_t fixedCodes[kShortTextBytes + 1];
    uint16_t* allocated;   // long texts
};
// Splits the first `byteLimit` bytes (-1 all) of the text into character codes, rasterising
// the glyphs not cached yet in one batch. 0, or -1 without memory. FreeGlyphCodeList after.
int CacheStringGlyphs(int byteLimit, const char* text, FontRecord* font, GlyphCodeList* list);
void FreeGlyphCodeList(GlyphCodeList* list);
// Rasterises the codes in order into the ring; the slot of the last one, or null.
GlyphSlot* RasteriseGlyphs(FontRecord* font, int count, const uint16_t* codes);
// The cached glyph of a code, rasterising it alone when it is missing; null on failure.
GlyphSlot* FindOrRasteriseGlyph(FontRecord* font, uint16_t code);

// ---- Edges and cache pixels (QzFontEdge.cpp) ----------------------------------------------
// Whether (dx, dy) lies in the edge neighbourhood of radius r (memory: the cache kind).
int IsInEdgeMask(int radius, int dx, int dy, int memoryCache);
// Writes a glyph's coverage (levels 0..top, w x h, row stride w) into its cache cell at
// (x, y) of the cache, with the edge when the type has one. top: 1, 16 or 64.
void WriteGlyphCoverage(FontRecord* font, const unsigned char* coverage, int w, int h, int top, int x, int y);

// ---- Text engine (QzFontText.cpp) ---------------------------------------------------------
// Lays out `text` (byteCount bytes, -1 all) with the font: draw 1 draws (texture cache
// through the batch, memory cache into `destination` clipped to `clip`), 0 only measures.
// Returns the pen length in pixels, or -1; sizeX/sizeY (may be null) get the text's extent.
int RenderTextCore(int draw, int x, int y, int scaled, double scaleX, double scaleY, const char* text,
                   unsigned int color, MEMIMG* destination, const ImageRect* clip, int transparent, int handle,
                   unsigned int edgeColor, int byteCount, int vertical, int* sizeX, int* sizeY);
// As RenderTextCore, with the line logged when a glyph cannot be cached given by the caller
// (the image-drawing operations word it differently from the screen draws).
int RenderTextCoreLogging(const char* cacheFailMessage, int draw, int x, int y, int scaled, double scaleX,
                          double scaleY, const char* text, unsigned int color, MEMIMG* destination,
                          const ImageRect* clip, int transparent, int handle, unsigned int edgeColor, int byteCount,
                          int vertical, int* sizeX, int* sizeY);

// ---- Memory path through a work image (QzFontTextWork.cpp) ----------------------------------
// The memory-cache draw onto the current software target: straight in for plain fonts under
// an opaque blend, otherwise rendered into a work image at (0, 0) and copied (stretched when
// scaled) with the current blend mode. 0, or -1.
int DrawTextMemoryPath(int x, int y, int scaled, double scaleX, double scaleY, const char* text, unsigned int color,
                       int handle, unsigned int edgeColor, int vertical);
// Frees the two work images (the font system's shut-down).
void ReleaseTextWorkImages();

// ---- Asynchronous creation (QzFontCreate.cpp) ------------------------------------------------
// Queues the creation of the font of `handle` as a loader job and marks the handle as
// loading. 0, or -1 when the job could not be made or queued (the caller deletes the handle).
int QueueFontCreation(int handle, const FontCreateArgs* args);
