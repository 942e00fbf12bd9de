// Screen colour values: the fixed pixel formats of the Direct3D format codes, and colour
// values made from and split into red, green and blue in the screen's format.
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzMemImg.h"
#include "QzScreen.h"

namespace {

// A format given by its total bits and its channel masks; an alpha mask of 0 means no alpha.
struct MaskedFormat {
    qzp::D3DFORMAT code;
    int bits;
    uint32_t red, green, blue, alpha;
};
// The RGB formats, with the channel masks of their definitions.
const MaskedFormat kMasked[] = {
    {qzp::D3DFMT_R8G8B8, 24, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0},
    {qzp::D3DFMT_A8R8G8B8, 32, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFF000000u},
    {qzp::D3DFMT_X8R8G8B8, 32, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0},
    {qzp::D3DFMT_R5G6B5, 16, 0xF800u, 0x07E0u, 0x001Fu, 0},
    {qzp::D3DFMT_X1R5G5B5, 16, 0x7C00u, 0x03E0u, 0x001Fu, 0},
    {qzp::D3DFMT_A1R5G5B5, 16, 0x7C00u, 0x03E0u, 0x001Fu, 0x8000u},
    {qzp::D3DFMT_A4R4G4B4, 16, 0x0F00u, 0x00F0u, 0x000Fu, 0xF000u},
    {qzp::D3DFMT_R3G3B2, 8, 0xE0u, 0x1Cu, 0x03u, 0},
    {qzp::D3DFMT_A8R3G3B2, 16, 0x00E0u, 0x001Cu, 0x0003u, 0xFF00u},
    {qzp::D3DFMT_X4R4G4B4, 16, 0x0F00u, 0x00F0u, 0x000Fu, 0},
    {qzp::D3DFMT_A2B10G10R10, 32, 0x000003FFu, 0x000FFC00u, 0x3FF00000u, 0xC0000000u},
    {qzp::D3DFMT_A8B8G8R8, 32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u},
    {qzp::D3DFMT_X8B8G8R8, 32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0},
    {qzp::D3DFMT_A2R10G10B10, 32, 0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u},
};

// A format with the given number of channels, each of the same size, stored as integers or as
// floats.
struct ChannelFormat {
    qzp::D3DFORMAT code;
    int channels, bitsPerChannel, isFloat;
};
// The formats that are not RGB: channels of one size each.
const ChannelFormat kChannels[] = {
    {qzp::D3DFMT_G16R16, 2, 16, 0},         {qzp::D3DFMT_A16B16G16R16, 4, 16, 0},
    {qzp::D3DFMT_L8, 1, 8, 0},              {qzp::D3DFMT_V8U8, 2, 8, 0},
    {qzp::D3DFMT_L16, 1, 16, 0},            {qzp::D3DFMT_R16F, 1, 16, 1},
    {qzp::D3DFMT_G16R16F, 2, 16, 1},        {qzp::D3DFMT_A16B16G16R16F, 4, 16, 1},
    {qzp::D3DFMT_R32F, 1, 32, 1},           {qzp::D3DFMT_G32R32F, 2, 32, 1},
    {qzp::D3DFMT_A32B32G32R32F, 4, 32, 1},
};

// 14 masked and 11 channel formats make 25 records.
constexpr int kTableSize = sizeof(kMasked) / sizeof(kMasked[0]) + sizeof(kChannels) / sizeof(kChannels[0]);
struct FormatRecord {
    qzp::D3DFORMAT code;
    PixelFormat format;
};
// The masked formats come first, then the channel formats, in table order. Lookups return the
// first record with a matching code.
FormatRecord g_records[kTableSize];
int g_recordsBuilt;

void BuildRecords()
{
    // The table is built once, on the first lookup.
    if (g_recordsBuilt != 0) return;
    int at = 0;
    for (const MaskedFormat& m : kMasked) {
        g_records[at].code = m.code;
        SetupPixelFormat(&g_records[at].format, m.bits, m.red, m.green, m.blue, m.alpha, 0, 0, 0);
        ++at;
    }
    for (const ChannelFormat& c : kChannels) {
        g_records[at].code = c.code;
        PixelFormat& f = g_records[at].format;
        SetupPixelFormat(&f, 0, 0, 0, 0, 0, c.channels, c.bitsPerChannel, c.isFloat);
        // The total is stored after setup from channels × bits. Example: A16B16G16R16F gives 4 ×
        // 16 = 64.
        f.bitsPerPixel = static_cast<uint8_t>(c.channels * c.bitsPerChannel);
        ++at;
    }
    g_recordsBuilt = 1;
}

// The pixel format colour values are made in.
const PixelFormat* ScreenColorFormat()
{
    const bool depth32 = GetScreenColorDepth() == 32;
    // Software mode, after graphics start, uses the memory image's store format. Otherwise a
    // Direct3D format is used: X8R8G8B8 for depth 32 and R5G6B5 for any other depth, including the
    // unset default of 16.
    if (g_draw.graphicsStarted != 0 && g_device.hardwareActive == 0) {
        return MemImgStoreFormat(depth32 ? 1 : 0, 0, 0);
    }
    return D3DPixelFormat(depth32 ? qzp::D3DFMT_X8R8G8B8 : qzp::D3DFMT_R5G6B5);
}

}  // namespace

// A linear search of the 25 records. The result points into the static table and stays valid; an
// unlisted code gives null.
const PixelFormat* D3DPixelFormat(qzp::D3DFORMAT code)
{
    BuildRecords();
    for (const FormatRecord& record : g_records) {
        if (record.code == code) return &record.format;
    }
    return nullptr;
}

unsigned int MakeScreenColor(int red, int green, int blue)
{
    const PixelFormat* f = ScreenColorFormat();
    if (f == nullptr) return 0;
    // Alpha is given as 0. The result is 0 when no format is found.
    return EncodeColor(f, red, green, blue, 0);
}

int SplitScreenColor(unsigned int color, int* red, int* green, int* blue)
{
    const PixelFormat* f = ScreenColorFormat();
    if (f == nullptr) return -1;
    // Alpha is not asked for. The result is -1 when no format is found, or DecodeColor's result
    // otherwise.
    return DecodeColor(f, color, red, green, blue, nullptr);
}
