// Seeds for fuzz_image_jpeg: colour and grey files of a few sizes and qualities from
// libjpeg's compressor (the tests' writer), sizes that leave partial blocks at the edges.
#include "fuzz_image_seeds.h"

namespace {

fx::Bytes Samples(int width, int height, int components)
{
    fx::Bytes samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) fx::Put8(samples, static_cast<uint32_t>(x * 13 + y * 7 + c * 80));
        }
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv)
{
    fuzzimg::Seeds seeds;
    const struct {
        int width, height, components, quality;
    } files[] = {{8, 8, 3, 90}, {17, 9, 3, 75}, {33, 21, 3, 40}, {8, 8, 1, 90}, {19, 13, 1, 60}};
    for (const auto& f : files) {
        const std::string name = (f.components == 3 ? "rgb-" : "grey-") + std::to_string(f.width) + "x" +
                                 std::to_string(f.height) + "-q" + std::to_string(f.quality) + ".jpg";
        seeds.emplace_back(name, fx::MakeJpeg(f.width, f.height, f.components, Samples(f.width, f.height, f.components), f.quality));
    }
    return fuzzimg::WriteSeeds(argc, argv, seeds);
}
