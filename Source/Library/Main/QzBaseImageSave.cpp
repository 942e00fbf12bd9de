// Saving base images: BMP written by hand (24-bit, or 32-bit when the image has alpha),
// and the file writer the BMP, PNG and JPEG savers share.
#include <cstring>

#include "../../Platform/Files/QzpFile.h"
#include "../../Platform/System/QzpThread.h"
#include "QzBaseImage.h"
#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzMemory.h"

// Creates or truncates the file at path and writes the buffer in one call. It succeeds only when
// the write reports every byte written, and the handle is closed on both outcomes; a size of zero
// leaves an empty file.
int WriteWholeFile(const char* path, const void* data, int size)
{
    if (path == nullptr || data == nullptr || size < 0) return -1;
    qzp::HANDLE file = qzp::CreateFileA(path, qzp::GENERIC_WRITE, 0, nullptr, qzp::CREATE_ALWAYS,
                                        qzp::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == qzp::INVALID_HANDLE_VALUE) return -1;
    qzp::DWORD written = 0;
    const bool ok = qzp::WriteFile(file, data, static_cast<qzp::DWORD>(size), &written, nullptr) != 0 &&
                    written == static_cast<qzp::DWORD>(size);
    qzp::CloseHandle(file);
    return ok ? 0 : -1;
}

// Images with any alpha bits are saved as 32-bit ARGB, all others as 24-bit RGB.
void MakeSaveFormat(const BASEIMAGE& image, PixelFormat* target)
{
    if (image.format.alphaBits != 0) {
        MakeArgb8Format(target);
    } else {
        MakeRgb24Format(target);
    }
}

int EncodeBmpToMemory(BASEIMAGE* image, void** data, int* size)
{
    if (image == nullptr || data == nullptr || size == nullptr || image->pixels == nullptr) return -1;
    // A block-compressed image goes through DecompressBaseImage before any row is converted.
    if (image->format.blockFormat != 0 && DecompressBaseImage(image) != 0) return -1;
    if (image->width <= 0 || image->height <= 0) return -1;
    const bool alpha = image->format.alphaBits != 0;
    PixelFormat target;
    MakeSaveFormat(*image, &target);
    const int rowBytes = CheckedSizeMul(image->width, target.bytesPerPixel);
    if (rowBytes < 0 || rowBytes > 0x7FFFFFF0) return -1;
    // Rows are padded to four bytes: a width of 5 at 3 bytes per pixel gives 15, rounded to 16.
    // The bound above keeps the +3 from overflowing.
    const int pitch = (rowBytes + 3) & ~3;
    const int pixelBytes = CheckedSizeMul(pitch, image->height);
    const int total = CheckedSizeAdd(pixelBytes, 54);
    if (pixelBytes < 0 || total < 0) return -1;
    // The 54 bytes are the 14-byte file header and the 40-byte info header. The block is
    // zero-filled, so row padding and the header fields not written below stay zero.
    auto* out = static_cast<unsigned char*>(QZ_CALLOC(static_cast<size_t>(total)));
    if (out == nullptr) return -1;
    // Rows are stored bottom-up: convert the image upside down, one row at a time.
    for (int y = 0; y < image->height; ++y) {
        const ImageRect rect = {0, y, image->width, y + 1};
        // Source row y goes to stored row height-1-y: with a height of 3, row 0 lands last, at 54
        // + 2 * pitch.
        unsigned char* row = out + 54 + static_cast<size_t>(image->height - 1 - y) * pitch;
        if (ConvertPixels(row, pitch, &target, image->pixels, image->pitch, &image->format, nullptr, 0, nullptr, 0, 0,
                          &rect, nullptr) != 0) {
            QZ_FREE(out);
            return -1;
        }
    }
    out[0] = 'B';
    out[1] = 'M';
    WriteLe32(out + 2, static_cast<uint32_t>(total));
    WriteLe32(out + 10, 54);
    WriteLe32(out + 14, 40);
    WriteLe32(out + 18, static_cast<uint32_t>(image->width));
    WriteLe32(out + 22, static_cast<uint32_t>(image->height));
    WriteLe16(out + 26, 1);
    WriteLe16(out + 28, alpha ? 32 : 24);
    WriteLe32(out + 34, static_cast<uint32_t>(pixelBytes));
    *data = out;
    *size = total;
    return 0;
}

// The encoded block is freed whether or not the write succeeds.
int SaveBaseImageToBmp(const char* path, BASEIMAGE* image)
{
    void* data = nullptr;
    int size = 0;
    if (EncodeBmpToMemory(image, &data, &size) != 0) return -1;
    const int result = WriteWholeFile(path, data, size);
    QZ_FREE(data);
    return result;
}
