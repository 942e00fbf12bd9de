// The archive's directory tree: checked reads of its records, the walk that proves the tree
// sound when an archive opens, and the lookups of names along a path.
#include <cstring>

#include "QzArchiveCompress.h"
#include "QzArchiveInternal.h"
#include "QzMemory.h"
#include "Windows/QzFileWin.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The most content a compressed block of `tokenBytes` token bytes can decode to: the
// richest token, four bytes (escape, code, extension, one distance byte), makes 8195 bytes.
constexpr uint64_t kMostDecodedPerTokenByte = 2049;

}  // namespace

// ---- Records ----------------------------------------------------------------------------

bool ReadArchiveName(const ArchiveContext* context, uint32_t nameAddress, ArchiveNameView* name)
{
    const uint64_t tableSize = context->nameTableSize;
    if (static_cast<uint64_t>(nameAddress) + kArchiveNameEntryHead > tableSize) return false;
    const unsigned char* head = context->nameTable + nameAddress;
    const uint16_t units = ReadLe16(head);
    const uint64_t copyBytes = static_cast<uint64_t>(units) * 4;
    if (units == 0 || nameAddress + kArchiveNameEntryHead + 2 * copyBytes > tableSize) return false;
    name->units = units;
    name->parity = ReadLe16(head + 2);
    name->upper = head + kArchiveNameEntryHead;
    name->stored = name->upper + copyBytes;
    // Both copies are padded with at least one zero byte.
    return name->upper[copyBytes - 1] == 0 && name->stored[copyBytes - 1] == 0;
}

bool ReadArchiveDirectoryAt(const ArchiveContext* context, uint32_t offset, ArchiveDirectory* directory)
{
    if (static_cast<uint64_t>(offset) + kArchiveDirectorySize > context->directoryTableSize) return false;
    ReadArchiveDirectory(context->directoryTable + offset, directory);
    return true;
}

bool ReadArchiveEntryAt(const ArchiveContext* context, uint64_t offset, ArchiveFileEntry* entry)
{
    const int version = context->header.version;
    if (offset + ArchiveFileEntrySize(version) > context->fileTableSize) return false;
    ReadArchiveFileEntry(context->fileTable + offset, version, entry);
    return true;
}

bool IsCompressedArchiveEntry(const ArchiveContext* context, const ArchiveFileEntry& entry)
{
    return context->header.version >= 2 && entry.pressDataSize != kArchiveNone;
}

uint32_t StoredArchiveSize(const ArchiveContext* context, const ArchiveFileEntry& entry)
{
    return IsCompressedArchiveEntry(context, entry) ? entry.pressDataSize : entry.dataSize;
}

uint64_t StoredArchiveOffset(const ArchiveContext* context, const ArchiveFileEntry& entry)
{
    return static_cast<uint64_t>(context->header.dataStartAddress) + entry.dataAddress;
}

uint64_t StoredArchiveKeyPosition(const ArchiveContext* context, const ArchiveFileEntry& entry, uint64_t offset)
{
    // Version 5 scrambles each file's stored bytes as a stream of its own starting at the
    // content size; older versions scramble the whole file as one stream.
    if (context->header.version >= 5) return static_cast<uint64_t>(entry.dataSize) + offset;
    return StoredArchiveOffset(context, entry) + offset;
}

bool CompressedBlockHeaderAgrees(const unsigned char* block, const ArchiveFileEntry& entry)
{
    return ReadLe32(block) == entry.dataSize && ReadLe32(block + 4) == entry.pressDataSize;
}

// ---- The walk ---------------------------------------------------------------------------

namespace {

// A file's stored bytes lie inside the data area; a compressed block has room for its header
// and can decode to the content size it claims.
bool StoredExtentValid(const ArchiveContext* context, const ArchiveFileEntry& entry)
{
    const uint64_t start = StoredArchiveOffset(context, entry);
    const uint64_t size = StoredArchiveSize(context, entry);
    if (start > context->archiveSize || size > context->archiveSize - start) return false;
    // Stored bytes never share room with the header block: descrambling them in place (an
    // image in memory) must leave the tables as they were checked.
    const uint64_t headStart = context->header.headAddress;
    const uint64_t headEnd = headStart + context->header.headSize;
    if (size > 0 && start < headEnd && headStart < start + size) return false;
    if (!IsCompressedArchiveEntry(context, entry)) return true;
    if (entry.pressDataSize < kCompressedBlockHeader) return false;
    const uint64_t tokenBytes = entry.pressDataSize - kCompressedBlockHeader;
    return entry.dataSize <= tokenBytes * kMostDecodedPerTokenByte;
}

}  // namespace

bool WalkArchiveTree(const ArchiveContext* context,
                     void (*visit)(const ArchiveContext* context, const ArchiveFileEntry& entry, void* user),
                     void* user)
{
    // Directory records are 16-byte slots of the directory table; each may be reached once.
    const uint32_t slots = context->directoryTableSize / kArchiveDirectorySize;
    if (slots == 0) return false;
    auto* seen = static_cast<unsigned char*>(QZ_CALLOC(slots));
    auto* pending = static_cast<uint32_t*>(QZ_ALLOC(static_cast<size_t>(slots) * sizeof(uint32_t)));
    bool sound = seen != nullptr && pending != nullptr;
    int pendingCount = 0;
    if (sound) {
        seen[0] = 1;
        pending[pendingCount++] = 0;
    }
    const uint64_t entrySize = ArchiveFileEntrySize(context->header.version);
    // Entries belong to one directory each, so the lists together hold at most the table.
    uint64_t listedBudget = context->fileTableSize / entrySize;

    while (sound && pendingCount > 0) {
        const uint32_t directoryOffset = pending[--pendingCount];
        ArchiveDirectory directory;
        if (!ReadArchiveDirectoryAt(context, directoryOffset, &directory) || directory.fileHeadNum > listedBudget) {
            sound = false;
            break;
        }
        listedBudget -= directory.fileHeadNum;
        for (uint32_t i = 0; sound && i < directory.fileHeadNum; ++i) {
            ArchiveFileEntry entry;
            ArchiveNameView name;
            if (!ReadArchiveEntryAt(context, directory.fileHeadAddress + i * entrySize, &entry) ||
                !ReadArchiveName(context, entry.nameAddress, &name)) {
                sound = false;
                break;
            }
            if (IsArchiveDirectoryEntry(entry)) {
                const uint32_t slot = entry.dataAddress / kArchiveDirectorySize;
                if (entry.dataAddress % kArchiveDirectorySize != 0 || slot >= slots || seen[slot] != 0) {
                    sound = false;
                    break;
                }
                seen[slot] = 1;
                pending[pendingCount++] = entry.dataAddress;
            } else if (!StoredExtentValid(context, entry)) {
                sound = false;
            } else if (visit != nullptr) {
                visit(context, entry, user);
            }
        }
    }
    QZ_FREE(pending);
    QZ_FREE(seen);
    return sound;
}

// ---- Lookups ----------------------------------------------------------------------------

bool FindInArchiveDirectory(const ArchiveContext* context, uint32_t directoryOffset, const char* name, size_t length,
                            bool wantDirectory, ArchiveFileEntry* entry)
{
    if (length == 0 || length >= kFilePathBytes) return false;
    unsigned char upper[kFilePathBytes + 4];
    const EncodedArchiveName encoded = EncodeArchiveName(name, length, context->charset, upper);
    ArchiveDirectory directory;
    if (!ReadArchiveDirectoryAt(context, directoryOffset, &directory)) return false;
    const uint64_t entrySize = ArchiveFileEntrySize(context->header.version);
    for (uint32_t i = 0; i < directory.fileHeadNum; ++i) {
        ArchiveFileEntry candidate;
        ArchiveNameView stored;
        if (!ReadArchiveEntryAt(context, directory.fileHeadAddress + i * entrySize, &candidate)) return false;
        if (IsArchiveDirectoryEntry(candidate) != wantDirectory) continue;
        if (!ReadArchiveName(context, candidate.nameAddress, &stored)) return false;
        if (stored.units != encoded.units || stored.parity != encoded.parity) continue;
        if (std::memcmp(stored.upper, upper, encoded.units * 4u) != 0) continue;
        *entry = candidate;
        return true;
    }
    return false;
}

bool ResolveArchiveDirectory(const ArchiveContext* context, const char* path, size_t length, uint32_t* directory)
{
    uint32_t current = context->currentDirectory;
    size_t i = 0;
    // A leading separator goes to the root.
    if (length > 0 && IsSeparator(path[0])) {
        current = 0;
        i = 1;
    }
    while (i < length) {
        const size_t start = i;
        while (i < length && !IsSeparator(path[i])) {
            if (IsArchiveLeadByte(context->charset, static_cast<unsigned char>(path[i])) && i + 1 < length) ++i;
            ++i;
        }
        ArchiveFileEntry entry;
        if (!FindInArchiveDirectory(context, current, path + start, i - start, true, &entry)) return false;
        current = entry.dataAddress;
        ++i;  // past the separator
    }
    *directory = current;
    return true;
}

int FindArchiveEntry(ArchiveContext* context, const char* innerPath, ArchiveFileEntry* entry)
{
    if (context == nullptr || context->open == 0 || innerPath == nullptr) return -1;
    if (WaitArchivePreload(context) != 0) return -1;
    // The last component names the file; everything before it the directories.
    const size_t length = std::strlen(innerPath);
    size_t nameStart = 0;
    for (size_t i = 0; i < length; ++i) {
        if (IsArchiveLeadByte(context->charset, static_cast<unsigned char>(innerPath[i])) && i + 1 < length) {
            ++i;
            continue;
        }
        if (IsSeparator(innerPath[i])) nameStart = i + 1;
    }
    uint32_t directory = 0;
    if (!ResolveArchiveDirectory(context, innerPath, nameStart > 0 ? nameStart - 1 : 0, &directory)) return -1;
    // "\name" has an empty directory part that still means the root.
    if (nameStart == 1) directory = 0;
    return FindInArchiveDirectory(context, directory, innerPath + nameStart, length - nameStart, false, entry) ? 0
                                                                                                               : -1;
}

void UpperCaseArchiveText(char* text, ArchiveCharset charset)
{
    for (char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (IsArchiveLeadByte(charset, c) && p[1] != '\0') {
            ++p;
            continue;
        }
        if (c >= 'a' && c <= 'z') *p = static_cast<char>(c - 'a' + 'A');
    }
}

bool ReadArchiveFileAt(StreamValue file, uint64_t offset, void* buffer, size_t size)
{
    if (offset > 0x7FFFFFFFu) return false;  // the native seek takes an int offset
    if (NativeSeek(file, static_cast<int>(offset), 0) != 0) return false;
    return size == 0 || NativeRead(buffer, 1, size, file) == size;
}
