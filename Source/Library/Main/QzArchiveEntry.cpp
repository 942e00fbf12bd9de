// Streams over the files inside an archive. A compressed file is decoded whole when it is
// opened (with the async flag: at its first use, after a background read of the stored
// block), so its reads and seeks are memory copies; an uncompressed file is read through,
// from the image in memory modes or from the stream's own native file.
#include <cstring>

#include "../../Platform/System/QzpThread.h"
#include "QzArchiveCompress.h"
#include "QzArchiveInternal.h"
#include "QzMemory.h"
#include "Windows/QzFileWin.h"

namespace {

constexpr int kPendingNone = 0;
constexpr int kPendingDecode = 1;      // the stored block has been read in the background
constexpr int kPendingDescramble = 2;  // plain bytes have been read in the background

// Decodes a descrambled stored block into the stream's content. The block's header must
// agree with the entry, and the decoder reads and writes only inside the real buffers.
bool DecodeStored(ArchiveEntryStream* stream, const unsigned char* block)
{
    const ArchiveFileEntry& entry = stream->entry;
    if (!CompressedBlockHeaderAgrees(block, entry)) return false;
    // Bounded by what the block's size can decode to (checked when the archive opened).
    stream->decoded = static_cast<unsigned char*>(QZ_ALLOC(entry.dataSize > 0 ? entry.dataSize : 1));
    if (stream->decoded == nullptr) return false;
    return DecodeCompressedBlockChecked(block, entry.pressDataSize, stream->decoded, entry.dataSize) ==
           static_cast<int64_t>(entry.dataSize);
}

void FinishPending(ArchiveEntryStream* stream)
{
    const ArchiveContext* archive = stream->archive;
    if (stream->pending == kPendingDecode) {
        // A short read (the file shrank since it was opened) leaves the block incomplete.
        bool sound = NativeEof(stream->file) == 0;
        if (sound) {
            ScrambleArchiveBytes(stream->stored, stream->entry.pressDataSize, archive->key,
                                 StoredArchiveKeyPosition(archive, stream->entry, 0));
            sound = DecodeStored(stream, stream->stored);
        }
        QZ_FREE(stream->stored);
        stream->stored = nullptr;
        if (!sound) stream->failed = 1;
    } else if (stream->pending == kPendingDescramble) {
        ScrambleArchiveBytes(stream->pendingDestination, stream->pendingLength, archive->key,
                             StoredArchiveKeyPosition(archive, stream->entry, stream->pendingOffset));
    }
    stream->pending = kPendingNone;
}

void CompletePending(ArchiveEntryStream* stream)
{
    if (stream->pending == kPendingNone) return;
    while (NativeIdleCheck(stream->file) == 0) qzp::Sleep(1);
    FinishPending(stream);
}

bool SeekNative(StreamValue file, uint64_t offset)
{
    if (offset > 0x7FFFFFFFu) return false;  // the native seek takes an int offset
    return NativeTell64(file) == static_cast<int64_t>(offset) || NativeSeek(file, static_cast<int>(offset), 0) == 0;
}

// The compressed file's content, now or (async, file mode) after a background read.
bool PrepareCompressed(ArchiveEntryStream* stream)
{
    const ArchiveContext* archive = stream->archive;
    const ArchiveFileEntry& entry = stream->entry;
    const uint64_t offset = StoredArchiveOffset(archive, entry);
    if (archive->imageInMemory != 0) return DecodeStored(stream, archive->image + offset);

    // The stored size was checked against the archive file when it opened.
    stream->stored = static_cast<unsigned char*>(QZ_ALLOC(entry.pressDataSize));
    if (stream->stored == nullptr) return false;
    if (stream->async != 0) {
        if (!SeekNative(stream->file, offset)) return false;
        if (NativeRead(stream->stored, 1, entry.pressDataSize, stream->file) != entry.pressDataSize) return false;
        stream->pending = kPendingDecode;
        return true;
    }
    if (!ReadArchiveFileAt(stream->file, offset, stream->stored, entry.pressDataSize)) return false;
    ScrambleArchiveBytes(stream->stored, entry.pressDataSize, archive->key, StoredArchiveKeyPosition(archive, entry, 0));
    const bool decoded = DecodeStored(stream, stream->stored);
    QZ_FREE(stream->stored);
    stream->stored = nullptr;
    return decoded;
}

void ReleaseStream(ArchiveEntryStream* stream)
{
    if (stream->file != 0) {
        while (NativeIdleCheck(stream->file) == 0) qzp::Sleep(1);
        NativeClose(stream->file);
    }
    QZ_FREE(stream->decoded);
    QZ_FREE(stream->stored);
    *stream = ArchiveEntryStream{};
}

}  // namespace

int OpenArchiveEntry(ArchiveEntryStream* stream, ArchiveContext* archive, const char* innerPath, int async)
{
    if (stream == nullptr) return -1;
    *stream = ArchiveEntryStream{};
    if (archive == nullptr || archive->open == 0 || WaitArchivePreload(archive) != 0) return -1;
    if (FindArchiveEntry(archive, innerPath, &stream->entry) != 0) return -1;
    stream->archive = archive;
    stream->async = async != 0 ? 1 : 0;
    // File mode reads through a native file of the stream's own; with the async flag its
    // reads complete in the background.
    if (archive->imageInMemory == 0) {
        stream->file = NativeOpen(archive->path, 0, 1, stream->async);
        if (stream->file == 0) {
            *stream = ArchiveEntryStream{};
            return -1;
        }
    }
    if (IsCompressedArchiveEntry(archive, stream->entry) && !PrepareCompressed(stream)) {
        ReleaseStream(stream);
        return -1;
    }
    return 0;
}

size_t ReadArchiveEntry(ArchiveEntryStream* stream, void* buffer, size_t length)
{
    if (stream == nullptr || stream->archive == nullptr || buffer == nullptr) return 0;
    CompletePending(stream);
    if (stream->failed != 0 || stream->eof != 0) return 0;
    const uint32_t size = stream->entry.dataSize;
    if (stream->position >= size) {
        stream->eof = 1;
        return 0;
    }
    const uint32_t remaining = size - stream->position;
    size_t count = length < remaining ? length : remaining;
    const ArchiveContext* archive = stream->archive;
    if (stream->decoded != nullptr) {
        std::memcpy(buffer, stream->decoded + stream->position, count);
    } else if (archive->imageInMemory != 0) {
        std::memcpy(buffer, archive->image + StoredArchiveOffset(archive, stream->entry) + stream->position, count);
    } else {
        const uint64_t offset = StoredArchiveOffset(archive, stream->entry) + stream->position;
        if (!SeekNative(stream->file, offset)) return 0;
        count = NativeRead(buffer, 1, count, stream->file);
        if (stream->async != 0) {
            stream->pending = kPendingDescramble;
            stream->pendingDestination = static_cast<unsigned char*>(buffer);
            stream->pendingLength = static_cast<uint32_t>(count);
            stream->pendingOffset = stream->position;
        } else {
            ScrambleArchiveBytes(buffer, count, archive->key,
                                 StoredArchiveKeyPosition(archive, stream->entry, stream->position));
        }
    }
    stream->position += static_cast<uint32_t>(count);
    stream->eof = 0;
    return count;
}

int SeekArchiveEntry(ArchiveEntryStream* stream, int64_t offset, int origin)
{
    if (stream == nullptr || stream->archive == nullptr) return -1;
    CompletePending(stream);
    const int64_t size = stream->entry.dataSize;
    int64_t target = offset;
    if (origin == 1) target += stream->position;
    else if (origin == 2) target += size;
    if (target < 0) target = 0;
    if (target > size) target = size;
    stream->position = static_cast<uint32_t>(target);
    stream->eof = 0;
    return 0;
}

int64_t TellArchiveEntry(ArchiveEntryStream* stream)
{
    if (stream == nullptr || stream->archive == nullptr) return -1;
    return stream->position;
}

int ArchiveEntryEof(ArchiveEntryStream* stream)
{
    if (stream == nullptr || stream->archive == nullptr) return -1;
    return stream->eof != 0 ? -1 : 0;
}

int ArchiveEntryIdleCheck(ArchiveEntryStream* stream)
{
    if (stream == nullptr || stream->archive == nullptr) return 1;
    if (stream->async == 0 || stream->pending == kPendingNone) return 1;
    if (NativeIdleCheck(stream->file) == 0) return 0;
    FinishPending(stream);
    return 1;
}

int EndArchiveEntry(ArchiveEntryStream* stream)
{
    if (stream == nullptr || stream->archive == nullptr) return -1;
    CompletePending(stream);
    ReleaseStream(stream);
    return 0;
}
