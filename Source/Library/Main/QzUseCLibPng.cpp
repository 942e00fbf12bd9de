// PNG through libpng: DecodePng reads an engine stream with a custom read function, and
// EncodePngToMemory writes 24-bit or 32-bit images for the savers.
//
// libpng reports a fatal error by jumping back to the setjmp of the call that started the
// work. Everything that must be freed after such a jump is kept in a context record outside
// the jumping function's locals, and no C++ object with a destructor lives across it.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "QzBaseImage.h"
#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzMemory.h"

namespace {

// zlib never inflates more than about 1032 bytes out of one byte in; a header claiming far
// more rows than the stream could hold is refused before any row is allocated.
constexpr int64_t kMaxInflateRatio = 1100;

// Warnings are dropped without a message; libpng carries on reading or writing after one.
void QuietWarning(png_structp, png_const_charp) {}

// Installed on both the read and the write struct. It never returns: the jump lands at the setjmp
// in ReadPng or WritePng, which then returns -1.
void QuietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// ReadStreamBytes must deliver all `length` bytes. A short read becomes a libpng error, so a
// truncated file ends the decode through the jump instead of leaving rows unfilled.
void ReadFromStream(png_structp png, png_bytep data, png_size_t length)
{
    auto* stream = static_cast<StreamData*>(png_get_io_ptr(png));
    if (!ReadStreamBytes(stream, data, length)) png_error(png, "Read Error");
}

// DecodePng zero-initialises this record, so rows and pixels stay null until allocated. ReadPng
// nulls pixels once the image owns them, so the cleanup after a success or a jump frees only what
// the image did not take.
struct PngReadContext {
    png_structp png;
    png_infop info;
    png_bytep* rows;
    unsigned char* pixels;
};

int ReadPng(PngReadContext* ctx, StreamData* stream, int streamSize, BASEIMAGE* image)
{
    // The setjmp comes before the first libpng call, so an error in any call below, the header
    // read included, returns here.
    if (setjmp(png_jmpbuf(ctx->png)) != 0) return -1;
    // With these limits, png_read_info itself rejects a header wider or taller than
    // kMaxImageDimension.
    png_set_user_limits(ctx->png, kMaxImageDimension, kMaxImageDimension);
    png_set_read_fn(ctx->png, stream, ReadFromStream);
    png_set_sig_bytes(ctx->png, 0);
    png_read_info(ctx->png, ctx->info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(ctx->png, ctx->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // Narrows 16-bit samples to 8 and unpacks sub-byte pixels to one byte each. For example, a
    // 1-bit palette image 10 pixels wide gets 10 row bytes.
    png_set_strip_16(ctx->png);
    png_set_packing(ctx->png);
    png_set_packswap(ctx->png);
    bool expanded = false;
    // Grey of 8 bits or fewer becomes 8-bit grey. A tRNS chunk becomes a full alpha channel; for a
    // palette image that means expansion to colour with alpha, which is why `expanded` skips the
    // palette branch below.
    if ((colorType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) || png_get_valid(ctx->png, ctx->info, PNG_INFO_tRNS) != 0) {
        png_set_expand(ctx->png);
        expanded = true;
    }
    png_set_bgr(ctx->png);
    png_set_interlace_handling(ctx->png);
    // Recomputes the info for the transforms set above, so the row bytes and channel count read
    // next describe the rows as delivered.
    png_read_update_info(ctx->png, ctx->info);

    const size_t rowBytes = png_get_rowbytes(ctx->png, ctx->info);
    const int channels = png_get_channels(ctx->png, ctx->info);
    // Keeping rowBytes at or under 0x7FFFFFFF lets it serve as an int pitch.
    if (width == 0 || height == 0 || rowBytes == 0 || rowBytes > 0x7FFFFFFF) return -1;
    const int64_t total = static_cast<int64_t>(rowBytes) * height;
    // Example: a 100-byte stream may claim at most (100 + 65536) x 1100 = 72,199,600 bytes of
    // rows. A header asking for 8000 x 8000 RGB, 192,000,000 bytes, is refused here.
    if (total > (static_cast<int64_t>(streamSize) + 65536) * kMaxInflateRatio) return -1;
    const int pitch = static_cast<int>(rowBytes);
    ctx->pixels = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(pitch, static_cast<int>(height), 0));
    ctx->rows = static_cast<png_bytep*>(QZ_ALLOC_MUL_ADD(static_cast<int>(height), static_cast<int>(sizeof(png_bytep)), 0));
    // If only one allocation succeeded, DecodePng's cleanup frees it.
    if (ctx->pixels == nullptr || ctx->rows == nullptr) return -1;
    // png_read_image needs each row's start. They all point into the one pixel buffer at steps of
    // pitch.
    for (png_uint_32 y = 0; y < height; ++y) ctx->rows[y] = ctx->pixels + static_cast<size_t>(y) * pitch;
    png_read_image(ctx->png, ctx->rows);
    // Reads the chunks after the image data; a corrupt trailing chunk still fails the decode
    // through the jump.
    png_read_end(ctx->png, nullptr);

    PixelFormat& format = image->format;
    // Without expansion the pixels stay one-byte indices. At most 256 entries are copied, stored
    // blue, green, red with a zero fourth byte.
    if (colorType == PNG_COLOR_TYPE_PALETTE && !expanded) {
        MakePaletteFormat(&format);
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(ctx->png, ctx->info, &palette, &count) != 0) {
            for (int i = 0; i < count && i < 256; ++i) {
                format.palette[i] = PaletteEntry{palette[i].blue, palette[i].green, palette[i].red, 0};
            }
        }
    } else if ((colorType & PNG_COLOR_MASK_COLOR) != 0) {
        // After png_set_bgr four channels are blue, green, red, alpha; the 24-bit format is
        // widened to 32 bits with alpha in the top byte.
        if (channels == 4) {
            MakeRgb24Format(&format);
            format.bitsPerPixel = 32;
            format.bytesPerPixel = 4;
            format.alphaMask = 0xFF000000u;
            format.alphaShift = 24;
            format.alphaBits = 8;
        } else if (channels == 3) {
            MakeRgb24Format(&format);
        } else {
            return -1;
        }
    } else if (channels == 1) {
        MakeGrayFormat(&format);
    } else if (channels == 2) {
        // Grey and alpha: the grey level in the low byte of each 16-bit pixel.
        std::memset(&format, 0, sizeof format);
        format.bitsPerPixel = 16;
        format.bytesPerPixel = 2;
        format.redMask = format.greenMask = format.blueMask = 0xFF;
        format.redBits = format.greenBits = format.blueBits = 8;
        format.spareMask = 0xFF00;
        format.spareShift = 8;
        format.spareBits = 8;
    } else {
        return -1;
    }
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pitch = pitch;
    image->pixels = ctx->pixels;
    ctx->pixels = nullptr;
    return 0;
}

// ---- Writing into memory ----------------------------------------------------------------
struct PngWriteContext {
    png_structp png;
    png_infop info;
    unsigned char* pixels;
    png_bytep* rows;
    unsigned char* out;
    size_t outSize;
    size_t outCapacity;
    bool outOfMemory;
};

// Grows the buffer by doubling from 4096. Example: a first write of 10,000 bytes grows it 4096 →
// 8192 → 16384. The 0x7FFFFFFF ceiling keeps the final size within an int.
void WriteToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* ctx = static_cast<PngWriteContext*>(png_get_io_ptr(png));
    if (ctx->outSize + length > ctx->outCapacity) {
        size_t capacity = ctx->outCapacity == 0 ? 4096 : ctx->outCapacity;
        while (capacity < ctx->outSize + length) capacity *= 2;
        // png_error does not return; WritePng's setjmp receives the jump and returns -1.
        if (capacity > 0x7FFFFFFF) png_error(png, "too large");
        void* grown = QZ_REALLOC(ctx->out, capacity);
        if (grown == nullptr) {
            ctx->outOfMemory = true;
            png_error(png, "out of memory");
        }
        ctx->out = static_cast<unsigned char*>(grown);
        ctx->outCapacity = capacity;
    }
    std::memcpy(ctx->out + ctx->outSize, data, length);
    ctx->outSize += length;
}

void FlushNothing(png_structp) {}

int WritePng(PngWriteContext* ctx, BASEIMAGE* image, int level)
{
    if (setjmp(png_jmpbuf(ctx->png)) != 0) return -1;
    // The IHDR colour type follows the source's alphaBits, while the rows are laid out at the
    // target format's bytes per pixel.
    const bool alpha = image->format.alphaBits != 0;
    PixelFormat target;
    MakeSaveFormat(*image, &target);
    const int pitch = image->width * target.bytesPerPixel;
    ctx->pixels = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(pitch, image->height, 0));
    ctx->rows = static_cast<png_bytep*>(QZ_ALLOC_MUL_ADD(image->height, static_cast<int>(sizeof(png_bytep)), 0));
    if (ctx->pixels == nullptr || ctx->rows == nullptr) return -1;
    const ImageRect rect = {0, 0, image->width, image->height};
    if (ConvertPixels(ctx->pixels, pitch, &target, image->pixels, image->pitch, &image->format, nullptr, 0, nullptr, 0,
                      0, &rect, nullptr) != 0) {
        return -1;
    }
    for (int y = 0; y < image->height; ++y) ctx->rows[y] = ctx->pixels + static_cast<size_t>(y) * pitch;
    // Set before png_write_info so that every byte, the header included, goes to WriteToMemory;
    // flushing has nothing to do in memory.
    png_set_write_fn(ctx->png, ctx, WriteToMemory, FlushNothing);
    // Levels outside 0 to 9 leave libpng's default compression.
    if (level >= 0 && level <= 9) png_set_compression_level(ctx->png, level);
    png_set_IHDR(ctx->png, ctx->info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(ctx->png, ctx->info);
    png_set_bgr(ctx->png);  // the rows are blue, green, red (alpha) in memory
    png_write_image(ctx->png, ctx->rows);
    png_write_end(ctx->png, nullptr);
    return 0;
}

}  // namespace

int DecodePng(StreamData* stream, BASEIMAGE* image)
{
    const int streamSize = MeasureStreamSize(stream);
    // Fewer than 8 bytes cannot hold the PNG signature; a negative size means the stream could not
    // be measured.
    if (streamSize < 8) return -1;
    PngReadContext ctx = {};
    ctx.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (ctx.png == nullptr) return -1;
    ctx.info = png_create_info_struct(ctx.png);
    int result = -1;
    if (ctx.info != nullptr) result = ReadPng(&ctx, stream, streamSize, image);
    // The info struct is passed only when it was created.
    png_destroy_read_struct(&ctx.png, ctx.info != nullptr ? &ctx.info : nullptr, nullptr);
    QZ_FREE(ctx.rows);
    QZ_FREE(ctx.pixels);
    // On failure the image is cleared, so the caller finds no pixels and no stale format.
    if (result != 0) std::memset(image, 0, sizeof *image);
    return result;
}

int EncodePngToMemory(BASEIMAGE* image, int compressionLevel, void** data, int* size)
{
    if (image == nullptr || data == nullptr || size == nullptr || image->pixels == nullptr) return -1;
    if (image->format.blockFormat != 0 && DecompressBaseImage(image) != 0) return -1;
    PngWriteContext ctx = {};
    ctx.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (ctx.png == nullptr) return -1;
    ctx.info = png_create_info_struct(ctx.png);
    int result = -1;
    if (ctx.info != nullptr) result = WritePng(&ctx, image, compressionLevel);
    png_destroy_write_struct(&ctx.png, ctx.info != nullptr ? &ctx.info : nullptr);
    QZ_FREE(ctx.rows);
    QZ_FREE(ctx.pixels);
    // On failure the partial output is freed. On success the caller owns ctx.out and frees it with
    // QZ_FREE, as SaveBaseImageToPng does.
    if (result != 0) {
        QZ_FREE(ctx.out);
        return -1;
    }
    *data = ctx.out;
    *size = static_cast<int>(ctx.outSize);
    return 0;
}

int SaveBaseImageToPng(const char* path, BASEIMAGE* image, int compressionLevel)
{
    void* data = nullptr;
    int size = 0;
    // The encoded buffer is freed after the write whether or not the write succeeded.
    if (EncodePngToMemory(image, compressionLevel, &data, &size) != 0) return -1;
    const int result = WriteWholeFile(path, data, size);
    QZ_FREE(data);
    return result;
}
