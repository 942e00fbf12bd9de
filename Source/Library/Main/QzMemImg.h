// Software image surfaces (MEMIMG). Internal entry points.
//
// A MEMIMG is a view, a rectangle, onto a reference-counted pixel store (MemImgBody). Several
// views may share one store (a graphic cut into parts); the store goes with its last view.
// Besides its pixels a store may keep two acceleration tables, built by a whole-image
// transfer: a per-row run table of transparent / opaque / blended pixels, and for images
// with alpha a copy of the pixels with premultiplied colour.
//
// Store types:
//   0  16-bit 5-6-5 colour (2 bytes); with alpha 4 bytes: 5-6-5 low, alpha at 0xFF0000
//   1  32-bit X8R8G8B8 (4 bytes); with alpha A8R8G8B8
//   2  8-bit single channel (masks) - no palette, no alpha
//   3  16-bit single channel - no palette, no alpha
// Types 0 and 1 may instead hold 8-bit palette indices; the palette table then holds each
// entry as the type's colour value (type 0: 5-6-5, type 1: 0x00RRGGBB), one uint32 each.
//
// The drawing routines and their exact arithmetic are described in QzMemImgBlend.h.
#pragma once

#include <cstdint>

#include "QzLib.h"

constexpr uint32_t kMemImgValidMarker = 0x12345678u;

struct MemImgBody {
    int refCount;                  // views using this store
    int width, height;
    int pitch;                     // bytes per row
    int pitchShift;                // log2(pitch) when the pitch is a power of two, else -1
    PixelFormat format;            // one of the fixed store formats
    uint32_t colorKey;             // the raw pixel value (or palette index) that is transparent
    int type;                      // 0..3
    int paletteFlag;
    int paletteColorCount;         // colours a transfer reported, palette stores only
    int alphaFlag;
    int premultipliedValid;
    int runTableValid;
    int callerPixels;              // 1: the pixels belong to the caller and are not freed
    uint32_t* palette;             // 256 entries (1024 bytes), palette stores only
    uint32_t* paletteCopy;
    unsigned char* pixels;
    unsigned char* premultipliedPlane;   // alpha stores built with tables
    unsigned char* runTable;             // (width + 5) x height bytes
};

struct MEMIMG {
    uint32_t validMarker;          // kMemImgValidMarker once set up
    int width, height;
    unsigned char* pixels;         // the view's top-left pixel
    unsigned char* premultiplied;  // the same pixel in the premultiplied plane, or null
    MemImgBody* body;
};

// Run bytes: kind in the top two bits, length - 1 in the low six; 0xC0 ends a row.
constexpr unsigned char kRunEnd = 0xC0;
constexpr int kRunSkip = 0;        // colour key / alpha 0
constexpr int kRunOpaque = 1;      // other pixels / alpha 255
constexpr int kRunBlend = 2;       // alpha 1..254
// Bytes reserved per row of the run table: a row of w pixels never needs more than w + 1.
inline int MemImgRunRowBytes(int width) { return width + 5; }

// ---- System -----------------------------------------------------------------------------
int InitMemImgSystem();            // builds the product, scale and six-bit tables; 0 or -1
int EndMemImgSystem();             // frees them
int IsMemImgSystemReady();         // 1 when the tables exist
// Tables (valid after InitMemImgSystem).
const int* MemImgProductRow(int i);      // 512 entries: [j] = i * (j - 255) / 255 (truncated)
const int* MemImgScaleRow(int i);        // 256 entries: [k] = i * k / 255 (truncated)
const unsigned char* MemImgSixBitTable(); // [w][y][x] = (y*w + x*(63-w)) / 63, 64x64x64
const unsigned char* MemImgBlendGraphTable();  // 256 entries

// The fixed store formats (built once).
const PixelFormat* MemImgStoreFormat(int type, int paletteFlag, int alphaFlag);
int MemImgBytesPerPixel(int type, int paletteFlag, int alphaFlag);

// ---- Settings ---------------------------------------------------------------------------
int SetMemImgDefaultType(int type);      // 0 or 1; -1 otherwise
int GetMemImgDefaultType();
int SetMemImgDrawArea(const ImageRect* area);   // null: no limit besides the destination
int GetMemImgDrawArea(ImageRect* area);         // 1 when an area is set, else 0
int SetMemImgBlendMode(int mode, int param);    // mode 0..15, param clamped to 0..255
int GetMemImgBlendMode(int* mode, int* param);
int SetMemImgDrawBright(uint32_t rgb);          // 0xRRGGBB
uint32_t GetMemImgDrawBright();
int SetMemImgBlendGraphParam(int progress, int borderRange);

// ---- Stores and views -------------------------------------------------------------------
int SetupMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t colorKey, int type, int paletteFlag,
                int alphaFlag, int buildTables, void* callerPixels);
int ReleaseMemImg(MEMIMG* image);
int DeriveMemImg(MEMIMG* view, const MEMIMG* image, int x, int y, int width, int height);
int IsValidMemImg(const MEMIMG* image);
int MemImgBytesPerPixelOf(const MEMIMG* image);
int FillMemImg(MEMIMG* image, const ImageRect* rect, uint32_t value);
uint32_t GetMemImgPixel(const MEMIMG* image, int x, int y);   // 0 outside the view
int CopyMemImgRect(MEMIMG* destination, const MEMIMG* source, const ImageRect* sourceRect, int x, int y);

// ---- Filling from pictures --------------------------------------------------------------
int TransferBaseImageToMemImg(BASEIMAGE* image, BASEIMAGE* alphaImage, MEMIMG* destination, int srcX, int srcY,
                              int width, int height, int dstX, int dstY, int colorKeyFlag);
int RebuildMemImgTables(MEMIMG* image);   // premultiplied plane and run table of the whole store
int LoadMemImg(const char* path, MEMIMG* image, uint32_t colorKeyRgb, int type, int keepPalette);
int MakeScreenMemImg(MEMIMG* image, int width, int height, int type);

// ---- Drawing ----------------------------------------------------------------------------
// All members clip against the destination and the draw area and use the current blend
// mode, parameter and brightness. The blend image (blend-graph transition) is not supported
// by this renderer: a non-null blend image gives -1.
int DrawMemImg(MEMIMG* destination, const MEMIMG* source, int x, int y, int transFlag, const MEMIMG* blendImage);
// The source scaled into a destination rectangle (nearest sampling of the pixel centres).
int DrawMemImgStretch(MEMIMG* destination, const MEMIMG* source, const ImageRect* rect, int transFlag,
                      const MEMIMG* blendImage);
// The source rotated by `angle` (radians, clockwise on screen) and scaled about its centre,
// which lands on (cx, cy); nearest sampling of the pixel centres; mirrorFlag flips it.
int DrawMemImgRotated(MEMIMG* destination, const MEMIMG* source, double cx, double cy, double angle, double scale,
                      int transFlag, int mirrorFlag, const MEMIMG* blendImage);
// Primitive colours are screen colour values: 0xRRGGBB on a 32-bit store, 5-6-5 on type 0.
int DrawMemImgPixel(MEMIMG* destination, int x, int y, uint32_t color);
int DrawMemImgBox(MEMIMG* destination, const ImageRect* rect, uint32_t color, int fillFlag);
int DrawMemImgLine(MEMIMG* destination, int x1, int y1, int x2, int y2, uint32_t color);
// Ovals: pixels with (x-cx)^2 ry^2 + (y-cy)^2 rx^2 <= rx^2 ry^2; the outline is those with a
// 4-neighbour outside. Radii 0..32767; each pixel is blended once.
int DrawMemImgOval(MEMIMG* destination, int cx, int cy, int rx, int ry, uint32_t color, int fillFlag);
int DrawMemImgCircle(MEMIMG* destination, int cx, int cy, int radius, uint32_t color, int fillFlag);
struct MemImgPoint {
    int x, y;
    uint32_t color;
};
struct MemImgLine {
    int x1, y1, x2, y2;
    uint32_t color;
};
int DrawMemImgPointList(MEMIMG* destination, const MemImgPoint* points, int count);
int DrawMemImgLineList(MEMIMG* destination, const MemImgLine* lines, int count);
