// The engine's archive file format: the records as they lie in the file, the 12-byte
// scrambling key, and the name encoding that lookups compare. Shared by the reader and by
// the packer (tools/qzapack), so that both speak exactly the same bytes.
//
// Every integer is little-endian. The header sits at offset 0; the header block (name table,
// file table, directory table) at `headAddress`; the stored file bytes from
// `dataStartAddress`.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Layout -----------------------------------------------------------------------------
constexpr int kArchiveNewestVersion = 5;
constexpr unsigned char kArchiveMagic0 = 0x51;  // 'Q'
constexpr unsigned char kArchiveMagic1 = 0x5A;  // 'Z'
constexpr uint32_t kArchiveNone = 0xFFFFFFFFu;   // no parent; an uncompressed file
constexpr uint32_t kArchiveDirectoryAttribute = 0x10;
constexpr size_t kArchiveDirectorySize = 16;

// 24 bytes for versions 0-3, 28 (with the code page) for 4 and 5.
constexpr size_t ArchiveHeaderSize(int version) { return version >= 4 ? 28 : 24; }
// 40 bytes for versions 0 and 1, 44 (with the compressed size) from version 2.
constexpr size_t ArchiveFileEntrySize(int version) { return version >= 2 ? 44 : 40; }

struct ArchiveHeader {
    uint16_t version;
    uint32_t headSize;
    uint32_t dataStartAddress;
    uint32_t headAddress;
    uint32_t fileTableStartAddress;
    uint32_t directoryTableStartAddress;
    uint32_t codePage;  // 0 before version 4
};

struct ArchiveFileEntry {
    uint32_t nameAddress;
    uint32_t attributes;
    uint64_t creationTime;    // FILETIME
    uint64_t lastAccessTime;  // FILETIME
    uint64_t lastWriteTime;   // FILETIME
    uint32_t dataAddress;     // file: from dataStartAddress; directory: in the directory table
    uint32_t dataSize;
    uint32_t pressDataSize;   // kArchiveNone when stored uncompressed (and before version 2)
};

struct ArchiveDirectory {
    uint32_t directoryAddress;        // its own entry in the file table
    uint32_t parentDirectoryAddress;  // in the directory table; kArchiveNone for the root
    uint32_t fileHeadNum;
    uint32_t fileHeadAddress;         // first entry in the file table; the rest follow
};

// Little-endian readers and writers of the records. Readers take the record's bytes (at
// least its size for the version); writers fill exactly that many.
uint16_t ReadLe16(const unsigned char* p);
uint32_t ReadLe32(const unsigned char* p);
uint64_t ReadLe64(const unsigned char* p);
void WriteLe16(unsigned char* p, uint16_t value);
void WriteLe32(unsigned char* p, uint32_t value);
void WriteLe64(unsigned char* p, uint64_t value);

void ReadArchiveHeader(const unsigned char* bytes, int version, ArchiveHeader* header);
void WriteArchiveHeader(const ArchiveHeader& header, unsigned char* bytes);  // magic included
void ReadArchiveFileEntry(const unsigned char* bytes, int version, ArchiveFileEntry* entry);
void WriteArchiveFileEntry(const ArchiveFileEntry& entry, int version, unsigned char* bytes);
void ReadArchiveDirectory(const unsigned char* bytes, ArchiveDirectory* directory);
void WriteArchiveDirectory(const ArchiveDirectory& directory, unsigned char* bytes);

// ---- Character sets of names ------------------------------------------------------------
enum ArchiveCharset {
    CharsetDefault = 0,
    CharsetShiftJis,
    CharsetGb2312,
    CharsetHangul,
    CharsetBig5,
};

// 932, 936, 949 and 950 pick their sets; anything else (and every archive before version 4)
// is the default set, which shares Shift-JIS's lead bytes.
ArchiveCharset ArchiveCharsetFromCodePage(uint32_t codePage);
bool IsArchiveLeadByte(ArchiveCharset charset, unsigned char byte);

// ---- Names ------------------------------------------------------------------------------
// A name entry: units (2 bytes), parity (2 bytes), the upper-case copy and the stored
// spelling, each units x 4 bytes and zero-padded with at least one zero byte.
constexpr size_t kArchiveNameEntryHead = 4;

struct EncodedArchiveName {
    uint16_t units;   // (length + 4) / 4
    uint16_t parity;  // 16-bit sum of the upper-case bytes
    size_t length;    // bytes of the name, without padding
};

// Encodes `name` (length bytes) for comparison: a-z become A-Z, a lead byte and the byte
// after it are copied as they are. `upper` gets units x 4 bytes (padding zeroed); it must
// hold at least length + 4 bytes. Returns the units, parity and length.
EncodedArchiveName EncodeArchiveName(const char* name, size_t length, ArchiveCharset charset,
                                     unsigned char* upper);

// ---- Key and scrambling -----------------------------------------------------------------
constexpr int kArchiveKeyBytes = 12;
// Characters of the key string that count; the rest are ignored.
constexpr int kArchiveKeyStringMax = 12;

struct ArchiveKey {
    unsigned char bytes[kArchiveKeyBytes];
};

// The key of a key string; null or empty gives the key of "no key".
void MakeArchiveKey(const char* keyString, ArchiveKey* key);
// The key tried when the one from the key string does not give the magic.
void MakeFallbackArchiveKey(ArchiveKey* key);

// XORs `size` bytes with the key, byte i with key byte (keyPosition + i) mod 12. The same
// call scrambles and descrambles.
void ScrambleArchiveBytes(void* data, size_t size, const ArchiveKey& key, uint64_t keyPosition);
