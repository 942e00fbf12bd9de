// The engine's LZ compression: the block decoder (the hot path of every compressed file in an
// archive) and the encoder the packer uses.
//
// Token stream, after the 9-byte header (decoded size, block size, escape byte):
//   byte != escape                 one literal byte
//   escape, escape                 one literal escape byte
//   escape, code [, ext], distance a match
// The code byte holds ((length - 4) mod 32) << 3, bit 2 when an extension byte follows, and
// the width of the distance field in bits 0-1 (0: 1 byte, 1: 2 bytes, 2: 3 bytes); it is
// written one higher when it is equal to or above the escape byte, so it never reads as a
// literal escape. The extension byte is (length - 4) >> 5. The distance field, little-endian,
// is distance - 1.
//
// Decoder policy for blocks from outside (DecodeCompressedBlockChecked): a block decodes only
// when its token stream ends exactly at the header's block size and the output ends exactly
// at the header's decoded size. Input left over once the output is full cannot decode (any
// further token would write past the decoded size), and output short of the decoded size
// when the tokens end is refused as a block cut short. A distance width of 3 is never
// written and is refused. Both the header's block size being smaller than the buffer (a
// block followed by other bytes) and an output buffer larger than the decoded size are fine.
//
// Working memory: the decoder allocates nothing. The encoder runs in the packer and in tests,
// not in the running engine; it keeps its match tables in ordinary heap memory so that it
// links without the engine's allocator (the fuzz targets link this unit alone).
#include "QzArchiveCompress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>  // Required for: the 16-byte escape scan of literal runs
#endif

namespace {

constexpr int kMinMatch = 4;
constexpr int kMaxMatch = 8195;                   // length field 8191 = 31 | 255 << 5
constexpr uint32_t kMaxDistance = 16777216;       // a 3-byte field holds distance - 1
constexpr int kExtendedFrom = 36;                 // lengths from here need the extension byte

inline uint32_t LoadLe32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void StoreLe32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// ---- Decoder ----------------------------------------------------------------------------

// How far from each end the fast loop stays: a literal scan reads and writes 16 bytes at once
// and a match copy may run up to 16 bytes past its end. Those extra bytes are rewritten by
// the tokens that follow, and never leave the buffers.
constexpr size_t kFastInputMargin = 16;
constexpr size_t kFastOutputMargin = 32;

// Index of the first escape byte among the 16 at `p`, or 16 when there is none.
inline unsigned FirstEscapeIn16(const unsigned char* p, unsigned char escape)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(escape)))));
    return mask == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(mask));
#else
    for (unsigned i = 0; i < 16; ++i) {
        if (p[i] == escape) return i;
    }
    return 16;
#endif
}

inline void Copy16(unsigned char* dst, const unsigned char* src) { std::memcpy(dst, src, 16); }
inline void Copy8(unsigned char* dst, const unsigned char* src) { std::memcpy(dst, src, 8); }

// Copies a match of `length` bytes from `distance` back, with room for up to 16 bytes of
// overrun after op + length. Overlapping matches repeat their last `distance` bytes.
inline void CopyMatchFast(unsigned char* op, size_t distance, size_t length)
{
    const unsigned char* match = op - distance;
    unsigned char* const end = op + length;
    if (distance >= length && length >= 64) {
        std::memcpy(op, match, length);  // apart: the library's copy is the fastest
        return;
    }
    if (distance >= 16) {
        do {
            Copy16(op, match);
            op += 16;
            match += 16;
        } while (op < end);
        return;
    }
    if (distance == 1) {
        std::memset(op, *match, length);
        return;
    }
    if (distance == 2 || distance == 4) {
        // The period divides 8: one 8-byte pattern, stored over and over (a repeated pixel of
        // a 32-bit picture is the common case).
        uint64_t pattern;
        if (distance == 2) {
            uint16_t pair;
            std::memcpy(&pair, match, 2);
            pattern = pair * 0x0001000100010001ull;
        } else {
            uint32_t quad;
            std::memcpy(&quad, match, 4);
            pattern = quad * 0x0000000100000001ull;
        }
        do {
            std::memcpy(op, &pattern, 8);
            op += 8;
        } while (op < end);
        return;
    }
    if (distance < 8) {
        // Spell the first eight bytes out one by one; after that the output repeats with a
        // period of `distance`, so copying from a multiple of it that is at least 8 back gives
        // the same bytes with 8-byte moves.
        for (int i = 0; i < 8; ++i) op[i] = match[i];
        op += 8;
        size_t step = distance;
        while (step < 8) step += distance;
        match = op - step;
    }
    while (op < end) {
        Copy8(op, match);
        op += 8;
        match += 8;
    }
}

// The careful loop: every byte checked, for the stretches near either end.
// Returns the new output position, or null on a malformed stream.
unsigned char* DecodeTail(const unsigned char* ip, const unsigned char* const iend, unsigned char* op,
                          unsigned char* const ostart, unsigned char* const oend, const unsigned char escape)
{
    while (ip < iend) {
        const unsigned char b = *ip++;
        if (b != escape) {
            if (op == oend) return nullptr;
            *op++ = b;
            continue;
        }
        if (ip == iend) return nullptr;
        unsigned c = *ip++;
        if (c == escape) {
            if (op == oend) return nullptr;
            *op++ = b;
            continue;
        }
        if (c > escape) c -= 1;
        size_t length = (c >> 3) + kMinMatch;
        if (c & 4) {
            if (ip == iend) return nullptr;
            length += static_cast<size_t>(*ip++) << 5;
        }
        const unsigned width = (c & 3) + 1;
        if (width == 4 || static_cast<size_t>(iend - ip) < width) return nullptr;
        size_t distance = ip[0];
        if (width >= 2) distance |= static_cast<size_t>(ip[1]) << 8;
        if (width == 3) distance |= static_cast<size_t>(ip[2]) << 16;
        distance += 1;
        ip += width;
        if (distance > static_cast<size_t>(op - ostart)) return nullptr;
        if (length > static_cast<size_t>(oend - op)) return nullptr;
        const unsigned char* match = op - distance;
        for (size_t i = 0; i < length; ++i) op[i] = match[i];
        op += length;
    }
    return op;
}

// Decodes the token stream [ip, iend) into [ostart, oend). Returns the end of the output
// written, or null on a malformed stream.
unsigned char* DecodeTokens(const unsigned char* ip, const unsigned char* const iend, unsigned char* const ostart,
                            unsigned char* const oend, const unsigned char escape)
{
    static const uint32_t kWidthMask[4] = {0xFFu, 0xFFFFu, 0xFFFFFFu, 0};
    unsigned char* op = ostart;
    if (static_cast<size_t>(iend - ip) > kFastInputMargin && static_cast<size_t>(oend - op) > kFastOutputMargin) {
        const unsigned char* const ifast = iend - kFastInputMargin;
        unsigned char* const ofast = oend - kFastOutputMargin;
        while (ip < ifast && op < ofast) {
            // Literals, 16 at a time: copy them all, then keep those before the first escape.
            const unsigned run = FirstEscapeIn16(ip, escape);
            Copy16(op, ip);
            ip += run;
            op += run;
            if (run == 16) continue;
            // ip is at an escape byte. The token needs up to 7 bytes here (escape, code,
            // extension, a 4-byte load for the distance); nearer the end the careful loop
            // takes it.
            if (iend - ip < 8) break;
            unsigned c = ip[1];
            if (c == escape) {
                *op++ = escape;
                ip += 2;
                continue;
            }
            if (c > escape) c -= 1;
            size_t length = (c >> 3) + kMinMatch;
            ip += 2;
            if (c & 4) length += static_cast<size_t>(*ip++) << 5;
            const unsigned w = c & 3;
            if (w == 3) return nullptr;
            const size_t distance = (LoadLe32(ip) & kWidthMask[w]) + 1;
            ip += w + 1;
            if (distance > static_cast<size_t>(op - ostart)) return nullptr;
            const size_t room = static_cast<size_t>(oend - op);
            if (length > room) return nullptr;
            if (room - length >= 16) {
                CopyMatchFast(op, distance, length);
            } else {
                const unsigned char* match = op - distance;
                for (size_t i = 0; i < length; ++i) op[i] = match[i];
            }
            op += length;
        }
    }
    return DecodeTail(ip, iend, op, ostart, oend, escape);
}

// ---- Encoder ----------------------------------------------------------------------------

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// How many two-byte prefixes get their chains split by the third byte.
size_t SplitPrefixBudget(size_t size)
{
    if (size <= 102399) return 1;
    if (size < 3u * 1024 * 1024) return 21845;
    return 65536;
}

// Recent positions kept per chain: a power of two from 512 to 1048576, the input size
// rounded up.
size_t WindowSize(size_t size)
{
    size_t window = 512;
    while (window < size && window < 1048576) window <<= 1;
    return window;
}

// Chain links visited per position. Long chains only pay on small inputs; on large ones the
// three-byte split already keeps the chains short and relevant.
int ChainLimit(size_t size)
{
    if (size <= 1u * 1024 * 1024) return 64;
    return 24;
}

int DistanceBytes(size_t distance)
{
    const size_t value = distance - 1;
    return value < 256 ? 1 : value < 65536 ? 2 : 3;
}

int TokenSize(size_t length, size_t distance)
{
    return 2 + (length >= static_cast<size_t>(kExtendedFrom) ? 1 : 0) + DistanceBytes(distance);
}

// Bytes equal at a and b, at most `limit`.
size_t MatchLength(const unsigned char* a, const unsigned char* b, size_t limit)
{
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        const uint64_t diff = x ^ y;
        if (diff != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            return n + static_cast<size_t>(__builtin_clzll(diff) >> 3);
#else
            return n + static_cast<size_t>(__builtin_ctzll(diff) >> 3);
#endif
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// The tables a match finder needs whatever the input size, kept per thread between calls so
// that encoding many small files does not pay for fresh pages each time: pair counts (all
// zero between calls), split slots (all -1) and the chain heads (all empty), each put back
// by undoing only the entries a call touched. Heads for split prefixes beyond the first few
// are released after a large input.
struct EncoderTables {
    std::vector<uint32_t> pairCounts;
    std::vector<int32_t> splitSlot;
    std::vector<uint32_t> heads;
};

constexpr size_t kKeptHeads = 65536 + 256 * 4;

class MatchFinder {
public:
    MatchFinder(const unsigned char* data, size_t size, EncoderTables* tables)
        : data_(data), size_(size), tables_(tables)
    {
        window_ = WindowSize(size);
        chainLimit_ = ChainLimit(size);
        // Entries of the ring are read only for positions this call inserted, which wrote
        // them first, so it needs no filling.
        prev_.reset(new uint32_t[window_]);
        if (tables_->pairCounts.empty()) {
            tables_->pairCounts.assign(65536, 0);
            tables_->splitSlot.assign(65536, -1);
        }
        ChooseSplitPrefixes();
        const size_t heads = 65536 + splitPrefixes_.size() * 256;
        if (tables_->heads.size() < heads) tables_->heads.resize(heads, kNoPosition);
        heads_ = tables_->heads.data();
        splitSlot_ = tables_->splitSlot.data();
    }

    ~MatchFinder()
    {
        // Every head this call set belongs to a position inserted in its chain.
        if (inserted_ > 0) {
            for (size_t p = 0; p < inserted_; ++p) heads_[Key(p)] = kNoPosition;
        }
        for (uint32_t prefix : splitPrefixes_) tables_->splitSlot[prefix] = -1;
        if (tables_->heads.size() > kKeptHeads) {
            tables_->heads.resize(kKeptHeads);
            tables_->heads.shrink_to_fit();
        }
    }

    // Adds position p (with at least kMinMatch bytes from it) to its chain. Positions come
    // in order, each once.
    void Insert(size_t p)
    {
        const size_t key = Key(p);
        prev_[p & (window_ - 1)] = heads_[key];
        heads_[key] = static_cast<uint32_t>(p);
        inserted_ = p + 1;
    }

    // The best match at p among the earlier positions: the greatest saving, the most recent
    // among equals. Returns its length (0 when no match saves anything).
    size_t Find(size_t p, size_t* bestDistance) const
    {
        const size_t limit = std::min(static_cast<size_t>(kMaxMatch), size_ - p);
        size_t bestLength = 0;
        int bestSaving = 0;
        uint32_t candidate = heads_[Key(p)];
        for (int links = 0; links < chainLimit_ && candidate != kNoPosition; ++links) {
            const size_t distance = p - candidate;
            if (distance >= window_ || distance >= kMaxDistance) break;
            // The chain runs from near to far, so a later candidate's token is never shorter:
            // only a longer match can save more, and it must agree at the best length's end.
            if (bestLength == 0 || data_[candidate + bestLength] == data_[p + bestLength]) {
                const size_t length = MatchLength(data_ + candidate, data_ + p, limit);
                if (length >= static_cast<size_t>(kMinMatch)) {
                    const int saving = static_cast<int>(length) - TokenSize(length, distance);
                    if (saving > bestSaving) {
                        bestSaving = saving;
                        bestLength = length;
                        *bestDistance = distance;
                        if (length == limit) break;
                    }
                }
            }
            candidate = prev_[candidate & (window_ - 1)];
        }
        return bestLength;
    }

private:
    size_t Key(size_t p) const
    {
        const unsigned prefix = data_[p] | data_[p + 1] << 8;
        const int32_t slot = splitSlot_[prefix];
        return slot < 0 ? prefix : 65536 + static_cast<size_t>(slot) * 256 + data_[p + 2];
    }

    // The most frequent two-byte prefixes get the third-byte split, as many as the budget
    // allows (ties to the lower prefix value); prefixes that never start a position get none.
    void ChooseSplitPrefixes()
    {
        if (size_ < static_cast<size_t>(kMinMatch)) return;
        uint32_t* const counts = tables_->pairCounts.data();
        std::vector<uint32_t> prefixes;
        for (size_t p = 0; p + kMinMatch <= size_; ++p) {
            const unsigned prefix = data_[p] | data_[p + 1] << 8;
            if (counts[prefix]++ == 0) prefixes.push_back(prefix);
        }
        const size_t budget = std::min(SplitPrefixBudget(size_), prefixes.size());
        auto moreFrequent = [&](uint32_t a, uint32_t b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; };
        if (budget == 1) {
            std::iter_swap(prefixes.begin(), std::min_element(prefixes.begin(), prefixes.end(), moreFrequent));
        } else if (budget < prefixes.size()) {
            std::partial_sort(prefixes.begin(), prefixes.begin() + budget, prefixes.end(), moreFrequent);
        }
        for (uint32_t prefix : prefixes) counts[prefix] = 0;
        prefixes.resize(budget);
        for (size_t i = 0; i < budget; ++i) tables_->splitSlot[prefixes[i]] = static_cast<int32_t>(i);
        splitPrefixes_ = std::move(prefixes);
    }

    const unsigned char* data_;
    size_t size_;
    EncoderTables* tables_;
    size_t window_ = 512;
    int chainLimit_ = 0;
    size_t inserted_ = 0;  // positions 0 .. inserted_ - 1 are in their chains
    std::vector<uint32_t> splitPrefixes_;
    const int32_t* splitSlot_ = nullptr;
    uint32_t* heads_ = nullptr;
    std::unique_ptr<uint32_t[]> prev_;
};

unsigned char ChooseEscape(const unsigned char* data, size_t size)
{
    size_t counts[256] = {};
    for (size_t i = 0; i < size; ++i) counts[data[i]] += 1;
    int escape = 255;
    for (int b = 254; b >= 0; --b) {
        if (counts[b] < counts[escape]) escape = b;
    }
    return static_cast<unsigned char>(escape);
}

}  // namespace

size_t CompressedBlockBound(size_t size)
{
    return size > (SIZE_MAX - kCompressedBlockHeader) / 2 ? SIZE_MAX : kCompressedBlockHeader + 2 * size;
}

int64_t EncodeCompressedBlock(const void* input, size_t size, void* output)
{
    if (size > 0xFFFFFFFFu) return -1;
    const unsigned char* const data = static_cast<const unsigned char*>(input);
    unsigned char* const out = static_cast<unsigned char*>(output);
    const unsigned char escape = ChooseEscape(data, size);
    unsigned char* op = out + kCompressedBlockHeader;

    static thread_local EncoderTables tables;
    MatchFinder finder(data, size, &tables);
    size_t p = 0;
    while (p < size) {
        size_t distance = 0;
        size_t length = 0;
        if (size - p >= static_cast<size_t>(kMinMatch)) {
            length = finder.Find(p, &distance);
            finder.Insert(p);
        }
        if (length == 0) {
            *op++ = data[p];
            if (data[p] == escape) *op++ = escape;
            ++p;
            continue;
        }
        const size_t field = length - kMinMatch;
        const int width = DistanceBytes(distance) - 1;
        unsigned code = static_cast<unsigned>((field & 31) << 3) | (length >= static_cast<size_t>(kExtendedFrom) ? 4u : 0u) |
                        static_cast<unsigned>(width);
        if (code >= escape) code += 1;
        *op++ = escape;
        *op++ = static_cast<unsigned char>(code);
        if (length >= static_cast<size_t>(kExtendedFrom)) *op++ = static_cast<unsigned char>(field >> 5);
        const size_t value = distance - 1;
        *op++ = static_cast<unsigned char>(value);
        if (width >= 1) *op++ = static_cast<unsigned char>(value >> 8);
        if (width >= 2) *op++ = static_cast<unsigned char>(value >> 16);
        // The positions the match covers join their chains for later matches.
        const size_t end = p + length;
        const size_t lastInsert = size >= static_cast<size_t>(kMinMatch) ? size - kMinMatch : 0;
        for (size_t q = p + 1; q < end && q <= lastInsert; ++q) finder.Insert(q);
        p = end;
    }

    const size_t blockSize = static_cast<size_t>(op - out);
    if (blockSize > 0xFFFFFFFFu) return -1;
    StoreLe32(out, static_cast<uint32_t>(size));
    StoreLe32(out + 4, static_cast<uint32_t>(blockSize));
    out[8] = escape;
    return static_cast<int64_t>(blockSize);
}

int64_t DecodeCompressedBlockChecked(const void* block, size_t blockSize, void* output, size_t outputSize)
{
    if (block == nullptr || blockSize < kCompressedBlockHeader) return -1;
    const unsigned char* const in = static_cast<const unsigned char*>(block);
    const uint32_t decodedSize = LoadLe32(in);
    const uint32_t storedBlockSize = LoadLe32(in + 4);
    if (storedBlockSize < kCompressedBlockHeader || storedBlockSize > blockSize) return -1;
    if (output == nullptr) return decodedSize;
    if (decodedSize > outputSize) return -1;
    unsigned char* const out = static_cast<unsigned char*>(output);
    unsigned char* const end = DecodeTokens(in + kCompressedBlockHeader, in + storedBlockSize, out, out + decodedSize, in[8]);
    if (end == nullptr || end != out + decodedSize) return -1;
    return decodedSize;
}

int64_t DecodeCompressedBlock(const void* block, void* output)
{
    if (block == nullptr) return -1;
    const unsigned char* const in = static_cast<const unsigned char*>(block);
    const uint32_t decodedSize = LoadLe32(in);
    const uint32_t storedBlockSize = LoadLe32(in + 4);
    if (output == nullptr) return decodedSize;
    return DecodeCompressedBlockChecked(block, storedBlockSize, output, decodedSize);
}
