// Opening and closing archives in their three source modes: the archive file read on demand,
// the whole file preloaded into an owned image (perhaps in the background), and an image in
// the caller's memory that is descrambled in place and given back as it came.
#include <cstring>

#include "../../Platform/System/QzpThread.h"
#include "QzArchiveInternal.h"
#include "QzMemory.h"
#include "Windows/QzFileWin.h"

namespace {

constexpr size_t kMagicBytes = 8;  // magic, version and headSize: what the key is tried on
constexpr size_t kLargestHeader = 28;

// The key whose descrambling of the first bytes gives the magic: the key string's, else the
// fall-back key. False when neither does.
bool ChooseKey(const unsigned char* scrambled, const char* keyString, ArchiveKey* key)
{
    unsigned char probe[kMagicBytes];
    MakeArchiveKey(keyString, key);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) MakeFallbackArchiveKey(key);
        std::memcpy(probe, scrambled, kMagicBytes);
        ScrambleArchiveBytes(probe, kMagicBytes, *key, 0);
        if (probe[0] == kArchiveMagic0 && probe[1] == kArchiveMagic1) return true;
    }
    return false;
}

// Takes the descrambled header and checks it against the archive's size: the header block
// lies inside the archive, holds the root directory, and its tables start inside it.
bool TakeHeader(ArchiveContext* context, const unsigned char* bytes)
{
    const int version = ReadLe16(bytes + 2);
    ReadArchiveHeader(bytes, version, &context->header);
    context->charset = version >= 4 ? ArchiveCharsetFromCodePage(context->header.codePage) : CharsetDefault;
    const ArchiveHeader& header = context->header;
    const uint64_t headEnd = static_cast<uint64_t>(header.headAddress) + header.headSize;
    if (headEnd > context->archiveSize || header.dataStartAddress > context->archiveSize) return false;
    if (header.headSize < kArchiveDirectorySize) return false;
    return header.fileTableStartAddress <= header.headSize && header.directoryTableStartAddress <= header.headSize;
}

// The three tables inside the header block. Each runs from its start to the next table's
// start, or to the end of the block: whatever order the writer chose.
void PlaceTables(ArchiveContext* context)
{
    const uint32_t starts[3] = {0, context->header.fileTableStartAddress, context->header.directoryTableStartAddress};
    uint32_t sizes[3];
    for (int i = 0; i < 3; ++i) {
        uint32_t end = context->header.headSize;
        for (int j = 0; j < 3; ++j) {
            if (starts[j] > starts[i] && starts[j] < end) end = starts[j];
        }
        sizes[i] = end - starts[i];
    }
    context->nameTable = context->headBlock;
    context->nameTableSize = sizes[0];
    context->fileTable = context->headBlock + starts[1];
    context->fileTableSize = sizes[1];
    context->directoryTable = context->headBlock + starts[2];
    context->directoryTableSize = sizes[2];
    context->currentDirectory = 0;
}

void ScrambleStored(const ArchiveContext* context, const ArchiveFileEntry& entry, void*)
{
    ScrambleArchiveBytes(context->image + StoredArchiveOffset(context, entry), StoredArchiveSize(context, entry),
                         context->key, StoredArchiveKeyPosition(context, entry, 0));
}

// Descrambles (or scrambles again) the file bytes of an image: versions 0-4 as one stream
// from position 0, version 5 file by file.
void ScrambleImage(const ArchiveContext* context)
{
    if (context->header.version < 5) {
        ScrambleArchiveBytes(context->image, static_cast<size_t>(context->archiveSize), context->key, 0);
    } else {
        WalkArchiveTree(context, ScrambleStored, nullptr);
    }
}

// Frees what an owned context holds (file and preload modes).
void ReleaseOwned(ArchiveContext* context)
{
    if (context->preloadFile != 0) {
        // The worker may still be writing into the image.
        while (NativeIdleCheck(context->preloadFile) == 0) qzp::Sleep(0);
        NativeClose(context->preloadFile);
    }
    if (context->file != 0) NativeClose(context->file);
    QZ_FREE(context->image);
    QZ_FREE(context->headBlock);
    *context = ArchiveContext{};
}

// A background preload has read everything it will: close its file, check that every byte
// arrived, descramble. Called under the archive layer's lock.
void FinishPreload(ArchiveContext* context)
{
    if (NativeEof(context->preloadFile) != 0) context->broken = 1;
    NativeClose(context->preloadFile);
    context->preloadFile = 0;
    if (context->broken == 0) ScrambleImage(context);
    __atomic_store_n(&context->preloadPending, 0, __ATOMIC_RELEASE);
}

bool PreloadPending(ArchiveContext* context) { return __atomic_load_n(&context->preloadPending, __ATOMIC_ACQUIRE) != 0; }

// File and preload modes once the native file is open (the context owns it from here;
// ReleaseOwned closes it on failure). False on any defect.
bool OpenFromFile(ArchiveContext* context, StreamValue file, int preload, int async, const char* keyString)
{
    context->file = file;
    const int64_t size = NativeSize64(file);
    if (size < static_cast<int64_t>(kMagicBytes) || static_cast<uint64_t>(size) > SIZE_MAX) return false;
    context->archiveSize = static_cast<uint64_t>(size);

    unsigned char header[kLargestHeader];
    if (!ReadArchiveFileAt(file, 0, header, kMagicBytes) || !ChooseKey(header, keyString, &context->key)) return false;
    ScrambleArchiveBytes(header, kMagicBytes, context->key, 0);
    const int version = ReadLe16(header + 2);
    if (version > kArchiveNewestVersion) return false;
    const size_t headerSize = ArchiveHeaderSize(version);
    if (!ReadArchiveFileAt(file, kMagicBytes, header + kMagicBytes, headerSize - kMagicBytes)) return false;
    ScrambleArchiveBytes(header + kMagicBytes, headerSize - kMagicBytes, context->key, kMagicBytes);
    if (!TakeHeader(context, header)) return false;

    // The block's size has been checked against the file, so this allocation is backed by
    // bytes that are really there.
    const uint32_t headSize = context->header.headSize;
    context->headBlock = static_cast<unsigned char*>(QZ_ALLOC(headSize));
    if (context->headBlock == nullptr) return false;
    if (!ReadArchiveFileAt(file, context->header.headAddress, context->headBlock, headSize)) return false;
    ScrambleArchiveBytes(context->headBlock, headSize, context->key, version >= 5 ? 0 : context->header.headAddress);
    PlaceTables(context);
    if (!WalkArchiveTree(context, nullptr, nullptr)) return false;

    if (preload == 0) return true;
    context->image = static_cast<unsigned char*>(QZ_ALLOC(static_cast<size_t>(size)));
    if (context->image == nullptr) return false;
    context->imageInMemory = 1;
    if (async == 0) {
        if (!ReadArchiveFileAt(file, 0, context->image, static_cast<size_t>(size))) return false;
        NativeClose(file);
        context->file = 0;
        ScrambleImage(context);
        return true;
    }
    // In the background: a file of its own with a worker that reads the whole image.
    NativeClose(file);
    context->file = 0;
    context->preloadFile = NativeOpen(context->path, 0, 1, 1);
    if (context->preloadFile == 0) return false;
    if (NativeRead(context->image, 1, static_cast<size_t>(size), context->preloadFile) != static_cast<size_t>(size)) {
        return false;
    }
    context->preloadPending = 1;
    return true;
}

}  // namespace

int OpenArchiveFile(ArchiveContext* context, const char* path, int preload, int async, const char* keyString)
{
    if (context == nullptr || context->open != 0 || path == nullptr) return -1;
    const size_t pathLength = std::strlen(path);
    if (pathLength >= sizeof(context->path)) return -1;
    ArchiveContext opened{};
    std::memcpy(opened.path, path, pathLength + 1);
    const StreamValue file = NativeOpen(path, 0, 1, 0);
    if (file == 0) return -1;
    if (!OpenFromFile(&opened, file, preload, async, keyString)) {
        ReleaseOwned(&opened);
        return -1;
    }
    opened.open = 1;
    *context = opened;
    return 0;
}

int OpenArchiveFromMemory(ArchiveContext* context, void* image, size_t imageSize, const char* keyString)
{
    if (context == nullptr || context->open != 0 || image == nullptr || imageSize < kMagicBytes) return -1;
    auto* bytes = static_cast<unsigned char*>(image);
    ArchiveContext opened{};
    if (!ChooseKey(bytes, keyString, &opened.key)) return -1;
    unsigned char header[kLargestHeader];
    std::memcpy(header, bytes, kMagicBytes);
    ScrambleArchiveBytes(header, kMagicBytes, opened.key, 0);
    const int version = ReadLe16(header + 2);
    if (version > kArchiveNewestVersion) return -1;
    const size_t headerSize = ArchiveHeaderSize(version);
    if (imageSize < headerSize) return -1;
    std::memcpy(header, bytes, headerSize);
    ScrambleArchiveBytes(header, headerSize, opened.key, 0);
    opened.archiveSize = imageSize;
    if (!TakeHeader(&opened, header)) return -1;

    opened.image = bytes;
    opened.headBlock = bytes + opened.header.headAddress;
    PlaceTables(&opened);
    if (version < 5) {
        ScrambleArchiveBytes(bytes, imageSize, opened.key, 0);
        if (!WalkArchiveTree(&opened, nullptr, nullptr)) {
            ScrambleArchiveBytes(bytes, imageSize, opened.key, 0);
            return -1;
        }
    } else {
        ScrambleArchiveBytes(opened.headBlock, opened.header.headSize, opened.key, 0);
        if (!WalkArchiveTree(&opened, nullptr, nullptr)) {
            ScrambleArchiveBytes(opened.headBlock, opened.header.headSize, opened.key, 0);
            return -1;
        }
        WalkArchiveTree(&opened, ScrambleStored, nullptr);
    }
    opened.imageInMemory = 1;
    opened.imageOwnedByCaller = 1;
    opened.open = 1;
    *context = opened;
    return 0;
}

int CloseArchive(ArchiveContext* context)
{
    if (context == nullptr || context->open == 0) return -1;
    if (context->imageOwnedByCaller == 0) {
        ReleaseOwned(context);
        return 0;
    }
    // The caller's image goes back to the bytes it had: the same regions scrambled again.
    if (context->header.version < 5) {
        ScrambleArchiveBytes(context->image, static_cast<size_t>(context->archiveSize), context->key, 0);
    } else {
        WalkArchiveTree(context, ScrambleStored, nullptr);
        ScrambleArchiveBytes(context->headBlock, context->header.headSize, context->key, 0);
    }
    *context = ArchiveContext{};
    return 0;
}

int WaitArchivePreload(ArchiveContext* context)
{
    if (PreloadPending(context)) {
        EnterArchiveLock();
        if (PreloadPending(context)) {
            while (NativeIdleCheck(context->preloadFile) == 0) qzp::Sleep(0);
            FinishPreload(context);
        }
        LeaveArchiveLock();
    }
    return context->broken != 0 ? -1 : 0;
}

int IsArchivePreloadDone(ArchiveContext* context)
{
    if (!PreloadPending(context)) return 1;
    EnterArchiveLock();
    if (PreloadPending(context) && NativeIdleCheck(context->preloadFile) != 0) FinishPreload(context);
    LeaveArchiveLock();
    return PreloadPending(context) ? 0 : 1;
}

void* GetArchiveImage(ArchiveContext* context)
{
    if (context == nullptr || context->open == 0 || WaitArchivePreload(context) != 0) return nullptr;
    return context->imageInMemory != 0 ? context->image : nullptr;
}

int GetArchiveFileLocation(ArchiveContext* context, const char* innerPath, uint64_t* offset, uint64_t* size)
{
    ArchiveFileEntry entry;
    if (FindArchiveEntry(context, innerPath, &entry) != 0) return -1;
    if (offset != nullptr) *offset = StoredArchiveOffset(context, entry);
    if (size != nullptr) *size = entry.dataSize;
    return 0;
}
