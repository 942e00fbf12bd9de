// GDI fonts: logical fonts, memory device contexts, text metrics and glyph bitmaps, over
// FreeType with the faces found through fontconfig.
//
// Calls                 CreateFontIndirectA, CreateFontA, EnumFontFamiliesExA, CreateCompatibleDC,
//                       DeleteDC, SelectObject, DeleteObject (Window/QzpPaint.h, which hands
//                       fonts to DeleteFontObject), GetTextMetricsA, GetTextFaceA,
//                       GetGlyphOutlineA, GetTextExtentPoint32A.
// Faces                 A face name (Shift-JIS) that is installed is used; any other falls back
//                       to IPAGothic when the name is Japanese (not plain ASCII) or the charset
//                       is SHIFTJIS_CHARSET, else to DejaVu Sans. An empty name picks the
//                       fallback the same way.
// Style                 lfWeight from 600 up asks for bold; a face without a bold style is
//                       emboldened by FreeType. lfItalic asks for italic; a face without one is
//                       slanted by a shear transform (oblique).
// Height                lfHeight < 0: the character height (the em size in pixels);
//                       lfHeight > 0: the cell height (ascent + descent of the face's Windows
//                       metrics), turned into the nearest whole em size; 0: a cell of 16.
// Character codes       GetGlyphOutlineA takes a Shift-JIS byte, or a double-byte character as
//                       lead << 8 | trail; both are converted to Unicode here.
// Bitmaps               Rows top-down, each padded to a multiple of 4 bytes. GGO_BITMAP: 1 bit
//                       a pixel, most significant bit first. GGO_GRAY2/4/8_BITMAP: one byte a
//                       pixel with levels 0..4, 0..16, 0..64, made from FreeType's 8-bit
//                       coverage c as the nearest level, (c * top + 127) / 255 (no ties can
//                       occur, since 255 is odd). Only the identity MAT2 is accepted.
// Faults                Each call named above can be armed to fail through the control surface
//                       (control::FailCall with the call's name).
// Limitations           GGO_NATIVE/GGO_BEZIER outlines, other transforms, vertical faces and
//                       text output (TextOut) are not offered; the calls return their error.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

using HFONT = void*;

constexpr int LF_FACESIZE = 32;

// Charsets.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGEUL_CHARSET = 129;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;

// Weights.
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;

// Quality and pitch (kept in the logical font; rendering does not depend on them).
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE FIXED_PITCH = 1;

// GetGlyphOutlineA formats.
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BITMAP = 1;
constexpr UINT GGO_NATIVE = 2;
constexpr UINT GGO_GRAY2_BITMAP = 4;
constexpr UINT GGO_GRAY4_BITMAP = 5;
constexpr UINT GGO_GRAY8_BITMAP = 6;
constexpr UINT GGO_GLYPH_INDEX = 0x80;  // uChar is a glyph index of the face
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

// EnumFontFamiliesExA font types.
constexpr DWORD RASTER_FONTTYPE = 1;
constexpr DWORD DEVICE_FONTTYPE = 2;
constexpr DWORD TRUETYPE_FONTTYPE = 4;

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];  // Shift-JIS, zero-terminated
};

struct TEXTMETRICA {
    LONG tmHeight;  // tmAscent + tmDescent
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;  // tmHeight - em size
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct GLYPHMETRICS {
    UINT gmBlackBoxX;  // width of the bitmap (1 for a glyph without ink)
    UINT gmBlackBoxY;  // rows of the bitmap (1 for a glyph without ink)
    POINT gmptGlyphOrigin;  // left of the bitmap from the pen; top of it above the baseline
    short gmCellIncX;  // pen advance
    short gmCellIncY;  // 0: horizontal text
};

struct FIXED {
    WORD fract;
    short value;
};

struct MAT2 {
    FIXED eM11, eM12, eM21, eM22;
};

struct SIZE {
    LONG cx, cy;
};

// One face (or one of its names) for EnumFontFamiliesExA; return 0 to stop the listing.
using FONTENUMPROCA = int (*)(const LOGFONTA* logFont, const TEXTMETRICA* metrics, DWORD fontType, LPARAM lParam);

// A logical font; null on failure (null description, a fault).
HFONT CreateFontIndirectA(const LOGFONTA* logFont);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* faceName);

// Lists the installed faces: every family name once, or only those named lfFaceName when it
// is not empty; with SHIFTJIS_CHARSET only faces that cover Japanese, with DEFAULT_CHARSET
// all. Names are given in Shift-JIS. Returns the last callback result, 1 when none ran.
int EnumFontFamiliesExA(HDC hdc, LOGFONTA* logFont, FONTENUMPROCA proc, LPARAM lParam, DWORD flags);

// A memory device context (the argument must be null: compatible with the screen); it starts
// with a stock Latin font selected. DeleteDC releases it (not the fonts selected in it).
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Selects a font into a memory context; returns the font it replaces, null on failure.
void* SelectObject(HDC hdc, void* object);

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics);
// The family name of the face in use (Shift-JIS). With a null buffer: the length the name
// needs including its terminator. Otherwise the characters copied, terminator excluded.
int GetTextFaceA(HDC hdc, int count, char* faceName);

// See the banner. With `size` 0 or a null buffer: the byte count of the bitmap (0 for a
// glyph without ink) and the metrics. Otherwise fills the buffer and returns the byte count;
// GDI_ERROR when the buffer is too small, the format is not offered or the matrix is not the
// identity. GGO_METRICS fills the metrics only and returns 0.
DWORD GetGlyphOutlineA(HDC hdc, UINT uChar, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                       const MAT2* matrix);

// Width (sum of the advances) and height (tmHeight) of `count` bytes of Shift-JIS text.
BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size);

// ---- Inside the platform ------------------------------------------------------------
// DeleteObject's share: releases a font made here. Returns -1 when `object` is no font,
// else TRUE or FALSE (FALSE for a stock font or a font still selected into a context).
int DeleteFontObject(void* object);

}  // namespace qzp
