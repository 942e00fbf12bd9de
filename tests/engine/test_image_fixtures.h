// Image files written by the tests themselves: BMP (1 to 32 bits, bit fields, RLE4, RLE8,
// either row order), TGA (16 to 32 bits, colour-mapped, run-length, every origin), DDS
// (DXT blocks and packed layouts), the raw BGRA format, PNG (every colour type, 16-bit,
// interlaced; stored deflate blocks, so no compressor is involved) and JPEG (through
// libjpeg's compressor). Each writer follows the file format's own layout from a picture
// given as plain colours, so a decoder's output can be compared with the picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QzLib.h"
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace fx {

using Bytes = std::vector<uint8_t>;

// Equality compares all four channels, so two colours that differ only in alpha are unequal.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Put16 and Put32 build on Put8 low byte first, so Put32 of 0x11223344 writes 44 33 22 11, the
// little-endian order BMP, TGA and DDS use.
inline void Put8(Bytes& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
inline void Put16(Bytes& out, uint32_t v)
{
    Put8(out, v);
    Put8(out, v >> 8);
}
inline void Put32(Bytes& out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}
// Big-endian counterpart, used for PNG chunk lengths, CRCs and the zlib Adler-32 trailer.
inline void PutBe32(Bytes& out, uint32_t v)
{
    Put8(out, v >> 24);
    Put8(out, v >> 16);
    Put8(out, v >> 8);
    Put8(out, v);
}
// Copies the characters without the terminating NUL.
inline void PutText(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }
// Overwrites four bytes already present, little-endian, starting at `at`; `out` must hold at least
// at + 4 bytes.
inline void Set32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- Pictures ---------------------------------------------------------------------------
// A picture as colours, and as indices into a palette.
struct Picture {
    int width = 0, height = 0;
    // Row-major, width * height entries; At does no bounds check.
    std::vector<Rgba> pixels;
    Rgba At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
struct IndexedPicture {
    int width = 0, height = 0;
    // Row-major like Picture::pixels; every index must be below palette.size() for Colours() and
    // the writers.
    std::vector<uint8_t> indices;
    std::vector<Rgba> palette;
    uint8_t At(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
    Picture Colours() const
    {
        Picture p{width, height, {}};
        // Expands each index through the palette in the same row-major order.
        for (uint8_t i : indices) p.pixels.push_back(palette[i]);
        return p;
    }
};

// Sixteen clearly different colours.
inline std::vector<Rgba> SixteenColours()
{
    std::vector<Rgba> c;
    for (int i = 0; i < 16; ++i) {
        // Alpha is always 255; for example i = 1 gives (17, 242, 71) and i = 15 gives (255, 60,
        // 41) after the blue value is masked to 8 bits.
        c.push_back(Rgba{static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 13),
                         static_cast<uint8_t>((i * 71) & 0xFF), 255});
    }
    return c;
}

// An odd-sized picture (rows need padding in every padded format) with repeats, so that
// run-length coders have runs and literals to write. `colours` indices are used.
inline IndexedPicture MakeIndexedPicture(int width, int height, int colours)
{
    IndexedPicture p;
    p.width = width;
    p.height = height;
    p.palette = SixteenColours();
    // Keeps only the first `colours` entries; a count above 16 appends all-zero entries. `colours`
    // must be positive, since it is used as a modulus below.
    p.palette.resize(static_cast<size_t>(colours));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows of runs and rows of changing indices alternate.
            const int v = y % 2 == 0 ? (x / 3 + y) : (x * 5 + y * 3);
            p.indices.push_back(static_cast<uint8_t>(v % colours));
        }
    }
    return p;
}

// A picture with alpha: every pixel a different colour and alpha.
inline Picture MakeColourPicture(int width, int height)
{
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Channel values wrap modulo 256 through the casts, so red repeats once x reaches 7;
            // pixel (1, 2) is (47, 131, 78, 75).
            p.pixels.push_back(Rgba{static_cast<uint8_t>(x * 40 + 7), static_cast<uint8_t>(y * 60 + 11),
                                    static_cast<uint8_t>((x + y) * 25 + 3), static_cast<uint8_t>(x * 30 + y * 20 + 5)});
        }
    }
    return p;
}

// ---- BMP --------------------------------------------------------------------------------
// `colours` goes to the header's colour count (0: the full table); `tableEntries` are written.
inline void PutBmpHeaders(Bytes& out, int width, int height, int bits, uint32_t compression, int colours,
                          int tableEntries, int extraHeaderBytes, uint32_t dataBytes)
{
    // The 14-byte file header, the 40-byte info header, any bit-field masks and 4 bytes per table
    // entry; an 8-bit file with 256 entries gets 1078.
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(extraHeaderBytes) + static_cast<uint32_t>(tableEntries) * 4;
    PutText(out, "BM");
    // File size field, followed by the reserved field and the offset of the pixel data.
    Put32(out, offset + dataBytes);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    // A negative height survives the cast as its two's-complement value, which marks rows stored
    // top-down.
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, compression);
    Put32(out, dataBytes);
    // Horizontal and vertical resolution in pixels per metre.
    Put32(out, 2835);
    Put32(out, 2835);
    // The colour-count field, then the important-colours field left at 0.
    Put32(out, static_cast<uint32_t>(colours));
    Put32(out, 0);
}

inline void PutBmpPalette(Bytes& out, const std::vector<Rgba>& palette, int count)
{
    for (int i = 0; i < count; ++i) {
        // Entries past the palette are written as black, so a table may be longer than the
        // palette.
        const Rgba c = i < static_cast<int>(palette.size()) ? palette[i] : Rgba{0, 0, 0, 0};
        Put8(out, c.b);
        Put8(out, c.g);
        Put8(out, c.r);
        Put8(out, 0);
    }
}

// Rows in file order: bottom-up unless topDown.
template <typename RowWriter>
Bytes BmpRows(int width, int height, int bits, bool topDown, RowWriter writeRow)
{
    // Each row is padded to a multiple of 4 bytes: width 7 at 4 bits is 28 bits, so 4 bytes; width
    // 7 at 24 bits is 21 bytes, so 24.
    const size_t rowSize = static_cast<size_t>((width * bits + 31) / 32) * 4;
    Bytes data;
    for (int i = 0; i < height; ++i) {
        // Bottom-up files start with the last picture row (y = height - 1).
        const int y = topDown ? i : height - 1 - i;
        // Zero-filled so that padding stays zero and sub-byte writers can OR their bits in.
        Bytes row(rowSize, 0);
        writeRow(y, row);
        data.insert(data.end(), row.begin(), row.end());
    }
    return data;
}

// 1, 4 or 8-bit uncompressed indices.
inline Bytes MakeBmpIndexed(const IndexedPicture& p, int bits, bool topDown, int paletteCount = 0)
{
    // Table entries written: paletteCount if given, else the full 1 << bits. The header receives
    // paletteCount itself, where 0 means a full table.
    const int colours = paletteCount != 0 ? paletteCount : 1 << bits;
    const Bytes data = BmpRows(p.width, p.height, bits, topDown, [&](int y, Bytes& row) {
        for (int x = 0; x < p.width; ++x) {
            const int perByte = 8 / bits;
            // The leftmost pixel takes the high bits. At 4 bits x = 0 shifts by 4 and x = 1 by 0;
            // at 1 bit x = 0 shifts by 7. Indices must fit in `bits`.
            const int shift = 8 - bits * (x % perByte + 1);
            row[x / perByte] |= static_cast<uint8_t>(p.At(x, y) << shift);
        }
    });
    Bytes out;
    // The negated height makes the header say top-down, matching BmpRows' order.
    PutBmpHeaders(out, p.width, topDown ? -p.height : p.height, bits, 0, paletteCount, colours, 0,
                  static_cast<uint32_t>(data.size()));
    PutBmpPalette(out, p.palette, colours);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// 16 (5-5-5), 24 or 32-bit uncompressed, or 16/32-bit bit fields with the given masks.
inline Bytes MakeBmpDirect(const Picture& p, int bits, bool topDown, const uint32_t* masks = nullptr)
{
    const Bytes data = BmpRows(p.width, p.height, bits, topDown, [&](int y, Bytes& row) {
        for (int x = 0; x < p.width; ++x) {
            const Rgba c = p.At(x, y);
            uint32_t v;
            if (masks != nullptr) {
                // Each channel at the top of its mask's width.
                auto place = [](uint8_t value, uint32_t mask) {
                    int shift = 0, width = 0;
                    while (((mask >> shift) & 1) == 0) ++shift;
                    while (shift + width < 32 && ((mask >> (shift + width)) & 1) != 0) ++width;
                    return (static_cast<uint32_t>(value) >> (8 - width)) << shift;
                };
                // Only the first three masks are used, so alpha is not stored in bit-field output.
                v = place(c.r, masks[0]) | place(c.g, masks[1]) | place(c.b, masks[2]);
            } else if (bits == 16) {
                // 5-5-5 with bit 15 clear: the top 5 bits of each channel, so (200, 100, 50) gives
                // 25 << 10 | 12 << 5 | 6.
                v = static_cast<uint32_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
            } else {
                // For 24 bits only the low three bytes (B, G, R) reach the row, since the copy
                // below runs bits / 8 times; 32 bits adds alpha as the fourth byte.
                v = static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b;
            }
            for (int k = 0; k < bits / 8; ++k) row[static_cast<size_t>(x) * (bits / 8) + k] = static_cast<uint8_t>(v >> (8 * k));
        }
    });
    Bytes out;
    // Compression 3 (bit fields) with masks, else 0. The 12 extra header bytes are the three
    // masks, written right after the 40-byte header.
    PutBmpHeaders(out, p.width, topDown ? -p.height : p.height, bits, masks != nullptr ? 3 : 0, 0, 0,
                  masks != nullptr ? 12 : 0, static_cast<uint32_t>(data.size()));
    if (masks != nullptr) {
        for (int i = 0; i < 3; ++i) Put32(out, masks[i]);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// RLE8 (bits 8) or RLE4 (bits 4): runs for repeated indices, literal groups for the rest,
// an end-of-row escape after each row and the end-of-image escape at the end.
inline Bytes EncodeRle(const IndexedPicture& p, int bits, bool topDown)
{
    Bytes data;
    for (int i = 0; i < p.height; ++i) {
        const int y = topDown ? i : p.height - 1 - i;
        int x = 0;
        while (x < p.width) {
            // Counts equal indices from x, at most 255 since the count is one byte.
            int run = 1;
            while (x + run < p.width && run < 255 && p.At(x + run, y) == p.At(x, y)) ++run;
            // Runs of two or more use encoded mode (count, index). A single index also does when
            // fewer than 3 remain, because a literal group needs at least 3. For RLE4 the index
            // fills both nibbles, so the alternating nibbles all give it.
            if (run >= 2 || p.width - x < 3) {
                Put8(data, static_cast<uint32_t>(run));
                const uint8_t v = p.At(x, y);
                Put8(data, bits == 8 ? v : static_cast<uint32_t>(v << 4 | v));
                x += run;
                continue;
            }
            // A literal group up to the next repeat (at least 3 indices).
            int count = 3;
            while (x + count < p.width && count < 255 &&
                   (x + count + 1 >= p.width || p.At(x + count, y) != p.At(x + count + 1, y))) {
                ++count;
            }
            // Absolute mode: an escape 0, then the count of indices that follow.
            Put8(data, 0);
            Put8(data, static_cast<uint32_t>(count));
            Bytes literal;
            for (int k = 0; k < count; ++k) {
                const uint8_t v = p.At(x + k, y);
                if (bits == 8) {
                    literal.push_back(v);
                } else if (k % 2 == 0) {
                    literal.push_back(static_cast<uint8_t>(v << 4));
                } else {
                    literal.back() |= v;
                }
            }
            // Literal data must end on a 16-bit boundary: an RLE4 group of 5 packs into 3 bytes
            // and gets one pad byte.
            if (literal.size() % 2 != 0) literal.push_back(0);
            data.insert(data.end(), literal.begin(), literal.end());
            x += count;
        }
        // End-of-line escape (0, 0) after every row.
        Put8(data, 0);
        Put8(data, 0);
    }
    // End-of-bitmap escape (0, 1).
    Put8(data, 0);
    Put8(data, 1);
    return data;
}

// Compression 1 for RLE8, 2 for RLE4, with the full 1 << bits table and colour count 0. Any
// prepared stream is accepted as pixel data, not only EncodeRle's output.
inline Bytes MakeBmpRleFromData(int width, int height, int bits, const std::vector<Rgba>& palette, const Bytes& data)
{
    Bytes out;
    PutBmpHeaders(out, width, height, bits, bits == 8 ? 1 : 2, 0, 1 << bits, 0, static_cast<uint32_t>(data.size()));
    PutBmpPalette(out, palette, 1 << bits);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes MakeBmpRle(const IndexedPicture& p, int bits, bool topDown)
{
    // The negative height for top-down must agree with the row order EncodeRle was given.
    return MakeBmpRleFromData(p.width, topDown ? -p.height : p.height, bits, p.palette, EncodeRle(p, bits, topDown));
}

// ---- TGA --------------------------------------------------------------------------------
struct TgaLayout {
    // Selects TGA types 9 or 10 instead of 1 or 2.
    bool runLength = false;
    bool bottomUp = true;      // descriptor bit 5 clear
    bool rightToLeft = false;  // descriptor bit 4 set
    // Appends the 26-byte footer that PutTgaFooter writes.
    bool footer = false;
};

// Elements (pixels or indices) in file order, run-length packed when asked.
inline void PutTgaElements(Bytes& out, const std::vector<Bytes>& elements, bool runLength)
{
    if (!runLength) {
        for (const Bytes& e : elements) out.insert(out.end(), e.begin(), e.end());
        return;
    }
    size_t i = 0;
    while (i < elements.size()) {
        // Run packet: header 0x80 | (run - 1) and one element, up to 128 elements, so five equal
        // pixels give 0x84.
        size_t run = 1;
        while (i + run < elements.size() && run < 128 && elements[i + run] == elements[i]) ++run;
        if (run >= 2) {
            Put8(out, static_cast<uint32_t>(0x80 | (run - 1)));
            out.insert(out.end(), elements[i].begin(), elements[i].end());
            i += run;
            continue;
        }
        // Raw packet: header count - 1, then `count` elements. It extends while the next element
        // does not begin an equal pair, up to 128. Unlike BMP literals, a single element is
        // allowed.
        size_t count = 1;
        while (i + count < elements.size() && count < 128 &&
               (i + count + 1 >= elements.size() || elements[i + count] != elements[i + count + 1])) {
            ++count;
        }
        Put8(out, static_cast<uint32_t>(count - 1));
        for (size_t k = 0; k < count; ++k) out.insert(out.end(), elements[i + k].begin(), elements[i + k].end());
        i += count;
    }
}

inline Bytes TgaPixel(const Rgba& c, int bits)
{
    Bytes b;
    // 5-5-5 little-endian with the top bit clear, as in the BMP writer; other depths store B, G, R
    // and, at 32 bits, A.
    if (bits == 16) {
        Put16(b, static_cast<uint32_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)));
    } else {
        Put8(b, c.b);
        Put8(b, c.g);
        Put8(b, c.r);
        if (bits == 32) Put8(b, c.a);
    }
    return b;
}

template <typename ElementAt>
std::vector<Bytes> TgaElementsInFileOrder(int width, int height, const TgaLayout& layout, ElementAt at)
{
    std::vector<Bytes> elements;
    for (int i = 0; i < height; ++i) {
        // Bottom-up files store y = height - 1 first; rightToLeft reverses each row's columns.
        const int y = layout.bottomUp ? height - 1 - i : i;
        for (int j = 0; j < width; ++j) elements.push_back(at(layout.rightToLeft ? width - 1 - j : j, y));
    }
    return elements;
}

inline void PutTgaHeader(Bytes& out, int type, int mapType, int mapFirst, int mapLength, int mapBits, int width,
                         int height, int depth, const TgaLayout& layout)
{
    // The three id bytes "id!" follow the 18-byte header, before any colour map.
    Put8(out, 3);  // an image id of three bytes, to be skipped
    Put8(out, static_cast<uint32_t>(mapType));
    Put8(out, static_cast<uint32_t>(type));
    // Colour-map spec: first entry index, entry count, bits per entry; then x and y origin 0.
    Put16(out, static_cast<uint32_t>(mapFirst));
    Put16(out, static_cast<uint32_t>(mapLength));
    Put8(out, static_cast<uint32_t>(mapBits));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(width));
    Put16(out, static_cast<uint32_t>(height));
    Put8(out, static_cast<uint32_t>(depth));
    // Descriptor bit 5 marks top-down rows, bit 4 right-to-left columns, and the low bits give 8
    // alpha bits for 32-bit pixels.
    Put8(out, (layout.bottomUp ? 0 : 0x20) | (layout.rightToLeft ? 0x10 : 0) | (depth == 32 ? 8 : 0));
    PutText(out, "id!");
}

inline void PutTgaFooter(Bytes& out)
{
    // Extension and developer-area offsets of 0, then the signature with its terminating NUL.
    Put32(out, 0);
    Put32(out, 0);
    PutText(out, "TRUEVISION-XFILE.");
    Put8(out, 0);
}

inline Bytes MakeTga(const Picture& p, int bits, const TgaLayout& layout)
{
    Bytes out;
    // Type 10 is run-length true-colour and 2 is uncompressed; no colour map.
    PutTgaHeader(out, layout.runLength ? 10 : 2, 0, 0, 0, 0, p.width, p.height, bits, layout);
    PutTgaElements(out, TgaElementsInFileOrder(p.width, p.height, layout, [&](int x, int y) { return TgaPixel(p.At(x, y), bits); }),
                   layout.runLength);
    if (layout.footer) PutTgaFooter(out);
    return out;
}

// Colour-mapped: 8-bit indices, map entries of `mapBits`; the map starts at `mapFirst`.
inline Bytes MakeTgaMapped(const IndexedPicture& p, int mapBits, int mapFirst, const TgaLayout& layout)
{
    Bytes out;
    // Type 9 or 1 with map type 1. Map length is the palette size, pixel depth 8.
    PutTgaHeader(out, layout.runLength ? 9 : 1, 1, mapFirst, static_cast<int>(p.palette.size()), mapBits, p.width,
                 p.height, 8, layout);
    for (const Rgba& c : p.palette) {
        // Map entries are encoded like pixels at mapBits (16, 24 or 32 as TgaPixel allows).
        const Bytes e = TgaPixel(c, mapBits);
        out.insert(out.end(), e.begin(), e.end());
    }
    PutTgaElements(out, TgaElementsInFileOrder(p.width, p.height, layout, [&](int x, int y) {
        // Stored indices are offset by mapFirst: with mapFirst 4, palette entry 0 is stored as 4.
        // The sum must stay within 255.
        return Bytes{static_cast<uint8_t>(p.At(x, y) + mapFirst)};
    }), layout.runLength);
    if (layout.footer) PutTgaFooter(out);
    return out;
}

// ---- DDS --------------------------------------------------------------------------------
struct DdsHeader {
    int width = 4, height = 4;
    // Header fields the tests override per case; the defaults describe a 4 x 4 image.
    uint32_t flags = 0x1007;        // caps, height, width, pixel format
    uint32_t pitch = 0;
    uint32_t mipCount = 0;
    uint32_t pixelFlags = 0;
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint32_t caps = 0x1000;
};

inline uint32_t FourCCOf(const char* t)
{
    // The first character lands in the lowest byte, so the value read back little-endian spells
    // the four characters in order; `t` needs four characters.
    return static_cast<uint32_t>(t[0]) | static_cast<uint32_t>(t[1]) << 8 | static_cast<uint32_t>(t[2]) << 16 |
           static_cast<uint32_t>(t[3]) << 24;
}

inline Bytes MakeDds(const DdsHeader& h, const Bytes& data)
{
    Bytes out;
    PutText(out, "DDS ");
    // The 124-byte header: size, flags, height, width, pitch, a zero depth, mip count, then 11
    // reserved dwords.
    Put32(out, 124);
    Put32(out, h.flags);
    Put32(out, static_cast<uint32_t>(h.height));
    Put32(out, static_cast<uint32_t>(h.width));
    Put32(out, h.pitch);
    Put32(out, 0);
    Put32(out, h.mipCount);
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    // The 32-byte pixel format: size, flags, fourCC, bit count and four masks; then caps and four
    // zero dwords end the header, 128 bytes from the magic on.
    Put32(out, 32);
    Put32(out, h.pixelFlags);
    Put32(out, h.fourCC);
    Put32(out, h.bitCount);
    for (uint32_t m : h.masks) Put32(out, m);
    Put32(out, h.caps);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A colour block: two 5-6-5 endpoints and 16 two-bit indices (texel 0 in the low bits).
inline Bytes ColourBlock(uint16_t c0, uint16_t c1, const int indices[16])
{
    Bytes b;
    Put16(b, c0);
    Put16(b, c1);
    uint32_t bits = 0;
    // Texel i takes bits 2i and 2i + 1, so all indices 1 give 0x55555555; the block is 8 bytes.
    for (int i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(indices[i] & 3) << (2 * i);
    Put32(b, bits);
    return b;
}

// ---- Raw BGRA ---------------------------------------------------------------------------
inline Bytes MakeRawBgra(const Picture& p, bool sixteenBits)
{
    Bytes out;
    PutText(out, "BGRA");
    // The second word holds 8, or 16, in each of its four bytes; width and height follow, then
    // pixels in B, G, R, A channel order.
    Put32(out, sixteenBits ? 0x10101010u : 0x08080808u);
    Put32(out, static_cast<uint32_t>(p.width));
    Put32(out, static_cast<uint32_t>(p.height));
    for (const Rgba& c : p.pixels) {
        for (uint8_t v : {c.b, c.g, c.r, c.a}) {
            // 16-bit channels: the 8-bit value in the high byte, a different low byte.
            if (sixteenBits) Put8(out, 0x5A);
            Put8(out, v);
        }
    }
    return out;
}

// ---- PNG (stored deflate blocks) ----------------------------------------------------------
inline uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    // Reflected CRC-32 with polynomial 0xEDB88320. The mask 0 - (crc & 1) is all ones only when
    // the low bit is set. Passing a previous result as `crc` continues a running checksum.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutChunk(Bytes& out, const char* type, const Bytes& body)
{
    // The length counts the body only, while the CRC covers the type and body but not the length;
    // `type` must be four characters.
    PutBe32(out, static_cast<uint32_t>(body.size()));
    Bytes typed;
    PutText(typed, type);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored blocks.
inline Bytes StoredZlib(const Bytes& raw)
{
    // Deflate with a 32 KiB window; 0x7801 is a multiple of 31, as the zlib header check requires.
    Bytes z = {0x78, 0x01};
    size_t at = 0;
    // A do-while, so empty input still gets one final, empty block. Each block is at most 65535
    // bytes: 70000 bytes become a block of 65535 with header 0 and one of 4465 with header 1.
    do {
        const size_t n = raw.size() - at > 65535 ? 65535 : raw.size() - at;
        // A whole byte holds BFINAL in bit 0 and stored type 00; its zero upper bits pad to the
        // byte boundary that stored blocks need. LEN and its complement NLEN follow.
        Put8(z, at + n == raw.size() ? 1 : 0);
        Put16(z, static_cast<uint32_t>(n));
        Put16(z, static_cast<uint32_t>(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed data, with the sum of sums in the high half.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(z, b << 16 | a);
    return z;
}

struct PngImage {
    int width = 0, height = 0;
    int bitDepth = 8;
    int colorType = 0;         // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    bool interlaced = false;
    // Each value must fit in bitDepth bits; for colour type 3 they are palette indices.
    std::vector<uint16_t> samples;  // channels per pixel, row by row
    std::vector<Rgba> palette;
    // Written verbatim as the tRNS body, so its layout must suit the colour type.
    Bytes transparency;        // tRNS body, empty for none
    // 1 channel for grey or palette, 2 for grey+alpha, 3 for RGB and 4 for RGBA.
    int Channels() const { return colorType == 0 || colorType == 3 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4; }
};

// The rows of the pixels (x0 + k*dx, y) for the pixels of a pass, each with filter byte 0.
inline void PutPngRows(Bytes& raw, const PngImage& p, int x0, int y0, int dx, int dy)
{
    const int channels = p.Channels();
    for (int y = y0; y < p.height; y += dy) {
        // A pass with no columns in this image writes no rows, not even filter bytes; a pass with
        // y0 past the height already writes none.
        if (x0 >= p.width) break;
        raw.push_back(0);
        uint32_t acc = 0;
        int accBits = 0;
        for (int x = x0; x < p.width; x += dx) {
            for (int c = 0; c < channels; ++c) {
                // Samples are read from full-image coordinates, so interlaced passes pick their
                // pixels straight from the picture.
                const uint16_t s = p.samples[(static_cast<size_t>(y) * p.width + x) * channels + c];
                if (p.bitDepth == 16) {
                    // 16-bit samples are big-endian.
                    raw.push_back(static_cast<uint8_t>(s >> 8));
                    raw.push_back(static_cast<uint8_t>(s));
                } else if (p.bitDepth == 8) {
                    raw.push_back(static_cast<uint8_t>(s));
                } else {
                    // Sub-byte depths (1, 2 or 4) pack the first sample into the high bits; those
                    // depths divide 8, so the accumulator fills exactly.
                    acc = acc << p.bitDepth | s;
                    accBits += p.bitDepth;
                    if (accBits == 8) {
                        raw.push_back(static_cast<uint8_t>(acc));
                        acc = 0;
                        accBits = 0;
                    }
                }
            }
        }
        // A partial last byte is shifted to the top and zero-padded: 3 grey samples at 2 bits use
        // 6 bits and are shifted left by 2.
        if (accBits != 0) raw.push_back(static_cast<uint8_t>(acc << (8 - accBits)));
    }
}

inline Bytes MakePng(const PngImage& p)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBe32(ihdr, static_cast<uint32_t>(p.width));
    PutBe32(ihdr, static_cast<uint32_t>(p.height));
    // Depth and colour type, then compression 0, filter 0 and the interlace flag.
    Put8(ihdr, static_cast<uint32_t>(p.bitDepth));
    Put8(ihdr, static_cast<uint32_t>(p.colorType));
    Put8(ihdr, 0);
    Put8(ihdr, 0);
    Put8(ihdr, p.interlaced ? 1 : 0);
    PutChunk(out, "IHDR", ihdr);
    // PLTE is written whenever a palette is given, and always before tRNS, as PNG orders them.
    if (!p.palette.empty()) {
        Bytes plte;
        for (const Rgba& c : p.palette) {
            Put8(plte, c.r);
            Put8(plte, c.g);
            Put8(plte, c.b);
        }
        PutChunk(out, "PLTE", plte);
    }
    if (!p.transparency.empty()) PutChunk(out, "tRNS", p.transparency);
    Bytes raw;
    if (!p.interlaced) {
        PutPngRows(raw, p, 0, 0, 1, 1);
    } else {
        // Adam7: starting column and row, and steps, of the seven passes.
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        // Passes are appended in order into one stream. Pass 2 ({4, 0, 8, 8}) covers columns 4,
        // 12, ... of rows 0, 8, ...; in a 4-wide image it has no columns and is skipped.
        for (const auto& pass : passes) PutPngRows(raw, p, pass[0], pass[1], pass[2], pass[3]);
    }
    // All image data goes into one IDAT chunk.
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

// ---- JPEG (libjpeg's compressor) -----------------------------------------------------------
// Rows of red, green, blue (3 components) or grey (1).
inline Bytes MakeJpeg(int width, int height, int components, const Bytes& samples, int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // Errors go through libjpeg's standard error manager.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the output buffer itself; after compression `buffer` and `size`
    // describe the whole file.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // The colour space must be set before jpeg_set_defaults, which chooses its defaults from it.
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Each row starts width * components bytes after the previous one; `samples` must hold
        // height such rows. The const_cast is needed because the libjpeg API takes non-const row
        // pointers.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied out before the libjpeg-allocated buffer is released with free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// ---- Reading decoded images back ------------------------------------------------------------
inline Rgba PixelOf(BASEIMAGE* image, int x, int y)
{
    // Any channel left at -1 converts to 255 through the casts below.
    int r = -1, g = -1, b = -1, a = -1;
    GetBaseImagePixel(image, x, y, &r, &g, &b, &a);
    return Rgba{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

inline std::string Describe(const Rgba& c)
{
    char text[48];
    // The longest output, "(255, 255, 255, 255)", is 20 characters, well within the buffer.
    std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", c.r, c.g, c.b, c.a);
    return text;
}

}  // namespace fx
