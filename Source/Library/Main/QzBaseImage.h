// Base images and image decoders. Internal entry points.
//
// The public calls (formats, pixels, conversion, loading, saving) are in QzLib.h; this header
// holds what the graphics side and the tests reach: the load parameters, the decoders, the
// stream helpers they share, and the in-memory encoders behind the savers.
#pragma once

#include "QzFile.h"
#include "QzLib.h"

int InitBaseImageModule();
int EndBaseImageModule();

// ---- Limits ---------------------------------------------------------------------------------
// No decoder accepts an image wider or taller than this, whatever its header claims.
constexpr int kMaxImageDimension = 16384;
constexpr int kMaxImageDecoders = 10;
// Bytes of a DXT image (block format 1..5) with its mip levels: partial edge blocks count
// whole, each further level is a quarter of the previous but at least 8 bytes. -1 when the
// block format is unknown or the size does not fit an int.
int BlockImageByteSize(int blockFormat, int width, int height, int mipLevels);

// ---- Loading --------------------------------------------------------------------------------
struct ImageLoadParams {
    ImageDecoder userDecoders[kMaxImageDecoders];  // empty slots are null
    int userDecoderCount;
    StreamFunctionTable streamTable;               // the tables current when the load began
    StreamOps fileStreamOps;
    StreamOps memoryStreamOps;
};
// A Windows device-independent bitmap header (the 40-byte BITMAPINFOHEADER) with room for a
// 256-entry colour table or three bit-field masks after it.
struct DibHeader {
    uint32_t size;
    int32_t width;
    int32_t height;              // negative: rows top-down
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;        // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
struct DibInfo {
    DibHeader header;
    uint32_t colors[256];        // colour table (blue, green, red, 0), or the three masks
};

int InitImageLoadParams(ImageLoadParams* params);
int DecodeImageStream(const ImageLoadParams* params, StreamData* stream, BASEIMAGE* image);
// From memory (fromMemory 1: `memoryImage`, `memorySize`) or from `path` through the
// parameters' table. With `dibFlag` the result is a DIB: `dibInfo` and `*dibBits` (owned by
// the caller, MemFree) are filled and `image` is left cleared.
int ReadBaseImageFile(const ImageLoadParams* params, const char* path, const void* memoryImage,
                      int memorySize, int fromMemory, int dibFlag, int reverseFlag, BASEIMAGE* image,
                      DibInfo* dibInfo, void** dibBits);
// -1 failure, 0 image and alpha image, 1 image only. Alpha mode 0: from MakeAlphaImagePath(path);
// 1: from the alpha memory image; other: none.
int ReadBaseImageFileWithAlpha(const ImageLoadParams* params, const char* path, const void* memoryImage,
                               int memorySize, int fromMemory, const void* alphaMemoryImage,
                               int alphaMemorySize, int alphaMode, BASEIMAGE* image,
                               BASEIMAGE* alphaImage, int reverseFlag);
// 0: the image refers to the caller's bits; 1: it owns its pixels; -1 failure.
int BaseImageFromDib(const DibInfo* info, const void* bits, BASEIMAGE* image, int copyFlag);

// The built-in decoders, in the order they are tried.
int DecodeBmp(StreamData* stream, BASEIMAGE* image);
int DecodeJpeg(StreamData* stream, BASEIMAGE* image);
int DecodePng(StreamData* stream, BASEIMAGE* image);
int DecodeRawBgra(StreamData* stream, BASEIMAGE* image);
int DecodeTga(StreamData* stream, BASEIMAGE* image);
int DecodeDds(StreamData* stream, BASEIMAGE* image);

int GetBmp32AlphaCheck();

// ---- Bitmaps without a native layout ---------------------------------------------------------
// 1, 2 (bit fields or 5-5-5), 4, 8, 16, 24 or 32-bit DIB rows into 24-bit top-down rows
// (`outPitch` bytes each, the width times 3 rounded up to 4). `bits` holds `bitsSize` bytes
// of the bitmap's rows as the header lays them out. 0, or -1 when the data is short or the
// layout unknown.
int ConvertDibTo24(const DibInfo* info, int colorCount, const unsigned char* bits, size_t bitsSize,
                   unsigned char* out, int outPitch);

// ---- Encoders (the savers write what these produce) -------------------------------------------
// Each gives a tracked block (MemFree) and its size, or -1.
// The format BMP and PNG savers write an image in: ARGB8 when it has alpha, else RGB24.
void MakeSaveFormat(const BASEIMAGE& image, PixelFormat* target);
int EncodeBmpToMemory(BASEIMAGE* image, void** data, int* size);
int EncodePngToMemory(BASEIMAGE* image, int compressionLevel, void** data, int* size);
int EncodeJpegToMemory(BASEIMAGE* image, int quality, void** data, int* size);
// Writes bytes to a new file through the platform's file calls; 0 or -1.
int WriteWholeFile(const char* path, const void* data, int size);
