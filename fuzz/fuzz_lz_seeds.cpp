// Writes the seed corpus of fuzz_lz into the folder given as the argument: blocks made by our
// own encoder from small inputs of several kinds, and a few token streams written by hand
// (a long extended match, escape literals, codes around the escape byte, 2- and 3-byte
// distances).
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_seed_file.h"
#include "QzArchiveCompress.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Sizes the block to the encoder's bound and then trims it to the length the encoder returns; a
// negative return leaves an empty block.
Bytes Encode(const Bytes& input)
{
    Bytes block(CompressedBlockBound(input.size()));
    const int64_t n = EncodeCompressedBlock(input.data(), input.size(), block.data());
    block.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return block;
}

// Header layout: bytes 0-3 hold the decoded size and bytes 4-7 the whole block size (header plus
// tokens), both little-endian, and byte 8 the escape byte. Any further header bytes stay zero. For
// example, 8196 is written as 04 20 00 00.
Bytes HandMade(uint32_t decodedSize, unsigned char escape, const Bytes& tokens)
{
    Bytes b(kCompressedBlockHeader);
    const uint32_t blockSize = static_cast<uint32_t>(kCompressedBlockHeader + tokens.size());
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<unsigned char>(decodedSize >> (8 * i));
        b[4 + i] = static_cast<unsigned char>(blockSize >> (8 * i));
    }
    b[8] = escape;
    b.insert(b.end(), tokens.begin(), tokens.end());
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::pair<std::string, Bytes>> seeds;

    std::string text;
    // Two phrases repeated until the text is at least 1500 characters long, so the encoder finds
    // many long matches.
    for (int i = 0; text.size() < 1500; ++i) text += i % 5 == 0 ? "the ball bounces off the bar. " : "stars spin, ";
    seeds.push_back({"text", Encode(Bytes(text.begin(), text.end()))});
    seeds.push_back({"run", Encode(Bytes(3000, 0))});
    Bytes all(512);
    // Seven is odd, so i * 7 mod 256 takes every byte value once in each run of 256, and twice
    // across the 512 bytes.
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<unsigned char>(i * 7);
    seeds.push_back({"all_values", Encode(all)});
    Bytes pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Four bytes per pixel; pixels whose squared distance from (16, 8) is under 40 get 255
            // in their third byte, giving a disc against a gradient.
            const bool inside = (x - 16) * (x - 16) + (y - 8) * (y - 8) < 40;
            pixels.insert(pixels.end(), {static_cast<unsigned char>(x * 8), static_cast<unsigned char>(y * 16),
                                         static_cast<unsigned char>(inside ? 255 : 40), 255});
        }
    }
    seeds.push_back({"pixels", Encode(pixels)});
    uint32_t state = 12345;
    Bytes noisy;
    for (int i = 0; i < 700; ++i) {
        // Every third byte comes from the top byte of a linear congruential state and the rest
        // count modulo 40; the first 300 bytes are then appended again, 700 bytes after their
        // first copy.
        state = state * 1103515245u + 12345u;
        noisy.push_back(static_cast<unsigned char>(i % 3 == 0 ? state >> 24 : i % 40));
    }
    noisy.insert(noisy.end(), noisy.begin(), noisy.begin() + 300);
    seeds.push_back({"noisy_repeat", Encode(noisy)});
    // The empty input and a single byte are edge cases for both the encoder and the decoder.
    seeds.push_back({"empty", Encode(Bytes())});
    seeds.push_back({"one_byte", Encode(Bytes{0x41})});

    seeds.push_back({"distance_1", HandMade(11, 0xFF, {'Q', 0xFF, 0x30, 0x00})});
    seeds.push_back({"escape_twice", HandMade(3, 'A', {'x', 'A', 'A', 'y'})});
    seeds.push_back({"extended", HandMade(8196, 0x01, {'z', 0x01, 0xFD, 0xFF, 0x00})});
    seeds.push_back({"code_at_escape", HandMade(11, 0x30, {'k', 0x30, 0x31, 0x00})});
    Bytes far;
    // Three hundred bytes of i % 250 form the history that the two distance blocks refer back
    // into.
    for (int i = 0; i < 300; ++i) far.push_back(static_cast<unsigned char>(i % 250));
    Bytes twoByte = far;
    // 16 << 3 | 1 is 129 and 4 << 3 | 2 is 34.
    twoByte.insert(twoByte.end(), {0xFF, 16 << 3 | 1, 0x2B, 0x01});
    seeds.push_back({"distance_two_bytes", HandMade(320, 0xFF, twoByte)});
    Bytes threeByte = far;
    threeByte.insert(threeByte.end(), {0xFF, 4 << 3 | 2, 0x2B, 0x01, 0x00});
    seeds.push_back({"distance_three_bytes", HandMade(308, 0xFF, threeByte)});

    // Stops at the first file that cannot be written, naming it, and returns 1.
    for (const auto& seed : seeds) {
        if (!WriteSeedFile(dir + "/" + seed.first, seed.second)) {
            std::fprintf(stderr, "could not write %s/%s\n", dir.c_str(), seed.first.c_str());
            return 1;
        }
    }
    return 0;
}
