// Seeds for fuzz_image_bmp: indexed (1, 4, 8 bits), direct (16, 24, 32 bits, bit fields),
// RLE4 and RLE8, in both row orders.
#include "fuzz_image_seeds.h"

// Builds BMP seeds for each row order (bottom-up "-bu", top-down "-td"): indexed pictures at 1, 4
// and 8 bits, direct pictures at 16, 24 and 32 bits, one 16-bit picture with 5-6-5 bit-field
// masks, and RLE4 and RLE8 pictures, then returns what fuzzimg::WriteSeeds gives. Each order adds
// 3 + 3 + 1 + 2 = 9 seeds, 18 in all.
int main(int argc, char** argv)
{
    fuzzimg::Seeds seeds;
    const fx::Picture colour = fx::MakeColourPicture(7, 5);
    for (bool topDown : {false, true}) {
        const std::string order = topDown ? "-td" : "-bu";
        for (int bits : {1, 4, 8}) {
            // One bit can index only two palette entries, so the 1-bit picture gets 2 colours and
            // the 4- and 8-bit ones get 16.
            const fx::IndexedPicture p = fx::MakeIndexedPicture(9, 6, bits == 1 ? 2 : 16);
            seeds.emplace_back("idx" + std::to_string(bits) + order + ".bmp", fx::MakeBmpIndexed(p, bits, topDown));
        }
        for (int bits : {16, 24, 32}) {
            seeds.emplace_back("rgb" + std::to_string(bits) + order + ".bmp", fx::MakeBmpDirect(colour, bits, topDown));
        }
        const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
        seeds.emplace_back("bf565" + order + ".bmp", fx::MakeBmpDirect(colour, 16, topDown, masks565));
        seeds.emplace_back("rle4" + order + ".bmp", fx::MakeBmpRle(fx::MakeIndexedPicture(13, 7, 16), 4, topDown));
        seeds.emplace_back("rle8" + order + ".bmp", fx::MakeBmpRle(fx::MakeIndexedPicture(13, 7, 16), 8, topDown));
    }
    return fuzzimg::WriteSeeds(argc, argv, seeds);
}
