// From a path or memory to a BASEIMAGE: the load parameters, the decoder list tried in
// order, the "_a" alpha-image convention, and the DIB form some callers want.
#include <cstring>

#include "QzBaseImage.h"
#include "QzCheckedSize.h"
#include "QzMemory.h"

namespace {

// Registered decoders, with null holes where decoders were removed; new ones take the first free
// slot. Each ImageLoadParams takes a copy at initialisation, so later changes do not reach params
// already set up.
ImageDecoder g_userDecoders[kMaxImageDecoders];
int g_userDecoderCount;
// Holds only 0 or 1; in this file it is read only by its getter.
int g_bmp32AlphaCheck;

// Tried in this order after the user decoders, and the first success wins.
const ImageDecoder kBuiltInDecoders[] = {DecodeBmp, DecodeJpeg, DecodePng, DecodeRawBgra, DecodeTga, DecodeDds};

// The built-in file stream ops forward to whatever table is current when they are called.
// A load keeps to the table of its start instead: its stream is bound to the parameters'
// copy, so a table installed while the load runs cannot receive a stream it never opened.
struct BoundFileStream {
    // The params' copy of the table, taken when the load starts.
    const StreamFunctionTable* table;
    // The handle that this table opened.
    StreamValue stream;
};
BoundFileStream* Bound(StreamValue handle) { return reinterpret_cast<BoundFileStream*>(handle); }
int BoundTell(StreamValue h) { return Bound(h)->table->Tell(Bound(h)->stream); }
int BoundSeek(StreamValue h, int offset, int origin) { return Bound(h)->table->Seek(Bound(h)->stream, offset, origin); }
size_t BoundRead(void* buffer, size_t unitSize, size_t count, StreamValue h)
{
    return Bound(h)->table->Read(buffer, unitSize, count, Bound(h)->stream);
}
int BoundEof(StreamValue h) { return Bound(h)->table->Eof(Bound(h)->stream); }
int BoundIdleCheck(StreamValue h) { return Bound(h)->table->IdleCheck(Bound(h)->stream); }
int BoundClose(StreamValue h) { return Bound(h)->table->Close(Bound(h)->stream); }
const StreamOps kBoundFileStreamOps = {BoundTell, BoundSeek, BoundRead, BoundEof, BoundIdleCheck, BoundClose};

// Compares the six function pointers only.
bool SameOps(const StreamOps& a, const StreamOps& b)
{
    return a.Tell == b.Tell && a.Seek == b.Seek && a.Read == b.Read && a.Eof == b.Eof && a.IdleCheck == b.IdleCheck &&
           a.Close == b.Close;
}

// The DIB form of a decoded image: 8-bit palette rows already padded to 4 bytes keep
// their pixels; everything else becomes 24-bit rows padded to 4 bytes.
int MakeDib(BASEIMAGE* image, DibInfo* info, void** bits)
{
    // Block-compressed images are decoded first, so the layout test below sees plain pixels.
    if (DecompressBaseImage(image) != 0) return -1;
    std::memset(info, 0, sizeof *info);
    DibHeader& h = info->header;
    h.size = sizeof(DibHeader);
    h.width = image->width;
    // A negative height marks top-down rows.
    h.height = -image->height;  // top-down rows
    h.planes = 1;
    const PixelFormat& f = image->format;
    // Only one-byte mask-form layouts with a pitch that is a multiple of 4 keep their pixels.
    if (f.bytesPerPixel == 1 && f.channelCount == 0 && image->pitch % 4 == 0) {
        h.bitCount = 8;
        h.clrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& e = f.palette[i];
            // Entries are packed as blue in the low byte, then green, then red; palette alpha is
            // dropped.
            info->colors[i] = e.blue | (e.green << 8) | (static_cast<uint32_t>(e.red) << 16);
        }
        h.sizeImage = static_cast<uint32_t>(image->pitch) * static_cast<uint32_t>(image->height);
        *bits = image->pixels;
        // The pixels now belong to the caller through *bits, so they are detached before
        // FreeBaseImage.
        image->pixels = nullptr;
        FreeBaseImage(image);
        return 0;
    }
    // The row is width*3+3 masked down to a multiple of 4: a width of 5 gives 18 & ~3 = 16.
    const int pitch = CheckedSizeMulAdd(image->width, 3, 3);
    if (pitch < 0) return -1;
    const int rowPitch = pitch & ~3;
    void* out = QZ_ALLOC_MUL_ADD(rowPitch, image->height, 0);
    if (out == nullptr) return -1;
    PixelFormat rgb24;
    MakeRgb24Format(&rgb24);
    const ImageRect rect = {0, 0, image->width, image->height};
    if (ConvertPixels(out, rowPitch, &rgb24, image->pixels, image->pitch, &image->format, nullptr, 0, nullptr, 0, 0,
                      &rect, nullptr) != 0) {
        QZ_FREE(out);
        // On the failures before this point the image is left intact; ReadBaseImageFile frees it.
        return -1;
    }
    h.bitCount = 24;
    h.sizeImage = static_cast<uint32_t>(rowPitch) * static_cast<uint32_t>(image->height);
    *bits = out;
    // The caller owns out from here on, and the source image is released.
    FreeBaseImage(image);
    return 0;
}

}  // namespace

int GetBmp32AlphaCheck() { return g_bmp32AlphaCheck; }

int SetBmp32AlphaCheck(int flag)
{
    g_bmp32AlphaCheck = flag != 0 ? 1 : 0;
    return 0;
}

// Refuses null, a decoder already registered in any slot, or a full table. Returns 0 on success.
int AddImageDecoder(ImageDecoder decoder)
{
    if (decoder == nullptr) return -1;
    int free = -1;
    for (int i = 0; i < kMaxImageDecoders; ++i) {
        if (g_userDecoders[i] == decoder) return -1;
        if (g_userDecoders[i] == nullptr && free < 0) free = i;
    }
    if (free < 0) return -1;
    g_userDecoders[free] = decoder;
    ++g_userDecoderCount;
    return 0;
}

// Clears the slot holding decoder and leaves a hole; returns -1 when it is not registered.
int RemoveImageDecoder(ImageDecoder decoder)
{
    if (decoder == nullptr) return -1;
    for (int i = 0; i < kMaxImageDecoders; ++i) {
        if (g_userDecoders[i] == decoder) {
            g_userDecoders[i] = nullptr;
            --g_userDecoderCount;
            return 0;
        }
    }
    return -1;
}

// Snapshots the global decoders, the stream function table and both sets of stream ops into
// params.
int InitImageLoadParams(ImageLoadParams* params)
{
    if (params == nullptr) return -1;
    std::memset(params, 0, sizeof *params);
    std::memcpy(params->userDecoders, g_userDecoders, sizeof g_userDecoders);
    params->userDecoderCount = g_userDecoderCount;
    params->streamTable = *GetStreamFunctionTable();
    params->fileStreamOps = *GetFileStreamOps();
    params->memoryStreamOps = *GetMemoryStreamOps();
    return 0;
}

int DecodeImageStream(const ImageLoadParams* params, StreamData* stream, BASEIMAGE* image)
{
    if (params == nullptr || stream == nullptr || image == nullptr) return -1;
    // Each attempt rewinds the stream and clears image, so a failed decoder's partial output
    // cannot reach the next one.
    auto attempt = [&](ImageDecoder decoder) {
        stream->ops.Seek(stream->handle, 0, 0);
        std::memset(image, 0, sizeof *image);
        return decoder(stream, image) == 0;
    };
    // Every slot is scanned, because removals leave holes; userDecoderCount is not consulted.
    for (int i = 0; i < kMaxImageDecoders; ++i) {
        if (params->userDecoders[i] != nullptr && attempt(params->userDecoders[i])) return 0;
    }
    for (ImageDecoder decoder : kBuiltInDecoders) {
        if (attempt(decoder)) return 0;
    }
    // When every decoder fails, the image is left zeroed.
    std::memset(image, 0, sizeof *image);
    return -1;
}

// Decodes from memory (fromMemory nonzero) or from path, can flip the image when reverseFlag is
// set, and can convert it into a DIB. Returns 0 or -1; after -1 the image is either zeroed or
// freed.
int ReadBaseImageFile(const ImageLoadParams* params, const char* path, const void* memoryImage, int memorySize,
                      int fromMemory, int dibFlag, int reverseFlag, BASEIMAGE* image, DibInfo* dibInfo, void** dibBits)
{
    if (params == nullptr || image == nullptr) return -1;
    std::memset(image, 0, sizeof *image);
    // When dibFlag is set, both dibInfo and dibBits are required.
    if (dibFlag != 0 && (dibInfo == nullptr || dibBits == nullptr)) return -1;
    StreamData stream;
    StreamValue file = 0;
    BoundFileStream bound = {&params->streamTable, 0};
    if (fromMemory != 0) {
        stream.ops = params->memoryStreamOps;
        stream.handle = CreateMemoryStream(memoryImage, memorySize);
    } else {
        if (path == nullptr) return -1;
        file = params->streamTable.Open(path, 0, 1, 0);
        stream.ops = params->fileStreamOps;
        stream.handle = file;
        // The load is wrapped only when params hold the built-in file ops; custom ops get the raw
        // handle.
        if (SameOps(params->fileStreamOps, *GetFileStreamOps())) {
            bound.stream = file;
            stream.ops = kBoundFileStreamOps;
            stream.handle = reinterpret_cast<StreamValue>(&bound);
        }
    }
    // A zero handle means the open failed, and no decoder is tried.
    if ((fromMemory != 0 ? stream.handle : file) == 0) return -1;
    const int decoded = DecodeImageStream(params, &stream, image);
    if (fromMemory != 0) {
        stream.ops.Close(stream.handle);
    } else {
        // The file is closed through the captured table directly, not through the stack-held
        // wrapper.
        params->streamTable.Close(file);
    }
    if (decoded != 0) return -1;
    // Any block compression is decoded before the flip, and a failure in either frees the image.
    if (reverseFlag != 0 && (DecompressBaseImage(image) != 0 || FlipBaseImageHorizontal(image) != 0)) {
        FreeBaseImage(image);
        return -1;
    }
    if (dibFlag != 0) {
        *dibBits = nullptr;
        // *dibBits is cleared first, so it stays null if MakeDib fails.
        if (MakeDib(image, dibInfo, dibBits) != 0) {
            FreeBaseImage(image);
            return -1;
        }
    }
    return 0;
}

// Returns -1 when the main image fails. Otherwise it returns 0 when the alpha image also loaded,
// and 1 when it was not asked for, not found or failed. alphaMode 0 derives the alpha path from
// path, while 1 reads from alphaMemoryImage.
int ReadBaseImageFileWithAlpha(const ImageLoadParams* params, const char* path, const void* memoryImage,
                               int memorySize, int fromMemory, const void* alphaMemoryImage, int alphaMemorySize,
                               int alphaMode, BASEIMAGE* image, BASEIMAGE* alphaImage, int reverseFlag)
{
    if (ReadBaseImageFile(params, path, memoryImage, memorySize, fromMemory, 0, reverseFlag, image, nullptr,
                          nullptr) != 0) {
        return -1;
    }
    if (alphaImage == nullptr) return 1;
    std::memset(alphaImage, 0, sizeof *alphaImage);
    int loaded = -1;
    if (alphaMode == 0 && path != nullptr) {
        char alphaPath[kFilePathBytes];
        if (MakeAlphaImagePath(alphaPath, path) == 0) {
            loaded = ReadBaseImageFile(params, alphaPath, nullptr, 0, 0, 0, reverseFlag, alphaImage, nullptr, nullptr);
        }
    } else if (alphaMode == 1 && alphaMemoryImage != nullptr) {
        loaded = ReadBaseImageFile(params, nullptr, alphaMemoryImage, alphaMemorySize, 1, 0, reverseFlag, alphaImage,
                                   nullptr, nullptr);
    }
    return loaded == 0 ? 0 : 1;
}

// Inserts "_a" before the last extension of the file name, or appends it when there is none:
// "img/a.b/pic.png" gives "img/a.b/pic_a.png", and "dir.x/pic" gives "dir.x/pic_a". out must hold
// kFilePathBytes.
int MakeAlphaImagePath(char* out, const char* path)
{
    if (out == nullptr || path == nullptr) return -1;
    const size_t length = std::strlen(path);
    // The last "." of the file name itself: a dot in a folder's name is not an extension.
    size_t dot = length;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // A lead byte and its trail byte are skipped together, so a trail byte is never taken for
        // a separator or a dot.
        if (IsPathLeadByte(c) && i + 1 < length) {
            ++i;
            continue;
        }
        // A separator resets the position, so a dot in a folder name is ignored.
        if (c == '\\' || c == '/' || c == ':') dot = length;
        if (c == '.') dot = i;
    }
    // The path needs room for the two inserted characters and the terminator; when it is too long,
    // out is emptied and -1 returned.
    if (length + 3 > static_cast<size_t>(kFilePathBytes)) {
        out[0] = '\0';
        return -1;
    }
    // The result is built in a local buffer, so out may be the same buffer as path.
    char result[kFilePathBytes];
    std::memcpy(result, path, dot);
    std::memcpy(result + dot, "_a", 2);
    // Copies the extension and the terminating null.
    std::memcpy(result + dot + 2, path + dot, length - dot + 1);
    std::memcpy(out, result, length + 3);
    return 0;
}

// ---- The public loading calls: default parameters, no DIB, no reversal -----------------------
int LoadBaseImage(const char* path, BASEIMAGE* image)
{
    // Fresh params on each call pick up the current global decoders and stream ops.
    ImageLoadParams params;
    InitImageLoadParams(&params);
    return ReadBaseImageFile(&params, path, nullptr, 0, 0, 0, 0, image, nullptr, nullptr);
}

int LoadBaseImageMem(const void* data, int size, BASEIMAGE* image)
{
    ImageLoadParams params;
    InitImageLoadParams(&params);
    return ReadBaseImageFile(&params, nullptr, data, size, 1, 0, 0, image, nullptr, nullptr);
}

int LoadBaseImageWithAlpha(const char* path, BASEIMAGE* image, BASEIMAGE* alphaImage)
{
    ImageLoadParams params;
    InitImageLoadParams(&params);
    return ReadBaseImageFileWithAlpha(&params, path, nullptr, 0, 0, nullptr, 0, 0, image, alphaImage, 0);
}
