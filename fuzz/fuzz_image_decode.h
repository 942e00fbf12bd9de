// What every image decoder target does with one input: the bytes go through a memory stream
// to one decoder; when it decodes, the image goes through what a loader does with it (block
// images decompressed, the pixels converted to ARGB8 in texture-sized tiles, a few pixels
// read back), and everything is freed. Anything that reads or writes outside its buffers is
// caught by the sanitizers; a decoded image whose record does not describe its pixels aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "QzBaseImage.h"

namespace fuzzimg {

// Tiles as a loader cuts textures; images of more pixels than kWholeLimit are only converted
// at their corners (the edges are where a wrong pitch or size shows), to keep each run short.
constexpr int kTile = 256;
constexpr long long kWholeLimit = 1 << 20;

struct TileBuffer {
    BASEIMAGE argb{};
    TileBuffer() { CreateBaseImageArgb8(kTile, kTile, &argb); }
    ~TileBuffer() { FreeBaseImage(&argb); }
};

inline void ConvertTile(BASEIMAGE* image, TileBuffer* tile, int left, int top)
{
    ImageRect rect{left, top, left + kTile, top + kTile};
    if (rect.right > image->width) rect.right = image->width;
    if (rect.bottom > image->height) rect.bottom = image->height;
    ConvertPixels(tile->argb.pixels, tile->argb.pitch, &tile->argb.format, image->pixels, image->pitch, &image->format,
                  nullptr, 0, nullptr, 0, 0, &rect, nullptr);
}

inline void ConvertLikeALoader(BASEIMAGE* image)
{
    if (image->format.blockFormat != 0 && DecompressBaseImage(image) != 0) return;
    if (image->width <= 0 || image->height <= 0 || image->pixels == nullptr) std::abort();
    if (image->format.channelCount == 0 && image->pitch < image->width * image->format.bytesPerPixel) std::abort();
    static TileBuffer tile;
    if (static_cast<long long>(image->width) * image->height <= kWholeLimit) {
        for (int top = 0; top < image->height; top += kTile) {
            for (int left = 0; left < image->width; left += kTile) ConvertTile(image, &tile, left, top);
        }
    } else {
        const int right = (image->width - 1) / kTile * kTile;
        const int bottom = (image->height - 1) / kTile * kTile;
        for (int top : {0, bottom}) {
            for (int left : {0, right}) ConvertTile(image, &tile, left, top);
        }
    }
    int r, g, b, a;
    GetBaseImagePixel(image, 0, 0, &r, &g, &b, &a);
    GetBaseImagePixel(image, image->width - 1, image->height - 1, &r, &g, &b, &a);
}

inline int DecodeOne(int (*decoder)(StreamData*, BASEIMAGE*), const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF) return 0;
    StreamData stream{*GetMemoryStreamOps(), CreateMemoryStream(data, static_cast<int>(size))};
    BASEIMAGE image{};
    const int result = decoder(&stream, &image);
    stream.ops.Close(stream.handle);
    if (result == 0) ConvertLikeALoader(&image);
    FreeBaseImage(&image);
    return 0;
}

}  // namespace fuzzimg
