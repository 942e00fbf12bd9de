// Font creation: the GDI font with its height correction, the cache cell geometry, and the
// texture or memory cache that goes with it; and the same creation run as a loader job when
// asynchronous loading is on.
#include <cmath>
#include <cstring>

#include "../../Platform/Window/QzpPaint.h"
#include "QzASyncLoad.h"
#include "QzFont.h"
#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzMemory.h"
#include "Windows/QzWindowAccess.h"

namespace {

// The face the engine asks for when no face is named.
const char kDefaultFace[] = "ＭＳ ゴシック";

// Carries the wanted face name into MatchFace through the enumeration's LPARAM; found stays 0
// unless an exact, case-sensitive match is seen.
struct FaceSearch {
    const char* name;
    int found;
};

// Enumeration callback: a nonzero return keeps GDI enumerating and 0 stops it, so the first exact
// match ends the search. Faces starting with '@' (GDI's vertical-writing variants) are passed over
// and never count as a match.
int MatchFace(const qzp::LOGFONTA* logFont, const qzp::TEXTMETRICA*, qzp::DWORD, qzp::LPARAM lParam)
{
    auto* search = reinterpret_cast<FaceSearch*>(lParam);
    if (logFont->lfFaceName[0] == '@') return 1;
    if (std::strcmp(logFont->lfFaceName, search->name) == 0) {
        search->found = 1;
        return 0;
    }
    return 1;
}

// Whether a face of that name is installed for the charset.
int IsFaceListed(const char* faceName, int charset)
{
    // The LOGFONT is zeroed so that only the charset and face name filter the enumeration.
    qzp::LOGFONTA logFont{};
    logFont.lfCharSet = static_cast<qzp::BYTE>(charset);
    CopyFaceName(logFont.lfFaceName, qzp::LF_FACESIZE, faceName);
    FaceSearch search{faceName, 0};
    qzp::EnumFontFamiliesExA(nullptr, &logFont, MatchFace, reinterpret_cast<qzp::LPARAM>(&search), 0);
    return search.found;
}

// Weight is thickness times 100, so the default thickness 6 asks for weight 600. GDI is asked for
// unsmoothed glyphs; smoothing comes from the request being FontSupersample times taller than the
// text.
qzp::HFONT MakeGdiFont(int height, int thickness, int italic, int charset, const char* face)
{
    return qzp::CreateFontA(height, 0, 0, 0, thickness * 100, static_cast<qzp::DWORD>(italic), 0, 0,
                            static_cast<qzp::DWORD>(charset), 0, 0, qzp::NONANTIALIASED_QUALITY, qzp::FIXED_PITCH,
                            face);
}

// One attempt series for a height: the font, or null after logging the failure.
qzp::HFONT MakeFontForHeight(FontRecord* font, int height, int charsetIndex, int charsetDefaulted)
{
    qzp::HFONT gdiFont = nullptr;
    // Named face: up to three charsets are tried in order (the requested one, DEFAULT, SHIFTJIS),
    // stopping at the first font made.
    if (font->faceName[0] != '\0') {
        int index = charsetIndex;
        // Only a charset that came from the engine setting is dropped: if the face is not listed
        // under it, index 0 maps to DEFAULT_CHARSET. Example: defaulted index 2 with an unlisted
        // face tries DEFAULT, DEFAULT, SHIFTJIS.
        if (charsetDefaulted != 0 && IsFaceListed(font->faceName, GdiCharsetOfIndex(index)) == 0) index = 0;
        const int charsets[3] = {GdiCharsetOfIndex(index), qzp::DEFAULT_CHARSET, qzp::SHIFTJIS_CHARSET};
        for (int i = 0; i < 3 && gdiFont == nullptr; ++i) {
            gdiFont = MakeGdiFont(height, font->thickness, font->italic, charsets[i], font->faceName);
        }
        if (gdiFont == nullptr) LogAdd("指定のフォントの作成に失敗しました\n");
    } else {
        // No face named: the default face as asked, then the default face upright in
        // DEFAULT_CHARSET, then a null face, leaving the choice to GDI.
        gdiFont = MakeGdiFont(height, font->thickness, font->italic, GdiCharsetOfIndex(charsetIndex), kDefaultFace);
        if (gdiFont == nullptr) gdiFont = MakeGdiFont(height, font->thickness, 0, qzp::DEFAULT_CHARSET, kDefaultFace);
        if (gdiFont == nullptr) gdiFont = MakeGdiFont(height, font->thickness, 0, qzp::DEFAULT_CHARSET, nullptr);
        if (gdiFont == nullptr) LogAdd("フォントの作成に失敗しました\n");
    }
    return gdiFont;
}

// Reads the metrics of a font through a memory context; -1 (logged) without a context.
int ReadMetrics(qzp::HFONT gdiFont, qzp::TEXTMETRICA* metrics)
{
    // A memory context compatible with the screen is only needed to select the font and read its
    // metrics.
    qzp::HDC dc = qzp::CreateCompatibleDC(nullptr);
    if (dc == nullptr) return LogAdd("ＤＣの取得に失敗しました\n");
    void* previous = qzp::SelectObject(dc, gdiFont);
    const int ok = previous != nullptr && qzp::GetTextMetricsA(dc, metrics) != 0 ? 0 : -1;
    // The context's previous object is selected back before the context is deleted.
    qzp::SelectObject(dc, previous);
    qzp::DeleteDC(dc);
    return ok;
}

// For positive values: RoundUp(21, 8) is 24 and RoundUp(24, 8) stays 24.
int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

int SetupTextureCache(FontRecord* font, const FontCacheSettings* cache)
{
    const int cell = font->cellSize;
    if (cache->cacheCapacity > 0) {
        // Room for about sqrt(capacity)+1 cells a side, rounded up to a power of two of at least
        // 8. Example: capacity 100, cell 24: side 11*24 = 264, t = 512, capacity 21*21 = 441.
        const int side = (static_cast<int>(std::sqrt(static_cast<double>(cache->cacheCapacity))) + 1) * cell;
        int t = 8;
        while (t < side) t *= 2;
        font->cacheWidth = font->cacheHeight = t;
        font->capacity = (t / cell) * (t / cell);
    } else {
        font->cacheWidth = font->cacheHeight = 512;
        font->capacity = (512 / cell) * (512 / cell);
        // Too few cells in 512 x 512: width and height double in turn until ten fit. Example: cell
        // 200 gives 2*2 = 4, width goes to 1024, then 2*5 = 10.
        while (font->capacity < 10) {
            if (font->cacheHeight < font->cacheWidth) {
                font->cacheHeight *= 2;
            } else {
                font->cacheWidth *= 2;
            }
            font->capacity = (font->cacheHeight / cell) * (font->cacheWidth / cell);
        }
    }
    // The slot array has kFontMaxGlyphs + 1 entries; the last is the ring terminator that
    // ResetFontCache writes.
    if (font->capacity > kFontMaxGlyphs) font->capacity = kFontMaxGlyphs;
    // The stale flag is what makes CreateFontCacheTexture build the texture at all.
    font->cacheTextureStale = 1;
    font->cellsPerColumn = font->cacheHeight / cell;
    return 0;
}

// One column one cell wide and `capacity` cells tall, so cell n starts at row n*cell
// (FontCellOrigin with cellsPerColumn = capacity).
int SetupMemoryCache(FontRecord* font, const FontCacheSettings* cache)
{
    const int cell = font->cellSize;
    // Plain fonts store 1 bit a pixel, every other type one byte, which WriteGlyphCoverage splits
    // into glyph and edge levels.
    font->memCacheBits = font->type == FontTypeNormal ? 1 : 8;
    int capacity = cache->cacheCapacity;
    if (capacity <= 0) {
        // Without a set capacity, a budget of 0x50000 cell pixels: cell 16 gives 1280 cells, cell
        // 24 gives 568, never under 20.
        capacity = 0x50000 / (cell * cell);
        if (capacity < 20) capacity = 20;
    }
    if (capacity > kFontMaxGlyphs) capacity = kFontMaxGlyphs;
    font->capacity = capacity;
    font->cacheWidth = cell;
    font->cacheHeight = cell * capacity;
    font->cellsPerColumn = capacity;
    // Bytes per cache row: a 16-pixel cell takes 2 bytes at 1 bit, 16 bytes at 8 bits.
    font->memCachePitch = (font->memCacheBits * cell + 7) / 8;
    font->memCache = static_cast<unsigned char*>(
        QZ_CALLOC(static_cast<size_t>(font->memCachePitch) * static_cast<size_t>(font->cacheHeight)));
    if (font->memCache == nullptr) {
        return LogAdd("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    }
    return 0;
}


// The texture or memory cache that goes with the font's GDI font, replacing what an earlier
// creation of the record left.
int SetupFontCaches(FontRecord* font, const FontCacheSettings* cache, int charsetIndex)
{
    // What an earlier creation of this record left is freed first, so a re-creation starts from
    // empty caches.
    ReleaseFontCaches(font);
    const int type = font->type;
    if (font->useTexture != 0) {
        SetupTextureCache(font, cache);
        if (CreateFontCacheTexture(font) != 0) {
            LogAdd("テクスチャ文字キャッシュの作成に失敗しました\n");
            // When the texture cannot be made, useTexture is cleared and the code falls through to
            // the memory cache below.
            font->useTexture = 0;
        } else {
            GraphRecord* graph = GetGraphRecord(font->cacheGraph);
            // The image takes the pixel format of the texture as made, so its bytes can be sent as
            // they are; with no format, pixels stays null and creation fails.
            const PixelFormat* format =
                graph != nullptr && graph->set != nullptr ? D3DPixelFormat(g_device.formats[graph->set->formatRow])
                                                          : nullptr;
            BASEIMAGE& image = font->cacheImage;
            std::memset(&image, 0, sizeof(image));
            if (format != nullptr) image.format = *format;
            // Edge types double the width: the right half holds the edges, at the cacheWidth
            // offset UploadFontCache and WriteGlyphCoverage use.
            image.width = font->cacheWidth * (FontTypeHasEdge(type) != 0 ? 2 : 1);
            image.height = font->cacheHeight;
            image.pitch = image.format.bytesPerPixel * image.width;
            image.pixels = format == nullptr ? nullptr
                                             : QZ_CALLOC(static_cast<size_t>(image.pitch) *
                                                         static_cast<size_t>(image.height));
            if (image.pixels == nullptr) {
                return LogAdd("文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
            }
            // Now that the image has pixels, this reset fills it with the empty value and uploads
            // it to the texture.
            ResetFontCache(font);
            font->charsetIndex = charsetIndex;
            return 0;
        }
    }
    if (SetupMemoryCache(font, cache) != 0) return -1;
    ResetFontCache(font);
    font->charsetIndex = charsetIndex;
    return 0;
}

// Arguments for SetupCachesOnMainThread; the handle is looked up again there and gives -1 if it
// holds no font any more.
struct CacheSetupRequest {
    MainThreadRequest base;
    int handle;
    const FontCacheSettings* cache;
    int charsetIndex;
};

int SetupCachesOnMainThread(MainThreadRequest* request)
{
    auto* r = reinterpret_cast<CacheSetupRequest*>(request);
    auto* font = reinterpret_cast<FontRecord*>(GetHandleRecordOfType(HandleTypeFont, r->handle));
    if (font == nullptr) return -1;
    return SetupFontCaches(font, r->cache, r->charsetIndex);
}

}  // namespace

// Each released member is set back to null or -1, so a later release or setup skips it.
void ReleaseFontCaches(FontRecord* font)
{
    if (font->memCache != nullptr) {
        QZ_FREE(font->memCache);
        font->memCache = nullptr;
    }
    if (font->cacheGraph != -1) {
        DiscardGraph(font->cacheGraph);
        if (font->edgeCacheGraph != -1) DiscardGraph(font->edgeCacheGraph);
        font->cacheGraph = -1;
        font->edgeCacheGraph = -1;
    }
    FreeBaseImage(&font->cacheImage);
}

int GdiCharsetOfIndex(int charsetIndex)
{
    // Index 0 and any unknown value map to DEFAULT_CHARSET, which MakeFontForHeight relies on when
    // it falls back to index 0.
    switch (charsetIndex) {
    case 1: return qzp::SHIFTJIS_CHARSET;
    case 2: return qzp::HANGEUL_CHARSET;
    case 3: return qzp::CHINESEBIG5_CHARSET;
    case 4: return qzp::GB2312_CHARSET;
    default: return qzp::DEFAULT_CHARSET;
    }
}

int CreateFontInto(int handle, const FontCreateArgs* args)
{
    if (IsMainWindowDestroyed() != 0) return -1;
    auto* font = reinterpret_cast<FontRecord*>(GetHandleRecordOfType(HandleTypeFont, handle));
    if (font == nullptr) return -1;

    // Normalise the description.
    int type = args->type == -1 ? 0 : args->type;
    // Checked before the edge bit is added below.
    if (IsValidFontType(type) == 0) return -1;
    // An edge size over 1 forces an edge type: type 2 with edge size 3 becomes 3.
    if (args->edgeSize > 1) type |= 1;
    const int size = args->size == -1 ? 16 : args->size;
    int charsetIndex = args->charsetIndex;
    const int charsetDefaulted = charsetIndex == -1 ? 1 : 0;
    if (charsetDefaulted != 0) charsetIndex = GetCharacterSet();
    // An 8-bit screen drops antialiasing but keeps the edge bit: 19 becomes 1, 34 becomes 0; the
    // supersample factor is read after this, so it is then 1.
    if (GetScreenColorDepth() == 8 && FontTypeIsAntialiased(type) != 0) type &= 1;
    const int s = FontSupersample(type);

    std::memset(font->faceName, 0, sizeof(font->faceName));
    CopyFaceName(font->faceName, kFontFaceBytes, args->faceName);
    font->thickness = args->thickness == -1 ? 6 : args->thickness;
    font->size = size;
    font->type = type;
    font->edgeSize = args->edgeSize == -1 ? 1 : args->edgeSize;
    font->italic = args->italic;
    font->spacing = 0;
    font->useTexture = IsDirect3DActive() != 0 && args->cache.textureCacheOff == 0 ? 1 : 0;
    // 32-bit only for antialiased types in a texture cache without the 16-bit setting; all other
    // cases record 16.
    font->cacheDepth = font->useTexture != 0 && FontTypeIsAntialiased(type) != 0 && args->cache.texture16Bit == 0
                           ? 32
                           : 16;

    // The GDI font: made once, and again with a taller request when the face has leading, so
    // that its glyphs come out about `size` pixels tall.
    const int target = size * s;
    // The request is size times the supersample factor: size 16 with type 18 asks for 64.
    qzp::HFONT gdiFont = MakeFontForHeight(font, target, charsetIndex, charsetDefaulted);
    if (gdiFont == nullptr) return -1;
    qzp::TEXTMETRICA metrics{};
    if (ReadMetrics(gdiFont, &metrics) != 0) {
        qzp::DeleteObject(gdiFont);
        return -1;
    }
    font->heightCorrection = 0;
    const int leading = metrics.tmInternalLeading + metrics.tmExternalLeading;
    if (leading >= 1) {
        const int firstHeight = metrics.tmHeight;
        // The request is scaled so that the leading is taken out. Example: target 64, leading 8,
        // tmHeight 64: x = 64 / 0.875 = 73.1, correction 9, request 73.
        const float x = static_cast<float>(target / (1.0 - static_cast<double>(leading) / firstHeight));
        const int correction = static_cast<int>(x) - target;
        qzp::DeleteObject(gdiFont);
        gdiFont = MakeFontForHeight(font, target + correction, charsetIndex, charsetDefaulted);
        if (gdiFont == nullptr) return -1;
        if (ReadMetrics(gdiFont, &metrics) != 0) {
            qzp::DeleteObject(gdiFont);
            return -1;
        }
        // The growth in output pixels: tmHeight 73 after 64 with s = 4 gives 9 / 4 = 2.
        font->heightCorrection = (metrics.tmHeight - firstHeight) / s;
    }

    // Cell geometry.
    const int edgeExtra = FontTypeHasEdge(type) != 0 ? 2 * font->edgeSize : 0;
    // Example, s = 4, no edge: max width 64 gives 16 + 4 = 20, rounded to 24; tmHeight 73 gives 18
    // + 1 = 19, rounded to 20; the square cell is 24.
    const int width = RoundUp(metrics.tmMaxCharWidth / s + 4 + edgeExtra, 8);
    font->cellHeight = RoundUp(metrics.tmHeight / s + 1 + edgeExtra, 2);
    font->cellSize = width > font->cellHeight ? width : font->cellHeight;
    // The earlier GDI font is replaced only after the new one was made, so the failures above keep
    // it.
    if (font->gdiFont != nullptr) qzp::DeleteObject(font->gdiFont);
    font->gdiFont = gdiFont;

    // The cache makes and discards textures: a loader thread hands that to the main thread.
    if (CurrentLoaderThreadIndex() >= 0) {
        CacheSetupRequest request{{SetupCachesOnMainThread, 0, 0}, handle, &args->cache, charsetIndex};
        return RequestMainThreadCall(&request.base);
    }
    return SetupFontCaches(font, &args->cache, charsetIndex);
}

// ---- Asynchronous creation --------------------------------------------------------------
namespace {

struct DeleteFontRequest {
    MainThreadRequest base;
    int handle;
};

int DeleteFontOnMainThread(MainThreadRequest* request)
{
    return DeleteHandle(reinterpret_cast<DeleteFontRequest*>(request)->handle);
}

// Parameters: the cache settings (three ints), the handle, the face name, then size,
// thickness, type, charset index, edge size and italic.
int PackFontCreation(unsigned char* buffer, int* offset, int handle, const FontCreateArgs* args)
{
    // The order here must match the reads in CreateFontJob exactly.
    const int values[] = {args->cache.textureCacheOff, args->cache.texture16Bit, args->cache.cacheCapacity, handle};
    for (int value : values) {
        if (PackJobInt(buffer, offset, value) != 0) return -1;
    }
    if (PackJobString(buffer, offset, args->faceName) != 0) return -1;
    const int settings[] = {args->size, args->thickness, args->type, args->charsetIndex, args->edgeSize, args->italic};
    for (int value : settings) {
        if (PackJobInt(buffer, offset, value) != 0) return -1;
    }
    return 0;
}

void CreateFontJob(LoadJob* job)
{
    const unsigned char* parameters = LoadJobParameters(job);
    int offset = 0;
    FontCreateArgs args{};
    args.cache.textureCacheOff = ReadJobInt(parameters, &offset);
    args.cache.texture16Bit = ReadJobInt(parameters, &offset);
    args.cache.cacheCapacity = ReadJobInt(parameters, &offset);
    const int handle = ReadJobInt(parameters, &offset);
    const char* face = ReadJobString(parameters, &offset);
    // Without a string the name stays zero-filled, which MakeFontForHeight takes as no face named.
    if (face != nullptr) CopyFaceName(args.faceName, kFontFaceBytes, face);
    args.size = ReadJobInt(parameters, &offset);
    args.thickness = ReadJobInt(parameters, &offset);
    args.type = ReadJobInt(parameters, &offset);
    args.charsetIndex = ReadJobInt(parameters, &offset);
    args.edgeSize = ReadJobInt(parameters, &offset);
    args.italic = ReadJobInt(parameters, &offset);

    const int result = CreateFontInto(handle, &args);
    auto* font = reinterpret_cast<FontRecord*>(GetHandleRecordOfType(HandleTypeFont, handle));
    if (font != nullptr) {
        // The load result is recorded before loading ends.
        font->header.loadResult = result == 0 ? 0 : -1;
        // A font without its GDI font is refused as not ready, so nothing draws with the
        // half-made record in the moment between the end of loading and its deletion.
        if (result != 0 && font->gdiFont != nullptr) {
            qzp::DeleteObject(font->gdiFont);
            font->gdiFont = nullptr;
        }
    }
    // Loading is ended before a failed handle is deleted.
    EndHandleLoading(handle);
    if (result != 0) {
        // Deleting discards the cache textures: device work, so on the main thread.
        DeleteFontRequest request{{DeleteFontOnMainThread, 0, 0}, handle};
        RequestMainThreadCall(&request.base);
    }
}

}  // namespace

int QueueFontCreation(int handle, const FontCreateArgs* args)
{
    int size = 0;
    // A first pass with no buffer only advances `size`, which then sizes the job's parameter
    // block.
    if (PackFontCreation(nullptr, &size, handle, args) != 0) return -1;
    LoadJob* job = CreateLoadJob(size);
    if (job == nullptr) return -1;
    job->run = CreateFontJob;
    int offset = 0;
    PackFontCreation(LoadJobParameters(job), &offset, handle, args);
    // A job that cannot be queued is freed here; deleting the handle is left to the caller.
    if (QueueLoadJobForHandle(job, handle) != 0) {
        FreeLoadJob(job);
        return -1;
    }
    return 0;
}
