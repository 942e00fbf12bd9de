// Logical fonts and memory device contexts: creating a font (face choice, size, metrics),
// selecting it, deleting it, reading its metrics and name, listing the installed faces,
// and loading one glyph with the font's size and style.
#include "QzpFontObject.h"

#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "../QzpFaults.h"
#include "../System/QzpCodePage.h"
#include "../System/QzpTextConvert.h"
#include "QzpFontFaces.h"

namespace qzp {
namespace fontobj {
namespace {

// Shear of an oblique face: x += y * tan(12 degrees) (0.2126 in 16.16).
constexpr FT_Fixed kObliqueShear = 0x366A;
// Cell height in pixels used when a LOGFONTA asks for height 0, and the height of the stock font.
constexpr int kDefaultCellHeight = 16;

// Guards the FreeType library, the shared faces and the two registries below. MakeFont takes it
// itself, so a caller must not hold it when calling MakeFont or StockFont.
std::mutex g_freeTypeLock;
FT_Library g_library = nullptr;
// Keyed by file and face index, so fonts on the same face share one FT_Face. Entries are only ever
// added here.
std::map<std::pair<std::string, int>, FT_Face> g_faces;  // under g_freeTypeLock
// Registries of live objects. AsFont and AsContext only accept pointers found here, so their
// callers must hold g_freeTypeLock.
std::set<FontObject*> g_fonts;  // under g_freeTypeLock
std::set<MemoryContext*> g_contexts;  // under g_freeTypeLock
// Set once by StockFont. It stays null if making the stock font failed, and callers of ContextFont
// check for that.
FontObject* g_stockFont = nullptr;

// Shift-JIS code -> Unicode, filled on first use of each code: 0 not converted yet,
// code point + 1, or kNoCodePoint for a code the code page does not map.
constexpr uint32_t kNoCodePoint = 0xFFFFFFFFu;
// Relaxed atomics suffice because each slot only ever moves from 0 to its result. Two threads
// racing on one code both convert it and store the same value.
std::atomic<uint32_t> g_unicode[65536];

// Returns the memo form (code point + 1, or kNoCodePoint), never a bare code point. LoadGlyph
// subtracts the 1 back.
uint32_t ToUnicode(UINT code)
{
    // Only the low 16 bits index the table. A code above 0xFF is sent as lead byte then trail
    // byte, and anything else as a single byte.
    code &= 0xFFFF;
    uint32_t memo = g_unicode[code].load(std::memory_order_relaxed);
    if (memo != 0) return memo;
    std::string bytes;
    if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    bool complete = false;
    const std::string wide = ConvertText("UTF-32LE", "CP932", bytes, &complete);
    memo = kNoCodePoint;
    // Anything but exactly one complete UTF-32 unit, such as a lone lead byte or an unmapped pair,
    // is memoised as kNoCodePoint so it is not retried.
    if (complete && wide.size() == 4) {
        uint32_t cp = 0;
        // Assembles the little-endian UTF-32 bytes from the top byte down. For example, bytes 42
        // 30 00 00 give 0x3042.
        for (int i = 3; i >= 0; --i) cp = cp << 8 | static_cast<unsigned char>(wide[i]);
        memo = cp + 1;
    }
    g_unicode[code].store(memo, std::memory_order_relaxed);
    return memo;
}

// The caller holds g_freeTypeLock. The library is created lazily on first use. A face that fails
// to open is not cached, so a later call tries the file again.
FT_Face FaceLocked(const std::string& file, int index)
{
    if (g_library == nullptr && FT_Init_FreeType(&g_library) != 0) return nullptr;
    auto key = std::make_pair(file, index);
    auto it = g_faces.find(key);
    if (it != g_faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(g_library, file.c_str(), index, &face) != 0) return nullptr;
    g_faces.emplace(key, face);
    return face;
}

// Font units to pixels, rounding up. For example, upem 2048 and ppem 16 turn 1854 units into
// (29664 + 2047) / 2048 = 15.
long Ceil(long units, int ppem, int upem) { return (units * ppem + upem - 1) / upem; }
// The same scaling rounded to nearest: 620 units at ppem 16 and upem 2048 give (9920 + 1024) /
// 2048 = 5.
long Round(long units, int ppem, int upem) { return (units * ppem + upem / 2) / upem; }

// The face's Windows ascent and descent (font units), else the horizontal header's.
void CellUnits(FT_Face face, long* ascent, long* descent)
{
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // A version of 0xFFFF or a zero Windows cell means the OS/2 values are unusable, so the hhea
    // values are taken instead.
    if (os2 != nullptr && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
        *ascent = os2->usWinAscent;
        *descent = os2->usWinDescent;
    } else {
        *ascent = face->ascender;
        *descent = -face->descender;
    }
}

// Derives the TEXTMETRICA from the face's cell and the font's ppem. With ascent 1854, descent 434,
// upem 2048 and ppem 16 it gives ascent 15, descent 4, height 19 and internal leading 3.
void FillMetrics(FontObject* font)
{
    FT_Face face = font->face;
    const int upem = face->units_per_EM;
    const int ppem = font->pixelsPerEm;
    long ascent = 0, descent = 0;
    CellUnits(face, &ascent, &descent);
    TEXTMETRICA& tm = font->metrics;
    std::memset(&tm, 0, sizeof(tm));
    tm.tmAscent = Ceil(ascent, ppem, upem);
    tm.tmDescent = Ceil(descent, ppem, upem);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - ppem);
    // The horizontal header's line spacing beyond what the Windows cell already holds.
    const long gap = face->height - (ascent + descent);
    tm.tmExternalLeading = std::max<LONG>(0, Round(gap, ppem, upem));
    // The thickening of an emboldened face widens every glyph by this much (whole pixels).
    const int boldExtra = font->emboldened ? (ppem + 23) / 24 : 0;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Without an OS/2 average width, half the widest advance stands in for it.
    tm.tmAveCharWidth = (os2 != nullptr && os2->xAvgCharWidth > 0) ? Round(os2->xAvgCharWidth, ppem, upem)
                                                                   : Round(face->max_advance_width, ppem, upem) / 2;
    tm.tmAveCharWidth += boldExtra;
    // Hinting may round an advance up by a pixel: the widest glyph is at most one wider.
    tm.tmMaxCharWidth = Ceil(face->max_advance_width, ppem, upem) + 1 + boldExtra;
    // A request left at FW_DONTCARE reports as normal weight. The reported weight is the requested
    // one, not the face's own.
    tm.tmWeight = font->logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : font->logFont.lfWeight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font->logFont.lfItalic != 0 ? 1 : 0;
    tm.tmUnderlined = font->logFont.lfUnderline != 0 ? 1 : 0;
    tm.tmStruckOut = font->logFont.lfStrikeOut != 0 ? 1 : 0;
    // Bit 0 set means variable pitch; 0x06: an outline (TrueType) face.
    tm.tmPitchAndFamily = static_cast<BYTE>(0x06 | (FT_IS_FIXED_WIDTH(face) ? 0 : 1));
    tm.tmCharSet = font->logFont.lfCharSet;
}

// Shift-JIS to UTF-8 and back; plain ASCII (most face names) needs no converter.
bool IsAscii(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}
std::string Convert(const char* to, const char* from, const std::string& text)
{
    return IsAscii(text) ? text : ConvertText(to, from, text);
}

// Copies a face name into a LOGFONTA's field, cut to fit, always terminated.
void CopyFaceName(char (&field)[LF_FACESIZE], const char* name)
{
    const size_t n = std::min<size_t>(std::strlen(name), LF_FACESIZE - 1);
    std::memcpy(field, name, n);
    field[n] = 0;
}

// A Shift-JIS charset, or any byte of 0x80 or more in the face name, selects the CJK fallback
// face.
bool IsJapaneseRequest(const LOGFONTA& lf)
{
    if (lf.lfCharSet == SHIFTJIS_CHARSET) return true;
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != 0; ++i) {
        if (static_cast<unsigned char>(lf.lfFaceName[i]) >= 0x80) return true;
    }
    return false;
}

// The steps are: pick a face through fontconfig, derive ppem from lfHeight, give the font its own
// FT_Size, then register it. Returns null on every failure.
FontObject* MakeFont(const LOGFONTA& lf, bool stock)
{
    LOGFONTA copy = lf;
    // Forces termination in case the caller filled all LF_FACESIZE bytes of the name.
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    const std::string name = Convert("UTF-8", "CP932", copy.lfFaceName);
    const bool bold = copy.lfWeight >= FW_SEMIBOLD;
    const bool italic = copy.lfItalic != 0;
    fontfaces::FaceChoice choice;
    // Face choice runs before taking the lock.
    if (!fontfaces::ChooseFace(name, IsJapaneseRequest(copy), bold, italic, &choice)) return nullptr;

    std::lock_guard<std::mutex> lock(g_freeTypeLock);
    FT_Face face = FaceLocked(choice.file, choice.index);
    // Only scalable faces are used, because sizing and metrics below rely on outline scaling.
    if (face == nullptr || !FT_IS_SCALABLE(face)) return nullptr;
    int ppem = 0;
    // A negative lfHeight is the em size itself. A positive one is the whole cell, so ppem = cell
    // * upem / (ascent + descent) rounded. For example, a cell of 16 with upem 2048 and units 2288
    // gives 33912 / 2288 = 14.
    if (copy.lfHeight < 0) {
        ppem = -copy.lfHeight;
    } else {
        long ascent = 0, descent = 0;
        CellUnits(face, &ascent, &descent);
        const long cell = copy.lfHeight == 0 ? kDefaultCellHeight : copy.lfHeight;
        const long units = ascent + descent;
        ppem = static_cast<int>((cell * face->units_per_EM + units / 2) / units);
    }
    // Clamped to 1..2048 so extreme heights still give a usable size.
    ppem = std::max(1, std::min(ppem, 2048));
    FT_Size size = nullptr;
    // Each font gets its own FT_Size on the shared face, so fonts of different heights on one face
    // do not overwrite each other's scale.
    if (FT_New_Size(face, &size) != 0) return nullptr;
    FT_Activate_Size(size);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    auto* font = new FontObject{};
    font->logFont = copy;
    font->face = face;
    font->size = size;
    font->pixelsPerEm = ppem;
    // Style is synthesised only for what the chosen face lacks. A bold request on a bold face is
    // not thickened again.
    font->emboldened = bold && !choice.bold;
    font->slanted = italic && !choice.italic;
    font->faceName = Convert("CP932", "UTF-8", choice.family);
    font->selections = 0;
    font->stock = stock;
    FillMetrics(font);
    g_fonts.insert(font);
    return font;
}

// Made at most once. CreateCompatibleDC calls it before locking, and ContextFont falls back to its
// result.
FontObject* StockFont()
{
    static std::once_flag once;
    std::call_once(once, [] {
        LOGFONTA lf{};
        lf.lfHeight = kDefaultCellHeight;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        g_stockFont = MakeFont(lf, true);
    });
    return g_stockFont;
}

}  // namespace

std::mutex& FreeTypeLock() { return g_freeTypeLock; }

FontObject* AsFont(void* object)
{
    auto* font = static_cast<FontObject*>(object);
    return g_fonts.count(font) != 0 ? font : nullptr;
}

MemoryContext* AsContext(HDC hdc)
{
    auto* context = static_cast<MemoryContext*>(hdc);
    return g_contexts.count(context) != 0 ? context : nullptr;
}

// A context with no font selected falls back to the stock font, which may be null.
FontObject* ContextFont(MemoryContext* context) { return context->font != nullptr ? context->font : g_stockFont; }

int LoadFlags(bool mono)
{
    // Outlines only (embedded bitmaps would not match the gray levels), hinted for the
    // target the bitmap is made for.
    return FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
}

// The caller holds the lock. Size and transform are set on every load because the face and its
// glyph slot are shared with other fonts.
bool LoadGlyph(FontObject* font, UINT code, bool isGlyphIndex, bool mono)
{
    FT_Face face = font->face;
    if (FT_Activate_Size(font->size) != 0) return false;
    FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
    // The transform is reset to none for upright fonts; otherwise another font's shear would stay
    // on the shared face.
    FT_Set_Transform(face, font->slanted ? &shear : nullptr, nullptr);
    FT_UInt index = 0;
    if (isGlyphIndex) {
        index = code;
    } else {
        const uint32_t memo = ToUnicode(code);
        // An unmapped code loads glyph index 0, the face's missing-glyph glyph.
        index = memo == kNoCodePoint ? 0 : FT_Get_Char_Index(face, memo - 1);
    }
    if (FT_Load_Glyph(face, index, LoadFlags(mono)) != 0) return false;
    if (font->emboldened) FT_GlyphSlot_Embolden(face->glyph);
    return true;
}

// 26.6 advance rounded to the nearest pixel: 620 becomes (620 + 32) >> 6 = 10.
int LoadedAdvance(FontObject* font) { return static_cast<int>((font->face->glyph->advance.x + 32) >> 6); }

}  // namespace fontobj

using namespace fontobj;

HFONT CreateFontIndirectA(const LOGFONTA* logFont)
{
    if (logFont == nullptr || faults::ShouldFail("CreateFontIndirectA")) return nullptr;
    return MakeFont(*logFont, false);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* faceName)
{
    if (faults::ShouldFail("CreateFontA")) return nullptr;
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName != nullptr) CopyFaceName(lf.lfFaceName, faceName);
    return CreateFontIndirectA(&lf);
}

// Returns -1 when the object is no live font, which is kept apart from FALSE. The stock font, and
// any font still selected into a context, is refused with FALSE.
int DeleteFontObject(void* object)
{
    std::lock_guard<std::mutex> lock(g_freeTypeLock);
    FontObject* font = AsFont(object);
    if (font == nullptr) return -1;
    if (font->stock || font->selections > 0) return FALSE;
    g_fonts.erase(font);
    // Only the font's own size is freed; the shared face stays in g_faces.
    FT_Done_Size(font->size);
    delete font;
    return TRUE;
}

// Lists installed families, or only the one named in lfFaceName when it is not empty, compared
// without case. Families that cover Japanese are reported with SHIFTJIS_CHARSET and all others
// with ANSI_CHARSET.
int EnumFontFamiliesExA(HDC hdc, LOGFONTA* logFont, FONTENUMPROCA proc, LPARAM lParam, DWORD flags)
{
    (void)hdc;
    (void)flags;
    if (logFont == nullptr || proc == nullptr || faults::ShouldFail("EnumFontFamiliesExA")) return 1;
    char wanted[LF_FACESIZE] = {};
    // Copies at most 31 bytes into a zeroed buffer, so the name is terminated even if the caller's
    // is not.
    std::memcpy(wanted, logFont->lfFaceName, LF_FACESIZE - 1);
    const std::string wantedName = Convert("UTF-8", "CP932", wanted);
    const bool japaneseOnly = logFont->lfCharSet == SHIFTJIS_CHARSET;
    const std::vector<std::string> all = fontfaces::ListFamilies(japaneseOnly);
    // A second list is fetched only to tell which families cover Japanese, unless the first list
    // already is that list.
    const std::vector<std::string> japanese = japaneseOnly ? all : fontfaces::ListFamilies(true);
    // Stays 1 when nothing matches. Otherwise it holds the last value proc returned, and a 0 stops
    // the enumeration.
    int result = 1;
    for (const std::string& family : all) {
        if (!wantedName.empty() && strcasecmp(family.c_str(), wantedName.c_str()) != 0) continue;
        LOGFONTA lf{};
        TEXTMETRICA tm{};
        const std::string sjis = Convert("CP932", "UTF-8", family);
        CopyFaceName(lf.lfFaceName, sjis.c_str());
        const bool coversJapanese = std::find(japanese.begin(), japanese.end(), family) != japanese.end();
        lf.lfCharSet = coversJapanese ? SHIFTJIS_CHARSET : ANSI_CHARSET;
        lf.lfWeight = FW_NORMAL;
        tm.tmCharSet = lf.lfCharSet;
        tm.tmWeight = FW_NORMAL;
        result = proc(&lf, &tm, TRUETYPE_FONTTYPE, lParam);
        if (result == 0) break;
    }
    return result;
}

HDC CreateCompatibleDC(HDC hdc)
{
    // Only a null hdc is accepted. StockFont runs before the lock is taken because MakeFont locks
    // g_freeTypeLock itself, and std::mutex is not recursive.
    if (hdc != nullptr || faults::ShouldFail("CreateCompatibleDC")) return nullptr;
    StockFont();
    std::lock_guard<std::mutex> lock(g_freeTypeLock);
    auto* context = new MemoryContext{nullptr};
    g_contexts.insert(context);
    return context;
}

BOOL DeleteDC(HDC hdc)
{
    std::lock_guard<std::mutex> lock(g_freeTypeLock);
    MemoryContext* context = AsContext(hdc);
    if (context == nullptr) return FALSE;
    // Releases the selected font's count, so DeleteFontObject can then delete that font.
    if (context->font != nullptr) --context->font->selections;
    g_contexts.erase(context);
    delete context;
    return TRUE;
}

void* SelectObject(HDC hdc, void* object)
{
    if (faults::ShouldFail("SelectObject")) return nullptr;
    std::lock_guard<std::mutex> lock(g_freeTypeLock);
    MemoryContext* context = AsContext(hdc);
    FontObject* font = AsFont(object);
    if (context == nullptr || font == nullptr) return nullptr;
    // Taken before the change so the previous font is reported, and it is the stock font when none
    // was selected.
    FontObject* previous = ContextFont(context);
    if (context->font != nullptr) --context->font->selections;
    // The stock font is stored as null, so it is never counted in selections and the context falls
    // back to it.
    context->font = font->stock ? nullptr : font;
    if (context->font != nullptr) ++context->font->selections;
    return previous;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics)
{
    if (metrics == nullptr || faults::ShouldFail("GetTextMetricsA")) return FALSE;
    std::lock_guard<std::mutex> lock(g_freeTypeLock);
    MemoryContext* context = AsContext(hdc);
    if (context == nullptr || ContextFont(context) == nullptr) return FALSE;
    *metrics = ContextFont(context)->metrics;
    return TRUE;
}

int GetTextFaceA(HDC hdc, int count, char* faceName)
{
    std::lock_guard<std::mutex> lock(g_freeTypeLock);
    MemoryContext* context = AsContext(hdc);
    if (context == nullptr || ContextFont(context) == nullptr) return 0;
    const std::string& name = ContextFont(context)->faceName;
    // With no buffer, returns the length the caller needs, including the terminator.
    if (faceName == nullptr) return static_cast<int>(name.size()) + 1;
    if (count <= 0) return 0;
    // Copies at most count - 1 bytes and returns the count copied, without the terminator. For
    // "Arial" with count 4, the buffer gets "Ari" and the call returns 3.
    const int n = std::min<int>(count - 1, static_cast<int>(name.size()));
    std::memcpy(faceName, name.data(), n);
    faceName[n] = 0;
    return n;
}

}  // namespace qzp
