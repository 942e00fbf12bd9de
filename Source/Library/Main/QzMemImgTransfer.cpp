// Software image surfaces: filling stores from base images and files, and building the
// acceleration tables (run table, premultiplied plane) from the pixels.
#include <cstring>

#include "QzBaseImage.h"
#include "QzMemImg.h"
#include "QzMemory.h"

namespace {

// Reads one pixel of 1, 2 or 4 bytes in native byte order; any width other than 1 or 2 reads 4
// bytes, and memcpy keeps unaligned pixel addresses readable.
inline uint32_t LoadRaw(const unsigned char* p, int bytes)
{
    if (bytes == 1) return *p;
    if (bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One row of run bytes from per-pixel kinds; returns the bytes written (at most width + 1).
int WriteRuns(const unsigned char* kinds, int width, unsigned char* out)
{
    int n = 0;
    int x = 0;
    while (x < width) {
        const int kind = kinds[x];
        int length = 1;
        while (x + length < width && length < 64 && kinds[x + length] == kind) ++length;
        // The kind sits above the six length bits, so kinds [1,1,1,0] write (1<<6)|2 and then
        // (0<<6)|0, followed by the end marker.
        out[n++] = static_cast<unsigned char>((kind << 6) | (length - 1));
        x += length;
    }
    out[n++] = kRunEnd;
    return n;
}

int BuildRunTable(MemImgBody* body)
{
    const int bytes = MemImgBytesPerPixel(body->type, body->paletteFlag, body->alphaFlag);
    // One row of kinds is reused for every row, so this scratch buffer needs only the width in
    // bytes.
    unsigned char* kinds = static_cast<unsigned char*>(QZ_ALLOC(static_cast<size_t>(body->width)));
    // Returning before any row is written leaves the table as it was; the caller then leaves
    // runTableValid at 0.
    if (kinds == nullptr) return -1;
    // Each row starts at a fixed stride, so a renderer can find row y without walking the rows
    // above it.
    const int rowBytes = MemImgRunRowBytes(body->width);
    for (int y = 0; y < body->height; ++y) {
        const unsigned char* p = body->pixels + static_cast<ptrdiff_t>(y) * body->pitch;
        for (int x = 0; x < body->width; ++x, p += bytes) {
            if (body->alphaFlag != 0) {
                // Alpha stores: the alpha byte (0xFF0000 for type 0, the top byte for type 1).
                const uint32_t v = LoadRaw(p, bytes);
                // Type 0 keeps alpha in bits 16-23 beside a 16-bit colour, and type 1 keeps it in
                // the top byte.
                const uint32_t a = body->type == 0 ? (v >> 16) & 0xFF : v >> 24;
                // Alpha 0 is skipped, alpha 255 is opaque, and anything between is blended, so a
                // half-transparent edge pixel becomes a blend run.
                kinds[x] = static_cast<unsigned char>(a == 0 ? kRunSkip : (a == 255 ? kRunOpaque : kRunBlend));
            } else {
                // Stores without alpha have only two kinds: colour-key pixels are skipped and
                // every other pixel is opaque.
                kinds[x] = static_cast<unsigned char>(IsColorKeyPixel(body, LoadRaw(p, bytes)) ? kRunSkip : kRunOpaque);
            }
        }
        WriteRuns(kinds, body->width, body->runTable + static_cast<ptrdiff_t>(y) * rowBytes);
    }
    QZ_FREE(kinds);
    return 0;
}

// Each colour channel times alpha >> 8, in place; the alpha byte (and for type 0 the spare
// top byte) is kept where it was.
void BuildPremultiplied(MemImgBody* body)
{
    for (int y = 0; y < body->height; ++y) {
        const unsigned char* s = body->pixels + static_cast<ptrdiff_t>(y) * body->pitch;
        unsigned char* d = body->premultipliedPlane + static_cast<ptrdiff_t>(y) * body->pitch;
        // Each pixel is read as 4 bytes, so this is only called for alpha stores, where every
        // pixel is 4 bytes wide.
        for (int x = 0; x < body->width; ++x, s += 4, d += 4) {
            uint32_t v;
            std::memcpy(&v, s, 4);
            uint32_t out;
            if (body->type == 0) {
                const uint32_t a = (v >> 16) & 0xFF;
                // The 5-6-5 channels are scaled in their own widths, so red 31 with alpha 128
                // becomes 31*128>>8 = 15.
                const uint32_t r = ((v >> 11) & 31) * a >> 8, g = ((v >> 5) & 63) * a >> 8, b = (v & 31) * a >> 8;
                // The high half keeps the alpha byte and the spare top byte untouched.
                out = (v & 0xFFFF0000u) | (r << 11) | (g << 5) | b;
            } else {
                const uint32_t a = v >> 24;
                const uint32_t r = ((v >> 16) & 0xFF) * a >> 8, g = ((v >> 8) & 0xFF) * a >> 8, b = (v & 0xFF) * a >> 8;
                out = (a << 24) | (r << 16) | (g << 8) | b;
            }
            std::memcpy(d, &out, 4);
        }
    }
}

// Clips (srcX, srcY, width, height) -> (dstX, dstY) against the picture and the view.
bool ClipTransfer(const BASEIMAGE* image, const MEMIMG* dst, int* srcX, int* srcY, int* width, int* height, int* dstX,
                  int* dstY)
{
    // A negative source origin moves the destination by the same amount and shortens the
    // rectangle, so srcX -3, dstX 10, width 20 becomes srcX 0, dstX 13, width 17.
    if (*srcX < 0) { *dstX -= *srcX; *width += *srcX; *srcX = 0; }
    if (*srcY < 0) { *dstY -= *srcY; *height += *srcY; *srcY = 0; }
    // A negative destination origin is handled the same way, by advancing the source instead.
    if (*dstX < 0) { *srcX -= *dstX; *width += *dstX; *dstX = 0; }
    if (*dstY < 0) { *srcY -= *dstY; *height += *dstY; *dstY = 0; }
    // Once both origins are non-negative, the width and height are cut to what is left in the
    // picture and in the view.
    if (*width > image->width - *srcX) *width = image->width - *srcX;
    if (*height > image->height - *srcY) *height = image->height - *srcY;
    if (*width > dst->width - *dstX) *width = dst->width - *dstX;
    if (*height > dst->height - *dstY) *height = dst->height - *dstY;
    // A fully clipped rectangle gives false, and the caller treats that as nothing to copy.
    return *width > 0 && *height > 0;
}

}  // namespace

int RebuildMemImgTables(MEMIMG* image)
{
    if (IsValidMemImg(image) == 0) return -1;
    MemImgBody* body = image->body;
    // Both flags are cleared first, so a failed or skipped build leaves the table marked stale
    // rather than half-valid.
    body->premultipliedValid = 0;
    body->runTableValid = 0;
    if (body->alphaFlag != 0 && body->premultipliedPlane != nullptr) {
        BuildPremultiplied(body);
        body->premultipliedValid = 1;
    }
    if (body->runTable != nullptr) {
        // The premultiplied plane may already be valid when the run table fails, but the call
        // still reports -1.
        if (BuildRunTable(body) != 0) return -1;
        body->runTableValid = 1;
    }
    return 0;
}

// A rectangle reaching past the picture or the view is clipped to both. A block-compressed
// picture is decompressed in place first. Single-channel stores take the picture's red
// channel (type 3 widens it by x 257, so 255 becomes 0xFFFF). A palette store is filled from
// a palette picture only (its indices are copied and its palette taken over).
int TransferBaseImageToMemImg(BASEIMAGE* image, BASEIMAGE* alphaImage, MEMIMG* destination, int srcX, int srcY,
                              int width, int height, int dstX, int dstY, int colorKeyFlag)
{
    if (image == nullptr || image->pixels == nullptr || IsValidMemImg(destination) == 0) return -1;
    // Decompression changes the picture itself, so the caller's BASEIMAGE is left uncompressed
    // afterwards.
    if (image->format.blockFormat != 0 && DecompressBaseImage(image) != 0) return -1;
    if (alphaImage != nullptr && alphaImage->pixels == nullptr) alphaImage = nullptr;
    if (alphaImage != nullptr && alphaImage->format.blockFormat != 0 && DecompressBaseImage(alphaImage) != 0) return -1;
    // The alpha picture must cover the whole colour picture, because it is read at the same
    // coordinates.
    if (alphaImage != nullptr && (alphaImage->width < image->width || alphaImage->height < image->height)) return -1;
    MemImgBody* body = destination->body;
    // Whole is decided before clipping, so only a request for the full picture rebuilds the tables
    // below.
    const bool whole = srcX == 0 && srcY == 0 && width == image->width && height == image->height;
    if (!ClipTransfer(image, destination, &srcX, &srcY, &width, &height, &dstX, &dstY)) return 0;
    const int bytes = MemImgBytesPerPixelOf(destination);

    // Single-channel stores take each pixel's red value one at a time; the colour key and the
    // alpha picture are not used.
    if (body->type >= 2) {
        for (int y = 0; y < height; ++y) {
            unsigned char* d = destination->pixels + static_cast<ptrdiff_t>(dstY + y) * body->pitch +
                               static_cast<ptrdiff_t>(dstX) * bytes;
            for (int x = 0; x < width; ++x, d += bytes) {
                int r = 0;
                if (GetBaseImagePixel(image, srcX + x, srcY + y, &r, nullptr, nullptr, nullptr) != 0) return -1;
                if (body->type == 2) {
                    *d = static_cast<unsigned char>(r);
                } else {
                    // Widening by 257 copies the byte into both halves, so 0x80 becomes 0x8080.
                    const uint16_t v = static_cast<uint16_t>(r * 257);
                    std::memcpy(d, &v, 2);
                }
            }
        }
    } else {
        const bool sourcePalette = image->format.bytesPerPixel == 1;
        // A palette store cannot be filled from a direct-colour picture, because there are no
        // indices to copy.
        if (body->paletteFlag != 0 && !sourcePalette) return -1;
        PixelFormat dstFormat = body->format;
        // The destination format borrows the picture's palette, so the conversion can keep the
        // indices unchanged.
        if (body->paletteFlag != 0) std::memcpy(dstFormat.palette, image->format.palette, sizeof dstFormat.palette);
        ConvertPixelsOptions options = {};
        options.colorKey = colorKeyFlag != 0 ? 1 : 0;
        int kr = 0, kg = 0, kb = 0;
        // The stored key is decoded back to RGB, because the conversion compares colours by
        // channel.
        DecodeColor(&body->format, body->colorKey, &kr, &kg, &kb, nullptr);
        options.keyRed = kr;
        options.keyGreen = kg;
        options.keyBlue = kb;
        const ImageRect rect = {srcX, srcY, srcX + width, srcY + height};
        if (ConvertPixels(destination->pixels, body->pitch, &dstFormat, image->pixels, image->pitch, &image->format,
                          alphaImage != nullptr ? alphaImage->pixels : nullptr, alphaImage != nullptr ? alphaImage->pitch : 0,
                          alphaImage != nullptr ? &alphaImage->format : nullptr, dstX, dstY, &rect, &options) != 0)
            return -1;
        if (body->paletteFlag != 0) {
            // The colour count comes from the highest index the conversion met, so indices 0..9
            // give 10.
            body->paletteColorCount = options.maxPaletteIndex + 1;
            for (int i = 0; i < 256; ++i) {
                const PaletteEntry& e = image->format.palette[i];
                // Type 1 stores palette entries as 0xRRGGBB; other types pack 5-6-5, so red 255
                // becomes 31<<11.
                body->palette[i] = body->type == 1
                                       ? (static_cast<uint32_t>(e.red) << 16) | (static_cast<uint32_t>(e.green) << 8) | e.blue
                                       : (static_cast<uint32_t>(e.red >> 3) << 11) | (static_cast<uint32_t>(e.green >> 2) << 5) |
                                             static_cast<uint32_t>(e.blue >> 3);
            }
            // The working palette and its copy start out identical.
            std::memcpy(body->paletteCopy, body->palette, 256 * sizeof(uint32_t));
        }
    }
    // Any write makes the tables stale; a partial write leaves them invalid until
    // RebuildMemImgTables is called.
    body->premultipliedValid = 0;
    body->runTableValid = 0;
    if (whole && body->runTable != nullptr) return RebuildMemImgTables(destination);
    return 0;
}

int LoadMemImg(const char* path, MEMIMG* image, uint32_t colorKeyRgb, int type, int keepPalette)
{
    if (path == nullptr || image == nullptr) return -1;
    if (type == -1) type = GetMemImgDefaultType();
    // Only types 0 to 3 exist, so the default returned for -1 is checked as well.
    if (type < 0 || type > 3) return -1;
    ImageLoadParams params;
    if (InitImageLoadParams(&params) != 0) return -1;
    BASEIMAGE picture = {};
    BASEIMAGE unusedAlpha = {};
    if (ReadBaseImageFileWithAlpha(&params, path, nullptr, 0, 0, nullptr, 0, 2, &picture, &unusedAlpha, 0) < 0) return -1;
    // Only the colour picture is used; the separately read alpha is freed at once.
    FreeBaseImage(&unusedAlpha);
    if (picture.format.blockFormat != 0 && DecompressBaseImage(&picture) != 0) {
        FreeBaseImage(&picture);
        return -1;
    }
    const int alphaFlag = picture.format.alphaBits != 0 ? 1 : 0;
    // The palette is kept only when asked for and when the file is indexed at one byte per pixel.
    const int paletteFlag = keepPalette != 0 && picture.format.bytesPerPixel == 1 ? 1 : 0;
    uint32_t key = 0;
    if (paletteFlag == 0) {
        // The 0xRRGGBB key is split into channels and encoded in the store's own format; a palette
        // store keeps key 0.
        key = EncodeColor(MemImgStoreFormat(type, 0, alphaFlag), static_cast<int>((colorKeyRgb >> 16) & 0xFF),
                          static_cast<int>((colorKeyRgb >> 8) & 0xFF), static_cast<int>(colorKeyRgb & 0xFF), 255);
    }
    int result = SetupMemImg(image, picture.width, picture.height, -1, key, type, paletteFlag, alphaFlag, 1, nullptr);
    if (result == 0) {
        // The whole picture goes to the origin with the colour key on, which also rebuilds the
        // tables.
        result = TransferBaseImageToMemImg(&picture, nullptr, image, 0, 0, picture.width, picture.height, 0, 0, 1);
        // A failed fill releases the just-made image, so the caller never gets a half-filled one.
        if (result != 0) ReleaseMemImg(image);
    }
    FreeBaseImage(&picture);
    return result;
}

int MakeScreenMemImg(MEMIMG* image, int width, int height, int type)
{
    if (type == -1) type = GetMemImgDefaultType();
    // Screen images are limited to the two colour types, with no palette and no alpha.
    if (type != 0 && type != 1) return -1;
    return SetupMemImg(image, width, height, -1, 0, type, 0, 0, 0, nullptr);
}
