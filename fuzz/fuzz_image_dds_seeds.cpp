// Seeds for fuzz_image_dds: DXT1, DXT3 and DXT5 blocks (one with a mip chain), packed RGB
// layouts by masks and by format number, and a one-byte packed format.
#include "fuzz_image_seeds.h"

namespace {

fx::Bytes Blocks(int count, int bytesPerBlock)
{
    const int indices[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 0, 1, 2, 3, 2, 3};
    fx::Bytes data;
    for (int i = 0; i < count; ++i) {
        if (bytesPerBlock == 16) {
            // An alpha half: two endpoints and 3-bit indices for DXT5, 4-bit values for DXT3;
            // both read these eight bytes as they define them.
            for (int k = 0; k < 8; ++k) fx::Put8(data, static_cast<uint32_t>(0x11 * (k + i) + 0x20));
        }
        const fx::Bytes colour = fx::ColourBlock(static_cast<uint16_t>(0xF800 - 0x0841 * i), static_cast<uint16_t>(0x001F + 0x0840 * i), indices);
        data.insert(data.end(), colour.begin(), colour.end());
    }
    return data;
}

fx::Bytes Packed(int width, int height, int bytesPerPixel)
{
    fx::Bytes data;
    for (int i = 0; i < width * height * bytesPerPixel; ++i) fx::Put8(data, static_cast<uint32_t>(i * 37 + 5));
    return data;
}

}  // namespace

int main(int argc, char** argv)
{
    fuzzimg::Seeds seeds;
    for (const char* fourCC : {"DXT1", "DXT3", "DXT5"}) {
        fx::DdsHeader h;
        h.width = 8;
        h.height = 4;
        h.pixelFlags = 4;
        h.fourCC = fx::FourCCOf(fourCC);
        const int blockBytes = fourCC[3] == '1' ? 8 : 16;
        seeds.emplace_back(std::string(fourCC) + ".dds", fx::MakeDds(h, Blocks(2, blockBytes)));
        h.width = 8;
        h.height = 8;
        h.flags |= 0x20000;
        h.caps = 0x401008;
        h.mipCount = 4;  // 4 blocks, then 1 each for 4x4, 2x2 and 1x1
        seeds.emplace_back(std::string(fourCC) + "-mips.dds", fx::MakeDds(h, Blocks(7, blockBytes)));
    }
    const struct {
        const char* name;
        uint32_t pixelFlags, fourCC, bitCount;
        uint32_t masks[4];
    } packed[] = {
        {"rgb565", 0x40, 0, 16, {0xF800, 0x07E0, 0x001F, 0}},
        {"rgb888", 0x40, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}},
        {"argb8888", 0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"fmt21", 4, 21, 0, {0, 0, 0, 0}},
        {"fmt23", 4, 23, 0, {0, 0, 0, 0}},
        {"fmt32", 4, 32, 0, {0, 0, 0, 0}},
        {"fmt35", 4, 35, 0, {0, 0, 0, 0}},
        {"fmt27", 4, 27, 0, {0, 0, 0, 0}},
    };
    for (const auto& p : packed) {
        fx::DdsHeader h;
        h.width = 5;
        h.height = 3;
        h.pixelFlags = p.pixelFlags;
        h.fourCC = p.fourCC;
        h.bitCount = p.bitCount;
        for (int i = 0; i < 4; ++i) h.masks[i] = p.masks[i];
        const int bytes = p.bitCount != 0 ? static_cast<int>(p.bitCount) / 8 : p.fourCC == 23 ? 2 : p.fourCC == 27 ? 1 : 4;
        seeds.emplace_back(std::string(p.name) + ".dds", fx::MakeDds(h, Packed(h.width, h.height, bytes)));
    }
    return fuzzimg::WriteSeeds(argc, argv, seeds);
}
