// The engine's LZ compression, used for files inside archives and for images stored in the
// program.
//
// A compressed block: decoded size (4 bytes), block size including this 9-byte header
// (4 bytes), the escape byte, then the token stream. A byte other than the escape byte is a
// literal; the escape byte twice is one literal escape byte; the escape byte and a code byte
// start a match (length 4 to 8195, distance 1 to 16777216).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kCompressedBlockHeader = 9;

// The largest block that EncodeCompressedBlock can write for `size` input bytes (every
// byte a literal escape byte at worst).
size_t CompressedBlockBound(size_t size);

// Compresses `size` bytes into `output` (at least CompressedBlockBound(size) bytes).
// Returns the block size, or -1 when the input is too large for the format's 32-bit sizes.
int64_t EncodeCompressedBlock(const void* input, size_t size, void* output);

// The decoder for blocks from outside: reads at most `blockSize` bytes and writes at most
// `outputSize`. Returns the decoded size, or -1 when the block is malformed: header sizes
// that disagree with the buffers (a block size below 9 or above `blockSize`, a decoded size
// above `outputSize`), a token cut short, a distance field of the unused width 3, a match
// reaching before the start of the output, more output than the header's decoded size, or
// tokens that end before the output reaches it. Bytes past the header's block size are not
// read, and output bytes past the decoded size are not written. Never allocates. With a
// null output only the header is checked and the decoded size returned.
int64_t DecodeCompressedBlockChecked(const void* block, size_t blockSize, void* output, size_t outputSize);

// Decodes a block whose sizes are trusted (the header's block size and decoded size bound
// the reading and the writing). With a null output only the decoded size is returned.
// Returns -1 for a block that does not decode within those sizes.
int64_t DecodeCompressedBlock(const void* block, void* output);
