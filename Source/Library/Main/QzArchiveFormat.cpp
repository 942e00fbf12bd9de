// The archive format's records, name encoding, key and scrambling.
#include "QzArchiveFormat.h"

#include <cstring>

namespace {

// Fixed choices of the format: every archive the engine writes and reads uses them, so they
// never change.
constexpr unsigned char kNoKeyFill = 0xAA;
// The fall-back key is this one byte repeated in all twelve key positions, with no per-position
// transformation.
constexpr unsigned char kFallbackKeyByte = 0xF6;

// Rotates an 8-bit value left, with n reduced mod 8 so any count works; for example,
// RotateLeft(0x81, 1) gives 0x103 before the cast and 0x03 after it.
unsigned char RotateLeft(unsigned char b, int n)
{
    n &= 7;
    // The `& 7` makes the right shift 0 rather than 8 when n is 0, and the result is then just b.
    return static_cast<unsigned char>((b << n) | (b >> ((8 - n) & 7)));
}

// Swaps the two 4-bit halves, so 0x1E becomes 0xE1 once the cast drops the bit shifted past 8.
unsigned char SwapNibbles(unsigned char b) { return static_cast<unsigned char>((b << 4) | (b >> 4)); }

// Each key position has a transformation of its own, so that a key string of one repeated
// character still gives twelve different bytes.
unsigned char TransformKeyByte(int position, unsigned char b)
{
    // MakeArchiveKey passes positions 0 to 11, so the default case handles position 11. Changing
    // any case changes every derived key, and archives written with the old key then no longer
    // open with their key string.
    switch (position) {
    case 0: return static_cast<unsigned char>(~b);
    case 1: return RotateLeft(b, 4) ^ 0x5B;
    case 2: return RotateLeft(static_cast<unsigned char>(~b), 3);
    case 3: return SwapNibbles(b) ^ 0xC3;
    case 4: return RotateLeft(b, 1) ^ 0x29;
    case 5: return static_cast<unsigned char>(~SwapNibbles(b)) ^ 0x71;
    case 6: return RotateLeft(b, 6) ^ 0x8E;
    case 7: return static_cast<unsigned char>(~RotateLeft(b, 2));
    case 8: return b ^ 0x3D;
    case 9: return RotateLeft(SwapNibbles(b), 5) ^ 0xE4;
    case 10: return static_cast<unsigned char>(~b) ^ 0x96;
    default: return RotateLeft(b, 7) ^ 0x1F;
    }
}

}  // namespace

// ---- Little-endian ----------------------------------------------------------------------

uint16_t ReadLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadLe32(const unsigned char* p)
{
    // Each byte is widened to 32 bits before shifting, so the shift by 24 cannot land in the sign
    // bit of an int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t ReadLe64(const unsigned char* p)
{
    // The low 32 bits come from bytes 0-3 and the high 32 bits from bytes 4-7.
    return static_cast<uint64_t>(ReadLe32(p)) | static_cast<uint64_t>(ReadLe32(p + 4)) << 32;
}

void WriteLe16(unsigned char* p, uint16_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void WriteLe32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

void WriteLe64(unsigned char* p, uint64_t value)
{
    WriteLe32(p, static_cast<uint32_t>(value));
    WriteLe32(p + 4, static_cast<uint32_t>(value >> 32));
}

// ---- Records ----------------------------------------------------------------------------

void ReadArchiveHeader(const unsigned char* bytes, int version, ArchiveHeader* header)
{
    // The version field is read again from the bytes. The parameter only decides whether the code
    // page at offset 24 is present, which makes 28 bytes instead of 24, matching
    // ArchiveHeaderSize.
    header->version = ReadLe16(bytes + 2);
    header->headSize = ReadLe32(bytes + 4);
    header->dataStartAddress = ReadLe32(bytes + 8);
    header->headAddress = ReadLe32(bytes + 12);
    header->fileTableStartAddress = ReadLe32(bytes + 16);
    header->directoryTableStartAddress = ReadLe32(bytes + 20);
    // Before version 4 the header ends at offset 24, so bytes past it are never read and codePage
    // is 0.
    header->codePage = version >= 4 ? ReadLe32(bytes + 24) : 0;
}

// Offsets mirror ReadArchiveHeader. Older versions need only a 24-byte buffer because the code
// page is written only from version 4.
void WriteArchiveHeader(const ArchiveHeader& header, unsigned char* bytes)
{
    bytes[0] = kArchiveMagic0;
    bytes[1] = kArchiveMagic1;
    WriteLe16(bytes + 2, header.version);
    WriteLe32(bytes + 4, header.headSize);
    WriteLe32(bytes + 8, header.dataStartAddress);
    WriteLe32(bytes + 12, header.headAddress);
    WriteLe32(bytes + 16, header.fileTableStartAddress);
    WriteLe32(bytes + 20, header.directoryTableStartAddress);
    if (header.version >= 4) WriteLe32(bytes + 24, header.codePage);
}

// The times are 8-byte fields at offsets 8, 16 and 24. Before version 2 the 40-byte record has no
// compressed size, so pressDataSize becomes kArchiveNone, the value for an uncompressed file.
void ReadArchiveFileEntry(const unsigned char* bytes, int version, ArchiveFileEntry* entry)
{
    entry->nameAddress = ReadLe32(bytes);
    entry->attributes = ReadLe32(bytes + 4);
    entry->creationTime = ReadLe64(bytes + 8);
    entry->lastAccessTime = ReadLe64(bytes + 16);
    entry->lastWriteTime = ReadLe64(bytes + 24);
    entry->dataAddress = ReadLe32(bytes + 32);
    entry->dataSize = ReadLe32(bytes + 36);
    entry->pressDataSize = version >= 2 ? ReadLe32(bytes + 40) : kArchiveNone;
}

// Writes 44 bytes from version 2 and 40 before it, in step with ArchiveFileEntrySize.
void WriteArchiveFileEntry(const ArchiveFileEntry& entry, int version, unsigned char* bytes)
{
    WriteLe32(bytes, entry.nameAddress);
    WriteLe32(bytes + 4, entry.attributes);
    WriteLe64(bytes + 8, entry.creationTime);
    WriteLe64(bytes + 16, entry.lastAccessTime);
    WriteLe64(bytes + 24, entry.lastWriteTime);
    WriteLe32(bytes + 32, entry.dataAddress);
    WriteLe32(bytes + 36, entry.dataSize);
    if (version >= 2) WriteLe32(bytes + 40, entry.pressDataSize);
}

// Four 32-bit fields in declaration order, which fill the 16 bytes of kArchiveDirectorySize.
void ReadArchiveDirectory(const unsigned char* bytes, ArchiveDirectory* directory)
{
    directory->directoryAddress = ReadLe32(bytes);
    directory->parentDirectoryAddress = ReadLe32(bytes + 4);
    directory->fileHeadNum = ReadLe32(bytes + 8);
    directory->fileHeadAddress = ReadLe32(bytes + 12);
}

void WriteArchiveDirectory(const ArchiveDirectory& directory, unsigned char* bytes)
{
    WriteLe32(bytes, directory.directoryAddress);
    WriteLe32(bytes + 4, directory.parentDirectoryAddress);
    WriteLe32(bytes + 8, directory.fileHeadNum);
    WriteLe32(bytes + 12, directory.fileHeadAddress);
}

// ---- Character sets and names -----------------------------------------------------------

ArchiveCharset ArchiveCharsetFromCodePage(uint32_t codePage)
{
    // Any other code page, including the 0 of archives before version 4, gives the default set.
    switch (codePage) {
    case 932: return CharsetShiftJis;
    case 936: return CharsetGb2312;
    case 949: return CharsetHangul;
    case 950: return CharsetBig5;
    default: return CharsetDefault;
    }
}

// The three sets listed here take any byte with the high bit set as a lead byte. Shift-JIS and the
// default share the last case, 0x81-0x9F and 0xE0-0xFC.
bool IsArchiveLeadByte(ArchiveCharset charset, unsigned char byte)
{
    switch (charset) {
    case CharsetGb2312:
    case CharsetHangul:
    case CharsetBig5: return byte >= 0x80;
    default: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    }
}

// For "ab" in the default set, upper gets 0x41 0x42 and two zero bytes, units is (2+4)/4 = 1, and
// parity is 0x41+0x42 = 0x83. Because units x 4 is always more than length, at least one zero byte
// always follows the name.
EncodedArchiveName EncodeArchiveName(const char* name, size_t length, ArchiveCharset charset,
                                     unsigned char* upper)
{
    EncodedArchiveName result{};
    uint32_t sum = 0;
    size_t i = 0;
    while (i < length) {
        const auto b = static_cast<unsigned char>(name[i]);
        // A lead byte in the last position has no partner, so it falls through to the single-byte
        // path. A trail byte is copied and summed without case folding.
        if (IsArchiveLeadByte(charset, b) && i + 1 < length) {
            upper[i] = b;
            upper[i + 1] = static_cast<unsigned char>(name[i + 1]);
            sum += b + static_cast<unsigned char>(name[i + 1]);
            i += 2;
            continue;
        }
        const unsigned char u = (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 'a' + 'A') : b;
        upper[i] = u;
        sum += u;
        i += 1;
    }
    result.length = length;
    result.units = static_cast<uint16_t>((length + 4) / 4);
    std::memset(upper + length, 0, result.units * 4u - length);
    // The sum is kept only modulo 65536.
    result.parity = static_cast<uint16_t>(sum);
    return result;
}

// ---- Key --------------------------------------------------------------------------------

void MakeArchiveKey(const char* keyString, ArchiveKey* key)
{
    size_t length = 0;
    if (keyString != nullptr) {
        while (length < static_cast<size_t>(kArchiveKeyStringMax) && keyString[length] != '\0') ++length;
    }
    // Key byte i takes character i mod length; for "abc", positions 0, 3, 6 and 9 all take 'a'
    // before their transformations differ.
    for (int i = 0; i < kArchiveKeyBytes; ++i) {
        const unsigned char source =
            length == 0 ? kNoKeyFill : static_cast<unsigned char>(keyString[static_cast<size_t>(i) % length]);
        key->bytes[i] = TransformKeyByte(i, source);
    }
}

void MakeFallbackArchiveKey(ArchiveKey* key) { std::memset(key->bytes, kFallbackKeyByte, sizeof(key->bytes)); }

void ScrambleArchiveBytes(void* data, size_t size, const ArchiveKey& key, uint64_t keyPosition)
{
    auto* bytes = static_cast<unsigned char*>(data);
    // Starting at keyPosition mod 12 lets any region be processed on its own if the caller passes
    // its position in the stream; bytes at offset 14 start with key byte 2. XOR undoes itself, so
    // a second identical call restores the bytes.
    size_t k = static_cast<size_t>(keyPosition % kArchiveKeyBytes);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] ^= key.bytes[k];
        if (++k == kArchiveKeyBytes) k = 0;
    }
}
