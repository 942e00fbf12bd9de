// Font handles: the font system's start and end, the handle table and its delete callback,
// CreateFontToHandle and the per-handle setters and getters, the default font and its
// refresh, and rebuilding every font after the graphics device was made again.
#include <cstring>

#include "../../Platform/Window/QzpPaint.h"
#include "QzFont.h"
#include "QzGraphics.h"
#include "QzLog.h"
#include "QzMemory.h"
#include "Windows/QzWindowAccess.h"

// Cache settings copied into each new creation description (DefaultCreateArgs, RebuildAllFonts,
// CreateFontToHandle); the cache setters below change this copy, which reaches a font when it is
// created or rebuilt.
FontCacheSettings g_fontCacheSettings{0, 0, 0};

namespace {

// Settings the default font is made from; UpdateStandardFont compares them with the live default
// record and makes the font again when any of them differs.
struct DefaultFontSettings {
    char faceName[kFontFaceBytes];
    int size, thickness, type, charsetIndex, edgeSize, italic, spacing;
    int handle;  // -1 when none
};
// Empty face name, size 16, thickness 6, type 0, charset index 1, edge size 1, not italic, no
// spacing, no handle; InitFontSystem replaces the charset index with GetCharacterSet.
DefaultFontSettings g_default{{0}, 16, 6, 0, 1, 1, 0, 0, -1};

// started refuses a second start and makes ending harmless when not started; bitCount[i] is the
// number of set bits in byte i, filled at start and read by the supersampling rasteriser.
struct FontSystemState {
    int started;
    unsigned char bitCount[256];
};
FontSystemState g_fonts;

// Handle-table callback for each new record: both cache graph handles start at -1, meaning none.
void InitFontRecord(HandleHeader* header)
{
    auto* font = reinterpret_cast<FontRecord*>(header);
    font->cacheGraph = -1;
    font->edgeCacheGraph = -1;
}

// Handle-table delete callback: frees the GDI font, then the glyph caches, then sets the flag
// registered by SetFontDeletedNotify to 1 so its owner can see the font is gone.
int DeleteFontRecord(HandleHeader* header)
{
    auto* font = reinterpret_cast<FontRecord*>(header);
    if (font->gdiFont != nullptr) {
        qzp::DeleteObject(font->gdiFont);
        font->gdiFont = nullptr;
    }
    ReleaseFontCaches(font);
    if (font->deletedNotify != nullptr) *font->deletedNotify = 1;
    return 0;
}

// The face name and the handle are left as they are; only the numeric settings return to their
// initial values.
void ResetDefaultSettings()
{
    g_default.size = 16;
    g_default.thickness = 6;
    g_default.type = 0;
    g_default.charsetIndex = GetCharacterSet();
    g_default.edgeSize = 1;
    g_default.italic = 0;
    g_default.spacing = 0;
}

// The creation description of the default settings.
FontCreateArgs DefaultCreateArgs()
{
    // Value-initialised, so every field not set below stays zero.
    FontCreateArgs args{};
    args.cache = g_fontCacheSettings;
    CopyFaceName(args.faceName, kFontFaceBytes, g_default.faceName);
    args.size = g_default.size;
    args.thickness = g_default.thickness;
    args.type = g_default.type;
    args.charsetIndex = g_default.charsetIndex;
    // Types without an edge are described with edge size -1.
    args.edgeSize = FontTypeHasEdge(g_default.type) != 0 ? g_default.edgeSize : -1;
    args.italic = g_default.italic;
    return args;
}

// A new handle (or `reuse` again) with the font made at once; the handle or -1.
int CreateFontHandleNow(const FontCreateArgs* args, int reuse)
{
    // The wait happens before a handle is taken, so no record is made while the program is
    // inactive.
    if (ShouldWaitWhileInactive() != 0) WaitWhileInactive();
    // reuse -1 asks for a new handle number; any other value asks for that number again.
    const int handle = CreateHandle(HandleTypeFont, reuse);
    if (handle == -1) return -1;
    // On a failed creation the handle is deleted, so no record without a font is left in the
    // table.
    if (CreateFontInto(handle, args) != 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

int MakeDefaultFontNow()
{
    const FontCreateArgs args = DefaultCreateArgs();
    // Always a new handle number; the default font is never made under a caller's number.
    g_default.handle = CreateFontHandleNow(&args, -1);
    if (g_default.handle == -1) return -1;
    // Registers g_default.handle as the handle's lost flag; RebuildAllFonts detaches it around its
    // own delete and attaches it again.
    SetHandleLostFlagPointer(g_default.handle, &g_default.handle);
    // Spacing is not part of the creation description, so it is set once the font exists.
    SetFontSpacingToHandle(g_default.spacing, g_default.handle);
    return 0;
}

}  // namespace

// Exactly the eight listed types are valid; any other value, including -1, gives 0.
int IsValidFontType(int type)
{
    switch (type) {
    case FontTypeNormal: case FontTypeEdge: case FontTypeAntialiased: case FontTypeAntialiasedEdge:
    case FontTypeAntialiased4x4: case FontTypeAntialiased4x4Edge: case FontTypeAntialiased8x8:
    case FontTypeAntialiased8x8Edge:
        return 1;
    default:
        return 0;
    }
}

const unsigned char* FontBitCountTable() { return g_fonts.bitCount; }

// Every getter and setter below goes through this, so a handle that is invalid, still loading or
// failed reads as -1.
FontRecord* GetFontRecord(int handle)
{
    auto* font = reinterpret_cast<FontRecord*>(GetReadyHandleRecord(HandleTypeFont, handle));
    // A record whose creation failed on a loader thread has no GDI font and waits there for
    // its deletion on the main thread.
    return font != nullptr && font->gdiFont != nullptr ? font : nullptr;
}

// ---- Start and end --------------------------------------------------------------------------
int InitFontSystem()
{
    // A second start is refused with -1 without touching the table.
    if (g_fonts.started != 0) return -1;
    // The table stores records of sizeof(FontRecord) bytes, at most kFontMaxHandles of them, with
    // the two callbacks above.
    if (InitHandleTable(HandleTypeFont, static_cast<int>(sizeof(FontRecord)), kFontMaxHandles, InitFontRecord,
                        DeleteFontRecord, "フォント") != 0) {
        return -1;
    }
    g_fonts.started = 1;
    ResetDefaultSettings();
    // For example i = 0xB5 (1011 0101) shifts out five set bits, so bitCount[0xB5] is 5.
    for (int i = 0; i < 256; ++i) {
        int bits = 0;
        for (int v = i; v != 0; v >>= 1) bits += v & 1;
        g_fonts.bitCount[i] = static_cast<unsigned char>(bits);
    }
    // Without a graphics device the started flag is already set; the default font is then made by
    // the next UpdateStandardFont, since the handle is still -1.
    if (IsGraphicsDeviceCreated() == 0) return -1;
    LogAdd("フォントの初期化を行います\n");
    LogIndentIncrease();
    // Removes any font handles left in the table before the default font is made.
    DeleteAllHandlesOfType(HandleTypeFont, nullptr);
    g_default.handle = -1;
    // The result is not checked; on failure the handle stays -1 and the next UpdateStandardFont
    // tries again.
    MakeDefaultFontNow();
    LogIndentDecrease();
    LogAdd("フォントの初期化は正常に終了しました\n");
    return 0;
}

int TerminateFontSystem()
{
    if (g_fonts.started == 0) return 0;
    LogAdd("フォントの初期化を行います\n");
    LogIndentIncrease();
    // Each delete runs DeleteFontRecord, freeing GDI fonts and caches before the table itself is
    // ended below.
    DeleteAllHandlesOfType(HandleTypeFont, nullptr);
    LogIndentDecrease();
    LogAdd("フォントの初期化は正常に終了しました\n");
    g_default.handle = -1;
    // Work images are released and the table ended only after every font handle is gone.
    ReleaseTextWorkImages();
    TerminateHandleTable(HandleTypeFont);
    g_fonts.started = 0;
    return 0;
}

int RebuildAllFonts()
{
    // Makes each live font again from its own stored settings, under the same handle number, with
    // the current cache settings.
    HandleTable* table = GetHandleTable(HandleTypeFont);
    if (g_fonts.started == 0 || table == nullptr || table->count == 0) return 0;
    // Only slots between the lowest and highest used index are scanned; empty slots are skipped.
    const int low = table->lowestIndex, high = table->highestIndex;
    for (int index = low; index <= high; ++index) {
        HandleHeader* header = table->slots[index];
        if (header == nullptr) continue;
        auto* font = reinterpret_cast<FontRecord*>(header);
        const int handle = header->handle;
        FontCreateArgs args{};
        args.cache = g_fontCacheSettings;
        // The whole face buffer is copied, trailing zeros included.
        std::memcpy(args.faceName, font->faceName, kFontFaceBytes);
        args.charsetIndex = font->charsetIndex;
        args.edgeSize = font->edgeSize;
        args.size = font->size;
        args.thickness = font->thickness;
        args.type = font->type;
        args.italic = font->italic;
        // Spacing is kept aside because the new record starts without it.
        const int spacing = font->spacing;
        // The default font is kept under its own handle: its lost flag is set aside for the
        // moment so that the rebuild does not make the next refresh build a second one.
        const bool isDefault = handle == g_default.handle;
        if (isDefault) SetHandleLostFlagPointer(handle, nullptr);
        DeleteHandle(handle);
        // Asking for the same number keeps callers' handle values valid across the rebuild.
        const int again = CreateFontHandleNow(&args, handle);
        if (again == -1) {
            // A default font that could not be made again leaves the handle at -1, so the next
            // UpdateStandardFont builds a new one.
            if (isDefault) g_default.handle = -1;
            continue;
        }
        SetFontSpacingToHandle(spacing, again);
        if (isDefault) {
            g_default.handle = again;
            SetHandleLostFlagPointer(again, &g_default.handle);
        }
    }
    return 0;
}

// ---- Handles --------------------------------------------------------------------------------
int CreateFontToHandle(const char* faceName, int size, int thickness, int fontType, int charsetIndex, int edgeSize,
                       int italic, int handle)
{
    // Before InitFontSystem every creation fails with -1.
    if (g_fonts.started == 0) return -1;
    FontCreateArgs args{};
    args.cache = g_fontCacheSettings;
    // A null face name leaves the name empty, as the description is zero-initialised.
    if (faceName != nullptr) CopyFaceName(args.faceName, kFontFaceBytes, faceName);
    args.size = size;
    args.thickness = thickness;
    args.type = fontType;
    args.charsetIndex = charsetIndex;
    args.edgeSize = edgeSize;
    args.italic = italic;
    if (GetUseAsyncLoad() == 0) return CreateFontHandleNow(&args, handle);
    // Asynchronous: a loader job makes the font while the handle counts as loading.
    if (ShouldWaitWhileInactive() != 0) WaitWhileInactive();
    // The handle exists at once but has no GDI font until the loader job finishes, so
    // GetFontRecord returns null for it meanwhile.
    const int created = CreateHandle(HandleTypeFont, handle);
    if (created == -1) return -1;
    // If the job cannot be queued the bare handle is deleted again.
    if (QueueFontCreation(created, &args) != 0) {
        DeleteHandle(created);
        return -1;
    }
    return created;
}

int FreeFontHandle(int font)
{
    // Loading or failed handles are refused here, since GetFontRecord does not return them.
    if (GetFontRecord(font) == nullptr) return -1;
    return DeleteHandle(font);
}

int SetFontSpacingToHandle(int spacing, int handle)
{
    FontRecord* font = GetFontRecord(handle);
    if (font == nullptr) return -1;
    font->spacing = spacing;
    return 0;
}

int SetFontDeletedNotify(int handle, int* flag)
{
    FontRecord* font = GetFontRecord(handle);
    if (font == nullptr) return -1;
    // The flag is cleared to 0 now and set to 1 by DeleteFontRecord when the handle goes.
    font->deletedNotify = flag;
    if (flag != nullptr) *flag = 0;
    return 0;
}

int GetFontSizeToHandle(int handle)
{
    FontRecord* font = GetFontRecord(handle);
    return font == nullptr ? -1 : font->size;
}

int GetFontCellSizeToHandle(int handle)
{
    FontRecord* font = GetFontRecord(handle);
    return font == nullptr ? -1 : font->cellSize;
}

int GetFontInfoToHandle(int handle, char* faceName, int* size, int* thickness)
{
    FontRecord* font = GetFontRecord(handle);
    if (font == nullptr) return -1;
    // faceName must hold kFontFaceBytes bytes, as the whole buffer is copied.
    if (faceName != nullptr) std::memcpy(faceName, font->faceName, kFontFaceBytes);
    if (size != nullptr) *size = font->size;
    if (thickness != nullptr) *thickness = font->thickness;
    return 0;
}

int GetFontUsesTextureToHandle(int handle)
{
    FontRecord* font = GetFontRecord(handle);
    return font == nullptr ? -1 : font->useTexture;
}

int GetFontTypeToHandle(int handle)
{
    FontRecord* font = GetFontRecord(handle);
    return font == nullptr ? -1 : font->type;
}

int GetFontHeightCorrectionToHandle(int handle)
{
    FontRecord* font = GetFontRecord(handle);
    return font == nullptr ? -1 : font->heightCorrection;
}

int GetFontCacheCapacityToHandle(int handle)
{
    FontRecord* font = GetFontRecord(handle);
    return font == nullptr ? -1 : font->capacity;
}

int SetFontCacheUseTexture(int flag)
{
    // Stored inverted: 0 turns the texture cache off, any other value turns it on.
    g_fontCacheSettings.textureCacheOff = flag == 0 ? 1 : 0;
    return 0;
}

int SetFontCacheTextureDepth(int depth)
{
    // Only 16 selects 16-bit; every other depth means 32-bit.
    g_fontCacheSettings.texture16Bit = depth == 16 ? 1 : 0;
    return 0;
}

int GetFontCacheTextureDepth() { return g_fontCacheSettings.texture16Bit != 0 ? 16 : 32; }

int SetFontCacheCapacity(int count)
{
    // Zero and negative counts are stored as 0.
    g_fontCacheSettings.cacheCapacity = count > 0 ? count : 0;
    return 0;
}

// ---- Default font ---------------------------------------------------------------------------
int UpdateStandardFont()
{
    if (g_fonts.started == 0) return 0;
    // For types without an edge the record's edge size is compared with 1; a match on every field
    // keeps the current font.
    if (g_default.handle > 0) {
        FontRecord* font = GetFontRecord(g_default.handle);
        const int edge = FontTypeHasEdge(g_default.type) != 0 ? g_default.edgeSize : 1;
        if (font != nullptr && std::strcmp(font->faceName, g_default.faceName) == 0 &&
            font->type == g_default.type && font->size == g_default.size &&
            font->thickness == g_default.thickness && font->charsetIndex == g_default.charsetIndex &&
            font->edgeSize == edge && font->italic == g_default.italic) {
            return 0;
        }
        // The old default font is deleted before the new one is made.
        DeleteHandle(g_default.handle);
    }
    // Reached also when there was no default handle, so this both replaces and first creates the
    // default font.
    g_default.handle = -1;
    MakeDefaultFontNow();
    return 0;
}

int GetStandardFontHandle() { return g_default.handle; }

int SetDefaultFontSize(int size)
{
    // -1 restores the initial size 16; the other setters below map -1 to their own initial values
    // the same way.
    g_default.size = size == -1 ? 16 : size;
    return UpdateStandardFont();
}

int SetDefaultFontThickness(int thickness)
{
    g_default.thickness = thickness == -1 ? 6 : thickness;
    return UpdateStandardFont();
}

int SetDefaultFontType(int fontType)
{
    g_default.type = fontType == -1 ? 0 : fontType;
    return UpdateStandardFont();
}

int SetDefaultFontFace(const char* faceName, int charsetIndex)
{
    // Zeroed first so that a shorter or null name leaves no bytes of the previous one.
    std::memset(g_default.faceName, 0, sizeof(g_default.faceName));
    if (faceName != nullptr) CopyFaceName(g_default.faceName, kFontFaceBytes, faceName);
    // -1 takes the charset index from GetCharacterSet.
    g_default.charsetIndex = charsetIndex == -1 ? GetCharacterSet() : charsetIndex;
    return UpdateStandardFont();
}

int SetDefaultFontParams(const char* faceName, int size, int thickness)
{
    // Without a graphics device nothing is changed and -1 is returned.
    if (IsGraphicsDeviceCreated() == 0) return -1;
    std::memset(g_default.faceName, 0, sizeof(g_default.faceName));
    if (faceName != nullptr) CopyFaceName(g_default.faceName, kFontFaceBytes, faceName);
    g_default.size = size == -1 ? 16 : size;
    g_default.thickness = thickness == -1 ? 6 : thickness;
    return UpdateStandardFont();
}

int SetDefaultFontEdgeSize(int edgeSize)
{
    g_default.edgeSize = edgeSize == -1 ? 1 : edgeSize;
    return UpdateStandardFont();
}

int SetDefaultFontSpacing(int spacing)
{
    // Refreshed first so the spacing lands on the font that stays; spacing is not compared by
    // UpdateStandardFont, so changing it alone never makes the font again.
    UpdateStandardFont();
    g_default.spacing = spacing;
    if (g_default.handle != -1) SetFontSpacingToHandle(spacing, g_default.handle);
    return 0;
}
