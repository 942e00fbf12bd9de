// DecodeTga: Truevision TGA, true colour (16, 24, 32 bits) and colour-mapped with 8-bit
// indices, raw or run-length encoded, stored in any of the four row and column orders.
#include <cstring>

#include "QzBaseImage.h"
#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzMemory.h"

namespace {

// Width and height above this are refused before any size is computed, which keeps width * height
// * 4 (at most 268,435,456) within int.
constexpr int kMaxTgaDimension = 8192;

// Run-length packets: a count byte, then one element repeated or `count` elements.
int DecodeRunLength(const unsigned char* data, size_t size, int elementBytes, unsigned char* out, size_t elements)
{
    // Each count byte holds one less than the packet length in its low seven bits: 0x82 repeats
    // the next element 3 times, and 0x01 copies the next 2 elements. Input running out, or a
    // packet overrunning the expected element count, returns -1.
    size_t i = 0;
    size_t written = 0;
    while (written < elements) {
        if (i >= size) return -1;
        const int b = data[i++];
        const size_t count = static_cast<size_t>(b & 0x7F) + 1;
        if (written + count > elements) return -1;  // a run may not spill past the image
        if ((b & 0x80) != 0) {
            if (i + elementBytes > size) return -1;
            for (size_t k = 0; k < count; ++k) std::memcpy(out + (written + k) * elementBytes, data + i, elementBytes);
            i += elementBytes;
        } else {
            const size_t bytes = count * elementBytes;
            if (i + bytes > size) return -1;
            std::memcpy(out + written * elementBytes, data + i, bytes);
            i += bytes;
        }
        written += count;
    }
    return 0;
}

}  // namespace

int DecodeTga(StreamData* stream, BASEIMAGE* image)
{
    // A stream ending in the 26-byte footer, with the signature at offset 8 and a zero first word,
    // has the footer cut from the data; otherwise the data runs to the end of the stream.
    const int streamSize = MeasureStreamSize(stream);
    if (streamSize < 18) return -1;
    int dataEnd = streamSize;
    if (streamSize >= 18 + 26) {
        unsigned char footer[26];
        if (stream->ops.Seek(stream->handle, streamSize - 26, 0) != 0 || !ReadStreamBytes(stream, footer, sizeof footer))
            return -1;
        if (std::memcmp(footer + 8, "TRUEVISION-XFILE", 16) == 0 && ReadLe32(footer) == 0) dataEnd = streamSize - 26;
    }
    unsigned char h[18];
    // Reading the footer moved the position, so the header is read from offset 0 again.
    if (stream->ops.Seek(stream->handle, 0, 0) != 0 || !ReadStreamBytes(stream, h, sizeof h)) return -1;
    const int idLength = h[0];
    const int colorMapType = h[1];
    const int type = h[2];
    const int mapFirst = ReadLe16(h + 3);
    const int mapLength = ReadLe16(h + 5);
    const int mapEntryBits = h[7];
    const int width = ReadLe16(h + 12);
    const int height = ReadLe16(h + 14);
    const int depth = h[16];
    const int descriptor = h[17];

    // Types 1 and 9 are colour-mapped, 2 and 10 are true colour; 9 and 10 are the run-length
    // forms.
    const bool mapped = type == 1 || type == 9;
    if (!mapped && type != 2 && type != 10) return -1;
    if (ReadLe16(h + 8) != 0 || ReadLe16(h + 10) != 0) return -1;
    if (width == 0 || height == 0 || width > kMaxTgaDimension || height > kMaxTgaDimension) return -1;
    // For a mapped image the output pixel size comes from the map entries, and the stored indices
    // must be 8 bits.
    const int pixelBits = mapped ? mapEntryBits : depth;
    if (pixelBits != 16 && pixelBits != 24 && pixelBits != 32) return -1;
    if (mapped && (colorMapType != 1 || depth != 8 || mapLength == 0)) return -1;
    const int pixelBytes = pixelBits / 8;
    const int elementBytes = mapped ? 1 : pixelBytes;

    // The colour map (a true-colour file may carry one too; it is skipped).
    const int mapBytes = colorMapType == 1 ? mapLength * ((mapEntryBits + 7) / 8) : 0;
    // Map slots not filled by the file stay zero. Entries at mapFirst + i >= 256 are read past but
    // never stored, since an 8-bit index cannot reach them.
    uint32_t map[256] = {};
    int position = 18 + idLength;
    if (mapped) {
        auto* entries = static_cast<unsigned char*>(QZ_ALLOC(static_cast<size_t>(mapBytes)));
        if (entries == nullptr) return -1;
        const bool ok = stream->ops.Seek(stream->handle, position, 0) == 0 &&
                        ReadStreamBytes(stream, entries, static_cast<size_t>(mapBytes));
        for (int i = 0; ok && i < mapLength && mapFirst + i < 256; ++i) {
            map[mapFirst + i] = LoadPixelValue(entries + i * pixelBytes, pixelBytes);
        }
        QZ_FREE(entries);
        if (!ok) return -1;
    }
    // The position now skips the ID field and the whole colour map, e.g. 18 + 0 + 256 * 3 = 786
    // for a 256-entry 24-bit map with no ID.
    position += mapBytes;
    if (position > dataEnd) return -1;

    const size_t elements = static_cast<size_t>(width) * height;
    // The size check uses the least data the layout could need. Raw data needs every element,
    // while 1000 run-length 24-bit pixels need at least 8 packets of 4 bytes, 32 bytes.
    const size_t available = static_cast<size_t>(dataEnd - position);
    const bool runLength = type == 9 || type == 10;
    // Every packet of at most 128 elements takes a count byte and one element at least.
    if (runLength ? (elements + 127) / 128 * (1 + elementBytes) > available : elements * elementBytes > available) {
        return -1;
    }
    // All bytes up to the data end are read at once; at least 1 byte is requested so an empty
    // remainder still yields a buffer.
    auto* data = static_cast<unsigned char*>(QZ_ALLOC(available == 0 ? 1 : available));
    auto* decoded = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(static_cast<int>(elements), elementBytes, 0));
    unsigned char* pixels = nullptr;
    int result = -1;
    if (data == nullptr || decoded == nullptr || stream->ops.Seek(stream->handle, position, 0) != 0 ||
        !ReadStreamBytes(stream, data, available)) {
        // Every failure from here on jumps to done, which frees all three buffers.
        goto done;
    }
    if (runLength) {
        if (DecodeRunLength(data, available, elementBytes, decoded, elements) != 0) goto done;
    } else {
        // Raw data copies only the image's elements; any bytes past them are ignored.
        std::memcpy(decoded, data, elements * elementBytes);
    }
    pixels = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(static_cast<int>(elements), pixelBytes, 0));
    if (pixels == nullptr) goto done;
    {
        // Rows come out top-down and left to right: bit 5 clear stores them bottom-up, bit 4
        // set stores each row right to left.
        const bool bottomUp = (descriptor & 0x20) == 0;
        const bool rightToLeft = (descriptor & 0x10) != 0;
        for (int y = 0; y < height; ++y) {
            const int fromRow = bottomUp ? height - 1 - y : y;
            for (int x = 0; x < width; ++x) {
                const int fromColumn = rightToLeft ? width - 1 - x : x;
                const unsigned char* from = decoded + (static_cast<size_t>(fromRow) * width + fromColumn) * elementBytes;
                unsigned char* to = pixels + (static_cast<size_t>(y) * width + x) * pixelBytes;
                if (mapped) {
                    const int index = from[0];
                    // An index outside the file's map fails the whole decode, and the partly
                    // filled pixels are freed at done.
                    if (index < mapFirst || index >= mapFirst + mapLength) goto done;  // not in the map
                    StorePixelValue(to, pixelBytes, map[index]);
                } else {
                    std::memcpy(to, from, pixelBytes);
                }
            }
        }
    }
    // 16-bit pixels keep their stored 15-bit layout, given to SetupPixelFormat as three masks; the
    // top bit falls in none of them.
    if (pixelBits == 16) {
        SetupPixelFormat(&image->format, 16, 0x7C00u, 0x03E0u, 0x001Fu, 0, 0, 0, 0);
    } else if (pixelBits == 24) {
        MakeRgb24Format(&image->format);
    } else {
        MakeArgb8Format(&image->format);
    }
    image->width = width;
    image->height = height;
    image->pitch = width * pixelBytes;
    image->pixels = pixels;
    // Nulling pixels hands the buffer to the image, so the shared cleanup at done does not free
    // it.
    pixels = nullptr;
    result = 0;
done:
    QZ_FREE(data);
    QZ_FREE(decoded);
    QZ_FREE(pixels);
    return result;
}
