// Software image surfaces: stores and views. Setting a store up, deriving views that share
// it, releasing them (the store goes with its last view), filling, reading and copying.
#include <cstring>

#include "QzCheckedSize.h"
#include "QzMemImg.h"
#include "QzMemory.h"

namespace {

// Gives back a store and every table hung on it. The pixel block is freed only when it was
// allocated here; callerPixels marks memory the caller keeps owning. ReleaseMemImg calls this for
// the last view, and a failed SetupMemImg calls it for a store it created.
void FreeBody(MemImgBody* body)
{
    if (body == nullptr) return;
    if (body->callerPixels == 0) QZ_FREE(body->pixels);
    QZ_FREE(body->premultipliedPlane);
    QZ_FREE(body->runTable);
    QZ_FREE(body->palette);
    QZ_FREE(body->paletteCopy);
    QZ_FREE(body);
}

// Returns the power of two the pitch equals, or -1 when it is not one. For example, 64 gives 6 and
// 48 gives -1. The loop stops at the first shift with 1 << shift >= pitch, which is the exponent
// only because the bit test has already ruled out other pitches.
int PitchShiftOf(int pitch)
{
    if (pitch <= 0 || (pitch & (pitch - 1)) != 0) return -1;
    int shift = 0;
    while ((1 << shift) < pitch) ++shift;
    return shift;
}

// Reads one pixel of 1, 2 or 4 bytes; any other count reads 4. memcpy is used because a row or a
// derived view may start at any byte, so the address need not be aligned.
inline uint32_t LoadRaw(const unsigned char* p, int bytes)
{
    switch (bytes) {
    case 1: return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Mirror of LoadRaw: the value is cut to the pixel's width, so 0x12345678 written to a 2-byte
// pixel stores 0x5678.
inline void StoreRaw(unsigned char* p, int bytes, uint32_t value)
{
    if (bytes == 1) {
        *p = static_cast<unsigned char>(value);
    } else if (bytes == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &value, 4);
    }
}

}  // namespace

int MemImgBytesPerPixelOf(const MEMIMG* image)
{
    // An invalid view gives -1; otherwise the size comes from the store's type and flags, so every
    // view of one store agrees.
    if (IsValidMemImg(image) == 0) return -1;
    const MemImgBody* b = image->body;
    return MemImgBytesPerPixel(b->type, b->paletteFlag, b->alphaFlag);
}

int IsValidMemImg(const MEMIMG* image)
{
    // Both the marker and the store must be present; ReleaseMemImg clears both.
    return image != nullptr && image->validMarker == kMemImgValidMarker && image->body != nullptr ? 1 : 0;
}

// The view must be cleared (or released) before it is set up again; a set marker is
// refused so that a live store is never overwritten. Sizes must be positive and the whole
// store (pitch x height, and the run table) must fit an int; a pitch given by the caller
// must hold a row.
int SetupMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t colorKey, int type, int paletteFlag,
                int alphaFlag, int buildTables, void* callerPixels)
{
    if (image == nullptr || image->validMarker == kMemImgValidMarker) return -1;
    if (width <= 0 || height <= 0 || type < 0 || type > 3) return -1;
    // Types 2 and 3 are single-channel, so they take neither flag. A palette store takes no alpha.
    // The flags are then forced to 0 or 1, so that comparing them between two stores (as
    // CopyMemImgRect does) is meaningful.
    if (type >= 2) paletteFlag = alphaFlag = 0;
    if (paletteFlag != 0) alphaFlag = 0;
    paletteFlag = paletteFlag != 0 ? 1 : 0;
    alphaFlag = alphaFlag != 0 ? 1 : 0;
    const int bytes = MemImgBytesPerPixel(type, paletteFlag, alphaFlag);
    // A negative result from the checked helpers is taken as not fitting an int.
    const int rowBytes = CheckedSizeMul(width, bytes);
    if (rowBytes < 0) return -1;
    if (pitch == -1) {
        // The default pitch rounds the row up to a multiple of 16. For example, width 10 in type 0
        // gives 20 bytes and a pitch of 32. The guard keeps the +15 from overflowing.
        if (rowBytes > INT_MAX - 15) return -1;
        pitch = (rowBytes + 15) & ~15;
    } else if (pitch < rowBytes) {
        return -1;
    }
    const int storeBytes = CheckedSizeMul(pitch, height);
    // The run table takes width + 5 bytes per row. Its size only matters when tables are built for
    // a type other than 2, since that is the only case that allocates it.
    const int runBytes = CheckedSizeMul(CheckedSizeAdd(width, 5), height);
    if (storeBytes < 0 || (buildTables != 0 && type != 2 && runBytes < 0)) return -1;

    // A view without a store gets a new one; the caller may hand in a store it prepared.
    MemImgBody* body = image->body;
    const bool newBody = body == nullptr;
    if (newBody) {
        body = static_cast<MemImgBody*>(QZ_CALLOC(sizeof(MemImgBody)));
        if (body == nullptr) return -1;
    }
    body->width = width;
    body->height = height;
    body->pitch = pitch;
    // Holds -1 when the pitch is not a power of two.
    body->pitchShift = PitchShiftOf(pitch);
    body->format = *MemImgStoreFormat(type, paletteFlag, alphaFlag);
    body->colorKey = colorKey;
    body->type = type;
    body->paletteFlag = paletteFlag;
    body->alphaFlag = alphaFlag;
    bool ok = true;
    if (paletteFlag != 0) {
        body->palette = static_cast<uint32_t*>(QZ_CALLOC(256 * sizeof(uint32_t)));
        body->paletteCopy = static_cast<uint32_t*>(QZ_CALLOC(256 * sizeof(uint32_t)));
        ok = body->palette != nullptr && body->paletteCopy != nullptr;
    }
    if (ok) {
        // Caller pixels are used as they are and marked, so FreeBody leaves them alone.
        if (callerPixels != nullptr) {
            body->pixels = static_cast<unsigned char*>(callerPixels);
            body->callerPixels = 1;
        } else {
            body->pixels = static_cast<unsigned char*>(QZ_ALLOC(static_cast<size_t>(storeBytes)));
            ok = body->pixels != nullptr;
        }
    }
    if (ok && buildTables != 0) {
        if (alphaFlag != 0) {
            // The premultiplied plane has the same size, and so the same pitch, as the store.
            // DeriveMemImg relies on this to reuse the pixel offset.
            body->premultipliedPlane = static_cast<unsigned char*>(QZ_CALLOC(static_cast<size_t>(storeBytes)));
            ok = body->premultipliedPlane != nullptr;
        }
        if (ok && type != 2) {
            body->runTable = static_cast<unsigned char*>(QZ_CALLOC(static_cast<size_t>(runBytes)));
            ok = body->runTable != nullptr;
        }
    }
    if (!ok) {
        if (newBody) {
            FreeBody(body);
        } else {
            // The caller's store: give back only what was taken here.
            if (body->callerPixels == 0) QZ_FREE(body->pixels);
            QZ_FREE(body->premultipliedPlane);
            QZ_FREE(body->runTable);
            QZ_FREE(body->palette);
            QZ_FREE(body->paletteCopy);
            // Nulling the pointers keeps the caller's store from pointing at freed blocks.
            body->pixels = body->premultipliedPlane = body->runTable = nullptr;
            body->palette = body->paletteCopy = nullptr;
        }
        return -1;
    }
    // The set-up view is the only holder; each DeriveMemImg adds one, and each ReleaseMemImg takes
    // one away.
    body->refCount = 1;
    image->body = body;
    image->width = width;
    image->height = height;
    image->pixels = body->pixels;
    image->premultiplied = body->premultipliedPlane;
    image->validMarker = kMemImgValidMarker;
    return 0;
}

int ReleaseMemImg(MEMIMG* image)
{
    // Releasing a view that is not set up does nothing and still succeeds, so a second release is
    // harmless.
    if (image == nullptr || image->validMarker != kMemImgValidMarker) return 0;
    MemImgBody* body = image->body;
    if (body != nullptr && --body->refCount <= 0) FreeBody(body);
    image->validMarker = 0;
    image->body = nullptr;
    image->pixels = nullptr;
    image->premultiplied = nullptr;
    return 0;
}

// A rectangle that is empty or not wholly inside the source leaves the view untouched.
int DeriveMemImg(MEMIMG* view, const MEMIMG* image, int x, int y, int width, int height)
{
    if (view == nullptr || IsValidMemImg(image) == 0) return -1;
    // The bounds are written as x > width - w rather than x + w > width so that the sum cannot
    // overflow. For example, an image of width 100 with x 90 and w 20 gives 90 > 80 and is
    // refused.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > image->width - width || y > image->height - height)
        return -1;
    MemImgBody* body = image->body;
    // The offset is from the parent view's origin, not the store's, so a view derived from a view
    // adds both offsets.
    const ptrdiff_t offset = static_cast<ptrdiff_t>(x) * MemImgBytesPerPixelOf(image) +
                             static_cast<ptrdiff_t>(y) * body->pitch;
    view->validMarker = kMemImgValidMarker;
    view->width = width;
    view->height = height;
    view->pixels = image->pixels + offset;
    view->premultiplied = body->alphaFlag != 0 && image->premultiplied != nullptr ? image->premultiplied + offset : nullptr;
    view->body = body;
    ++body->refCount;
    return 0;
}

int FillMemImg(MEMIMG* image, const ImageRect* rect, uint32_t value)
{
    if (IsValidMemImg(image) == 0) return -1;
    ImageRect r = {0, 0, image->width, image->height};
    if (rect != nullptr) {
        // The rectangle is clipped to the view; with no rectangle, the whole view is filled.
        r.left = rect->left > 0 ? rect->left : 0;
        r.top = rect->top > 0 ? rect->top : 0;
        r.right = rect->right < image->width ? rect->right : image->width;
        r.bottom = rect->bottom < image->height ? rect->bottom : image->height;
    }
    if (r.left >= r.right || r.top >= r.bottom) return 0;
    const int bytes = MemImgBytesPerPixelOf(image);
    const int pitch = image->body->pitch;
    for (int y = r.top; y < r.bottom; ++y) {
        unsigned char* p = image->pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(r.left) * bytes;
        // One-byte stores take only the low byte of the value.
        if (bytes == 1) {
            std::memset(p, static_cast<int>(value & 0xFF), static_cast<size_t>(r.right - r.left));
            continue;
        }
        for (int x = r.left; x < r.right; ++x, p += bytes) StoreRaw(p, bytes, value);
    }
    return 0;
}

uint32_t GetMemImgPixel(const MEMIMG* image, int x, int y)
{
    // An invalid view or an outside position reads as 0, which cannot be told apart from a stored
    // 0.
    if (IsValidMemImg(image) == 0 || x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
    const int bytes = MemImgBytesPerPixelOf(image);
    return LoadRaw(image->pixels + static_cast<ptrdiff_t>(y) * image->body->pitch + static_cast<ptrdiff_t>(x) * bytes, bytes);
}

// The rectangle is clipped against both views (a negative destination position moves the
// source origin with it), then converted plainly from one store format to the other.
int CopyMemImgRect(MEMIMG* destination, const MEMIMG* source, const ImageRect* sourceRect, int x, int y)
{
    if (IsValidMemImg(destination) == 0 || IsValidMemImg(source) == 0) return -1;
    ImageRect r = sourceRect != nullptr ? *sourceRect : ImageRect{0, 0, source->width, source->height};
    // Moving the destination with the source keeps the mapping. For example, a source left edge of
    // -3 with x 5 becomes left 0 with x 8, so source column 0 still lands where it would have.
    if (r.left < 0) { x -= r.left; r.left = 0; }
    if (r.top < 0) { y -= r.top; r.top = 0; }
    if (r.right > source->width) r.right = source->width;
    if (r.bottom > source->height) r.bottom = source->height;
    // For example, x = -4 drops the first 4 source columns and draws from destination column 0.
    if (x < 0) { r.left -= x; x = 0; }
    if (y < 0) { r.top -= y; y = 0; }
    // The width is cut to what fits right of x, and the height likewise below y.
    if (r.right - r.left > destination->width - x) r.right = r.left + destination->width - x;
    if (r.bottom - r.top > destination->height - y) r.bottom = r.top + destination->height - y;
    if (r.left >= r.right || r.top >= r.bottom) return 0;
    // The views' pixel addresses are the origins, so the rectangle is relative to them.
    const MemImgBody* sb = source->body;
    const MemImgBody* db = destination->body;
    // The plain row copy is taken only for equal non-palette layouts. Palette stores go through
    // the conversion, because the same index can stand for different colours in two palettes.
    if (sb->type == db->type && sb->paletteFlag == 0 && db->paletteFlag == 0 && sb->alphaFlag == db->alphaFlag) {
        // One layout: the rows as they are.
        const int bytes = MemImgBytesPerPixelOf(source);
        for (int row = r.top; row < r.bottom; ++row) {
            std::memcpy(destination->pixels + static_cast<ptrdiff_t>(y + row - r.top) * db->pitch + static_cast<ptrdiff_t>(x) * bytes,
                        source->pixels + static_cast<ptrdiff_t>(row) * sb->pitch + static_cast<ptrdiff_t>(r.left) * bytes,
                        static_cast<size_t>(r.right - r.left) * bytes);
        }
        return 0;
    }
    // Single-channel stores have no colour to convert.
    if (sb->type >= 2 || db->type >= 2) return -1;
    PixelFormat srcFormat = source->body->format;
    PixelFormat dstFormat = destination->body->format;
    if (source->body->paletteFlag != 0) {
        // A palette store's entries live in its palette table; ConvertPixels reads them from
        // the format, so lay them out there.
        for (int i = 0; i < 256; ++i) {
            int red, green, blue;
            const uint32_t e = source->body->palette[i];
            if (source->body->type == 0) {
                // Type 0 entries are 5-6-5 and are widened to 8 bits by v * 255 / max. For
                // example, red 31 gives 255 and red 16 gives 16 * 255 / 31 = 131 after truncation;
                // green uses 63 as its maximum.
                red = static_cast<int>((e >> 11) & 31) * 255 / 31;
                green = static_cast<int>((e >> 5) & 63) * 255 / 63;
                blue = static_cast<int>(e & 31) * 255 / 31;
            } else {
                red = static_cast<int>((e >> 16) & 0xFF);
                green = static_cast<int>((e >> 8) & 0xFF);
                blue = static_cast<int>(e & 0xFF);
            }
            // Entries are laid out blue, green, red, with alpha always 255.
            srcFormat.palette[i] = PaletteEntry{static_cast<unsigned char>(blue), static_cast<unsigned char>(green),
                                                static_cast<unsigned char>(red), 255};
        }
        // When both stores use palettes, the destination format is given the source's converted
        // entries.
        if (destination->body->paletteFlag != 0) std::memcpy(dstFormat.palette, srcFormat.palette, sizeof dstFormat.palette);
    }
    // A destination palette is laid out the same way when the source has none.
    if (destination->body->paletteFlag != 0 && source->body->paletteFlag == 0) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t e = destination->body->palette[i];
            if (destination->body->type == 0) {
                dstFormat.palette[i] = PaletteEntry{static_cast<unsigned char>((e & 31) * 255 / 31),
                                                    static_cast<unsigned char>(((e >> 5) & 63) * 255 / 63),
                                                    static_cast<unsigned char>(((e >> 11) & 31) * 255 / 31), 255};
            } else {
                dstFormat.palette[i] = PaletteEntry{static_cast<unsigned char>(e & 0xFF), static_cast<unsigned char>((e >> 8) & 0xFF),
                                                    static_cast<unsigned char>((e >> 16) & 0xFF), 255};
            }
        }
    }
    // The result of ConvertPixels is returned as the copy's result.
    return ConvertPixels(destination->pixels, destination->body->pitch, &dstFormat, source->pixels, source->body->pitch,
                         &srcFormat, nullptr, 0, nullptr, x, y, &r, nullptr);
}
