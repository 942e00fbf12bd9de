// DecompressBaseImage: DXT1 to DXT5 (S3TC) blocks into ARGB8 pixels, top level only.
#include <cstring>

#include "QzBaseImage.h"
#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzMemory.h"

namespace {

// Components are held as int so the interpolation sums cannot wrap before they are divided.
struct Colour {
    int r, g, b, a;
};

// Widens 5-6-5 to 0..255 (a red of 16 gives 16*255/31 = 131); alpha is always 255.
Colour Expand565(uint16_t c)
{
    return Colour{((c >> 11) & 31) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31, 255};
}

// The four colours of a colour block; DXT1 may use the three-colour mode with a
// transparent fourth colour, DXT2 to DXT5 always interpolate four.
void ColourTable(const unsigned char* block, bool allowThreeColour, Colour out[4])
{
    // Both endpoints are little-endian 16-bit values.
    const uint16_t c0 = ReadLe16(block);
    const uint16_t c1 = ReadLe16(block + 2);
    const Colour a = Expand565(c0);
    const Colour b = Expand565(c1);
    out[0] = a;
    out[1] = b;
    // The order of the endpoints chooses the mode, and equal endpoints also select the
    // three-colour mode under DXT1.
    if (c0 > c1 || !allowThreeColour) {
        // Indices 2 and 3 sit one third and two thirds of the way from the first endpoint to the
        // second.
        out[2] = Colour{(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3, 255};
        out[3] = Colour{(a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3, 255};
    } else {
        out[2] = Colour{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 255};
        // Index 3 is the midpoint colour made fully transparent.
        out[3] = Colour{out[2].r, out[2].g, out[2].b, 0};
    }
}

// The 16 alpha values of an interpolated-alpha block (DXT4, DXT5).
void InterpolatedAlpha(const unsigned char* block, int out[16])
{
    const int a0 = block[0];
    const int a1 = block[1];
    int table[8];
    table[0] = a0;
    table[1] = a1;
    // When a0 > a1 there are six interpolated steps, otherwise four, plus 0 and 255 at indices 6
    // and 7. For a0 = 200 and a1 = 100, table[2] = (6*200+100)/7 = 185.
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    uint64_t bits = 0;
    // The six index bytes form 48 bits holding sixteen 3-bit indices, with the first texel in the
    // lowest bits.
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i] = table[(bits >> (3 * i)) & 7];
}

}  // namespace

// Replaces a block-compressed image's pixels with rows of blue, green, red and alpha bytes, and
// frees the old pixels. Returns 0 at once for block format 0. Returns -1 for bad input or a failed
// allocation, leaving the image unchanged.
int DecompressBaseImage(BASEIMAGE* image)
{
    if (image == nullptr) return -1;
    const int kind = image->format.blockFormat;
    if (kind == 0) return 0;
    if (kind < 1 || kind > 5 || image->pixels == nullptr || image->width <= 0 || image->height <= 0) return -1;
    const int width = image->width;
    const int height = image->height;
    const int pitch = CheckedSizeMul(width, 4);
    if (pitch < 0) return -1;
    auto* out = static_cast<unsigned char*>(QZ_ALLOC_MUL_ADD(pitch, height, 0));
    if (out == nullptr) return -1;

    // DXT1 blocks are 8 bytes; the other kinds put 8 bytes of alpha before their colour half.
    const int blockBytes = kind == 1 ? 8 : 16;
    // Edges round up to whole blocks: a width of 5 needs 2 blocks across.
    const int blocksAcross = (width + 3) / 4;
    const int blocksDown = (height + 3) / 4;
    const auto* data = static_cast<const unsigned char*>(image->pixels);
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx) {
            // Blocks are read in row-major order with no pitch, so pixels must hold
            // blocksAcross*blocksDown blocks.
            const unsigned char* block = data + (static_cast<size_t>(by) * blocksAcross + bx) * blockBytes;
            const unsigned char* colourBlock = kind == 1 ? block : block + 8;
            Colour colours[4];
            // Only DXT1 may use the three-colour mode.
            ColourTable(colourBlock, kind == 1, colours);
            int alpha[16];
            bool explicitAlpha = kind == 2 || kind == 3;
            if (kind == 4 || kind == 5) InterpolatedAlpha(block, alpha);
            const uint32_t indices = ReadLe32(colourBlock + 4);
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + (i & 3);
                const int y = by * 4 + (i >> 2);
                // Texels of edge blocks that fall outside the image are skipped.
                if (x >= width || y >= height) continue;
                Colour c = colours[(indices >> (2 * i)) & 3];
                if (explicitAlpha) {
                    // Explicit alpha is 4 bits per texel, two texels to a byte with the low nibble
                    // first; 15*17 = 255.
                    c.a = ((block[i / 2] >> ((i & 1) * 4)) & 15) * 17;
                } else if (kind != 1) {
                    c.a = alpha[i];
                }
                // DXT2 and DXT4 hold colour premultiplied by alpha; a texel with alpha 0
                // keeps the colour it decoded to.
                if ((kind == 2 || kind == 4) && c.a > 0) {
                    // Divides the alpha back out: a colour of 64 with alpha 128 gives 64*255/128 =
                    // 127, and results above 255 are clamped.
                    c.r = c.r * 255 / c.a > 255 ? 255 : c.r * 255 / c.a;
                    c.g = c.g * 255 / c.a > 255 ? 255 : c.g * 255 / c.a;
                    c.b = c.b * 255 / c.a > 255 ? 255 : c.b * 255 / c.a;
                }
                unsigned char* p = out + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
                p[0] = static_cast<unsigned char>(c.b);
                p[1] = static_cast<unsigned char>(c.g);
                p[2] = static_cast<unsigned char>(c.r);
                p[3] = static_cast<unsigned char>(c.a);
            }
        }
    }
    QZ_FREE(image->pixels);
    image->pixels = out;
    image->pitch = pitch;
    // Only the top level is decoded: the image now has one level.
    image->mipLevels = 0;
    // Setting the format clears blockFormat too, so a second call returns 0 at once.
    MakeArgb8Format(&image->format);
    return 0;
}
