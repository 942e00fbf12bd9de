// Software image surfaces: the fixed store formats, the arithmetic tables and the drawing
// settings shared by every MEMIMG routine.
//
// The tables live in static storage: building them cannot fail and nothing is left to free
// at shut-down. They are filled by InitMemImgSystem (graphics start-up) and are read-only
// afterwards.
#include <cstring>

#include "QzMemImg.h"

namespace {

struct MemImgSystem {
    bool ready;
    int product[256][512];                  // i * (j - 255) / 255, truncated toward zero
    int scale[256][256];                    // i * k / 255, truncated
    unsigned char sixBit[64][64][64];       // (y * w + x * (63 - w)) / 63, truncated
    unsigned char blendGraph[256];
};
MemImgSystem g_tables;

struct MemImgSettings {
    int defaultType = 1;
    bool areaSet = false;
    ImageRect area = {0, 0, 0, 0};
    int blendMode = 0;
    int blendParam = 0;
    uint32_t bright = 0xFFFFFF;
};
MemImgSettings g_settings;

// The store formats: [type 0/1][palette][alpha], then types 2 and 3.
struct StoreFormats {
    bool built = false;
    PixelFormat color[2][2][2];
    PixelFormat single8, single16;
};
StoreFormats g_formats;

void BuildFormats()
{
    if (g_formats.built) return;
    // Type 0: 5-6-5; with alpha the colour stays in the low 16 bits and alpha takes 0xFF0000.
    SetupPixelFormat(&g_formats.color[0][0][0], 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
    SetupPixelFormat(&g_formats.color[0][0][1], 32, 0xF800, 0x07E0, 0x001F, 0xFF0000, 0, 0, 0);
    // Type 1: 8-bit channels.
    SetupPixelFormat(&g_formats.color[1][0][0], 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
    SetupPixelFormat(&g_formats.color[1][0][1], 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0);
    // Palette stores: one byte per pixel, the entries described by the rows above.
    for (int type = 0; type < 2; ++type) {
        for (int alpha = 0; alpha < 2; ++alpha) {
            PixelFormat* f = &g_formats.color[type][1][alpha];
            const PixelFormat& entry = g_formats.color[type][0][alpha];
            SetupPixelFormat(f, 8, entry.redMask, entry.greenMask, entry.blueMask, entry.alphaMask, 0, 0, 0);
        }
    }
    SetupPixelFormat(&g_formats.single8, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0);
    SetupPixelFormat(&g_formats.single16, 16, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0);
    g_formats.built = true;
}

}  // namespace

// ---- System -----------------------------------------------------------------------------

int InitMemImgSystem()
{
    BuildFormats();
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 512; ++j) g_tables.product[i][j] = i * (j - 255) / 255;
        for (int k = 0; k < 256; ++k) g_tables.scale[i][k] = i * k / 255;
    }
    for (int w = 0; w < 64; ++w)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                g_tables.sixBit[w][y][x] = static_cast<unsigned char>((y * w + x * (63 - w)) / 63);
    for (int i = 0; i < 256; ++i) g_tables.blendGraph[i] = 255;
    g_tables.ready = true;
    return 0;
}

int EndMemImgSystem()
{
    g_tables.ready = false;
    g_settings = MemImgSettings();
    return 0;
}

int IsMemImgSystemReady() { return g_tables.ready ? 1 : 0; }

const int* MemImgProductRow(int i) { return g_tables.product[i & 0xFF]; }
const int* MemImgScaleRow(int i) { return g_tables.scale[i & 0xFF]; }
const unsigned char* MemImgSixBitTable() { return &g_tables.sixBit[0][0][0]; }
const unsigned char* MemImgBlendGraphTable() { return g_tables.blendGraph; }

const PixelFormat* MemImgStoreFormat(int type, int paletteFlag, int alphaFlag)
{
    BuildFormats();
    switch (type) {
    case 0:
    case 1: return &g_formats.color[type][paletteFlag != 0 ? 1 : 0][alphaFlag != 0 ? 1 : 0];
    case 2: return &g_formats.single8;
    case 3: return &g_formats.single16;
    default: return nullptr;
    }
}

int MemImgBytesPerPixel(int type, int paletteFlag, int alphaFlag)
{
    if (type < 0 || type > 3) return -1;
    if (type >= 2) return type == 2 ? 1 : 2;
    if (paletteFlag != 0) return 1;
    if (type == 0) return alphaFlag != 0 ? 4 : 2;
    return 4;
}

// ---- Settings ---------------------------------------------------------------------------

int SetMemImgDefaultType(int type)
{
    if (type != 0 && type != 1) return -1;
    g_settings.defaultType = type;
    return 0;
}

int GetMemImgDefaultType() { return g_settings.defaultType; }

int SetMemImgDrawArea(const ImageRect* area)
{
    if (area == nullptr) {
        g_settings.areaSet = false;
        return 0;
    }
    g_settings.area = *area;
    g_settings.areaSet = true;
    return 0;
}

int GetMemImgDrawArea(ImageRect* area)
{
    if (area != nullptr) *area = g_settings.area;
    return g_settings.areaSet ? 1 : 0;
}

int SetMemImgBlendMode(int mode, int param)
{
    if (mode < 0 || mode > 15) return -1;
    g_settings.blendMode = mode;
    g_settings.blendParam = param < 0 ? 0 : (param > 255 ? 255 : param);
    return 0;
}

int GetMemImgBlendMode(int* mode, int* param)
{
    if (mode != nullptr) *mode = g_settings.blendMode;
    if (param != nullptr) *param = g_settings.blendParam;
    return 0;
}

int SetMemImgDrawBright(uint32_t rgb)
{
    g_settings.bright = rgb & 0xFFFFFF;
    return 0;
}

uint32_t GetMemImgDrawBright() { return g_settings.bright; }

// p' = p * (65536 / (b + 1) + 256) / 256; entry i = i * 256 / (b + 1) - p' + 256, at most
// 255, and at least 0 once p' passes 255. Below that the entries cannot go negative anyway
// (i * 256 / (b + 1) >= 0 and 256 - p' > 0), so the lower limit only matters past 255.
int SetMemImgBlendGraphParam(int progress, int borderRange)
{
    if (borderRange < 0) borderRange = 0;
    const long long b1 = static_cast<long long>(borderRange) + 1;
    const long long p = static_cast<long long>(progress) * (65536 / b1 + 256) / 256;
    for (int i = 0; i < 256; ++i) {
        long long v = static_cast<long long>(i) * 256 / b1 - p + 256;
        if (v > 255) v = 255;
        if (p > 255 && v < 0) v = 0;
        g_tables.blendGraph[i] = static_cast<unsigned char>(v < 0 ? 0 : v);
    }
    return 0;
}
