// DecodeBmp: Windows bitmaps. 4, 8, 24 and 32-bit rows and RLE4/RLE8 keep a native layout;
// 1 and 16 bits, bit fields and the rest are drawn into 24-bit rows.
#include <cstring>

#include "QzBaseImage.h"
#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzLog.h"
#include "QzMemory.h"

namespace {

// A compressed stream of n bytes may not claim more than this many pixels per byte: runs
// code at most 255 pixels in 2 bytes, and only skips (deltas) and an early end go further.
constexpr int64_t kRlePixelsPerByte = 65536;

struct BmpHeader {
    uint32_t pixelOffset;
    DibInfo info;
    int width, height;   // height positive
    bool bottomUp;
    int colorCount;      // entries of the colour table actually in the file
};

void SetPalette(PixelFormat* format, const BmpHeader& bmp, int entries)
{
    MakePaletteFormat(format);
    for (int i = 0; i < entries && i < bmp.colorCount; ++i) {
        const uint32_t c = bmp.info.colors[i];
        format->palette[i] = PaletteEntry{static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                                          static_cast<unsigned char>(c >> 16), 0};
    }
}

// Row `fileRow` of the file (its own order) as a row of the top-down image.
int ImageRow(const BmpHeader& bmp, int fileRow) { return bmp.bottomUp ? bmp.height - 1 - fileRow : fileRow; }

// RLE8 (bits 8) and RLE4 (bits 4) into one index byte per pixel. 0, or -1 for data that
// ends before the image does, or an index past the colour table.
int DecodeRle(const BmpHeader& bmp, int bits, const unsigned char* data, size_t size, unsigned char* out, int pitch)
{
    int x = 0;
    int y = 0;  // in file order
    size_t i = 0;
    auto put = [&](int index) -> bool {
        if (index >= bmp.colorCount) return false;
        if (x < bmp.width && y < bmp.height) out[static_cast<size_t>(ImageRow(bmp, y)) * pitch + x] = static_cast<unsigned char>(index);
        if (x <= bmp.width) ++x;  // pixels past the row's end are dropped
        return true;
    };
    while (y < bmp.height) {
        if (i + 2 > size) return -1;
        const int count = data[i];
        const int value = data[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k) {
                const int index = bits == 8 ? value : (k % 2 == 0 ? value >> 4 : value & 15);
                if (!put(index)) return -1;
            }
            continue;
        }
        switch (value) {
        case 0: x = 0; ++y; break;     // end of row
        case 1: return 0;              // end of image
        case 2:                        // move right and down
            if (i + 2 > size) return -1;
            x = x + data[i] > bmp.width ? bmp.width : x + data[i];
            y += data[i + 1];
            i += 2;
            break;
        default: {                     // literal indices, padded to whole 16-bit words
            const size_t bytes = bits == 8 ? static_cast<size_t>(value) : (static_cast<size_t>(value) + 1) / 2;
            if (i + bytes > size) return -1;
            for (int k = 0; k < value; ++k) {
                const int index = bits == 8 ? data[i + k] : (k % 2 == 0 ? data[i + k / 2] >> 4 : data[i + k / 2] & 15);
                if (!put(index)) return -1;
            }
            i += bytes + (bytes & 1);
            break;
        }
        }
    }
    return 0;
}

int ReadHeader(StreamData* stream, int streamSize, BmpHeader* bmp)
{
    unsigned char file[14];
    unsigned char info[44];
    if (!ReadStreamBytes(stream, file, sizeof file) || file[0] != 'B' || file[1] != 'M') return -1;
    if (!ReadStreamBytes(stream, info, sizeof info)) return -1;
    std::memset(bmp, 0, sizeof *bmp);
    bmp->pixelOffset = ReadLe32(file + 10);
    DibHeader& h = bmp->info.header;
    h.size = ReadLe32(info);
    h.width = static_cast<int32_t>(ReadLe32(info + 4));
    h.height = static_cast<int32_t>(ReadLe32(info + 8));
    h.planes = ReadLe16(info + 12);
    h.bitCount = ReadLe16(info + 14);
    h.compression = ReadLe32(info + 16);
    h.sizeImage = ReadLe32(info + 20);
    h.clrUsed = ReadLe32(info + 32);
    // Only Windows information headers (40 bytes and the later, longer ones).
    if (h.size < 40 || h.size > 1024) return -1;
    if (h.width <= 0 || h.width > kMaxImageDimension || h.height == 0 || h.height > kMaxImageDimension ||
        h.height < -kMaxImageDimension) {
        return -1;
    }
    const int bits = h.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
    if (h.compression > 3 || (h.compression == 1 && bits != 8) || (h.compression == 2 && bits != 4) ||
        (h.compression == 3 && bits != 16 && bits != 32)) {
        return -1;
    }
    bmp->width = h.width;
    bmp->height = h.height < 0 ? -h.height : h.height;
    bmp->bottomUp = h.height > 0;
    if (bits <= 8) {
        // The table follows the information header; a short one says how many it holds.
        const int full = 1 << bits;
        bmp->colorCount = h.clrUsed != 0 && h.clrUsed < static_cast<uint32_t>(full) ? static_cast<int>(h.clrUsed) : full;
        unsigned char table[256 * 4];
        if (stream->ops.Seek(stream->handle, static_cast<int>(14 + h.size), 0) != 0 ||
            !ReadStreamBytes(stream, table, static_cast<size_t>(bmp->colorCount) * 4)) {
            return -1;
        }
        for (int i = 0; i < bmp->colorCount; ++i) bmp->info.colors[i] = ReadLe32(table + i * 4) & 0xFFFFFFu;
    } else if (h.compression == 3) {
        unsigned char masks[12];
        if (stream->ops.Seek(stream->handle, 54, 0) != 0 || !ReadStreamBytes(stream, masks, sizeof masks)) return -1;
        for (int i = 0; i < 3; ++i) bmp->info.colors[i] = ReadLe32(masks + i * 4);
    }
    if (bmp->pixelOffset > static_cast<uint32_t>(streamSize)) return -1;
    return 0;
}

// Uncompressed rows as they are, turned top-down.
int CopyRows(const BmpHeader& bmp, const unsigned char* data, size_t size, int rowSize, BASEIMAGE* image)
{
    if (static_cast<size_t>(rowSize) * static_cast<size_t>(bmp.height) > size) return -1;
    auto* pixels = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(rowSize, bmp.height, 0));
    if (pixels == nullptr) return -1;
    for (int y = 0; y < bmp.height; ++y) {
        std::memcpy(pixels + static_cast<size_t>(ImageRow(bmp, y)) * rowSize, data + static_cast<size_t>(y) * rowSize,
                    static_cast<size_t>(rowSize));
    }
    image->pixels = pixels;
    image->pitch = rowSize;
    return 0;
}

bool IndicesWithinTable(const BmpHeader& bmp, const unsigned char* pixels, int pitch)
{
    if (bmp.colorCount >= 256) return true;
    for (int y = 0; y < bmp.height; ++y) {
        for (int x = 0; x < bmp.width; ++x) {
            if (pixels[static_cast<size_t>(y) * pitch + x] >= bmp.colorCount) return false;
        }
    }
    return true;
}

int DecodePixels(const BmpHeader& bmp, const unsigned char* data, size_t size, BASEIMAGE* image)
{
    const DibHeader& h = bmp.info.header;
    const int bits = h.bitCount;
    const int indexPitch = (bmp.width + 3) & ~3;
    image->width = bmp.width;
    image->height = bmp.height;

    if (h.compression == 1 || h.compression == 2) {
        if (static_cast<int64_t>(bmp.width) * bmp.height > (static_cast<int64_t>(size) + 1) * kRlePixelsPerByte) return -1;
        auto* pixels = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(indexPitch, bmp.height, 0));
        if (pixels == nullptr) return -1;
        std::memset(pixels, 0, static_cast<size_t>(indexPitch) * bmp.height);
        if (DecodeRle(bmp, bits, data, size, pixels, indexPitch) != 0) {
            QZ_FREE(pixels);
            return -1;
        }
        SetPalette(&image->format, bmp, bits == 8 ? 256 : 16);
        image->pixels = pixels;
        image->pitch = indexPitch;
        return 0;
    }

    const int rowSize = ((bmp.width * bits + 31) / 32) * 4;  // width <= 16384: no overflow
    if (h.compression == 0 && bits == 4) {
        if (static_cast<size_t>(rowSize) * static_cast<size_t>(bmp.height) > size) return -1;
        auto* pixels = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(indexPitch, bmp.height, 0));
        if (pixels == nullptr) return -1;
        for (int y = 0; y < bmp.height; ++y) {
            const unsigned char* row = data + static_cast<size_t>(y) * rowSize;
            unsigned char* out = pixels + static_cast<size_t>(ImageRow(bmp, y)) * indexPitch;
            for (int x = 0; x < bmp.width; ++x) out[x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
            std::memset(out + bmp.width, 0, static_cast<size_t>(indexPitch - bmp.width));
        }
        if (!IndicesWithinTable(bmp, pixels, indexPitch)) {
            QZ_FREE(pixels);
            return -1;
        }
        SetPalette(&image->format, bmp, 16);
        image->pixels = pixels;
        image->pitch = indexPitch;
        return 0;
    }
    if (h.compression == 0 && (bits == 8 || bits == 24 || bits == 32)) {
        if (CopyRows(bmp, data, size, rowSize, image) != 0) return -1;
        if (bits == 8) {
            if (!IndicesWithinTable(bmp, static_cast<unsigned char*>(image->pixels), image->pitch)) {
                QZ_FREE(image->pixels);
                image->pixels = nullptr;
                return -1;
            }
            SetPalette(&image->format, bmp, 256);
        } else if (bits == 24) {
            MakeRgb24Format(&image->format);
        } else {
            MakeArgb8Format(&image->format);
            if (GetBmp32AlphaCheck() != 0) {
                bool anyAlpha = false;
                const auto* p = static_cast<const unsigned char*>(image->pixels);
                for (size_t k = 3; k < static_cast<size_t>(image->pitch) * bmp.height && !anyAlpha; k += 4) anyAlpha = p[k] != 0;
                if (!anyAlpha) MakeXrgb8Format(&image->format);
            }
        }
        return 0;
    }

    // 1 bit, 16 bits and bit fields: drawn into 24-bit top-down rows.
    if (static_cast<size_t>(rowSize) * static_cast<size_t>(bmp.height) > size) return -1;
    const int outPitch = (bmp.width * 3 + 3) & ~3;
    auto* out = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(outPitch, bmp.height, 0));
    if (out == nullptr) {
        LogAdd("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
        return -1;
    }
    if (ConvertDibTo24(&bmp.info, bmp.colorCount, data, size, out, outPitch) != 0) {
        QZ_FREE(out);
        LogAdd("ＤＩＢの作成に失敗しました3\n");
        return -1;
    }
    MakeRgb24Format(&image->format);
    image->pixels = out;
    image->pitch = outPitch;
    return 0;
}

}  // namespace

int DecodeBmp(StreamData* stream, BASEIMAGE* image)
{
    const int streamSize = MeasureStreamSize(stream);
    if (streamSize < 0) return -1;
    BmpHeader bmp;
    if (ReadHeader(stream, streamSize, &bmp) != 0) return -1;
    if (stream->ops.Seek(stream->handle, static_cast<int>(bmp.pixelOffset), 0) != 0) return -1;
    // The pixel data: everything from its offset to the end of the stream, which is as
    // much as the stream really holds.
    const size_t size = static_cast<size_t>(streamSize) - bmp.pixelOffset;
    auto* data = static_cast<unsigned char*>(QZ_ALLOC(size == 0 ? 1 : size));
    if (data == nullptr) return -1;
    int result = -1;
    if (ReadStreamBytes(stream, data, size)) result = DecodePixels(bmp, data, size, image);
    QZ_FREE(data);
    if (result != 0) std::memset(image, 0, sizeof *image);
    return result;
}
