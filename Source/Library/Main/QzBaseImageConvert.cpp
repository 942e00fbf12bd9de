// ConvertPixels: a rectangle of pixels from one format into another, with an ordered
// dither for channels that lose bits, a colour key or a separate alpha image for targets
// with alpha, and palette targets (index copy or nearest colour).
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "QzBaseImage.h"
#include "QzBaseImageStream.h"

namespace {

// The 4x4 ordered dither matrix, row by row.
const int kDitherMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

uint32_t AllBits(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// How one channel goes from the source layout to the target's, with its dither offsets
// (already in the channel's own units) for the 16 matrix positions.
struct ChannelMove {
    uint32_t fromMask;
    int fromShift, fromWidth, toShift, toWidth;
    uint32_t dither[16];
};

void PrepareChannel(ChannelMove* c, uint32_t fromMask, int fromShift, int fromWidth, int toShift, int toWidth,
                    bool dither)
{
    c->fromMask = fromMask;
    c->fromShift = fromShift;
    c->fromWidth = fromWidth;
    c->toShift = toShift;
    c->toWidth = toWidth;
    const int lost = fromWidth - toWidth;
    for (int i = 0; i < 16; ++i) {
        c->dither[i] = dither && lost > 0 && toWidth > 0
                           ? static_cast<uint32_t>((static_cast<uint64_t>(1) << lost) * kDitherMatrix[i / 4][i % 4] / 16)
                           : 0;
    }
}

uint32_t MoveChannel(const ChannelMove& c, uint32_t value, int ditherIndex)
{
    if (c.toWidth == 0) return 0;
    uint32_t v = (value & c.fromMask) >> c.fromShift;
    if (c.fromWidth > c.toWidth) {
        // The dither offset may not carry into the next channel: stop at the channel's top.
        const uint32_t top = AllBits(c.fromWidth);
        v = v > top - c.dither[ditherIndex] ? top : v + c.dither[ditherIndex];
        v >>= c.fromWidth - c.toWidth;
    } else {
        v <<= c.toWidth - c.fromWidth;
    }
    return (v & AllBits(c.toWidth)) << c.toShift;
}

// A channel scaled to 0..255, as DecodeColor reads it.
int Component(uint32_t value, uint32_t mask, int shift, int width)
{
    if (width == 0) return 0;
    if (width == 8) return static_cast<int>((value & mask) >> shift);
    return static_cast<int>(static_cast<uint64_t>((value & mask) >> shift) * 255u / AllBits(width));
}

// Little-endian 32-bit words as single loads and stores (the byte-wise forms are not always
// merged by the compiler in the 24-bit loop below).
inline uint32_t LoadWordLe(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}
inline void StoreWordLe(unsigned char* p, uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

// 24-bit pixels widened to 32 bits with `top` in the fourth byte: as many whole groups of
// four pixels as the row allows with 16-byte reads that stay inside it; returns the pixels
// done, the caller does the rest.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) int WidenRowSsse3(const unsigned char* s, unsigned char* d, int width, uint32_t top)
{
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i fill = _mm_set1_epi32(static_cast<int>(top));
    int x = 0;
    // A read takes 16 bytes for the 12 it uses: x * 3 + 16 <= width * 3.
    for (; 3 * x + 16 <= 3 * width; x += 4, s += 12, d += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(v, order), fill));
    }
    return x;
}
bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}
#else
int WidenRowSsse3(const unsigned char*, unsigned char*, int, uint32_t) { return 0; }
bool HasSsse3() { return false; }
#endif

bool IsPacked(const PixelFormat* f)
{
    return f->blockFormat == 0 && f->channelCount == 0 && f->bytesPerPixel >= 1 && f->bytesPerPixel <= 4;
}
bool IsPalette(const PixelFormat* f) { return f->bytesPerPixel == 1; }

// A source pixel as a value its masks describe: a palette index becomes its entry.
uint32_t SourceValue(const PixelFormat* f, const unsigned char* p)
{
    const uint32_t v = LoadPixelValue(p, f->bytesPerPixel);
    if (!IsPalette(f)) return v;
    const PaletteEntry& e = f->palette[v];
    return e.blue | (e.green << 8) | (e.red << 16) | (static_cast<uint32_t>(e.alpha) << 24);
}

}  // namespace

int ConvertPixels(void* dst, int dstPitch, const PixelFormat* dstFormat, const void* src, int srcPitch,
                  const PixelFormat* srcFormat, const void* alpha, int alphaPitch, const PixelFormat* alphaFormat,
                  int dstX, int dstY, const ImageRect* srcRect, ConvertPixelsOptions* options)
{
    if (dst == nullptr || src == nullptr || dstFormat == nullptr || srcFormat == nullptr || srcRect == nullptr)
        return -1;
    if (!IsPacked(dstFormat) || !IsPacked(srcFormat)) return -1;
    if (alpha != nullptr && (alphaFormat == nullptr || !IsPacked(alphaFormat))) return -1;
    const int width = srcRect->right - srcRect->left;
    const int height = srcRect->bottom - srcRect->top;
    if (width <= 0 || height <= 0 || srcRect->left < 0 || srcRect->top < 0 || dstX < 0 || dstY < 0) return -1;

    const bool dither = options != nullptr && options->dither != 0;
    const bool colorKey = options != nullptr && options->colorKey != 0;
    const int srcBytes = srcFormat->bytesPerPixel;
    const int dstBytes = dstFormat->bytesPerPixel;
    const auto* srcBase = static_cast<const unsigned char*>(src);
    auto* dstBase = static_cast<unsigned char*>(dst);
    auto srcRow = [&](int y) { return srcBase + static_cast<ptrdiff_t>(srcRect->top + y) * srcPitch + static_cast<ptrdiff_t>(srcRect->left) * srcBytes; };
    auto dstRow = [&](int y) { return dstBase + static_cast<ptrdiff_t>(dstY + y) * dstPitch + static_cast<ptrdiff_t>(dstX) * dstBytes; };
    int maxIndex = -1;

    // ---- Palette targets: the indices themselves when both palettes agree, else the
    // nearest entry of the target palette.
    if (IsPalette(dstFormat)) {
        const bool samePalette =
            IsPalette(srcFormat) && std::memcmp(srcFormat->palette, dstFormat->palette, sizeof dstFormat->palette) == 0;
        // The nearest-entry search walks the whole palette: runs of one colour ask once.
        uint32_t lastValue = 0;
        int lastIndex = -1;
        for (int y = 0; y < height; ++y) {
            const unsigned char* s = srcRow(y);
            unsigned char* d = dstRow(y);
            for (int x = 0; x < width; ++x, s += srcBytes) {
                int index;
                if (samePalette) {
                    index = *s;
                } else if (lastIndex >= 0 && SourceValue(srcFormat, s) == lastValue) {
                    index = lastIndex;
                } else {
                    const uint32_t v = SourceValue(srcFormat, s);
                    lastValue = v;
                    index = lastIndex = static_cast<int>(EncodeColor(dstFormat, Component(v, srcFormat->redMask, srcFormat->redShift, srcFormat->redBits),
                                                         Component(v, srcFormat->greenMask, srcFormat->greenShift, srcFormat->greenBits),
                                                         Component(v, srcFormat->blueMask, srcFormat->blueShift, srcFormat->blueBits), 255));
                }
                d[x] = static_cast<unsigned char>(index);
                if (index > maxIndex) maxIndex = index;
            }
        }
        if (options != nullptr) options->maxPaletteIndex = maxIndex;
        return 0;
    }

    // ---- Identical layouts: copied with the spare bits set.
    const bool sameLayout = !IsPalette(srcFormat) && srcFormat->bitsPerPixel == dstFormat->bitsPerPixel &&
                            srcFormat->redMask == dstFormat->redMask && srcFormat->greenMask == dstFormat->greenMask &&
                            srcFormat->blueMask == dstFormat->blueMask && srcFormat->alphaMask == dstFormat->alphaMask;
    if (sameLayout) {
        for (int y = 0; y < height; ++y) {
            const unsigned char* s = srcRow(y);
            unsigned char* d = dstRow(y);
            if (dstFormat->spareMask == 0) {
                std::memcpy(d, s, static_cast<size_t>(width) * dstBytes);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                StorePixelValue(d + x * dstBytes, dstBytes, LoadPixelValue(s + x * srcBytes, srcBytes) | dstFormat->spareMask);
            }
        }
        if (options != nullptr) options->maxPaletteIndex = -1;
        return 0;
    }

    // ---- 24-bit blue, green, red into 32 bits with the same byte order (RGB24 into ARGB8 or
    // XRGB8, as JPEG pictures load): byte copies, the top byte full alpha or spare bits. No
    // channel changes width, so a dither has nothing to add.
    const uint32_t top = dstFormat->alphaMask | dstFormat->spareMask;
    const bool bgrToBgrx = srcBytes == 3 && dstBytes == 4 && srcFormat->alphaBits == 0 && alpha == nullptr &&
                           !colorKey && srcFormat->redMask == 0xFF0000u && srcFormat->greenMask == 0xFF00u &&
                           srcFormat->blueMask == 0xFFu && dstFormat->redMask == 0xFF0000u &&
                           dstFormat->greenMask == 0xFF00u && dstFormat->blueMask == 0xFFu && (top & 0xFFFFFFu) == 0;
    if (bgrToBgrx) {
        const bool simd = HasSsse3();
        for (int y = 0; y < height; ++y) {
            const unsigned char* s = srcRow(y);
            unsigned char* d = dstRow(y);
            // Four pixels from one 16-byte shuffle, or from three 32-bit words, at a time, then
            // the rest one by one.
            int x = simd ? WidenRowSsse3(s, d, width, top) : 0;
            s += 3 * x;
            d += 4 * x;
            for (; x + 4 <= width; x += 4, s += 12, d += 16) {
                const uint32_t a = LoadWordLe(s), b = LoadWordLe(s + 4), c = LoadWordLe(s + 8);
                StoreWordLe(d, (a & 0xFFFFFFu) | top);
                StoreWordLe(d + 4, (a >> 24 | (b & 0xFFFFu) << 8) | top);
                StoreWordLe(d + 8, (b >> 16 | (c & 0xFFu) << 16) | top);
                StoreWordLe(d + 12, (c >> 8) | top);
            }
            for (; x < width; ++x, s += 3, d += 4) StoreWordLe(d, LoadPixelValue(s, 3) | top);
        }
        if (options != nullptr) options->maxPaletteIndex = -1;
        return 0;
    }

    // ---- Channel by channel.
    ChannelMove red{}, green{}, blue{}, alphaMove{};  // alphaMove is prepared only when the source has alpha
    PrepareChannel(&red, srcFormat->redMask, srcFormat->redShift, srcFormat->redBits, dstFormat->redShift, dstFormat->redBits, dither);
    PrepareChannel(&green, srcFormat->greenMask, srcFormat->greenShift, srcFormat->greenBits, dstFormat->greenShift, dstFormat->greenBits, dither);
    PrepareChannel(&blue, srcFormat->blueMask, srcFormat->blueShift, srcFormat->blueBits, dstFormat->blueShift, dstFormat->blueBits, dither);
    enum { kAlphaFull, kAlphaFromSource, kAlphaFromImage, kAlphaFromKey } alphaRule = kAlphaFull;
    if (dstFormat->alphaBits != 0) {
        if (srcFormat->alphaBits != 0) {
            alphaRule = kAlphaFromSource;
            PrepareChannel(&alphaMove, srcFormat->alphaMask, srcFormat->alphaShift, srcFormat->alphaBits, dstFormat->alphaShift,
                           dstFormat->alphaBits, dither);
        } else if (alpha != nullptr) {
            alphaRule = kAlphaFromImage;
            // The alpha image's red channel is the alpha.
            PrepareChannel(&alphaMove, alphaFormat->redMask, alphaFormat->redShift, alphaFormat->redBits, dstFormat->alphaShift,
                           dstFormat->alphaBits, dither);
        } else if (colorKey) {
            alphaRule = kAlphaFromKey;
        }
    }
    const auto* alphaBase = static_cast<const unsigned char*>(alpha);
    const int alphaBytes = alpha != nullptr ? alphaFormat->bytesPerPixel : 0;
    const int keyRed = options != nullptr ? options->keyRed & 0xFF : 0;
    const int keyGreen = options != nullptr ? options->keyGreen & 0xFF : 0;
    const int keyBlue = options != nullptr ? options->keyBlue & 0xFF : 0;

    for (int y = 0; y < height; ++y) {
        const unsigned char* s = srcRow(y);
        unsigned char* d = dstRow(y);
        const unsigned char* a = alphaRule == kAlphaFromImage
                                     ? alphaBase + static_cast<ptrdiff_t>(srcRect->top + y) * alphaPitch +
                                           static_cast<ptrdiff_t>(srcRect->left) * alphaBytes
                                     : nullptr;
        const int ditherRow = ((dstY + y) & 3) * 4;
        for (int x = 0; x < width; ++x, s += srcBytes, d += dstBytes) {
            const int ditherIndex = ditherRow + ((dstX + x) & 3);
            const uint32_t v = SourceValue(srcFormat, s);
            uint32_t out = MoveChannel(red, v, ditherIndex) | MoveChannel(green, v, ditherIndex) |
                           MoveChannel(blue, v, ditherIndex) | dstFormat->spareMask;
            switch (alphaRule) {
            case kAlphaFull: out |= dstFormat->alphaMask; break;
            case kAlphaFromSource: out |= MoveChannel(alphaMove, v, ditherIndex); break;
            case kAlphaFromImage:
                out |= MoveChannel(alphaMove, SourceValue(alphaFormat, a), ditherIndex);
                a += alphaBytes;
                break;
            case kAlphaFromKey: {
                const bool key = Component(v, srcFormat->redMask, srcFormat->redShift, srcFormat->redBits) == keyRed &&
                                 Component(v, srcFormat->greenMask, srcFormat->greenShift, srcFormat->greenBits) == keyGreen &&
                                 Component(v, srcFormat->blueMask, srcFormat->blueShift, srcFormat->blueBits) == keyBlue;
                if (!key) out |= dstFormat->alphaMask;
                break;
            }
            }
            StorePixelValue(d, dstBytes, out);
        }
    }
    if (options != nullptr) options->maxPaletteIndex = -1;
    return 0;
}
