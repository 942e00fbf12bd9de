// The archive LZ codec on arbitrary bytes.
//
// 1. The input as a compressed block: the checked decoder writes into a heap buffer of exactly
//    the header's decoded size (at most kMaxOutput), so AddressSanitizer sees any access
//    outside it. When the block decodes, the trusted decoder must give the same bytes, and
//    encoding them again must give a block that decodes back to them.
// 2. The input as content: encoded and decoded again, it must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QzArchiveCompress.h"

namespace {

// Blocks announcing more are only checked against a smaller buffer (they must be refused).
constexpr size_t kMaxOutput = 1u << 20;

void Check(bool ok)
{
    if (!ok) std::abort();
}

// Encodes `size` bytes, decodes the block, and checks that the bytes come back.
void RoundTrip(const unsigned char* data, size_t size)
{
    const size_t bound = CompressedBlockBound(size);
    std::unique_ptr<unsigned char[]> block(new unsigned char[bound]);
    const int64_t blockSize = EncodeCompressedBlock(data, size, block.get());
    Check(blockSize >= static_cast<int64_t>(kCompressedBlockHeader) && static_cast<size_t>(blockSize) <= bound);
    std::unique_ptr<unsigned char[]> again(new unsigned char[size + 1]);
    Check(DecodeCompressedBlockChecked(block.get(), static_cast<size_t>(blockSize), again.get(), size) ==
          static_cast<int64_t>(size));
    Check(std::memcmp(again.get(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t announced = DecodeCompressedBlockChecked(data, size, nullptr, 0);
    if (announced >= 0) {
        const size_t outputSize = static_cast<size_t>(announced) < kMaxOutput ? static_cast<size_t>(announced) : kMaxOutput;
        // new[] of 0 bytes still gives a distinct pointer, which the decoder may not touch.
        std::unique_ptr<unsigned char[]> output(new unsigned char[outputSize]);
        const int64_t decoded = DecodeCompressedBlockChecked(data, size, output.get(), outputSize);
        Check(decoded == -1 || decoded == announced);
        if (decoded >= 0) {
            // The trusted decoder reads the header's sizes; the block is at least that long.
            std::unique_ptr<unsigned char[]> trusted(new unsigned char[outputSize]);
            Check(DecodeCompressedBlock(data, trusted.get()) == decoded);
            Check(std::memcmp(trusted.get(), output.get(), outputSize) == 0);
            RoundTrip(output.get(), outputSize);
        }
    }
    if (size <= 65536) RoundTrip(data, size);
    return 0;
}
