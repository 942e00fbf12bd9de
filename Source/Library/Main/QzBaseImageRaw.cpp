// DecodeRawBgra: the engine's own uncompressed format. "BGRA", a depth word (8 or 16 bits
// per channel), width, height, then rows top to bottom of blue, green, red, alpha.
#include <cstring>

#include "QzBaseImage.h"
#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzMemory.h"

int DecodeRawBgra(StreamData* stream, BASEIMAGE* image)
{
    unsigned char header[16];
    if (!ReadStreamBytes(stream, header, sizeof header) || std::memcmp(header, "BGRA", 4) != 0) return -1;
    const uint32_t depth = ReadLe32(header + 4);
    if (depth != 0x08080808u && depth != 0x10101010u) return -1;
    const int width = static_cast<int>(ReadLe32(header + 8));
    const int height = static_cast<int>(ReadLe32(header + 12));
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) return -1;
    const int sourceBytes = depth == 0x08080808u ? 4 : 8;
    const int sourceRow = width * sourceBytes;
    // The rows must all be there before anything is allocated for them.
    const int left = StreamBytesLeft(stream);
    if (left < 0 || static_cast<int64_t>(sourceRow) * height > left) return -1;

    auto* pixels = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(width * 4, height, 0));
    if (pixels == nullptr) return -1;
    bool ok = true;
    if (sourceBytes == 4) {
        ok = ReadStreamBytes(stream, pixels, static_cast<size_t>(width) * 4 * height);
    } else {
        auto* row = static_cast<unsigned char*>(QZ_ALLOC(static_cast<size_t>(sourceRow)));
        ok = row != nullptr;
        for (int y = 0; ok && y < height; ++y) {
            ok = ReadStreamBytes(stream, row, static_cast<size_t>(sourceRow));
            unsigned char* out = pixels + static_cast<size_t>(y) * width * 4;
            // Each 16-bit channel keeps its high byte.
            for (int k = 0; ok && k < width * 4; ++k) out[k] = row[k * 2 + 1];
        }
        QZ_FREE(row);
    }
    if (!ok) {
        QZ_FREE(pixels);
        return -1;
    }
    MakeArgb8Format(&image->format);
    image->width = width;
    image->height = height;
    image->pitch = width * 4;
    image->pixels = pixels;
    return 0;
}
