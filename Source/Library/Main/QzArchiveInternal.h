// Helpers shared by the archive reader's units: checked views of the header block, the
// extents of stored bytes and their key positions, and reads from the archive file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QzArchive.h"

// A name entry seen through the header block: both copies lie inside the name table and end
// with a zero byte, so they can be read as C strings.
struct ArchiveNameView {
    uint16_t units;
    uint16_t parity;
    const unsigned char* upper;   // units x 4 bytes
    const unsigned char* stored;  // units x 4 bytes
};

bool ReadArchiveName(const ArchiveContext* context, uint32_t nameAddress, ArchiveNameView* name);
bool ReadArchiveDirectoryAt(const ArchiveContext* context, uint32_t offset, ArchiveDirectory* directory);
bool ReadArchiveEntryAt(const ArchiveContext* context, uint64_t offset, ArchiveFileEntry* entry);

// Whether an entry is a directory, and whether a file is stored compressed.
inline bool IsArchiveDirectoryEntry(const ArchiveFileEntry& entry)
{
    return (entry.attributes & kArchiveDirectoryAttribute) != 0;
}
bool IsCompressedArchiveEntry(const ArchiveContext* context, const ArchiveFileEntry& entry);
// Bytes a file occupies in the data area: the compressed block or the plain content.
uint32_t StoredArchiveSize(const ArchiveContext* context, const ArchiveFileEntry& entry);
// Offset of a file's stored bytes from the start of the archive.
uint64_t StoredArchiveOffset(const ArchiveContext* context, const ArchiveFileEntry& entry);
// Key position of byte `offset` of a file's stored bytes.
uint64_t StoredArchiveKeyPosition(const ArchiveContext* context, const ArchiveFileEntry& entry, uint64_t offset);
// A compressed block's header agrees with its entry: block size = the stored size, decoded
// size = the content size, and that content can come out of a block of that size.
bool CompressedBlockHeaderAgrees(const unsigned char* block, const ArchiveFileEntry& entry);

// Walks the whole directory tree from the root, checking every record on the way: the
// directories and their entry ranges, the names, no directory reached twice, the stored
// bytes of every file inside the archive. Calls `visit` (may be null) for each file.
// False at the first defect.
bool WalkArchiveTree(const ArchiveContext* context,
                     void (*visit)(const ArchiveContext* context, const ArchiveFileEntry& entry, void* user),
                     void* user);

// The entry named `name` (length bytes) in the directory at `directory`, among directories
// or among files: true with `entry` filled.
bool FindInArchiveDirectory(const ArchiveContext* context, uint32_t directory, const char* name, size_t length,
                            bool wantDirectory, ArchiveFileEntry* entry);
// The directory reached by walking `path` (components split at "\" and "/") from the
// current directory: true with its offset in the directory table.
bool ResolveArchiveDirectory(const ArchiveContext* context, const char* path, size_t length, uint32_t* directory);

// Upper-cases ASCII letters in place, leaving double-byte characters whole.
void UpperCaseArchiveText(char* text, ArchiveCharset charset);

// Reads `size` bytes at `offset` of a synchronous native file: true when all arrived.
bool ReadArchiveFileAt(StreamValue file, uint64_t offset, void* buffer, size_t size);
