// Seeds for fuzz_image_raw: raw BGRA files with 8 and 16 bits a channel.
#include "fuzz_image_seeds.h"

int main(int argc, char** argv)
{
    fuzzimg::Seeds seeds;
    for (bool sixteen : {false, true}) {
        const std::string depth = sixteen ? "16" : "8";
        seeds.emplace_back("bgra" + depth + "-7x5.raw", fx::MakeRawBgra(fx::MakeColourPicture(7, 5), sixteen));
        seeds.emplace_back("bgra" + depth + "-1x1.raw", fx::MakeRawBgra(fx::MakeColourPicture(1, 1), sixteen));
    }
    return fuzzimg::WriteSeeds(argc, argv, seeds);
}
