// Seeds for fuzz_image_png: every colour type and bit depth, interlaced and not, with
// transparency chunks (stored deflate blocks from the tests' writer), and files compressed by
// the engine's own PNG encoder, so that real deflate streams are in the corpus too.
#include <cstdlib>

#include "QzBaseImage.h"
#include "QzMemory.h"
#include "fuzz_image_seeds.h"

namespace {

// Builds a 9x7 picture of the given PNG colour type and bit depth. Palette pictures (type 3) also
// get a palette cut to the colour count and a three-entry transparency list; types 0 and 2 get the
// transparency values below; types 4 and 6 get none.
fx::PngImage MakeImage(int colorType, int depth, bool interlaced)
{
    fx::PngImage png;
    png.width = 9;
    png.height = 7;
    png.bitDepth = depth;
    png.colorType = colorType;
    png.interlaced = interlaced;
    const int top = (1 << depth) - 1;
    // A palette has 16 colours at depth 8 and 2^depth below it, so depth 2 gives 4 colours and
    // indices 0 to 3.
    const int colours = colorType == 3 ? (depth == 8 ? 16 : 1 << depth) : 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            for (int c = 0; c < png.Channels(); ++c) {
                // Each sample is kept within the depth's range by the modulo; at depth 1, x=1 and
                // y=0 give 37 % 2 = 1.
                const int v = colorType == 3 ? (x + y * 3) % colours : (x * 37 + y * 91 + c * 53) % (top + 1);
                png.samples.push_back(static_cast<uint16_t>(v));
            }
        }
    }
    if (colorType == 3) {
        png.palette = fx::SixteenColours();
        png.palette.resize(static_cast<size_t>(colours));
        png.transparency = {0, 128, 255};
    } else if (colorType == 0) {
        png.transparency = {0, 1};
    } else if (colorType == 2) {
        png.transparency = {0, 3, 0, 5, 0, 7};
    }
    return png;
}

// Copies the encoder's output into `out` and frees its buffer with MemFree; on an encoder error it
// returns false and leaves `out` as it was.
bool Encoded(BASEIMAGE* image, int level, fx::Bytes* out)
{
    void* data = nullptr;
    int size = 0;
    if (EncodePngToMemory(image, level, &data, &size) != 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->assign(bytes, bytes + size);
    MemFree(data);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    fuzzimg::Seeds seeds;
    const struct {
        int colorType;
        int depths[5];
    } types[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto& t : types) {
        for (int depth : t.depths) {
            if (depth == 0) break;
            for (bool interlaced : {false, true}) {
                const std::string name = "c" + std::to_string(t.colorType) + "-d" + std::to_string(depth) +
                                         (interlaced ? "-i" : "") + ".png";
                seeds.emplace_back(name, fx::MakePng(MakeImage(t.colorType, depth, interlaced)));
            }
        }
    }
    BASEIMAGE argb{};
    BASEIMAGE rgb{};
    // Two 23x17 images, one with alpha and one without, for the engine's encoder; the program
    // fails if either cannot be made.
    if (CreateBaseImageArgb8(23, 17, &argb) != 0 || CreateBaseImageRgb24(23, 17, &rgb) != 0) return 1;
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 23; ++x) {
            SetBaseImagePixel(&argb, x, y, x * 11, y * 15, (x ^ y) * 9, 255 - x * 5);
            SetBaseImagePixel(&rgb, x, y, (x * y) & 255, y * 15, x * 11, 255);
        }
    }
    fx::Bytes bytes;
    if (!Encoded(&argb, 6, &bytes)) return 1;
    seeds.emplace_back("encoded-argb.png", bytes);
    // `bytes` is reused: assign replaces its content, and emplace_back has already copied the
    // previous file.
    if (!Encoded(&rgb, 9, &bytes)) return 1;
    seeds.emplace_back("encoded-rgb.png", bytes);
    FreeBaseImage(&argb);
    FreeBaseImage(&rgb);
    return fuzzimg::WriteSeeds(argc, argv, seeds);
}
