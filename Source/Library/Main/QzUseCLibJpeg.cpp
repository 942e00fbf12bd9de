// JPEG through libjpeg: DecodeJpeg reads an engine stream with a custom source manager, and
// EncodeJpegToMemory compresses 24-bit rows for the savers.
//
// libjpeg's standard error handler ends the process on a fatal error; ours jumps back to the
// setjmp of the call that started the work, which then destroys the (de)compressor and frees
// what it took. Warnings are not printed.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QzBaseImage.h"
#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzMemory.h"
// After the engine's headers: libjpeg defines TRUE and FALSE as macros, which the platform's
// own constants of those names must not meet.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

constexpr size_t kSourceBufferBytes = 4096;
// Decoded bytes one byte of JPEG data may stand for, at most. Far beyond what real pictures
// reach, but it keeps a few hundred bytes from claiming a quarter of a gigabyte.
constexpr int64_t kMaxExpansion = 4096;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OutputNothing(j_common_ptr) {}

struct SourceManager {
    jpeg_source_mgr pub;
    StreamData* stream;
    bool startOfFile;
    JOCTET buffer[kSourceBufferBytes];
};

void InitSource(j_decompress_ptr info)
{
    reinterpret_cast<SourceManager*>(info->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<SourceManager*>(info->src);
    size_t bytes = source->stream->ops.Read(source->buffer, 1, kSourceBufferBytes, source->stream->handle);
    if (bytes == 0 || bytes > kSourceBufferBytes) {
        if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        // The data ended early: a fake end-of-image marker lets libjpeg finish the picture.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        bytes = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = bytes;
    source->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<SourceManager*>(info->src);
    if (count <= 0) return;
    while (count > static_cast<long>(source->pub.bytes_in_buffer)) {
        count -= static_cast<long>(source->pub.bytes_in_buffer);
        FillInputBuffer(info);
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

struct JpegReadContext {
    jpeg_decompress_struct info;
    ErrorManager error;
    SourceManager source;
    unsigned char* pixels;
};

int ReadJpeg(JpegReadContext* ctx, int streamSize, BASEIMAGE* image)
{
    if (setjmp(ctx->error.jump) != 0) return -1;
    jpeg_create_decompress(&ctx->info);
    ctx->info.src = &ctx->source.pub;
    ctx->source.pub.init_source = InitSource;
    ctx->source.pub.fill_input_buffer = FillInputBuffer;
    ctx->source.pub.skip_input_data = SkipInputData;
    ctx->source.pub.resync_to_restart = jpeg_resync_to_restart;
    ctx->source.pub.term_source = TermSource;
    ctx->source.pub.bytes_in_buffer = 0;
    ctx->source.pub.next_input_byte = nullptr;
    jpeg_read_header(&ctx->info, TRUE);
    const int64_t claimed = static_cast<int64_t>(ctx->info.image_width) * ctx->info.image_height *
                            ctx->info.num_components;
    if (ctx->info.image_width > static_cast<unsigned>(kMaxImageDimension) ||
        ctx->info.image_height > static_cast<unsigned>(kMaxImageDimension) ||
        claimed > (static_cast<int64_t>(streamSize) + 1024) * kMaxExpansion) {
        return -1;
    }
#ifdef JCS_EXTENSIONS
    // libjpeg-turbo writes colour rows in the base image's blue, green, red order itself.
    if (ctx->info.out_color_space == JCS_RGB) ctx->info.out_color_space = JCS_EXT_BGR;
#endif
    jpeg_start_decompress(&ctx->info);
    const int components = ctx->info.output_components;
    if (components != 1 && components != 3) return -1;
    const int width = static_cast<int>(ctx->info.output_width);
    const int height = static_cast<int>(ctx->info.output_height);
    const int pitch = width * components;
    ctx->pixels = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(pitch, height, 0));
    if (ctx->pixels == nullptr) return -1;
    while (ctx->info.output_scanline < ctx->info.output_height) {
        JSAMPROW row = ctx->pixels + static_cast<size_t>(ctx->info.output_scanline) * pitch;
        jpeg_read_scanlines(&ctx->info, &row, 1);
    }
    jpeg_finish_decompress(&ctx->info);
    if (components == 3) {
        if (ctx->info.out_color_space == JCS_RGB) {
            // A libjpeg without the extended colour spaces gives red, green, blue; the base
            // image keeps blue, green, red.
            for (size_t i = 0; i < static_cast<size_t>(pitch) * height; i += 3) {
                const unsigned char t = ctx->pixels[i];
                ctx->pixels[i] = ctx->pixels[i + 2];
                ctx->pixels[i + 2] = t;
            }
        }
        MakeRgb24Format(&image->format);
    } else {
        MakeGrayFormat(&image->format);
    }
    image->width = width;
    image->height = height;
    image->pitch = pitch;
    image->pixels = ctx->pixels;
    ctx->pixels = nullptr;
    return 0;
}

struct JpegWriteContext {
    jpeg_compress_struct info;
    ErrorManager error;
    unsigned char* rgb;
    unsigned char* out;
    unsigned long outSize;
};

int WriteJpeg(JpegWriteContext* ctx, BASEIMAGE* image, int quality)
{
    if (setjmp(ctx->error.jump) != 0) return -1;
    jpeg_create_compress(&ctx->info);
    const int pitch = image->width * 3;
    ctx->rgb = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(pitch, image->height, 0));
    if (ctx->rgb == nullptr) return -1;
    PixelFormat rgb24;
    MakeRgb24Format(&rgb24);
    const ImageRect rect = {0, 0, image->width, image->height};
    if (ConvertPixels(ctx->rgb, pitch, &rgb24, image->pixels, image->pitch, &image->format, nullptr, 0, nullptr, 0, 0,
                      &rect, nullptr) != 0) {
        return -1;
    }
    for (size_t i = 0; i < static_cast<size_t>(pitch) * image->height; i += 3) {
        const unsigned char t = ctx->rgb[i];
        ctx->rgb[i] = ctx->rgb[i + 2];
        ctx->rgb[i + 2] = t;
    }
    jpeg_mem_dest(&ctx->info, &ctx->out, &ctx->outSize);
    ctx->info.image_width = static_cast<JDIMENSION>(image->width);
    ctx->info.image_height = static_cast<JDIMENSION>(image->height);
    ctx->info.input_components = 3;
    ctx->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&ctx->info);
    jpeg_set_quality(&ctx->info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&ctx->info, TRUE);
    while (ctx->info.next_scanline < ctx->info.image_height) {
        JSAMPROW row = ctx->rgb + static_cast<size_t>(ctx->info.next_scanline) * pitch;
        jpeg_write_scanlines(&ctx->info, &row, 1);
    }
    jpeg_finish_compress(&ctx->info);
    return 0;
}

}  // namespace

int DecodeJpeg(StreamData* stream, BASEIMAGE* image)
{
    const int streamSize = MeasureStreamSize(stream);
    if (streamSize < 0) return -1;
    auto* ctx = static_cast<JpegReadContext*>(QZ_CALLOC(sizeof(JpegReadContext)));
    if (ctx == nullptr) return -1;
    ctx->info.err = jpeg_std_error(&ctx->error.pub);
    ctx->error.pub.error_exit = ErrorExit;
    ctx->error.pub.output_message = OutputNothing;
    ctx->source.stream = stream;
    const int result = ReadJpeg(ctx, streamSize, image);
    jpeg_destroy_decompress(&ctx->info);
    QZ_FREE(ctx->pixels);
    QZ_FREE(ctx);
    if (result != 0) std::memset(image, 0, sizeof *image);
    return result;
}

int EncodeJpegToMemory(BASEIMAGE* image, int quality, void** data, int* size)
{
    if (image == nullptr || data == nullptr || size == nullptr || image->pixels == nullptr) return -1;
    if (image->format.blockFormat != 0 && DecompressBaseImage(image) != 0) return -1;
    auto* ctx = static_cast<JpegWriteContext*>(QZ_CALLOC(sizeof(JpegWriteContext)));
    if (ctx == nullptr) return -1;
    ctx->info.err = jpeg_std_error(&ctx->error.pub);
    ctx->error.pub.error_exit = ErrorExit;
    ctx->error.pub.output_message = OutputNothing;
    int result = WriteJpeg(ctx, image, quality);
    jpeg_destroy_compress(&ctx->info);
    void* copy = nullptr;
    if (result == 0 && ctx->outSize > 0 && ctx->outSize <= 0x7FFFFFFF) {
        copy = QZ_ALLOC(ctx->outSize);
        if (copy != nullptr) std::memcpy(copy, ctx->out, ctx->outSize);
    }
    if (copy == nullptr) result = -1;
    if (result == 0) {
        *data = copy;
        *size = static_cast<int>(ctx->outSize);
    }
    std::free(ctx->out);  // jpeg_mem_dest's buffer comes from libjpeg's malloc
    QZ_FREE(ctx->rgb);
    QZ_FREE(ctx);
    return result;
}

int SaveBaseImageToJpeg(const char* path, BASEIMAGE* image, int quality)
{
    void* data = nullptr;
    int size = 0;
    if (EncodeJpegToMemory(image, quality, &data, &size) != 0) return -1;
    const int result = WriteWholeFile(path, data, size);
    QZ_FREE(data);
    return result;
}
