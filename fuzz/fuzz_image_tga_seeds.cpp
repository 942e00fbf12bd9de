// Seeds for fuzz_image_tga: true-colour 16, 24 and 32 bits and colour-mapped files, plain and
// run-length, in every origin, with and without the footer.
#include "fuzz_image_seeds.h"

int main(int argc, char** argv)
{
    fuzzimg::Seeds seeds;
    const fx::Picture colour = fx::MakeColourPicture(7, 5);
    const fx::IndexedPicture indexed = fx::MakeIndexedPicture(11, 6, 16);
    for (int layoutBits = 0; layoutBits < 16; ++layoutBits) {
        fx::TgaLayout layout;
        layout.runLength = (layoutBits & 1) != 0;
        layout.bottomUp = (layoutBits & 2) != 0;
        layout.rightToLeft = (layoutBits & 4) != 0;
        layout.footer = (layoutBits & 8) != 0;
        const std::string tag = "-l" + std::to_string(layoutBits) + ".tga";
        // Every layout for 32 bits; the other depths with a few layouts only.
        for (int bits : {16, 24, 32}) {
            if (bits != 32 && layoutBits % 5 != 0) continue;
            seeds.emplace_back("rgb" + std::to_string(bits) + tag, fx::MakeTga(colour, bits, layout));
        }
        if (layoutBits % 3 == 0) {
            for (int mapBits : {16, 24, 32}) {
                seeds.emplace_back("map" + std::to_string(mapBits) + tag, fx::MakeTgaMapped(indexed, mapBits, 2, layout));
            }
        }
    }
    return fuzzimg::WriteSeeds(argc, argv, seeds);
}
