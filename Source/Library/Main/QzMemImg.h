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

// Whether a raw pixel of a store without alpha is the transparent colour. Only the colour bits
// are compared: the spare top byte of a 32-bit store holds whatever the picture gave it.
inline bool IsColorKeyPixel(const MemImgBody* body, uint32_t raw)
{
    if (body->paletteFlag != 0 || body->type >= 2) return raw == body->colorKey;
    const uint32_t colour = body->format.redMask | body->format.greenMask | body->format.blueMask;
    return (raw & colour) == (body->colorKey & colour);
}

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
int SetMemImgBlendGraphParam(int progress, int borderRange);   // fills the blend-graph table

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
// mode, parameter and brightness. Pairings (QzMemImgDrawCommon.h): colour or palette
// sources onto colour stores; single-channel sources onto single-channel stores (masks);
// palette sources onto palette stores with the same palette, modes 0, 6, 7, 8 and 14 only.
// Others give -1.
//
// Blend image (blend-graph transition): null for none, else a single-channel store (type 2
// or 3) at least as large as the source view, laid over the source; each source pixel's
// alpha is scaled through the table of SetMemImgBlendGraphParam (QzMemImgBlend.h).
int DrawMemImg(MEMIMG* destination, const MEMIMG* source, int x, int y, int transFlag, const MEMIMG* blendImage);
// The source scaled into a destination rectangle (nearest sampling of the pixel centres);
// right < left or bottom < top mirrors it along that axis.
int DrawMemImgStretch(MEMIMG* destination, const MEMIMG* source, const ImageRect* rect, int transFlag,
                      const MEMIMG* blendImage);
// The source rotated by `angle` (radians, clockwise on screen) and scaled about its centre,
// which lands on (cx, cy); nearest sampling of the pixel centres; mirrorFlag flips it.
int DrawMemImgRotated(MEMIMG* destination, const MEMIMG* source, double cx, double cy, double angle, double scale,
                      int transFlag, int mirrorFlag, const MEMIMG* blendImage);

// Polygons. Positions are in the Direct3D convention of the 2D pipeline: pixel (px, py)
// has its centre at the integer point (px, py), so a quad from (-0.5, -0.5) to (w - 0.5,
// h - 0.5) covers pixels 0..w-1 x 0..h-1. Positions are snapped to 1/256 pixel. A pixel is
// drawn when its centre is inside the triangle, or on an edge that is a top edge (horizontal,
// with the triangle below it) or a left edge; so triangles sharing an edge draw every pixel
// along it exactly once. A polygon of n vertices is the fan of triangles (0, i, i + 1): a
// convex polygon in either winding is drawn with each pixel once. The pipeline's quad
// (top-left, top-right, bottom-left / bottom-right, bottom-left, top-right) is the polygon
// top-right, bottom-right, bottom-left, top-left (the same diagonal).
// Texture coordinates u, v are in source pixels (0..width, 0..height), interpolated
// linearly at each drawn pixel's centre; the texel is (floor(u), floor(v)) clamped to the
// source (nearest sampling with clamped addressing).
struct MemImgVertex {
    float x, y;
    float u, v;
};
struct MemImgPolygonOptions {
    uint32_t color;            // untextured: the colour value (as for the primitives)
    int transFlag;             // textured: skip the source's transparent pixels
    const MEMIMG* blendImage;  // textured: blend image over the source, or null
};
// `source` null draws the polygon in options->color; options null means all zero. At least
// three vertices; positions must be finite and within +-2097152 pixels. -1 for bad
// arguments or a refused pairing; degenerate triangles draw nothing.
int DrawMemImgPolygon(MEMIMG* destination, const MEMIMG* source, const MemImgVertex* vertices, int count,
                      const MemImgPolygonOptions* options);

// Primitive colours are screen colour values: 0xRRGGBB on a 32-bit store, 5-6-5 on type 0;
// on single-channel stores the raw value, on palette stores the index.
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
