// DecodeDds: DirectDraw surface files with DXT1-DXT5 blocks, packed RGB layouts by masks,
// or a Direct3D format number in the FourCC field; mip levels are kept after the top level.
#include <cstring>

#include "QzBaseImage.h"
#include "QzBaseImageStream.h"
#include "QzCheckedSize.h"
#include "QzMemory.h"

namespace {

struct Direct3DFormat {
    uint32_t number;
    int bits;
    uint32_t red, green, blue, alpha;
};

const Direct3DFormat kDirect3DFormatTable[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},                       // R8G8B8
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},              // A8R8G8B8
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},                       // X8R8G8B8
    {23, 16, 0xF800, 0x07E0, 0x001F, 0},                       // R5G6B5
    {24, 16, 0x7C00, 0x03E0, 0x001F, 0},                       // X1R5G5B5
    {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},                  // A1R5G5B5
    {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},                  // A4R4G4B4
    {27, 8, 0xE0, 0x1C, 0x03, 0},                              // R3G3B2
    {29, 16, 0xE0, 0x1C, 0x03, 0xFF00},                        // A8R3G3B2
    {30, 16, 0x0F00, 0x00F0, 0x000F, 0},                       // X4R4G4B4
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},          // A2B10G10R10
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},              // A8B8G8R8
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},                       // X8B8G8R8
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},          // A2R10G10B10
};

constexpr uint32_t kPixelFlagAlpha = 0x01;
constexpr uint32_t kPixelFlagFourCC = 0x04;
constexpr uint32_t kPixelFlagRgb = 0x40;
constexpr uint32_t kFlagPitch = 0x08;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kCapsComplexMipMap = 0x400008;

uint32_t FourCC(const char* text)
{
    return static_cast<uint32_t>(text[0]) | (static_cast<uint32_t>(text[1]) << 8) |
           (static_cast<uint32_t>(text[2]) << 16) | (static_cast<uint32_t>(text[3]) << 24);
}

// Levels a chain can have for this size: down to 1 x 1.
int MaxMipLevels(int width, int height)
{
    int size = width > height ? width : height;
    int levels = 1;
    while (size > 1) {
        size /= 2;
        ++levels;
    }
    return levels;
}

}  // namespace

int DecodeDds(StreamData* stream, BASEIMAGE* image)
{
    unsigned char magic[4];
    unsigned char d[124];
    if (!ReadStreamBytes(stream, magic, sizeof magic) || std::memcmp(magic, "DDS", 3) != 0) return -1;
    if (!ReadStreamBytes(stream, d, sizeof d)) return -1;
    const uint32_t flags = ReadLe32(d + 4);
    const int height = static_cast<int>(ReadLe32(d + 8));
    const int width = static_cast<int>(ReadLe32(d + 12));
    const uint32_t pitchField = ReadLe32(d + 16);
    const uint32_t mipCount = ReadLe32(d + 24);
    const uint32_t pixelFlags = ReadLe32(d + 76);
    const uint32_t fourCC = ReadLe32(d + 80);
    const uint32_t bitCount = ReadLe32(d + 84);
    const uint32_t caps = ReadLe32(d + 104);
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) return -1;

    PixelFormat format;
    std::memset(&format, 0, sizeof format);
    bool known = false;
    if (pixelFlags == kPixelFlagFourCC) {
        for (const Direct3DFormat& f : kDirect3DFormatTable) {
            if (f.number == fourCC) {
                SetupPixelFormat(&format, f.bits, f.red, f.green, f.blue, f.alpha, 0, 0, 0);
                known = true;
                break;
            }
        }
    }
    int blockFormat = 0;
    if ((pixelFlags & kPixelFlagFourCC) != 0) {
        const char* names[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
        for (int i = 0; i < 5; ++i) {
            if (fourCC == FourCC(names[i])) blockFormat = i + 1;
        }
        if (blockFormat == 0 && !known) return -1;
    } else if ((pixelFlags & kPixelFlagRgb) != 0) {
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return -1;
        const uint32_t alphaMask = (pixelFlags & kPixelFlagAlpha) != 0 ? ReadLe32(d + 100) : 0;
        SetupPixelFormat(&format, static_cast<int>(bitCount), ReadLe32(d + 88), ReadLe32(d + 92), ReadLe32(d + 96),
                         alphaMask, 0, 0, 0);
    } else {
        return -1;
    }

    int mipLevels = 0;
    if ((flags & kFlagMipCount) != 0 && (caps & kCapsComplexMipMap) == kCapsComplexMipMap) {
        // A chain longer than the size allows is not a real file.
        if (mipCount > static_cast<uint32_t>(MaxMipLevels(width, height))) return -1;
        mipLevels = static_cast<int>(mipCount);
    }

    int dataSize;
    int pitch = 0;
    if (blockFormat != 0) {
        MakeArgb8Format(&format);
        format.bitsPerPixel = blockFormat == 1 ? 4 : 8;
        format.blockFormat = static_cast<uint8_t>(blockFormat);
        dataSize = BlockImageByteSize(blockFormat, width, height, mipLevels);
    } else {
        const int packedRow = width * (format.bitsPerPixel / 8);
        if (format.bitsPerPixel == 8) {
            // A 1-byte format is a palette format here: the palette spells out what each of
            // the 256 values means in the file's layout (R3G3B2 and the like).
            const PixelFormat layout = format;
            MakePaletteFormat(&format);
            for (uint32_t i = 0; i < 256; ++i) {
                int r, g, b;
                DecodeColor(&layout, i, &r, &g, &b, nullptr);
                format.palette[i] = PaletteEntry{static_cast<unsigned char>(b), static_cast<unsigned char>(g),
                                                 static_cast<unsigned char>(r), 0};
            }
        }
        pitch = (flags & kFlagPitch) != 0 ? static_cast<int>(pitchField) : packedRow;
        // A row may be padded, never shorter than its pixels; the data check below bounds
        // the rest.
        if (pitch < packedRow) return -1;
        int level = CheckedSizeMul(pitch, height);
        dataSize = level;
        for (int i = 1; dataSize >= 0 && i < mipLevels; ++i) {
            level /= 4;
            dataSize = CheckedSizeAdd(dataSize, level);
        }
    }
    // The data must be in the stream before it is allocated.
    const int left = StreamBytesLeft(stream);
    if (dataSize <= 0 || left < 0 || dataSize > left) return -1;
    void* pixels = QZ_ALLOC(static_cast<size_t>(dataSize));
    if (pixels == nullptr) return -1;
    if (!ReadStreamBytes(stream, pixels, static_cast<size_t>(dataSize))) {
        QZ_FREE(pixels);
        return -1;
    }
    image->format = format;
    image->width = width;
    image->height = height;
    image->pitch = pitch;
    image->pixels = pixels;
    image->mipLevels = mipLevels;
    return 0;
}
