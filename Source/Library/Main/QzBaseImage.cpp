// Base images: creating and freeing them, their size, single pixels and palette entries,
// clearing, mirroring and copying rectangles.
#include "QzBaseImage.h"

#include <cstring>

#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzMemory.h"

namespace {

// Clears `*image`, lets `makeFormat` fill in the pixel format, then rounds each row up to a
// multiple of 4 bytes. For example, width 3 at 3 bytes per pixel gives 9 row bytes and a pitch of
// 12. Returns 0, or -1 with the image left zeroed.
int CreateBaseImage(int width, int height, BASEIMAGE* image, int (*makeFormat)(PixelFormat*))
{
    if (image == nullptr || width <= 0 || height <= 0) return -1;
    std::memset(image, 0, sizeof *image);
    makeFormat(&image->format);
    const int rowBytes = CheckedSizeMul(width, image->format.bytesPerPixel);
    // The upper bound keeps `rowBytes + 3` from overflowing an int in the rounding below.
    if (rowBytes < 0 || rowBytes > 0x7FFFFFFF - 3) return -1;
    const int pitch = (rowBytes + 3) & ~3;
    void* pixels = QZ_ALLOC_MUL_ADD(pitch, height, 0);
    if (pixels == nullptr) {
        std::memset(image, 0, sizeof *image);
        return -1;
    }
    image->width = width;
    image->height = height;
    image->pitch = pitch;
    image->pixels = pixels;
    image->mipLevels = 0;
    return 0;
}

bool Inside(const BASEIMAGE* image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image->width && y < image->height;
}

// Computed in ptrdiff_t so that `y * pitch` cannot overflow an int. There is no bounds check here;
// callers test Inside first.
unsigned char* PixelAddress(const BASEIMAGE* image, int x, int y)
{
    return static_cast<unsigned char*>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch +
           static_cast<ptrdiff_t>(x) * image->format.bytesPerPixel;
}

// A palette image has one byte per pixel, no channels and no block format; each byte indexes the
// 256-entry palette.
bool IsPaletteImage(const BASEIMAGE* image)
{
    return image->format.blockFormat == 0 && image->format.channelCount == 0 && image->format.bytesPerPixel == 1;
}

}  // namespace

int InitBaseImageModule() { return 0; }
int EndBaseImageModule() { return 0; }

int CreateBaseImageArgb8(int width, int height, BASEIMAGE* image) { return CreateBaseImage(width, height, image, MakeArgb8Format); }
int CreateBaseImageXrgb8(int width, int height, BASEIMAGE* image) { return CreateBaseImage(width, height, image, MakeXrgb8Format); }
int CreateBaseImageArgb4(int width, int height, BASEIMAGE* image) { return CreateBaseImage(width, height, image, MakeArgb4Format); }
int CreateBaseImageRgb24(int width, int height, BASEIMAGE* image) { return CreateBaseImage(width, height, image, MakeRgb24Format); }
int CreateBaseImageRgb332(int width, int height, BASEIMAGE* image) { return CreateBaseImage(width, height, image, MakeRgb332Format); }

int FreeBaseImage(BASEIMAGE* image)
{
    if (image == nullptr) return -1;
    QZ_FREE(image->pixels);
    std::memset(image, 0, sizeof *image);
    return 0;
}

// Each mip level is a quarter of the previous level's bytes, with a floor of 8. For example,
// format 1 at 10x6 is 3x2 blocks of 8 bytes, or 48 bytes; with 3 levels that gives 48 + 12 + 8 =
// 68.
int BlockImageByteSize(int blockFormat, int width, int height, int mipLevels)
{
    if (blockFormat < 1 || blockFormat > 5 || width < 0 || height < 0) return -1;
    const int blockBytes = blockFormat == 1 ? 8 : 16;
    // Partial blocks at the right and bottom edges still take a whole block.
    int level = CheckedSizeMul3Add((width + 3) / 4, (height + 3) / 4, blockBytes, 0);
    if (level < 0) return -1;
    int total = level;
    for (int i = 1; i < mipLevels; ++i) {
        level = level / 4 < 8 ? 8 : level / 4;
        total = CheckedSizeAdd(total, level);
        if (total < 0) return -1;
    }
    return total;
}

// For uncompressed images the top level is pitch times height, and each further level is a quarter
// of it with no floor. For example, pitch 12 and height 3 with 2 levels gives 36 + 9 = 45.
int GetBaseImageByteSize(const BASEIMAGE* image)
{
    if (image == nullptr) return -1;
    const int block = image->format.blockFormat;
    if (block == 0) {
        int level = CheckedSizeMul(image->pitch, image->height);
        if (level < 0) return -1;
        int total = level;
        for (int i = 1; i < image->mipLevels; ++i) {
            level /= 4;
            total = CheckedSizeAdd(total, level);
            if (total < 0) return -1;
        }
        return total;
    }
    return BlockImageByteSize(block, image->width, image->height, image->mipLevels);
}

// A block-compressed image is first decompressed in place, which changes its format for every
// later call. Only then are the coordinates checked.
int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int r, int g, int b, int a)
{
    if (image == nullptr || image->pixels == nullptr) return -1;
    if (image->format.blockFormat != 0 && DecompressBaseImage(image) != 0) return -1;
    if (!Inside(image, x, y)) return -1;
    const uint32_t value = EncodeColor(&image->format, r, g, b, a);
    StorePixelValue(PixelAddress(image, x, y), image->format.bytesPerPixel, value);
    return 0;
}

// For a palette image the stored byte is looked up in the palette; otherwise the format decodes
// it. Any null output pointer is skipped.
int GetBaseImagePixel(BASEIMAGE* image, int x, int y, int* r, int* g, int* b, int* a)
{
    if (image == nullptr || image->pixels == nullptr) return -1;
    if (image->format.blockFormat != 0 && DecompressBaseImage(image) != 0) return -1;
    if (!Inside(image, x, y)) return -1;
    const uint32_t value = LoadPixelValue(PixelAddress(image, x, y), image->format.bytesPerPixel);
    if (IsPaletteImage(image)) {
        const PaletteEntry& e = image->format.palette[value & 0xFF];
        if (r != nullptr) *r = e.red;
        if (g != nullptr) *g = e.green;
        if (b != nullptr) *b = e.blue;
        if (a != nullptr) *a = e.alpha;
        return 0;
    }
    return DecodeColor(&image->format, value, r, g, b, a);
}

// Reads the palette whatever the image's pixel format.
int GetPaletteEntry(const BASEIMAGE* image, int index, int* r, int* g, int* b, int* a)
{
    if (image == nullptr || index < 0 || index > 255) return -1;
    const PaletteEntry& e = image->format.palette[index];
    if (r != nullptr) *r = e.red;
    if (g != nullptr) *g = e.green;
    if (b != nullptr) *b = e.blue;
    if (a != nullptr) *a = e.alpha;
    return 0;
}

int SetPaletteEntry(BASEIMAGE* image, int index, int r, int g, int b, int a)
{
    if (image == nullptr || index < 0 || index > 255) return -1;
    // Fields are given in blue, green, red, alpha order. Values outside 0..255 are truncated to
    // their low byte.
    image->format.palette[index] = PaletteEntry{static_cast<unsigned char>(b), static_cast<unsigned char>(g),
                                                static_cast<unsigned char>(r), static_cast<unsigned char>(a)};
    return 0;
}

// Writes the index byte directly, with no colour conversion.
int SetPaletteIndexPixel(BASEIMAGE* image, int x, int y, int index)
{
    if (image == nullptr || image->pixels == nullptr || !IsPaletteImage(image)) return -1;
    if (!Inside(image, x, y) || index < 0 || index > 255) return -1;
    *PixelAddress(image, x, y) = static_cast<unsigned char>(index);
    return 0;
}

// Returns the index 0..255, or -1.
int GetPaletteIndexPixel(const BASEIMAGE* image, int x, int y)
{
    if (image == nullptr || image->pixels == nullptr || !IsPaletteImage(image)) return -1;
    if (!Inside(image, x, y)) return -1;
    return *PixelAddress(image, x, y);
}

// The rectangle is zeroed byte-wise. Block-compressed images are refused. If clipping leaves
// nothing, the call still returns 0.
int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height)
{
    if (image == nullptr || image->pixels == nullptr || image->format.blockFormat != 0) return -1;
    // Clipped to the image: a rectangle reaching outside clears only what lies inside.
    if (x < 0) { width += x; x = 0; }
    if (y < 0) { height += y; y = 0; }
    if (width > image->width - x) width = image->width - x;
    if (height > image->height - y) height = image->height - y;
    // The `width > 0` test covers a rectangle that was clipped away entirely on the left or right.
    for (int row = 0; row < height && width > 0; ++row) {
        std::memset(PixelAddress(image, x, y + row), 0,
                    static_cast<size_t>(width) * image->format.bytesPerPixel);
    }
    return 0;
}

// Swaps pixel i with pixel width-1-i in each row, so the middle column of an odd width stays put.
// Pixel sizes above 4 bytes are refused because the swap buffer holds 4.
int FlipBaseImageHorizontal(BASEIMAGE* image)
{
    if (image == nullptr || image->pixels == nullptr || image->width == 0 || image->height == 0) return -1;
    const int bytes = image->format.bytesPerPixel;
    if (image->format.blockFormat != 0 || bytes < 1 || bytes > 4) return -1;
    for (int y = 0; y < image->height; ++y) {
        for (int i = 0; i < image->width / 2; ++i) {
            unsigned char* left = PixelAddress(image, i, y);
            unsigned char* right = PixelAddress(image, image->width - 1 - i, y);
            unsigned char t[4];
            std::memcpy(t, left, bytes);
            std::memcpy(left, right, bytes);
            std::memcpy(right, t, bytes);
        }
    }
    return 0;
}

// Negative origins are clipped first. For example, srcX -3, width 10, dstX 5 becomes srcX 0, width
// 7, dstX 8. Then the rectangle is clipped to both images' sizes. An empty result returns 0
// without copying; otherwise ConvertPixels copies the source rectangle and converts between the
// two formats.
int CopyBaseImageRect(int srcX, int srcY, int width, int height, int dstX, int dstY, BASEIMAGE* source,
                      BASEIMAGE* destination)
{
    if (source == nullptr || destination == nullptr || source->pixels == nullptr || destination->pixels == nullptr)
        return -1;
    if (source->format.blockFormat != 0 && DecompressBaseImage(source) != 0) return -1;
    if (destination->format.blockFormat != 0) return -1;
    // Negative coordinates on either side move both origins and shrink the rectangle.
    if (srcX < 0) { width += srcX; dstX -= srcX; srcX = 0; }
    if (srcY < 0) { height += srcY; dstY -= srcY; srcY = 0; }
    if (dstX < 0) { width += dstX; srcX -= dstX; dstX = 0; }
    if (dstY < 0) { height += dstY; srcY -= dstY; dstY = 0; }
    // These end clamps use the origins already shifted above, so the rectangle stays inside both
    // images.
    if (srcX + width > source->width) width = source->width - srcX;
    if (srcY + height > source->height) height = source->height - srcY;
    if (dstX + width > destination->width) width = destination->width - dstX;
    if (dstY + height > destination->height) height = destination->height - dstY;
    if (width <= 0 || height <= 0) return 0;
    const ImageRect rect = {srcX, srcY, srcX + width, srcY + height};
    return ConvertPixels(destination->pixels, destination->pitch, &destination->format, source->pixels,
                         source->pitch, &source->format, nullptr, 0, nullptr, dstX, dstY, &rect, nullptr);
}

// The whole source is copied to (dstX, dstY); all clipping happens in CopyBaseImageRect.
int CopyBaseImage(int dstX, int dstY, BASEIMAGE* source, BASEIMAGE* destination)
{
    if (source == nullptr) return -1;
    return CopyBaseImageRect(0, 0, source->width, source->height, dstX, dstY, source, destination);
}
