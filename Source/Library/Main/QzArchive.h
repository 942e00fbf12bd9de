// The archive reader: opened archives in their three source modes (file on disk, whole
// archive preloaded into memory, archive image in the caller's memory), the cache of open
// archives that the archive-aware file set uses, streams over the files inside an archive
// and directory searches in it. Internal entry points; the calls a game makes are in QzLib.h.
//
// Everything read from an archive is distrusted: every offset and size is checked against
// the header block, the image or the file before it is used, and nothing is allocated for a
// size the file merely claims. A malformed archive fails to open (-1), a malformed entry
// fails to open as a stream (-1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "QzArchiveFormat.h"
#include "QzFile.h"

constexpr int kArchiveCacheSlots = 4096;
constexpr int kArchiveCachePathBytes = 256;

// ---- One opened archive -----------------------------------------------------------------
// Zero-initialised means empty. A context is used by one opener; the cache's contexts are
// shared and guarded by the archive layer's lock where they change.
struct ArchiveContext {
    ArchiveHeader header;
    ArchiveCharset charset;          // from header.codePage
    unsigned char* headBlock;        // owned copy (file and preload modes) or inside the image
    const unsigned char* nameTable;  // the three tables inside headBlock, with their sizes
    const unsigned char* fileTable;
    const unsigned char* directoryTable;
    uint32_t nameTableSize;
    uint32_t fileTableSize;
    uint32_t directoryTableSize;
    uint32_t currentDirectory;       // offset in the directory table; always the root (0)
    StreamValue file;                // file mode: the open native file
    unsigned char* image;            // preload and memory modes
    uint64_t archiveSize;            // bytes of the archive file or image
    char path[kFilePathBytes];       // file and preload modes
    ArchiveKey key;                  // the key that gave the magic
    int imageInMemory;               // preload and memory modes
    int imageOwnedByCaller;          // memory mode
    int preloadPending;              // a background preload is still reading (atomic)
    int broken;                      // a background preload failed: nothing can be read
    StreamValue preloadFile;         // the native file a pending preload reads from
    int open;                        // 1 between a successful open and the close
};

// Opens an archive image in the caller's memory. The image is descrambled in place and stays
// the caller's; CloseArchive scrambles it back to its original bytes. The context must be
// empty. 0, or -1 (the image is then left as it was given).
int OpenArchiveFromMemory(ArchiveContext* context, void* image, size_t imageSize, const char* keyString);
// Opens an archive file through the native set: file mode, or preload mode (the whole file
// read into an owned image; with `async` in the background, waited for by every later use).
// The context must be empty. 0, or -1 with the context left empty.
int OpenArchiveFile(ArchiveContext* context, const char* path, int preload, int async, const char* keyString);
// Memory mode: scrambles the image back. Preload: frees the image. File mode: closes the
// file. The header block is freed and the context emptied. 0, or -1 for an empty context.
int CloseArchive(ArchiveContext* context);
// The image in memory modes (waiting for a pending preload), null in file mode.
void* GetArchiveImage(ArchiveContext* context);
// The stored bytes of a file: their offset from the start of the image
// (dataStartAddress + dataAddress) and the content size. 0, or -1 when the file is missing.
int GetArchiveFileLocation(ArchiveContext* context, const char* innerPath, uint64_t* offset, uint64_t* size);
// Waits for a pending preload to finish. 0 when the archive is readable, -1 when the
// background read failed.
int WaitArchivePreload(ArchiveContext* context);
// 1 when the archive has no preload pending (finishing one whose read has completed),
// 0 while it is still reading.
int IsArchivePreloadDone(ArchiveContext* context);

// ---- Entries ----------------------------------------------------------------------------
// Finds the file `innerPath` (separators "\" or "/", letter case ignored) from the root:
// 0 with `entry` filled, -1 when any component is missing or the path names a directory.
int FindArchiveEntry(ArchiveContext* context, const char* innerPath, ArchiveFileEntry* entry);
// Name against pattern, both upper case: "?" is any one character, "*" runs skip up to the
// next pattern character with no backtracking; double-byte characters are taken whole.
bool MatchArchivePattern(const char* name, const char* pattern, ArchiveCharset charset);

// ---- Entry streams: one open file inside an archive -------------------------------------
struct ArchiveEntryStream {
    ArchiveContext* archive;
    ArchiveFileEntry entry;
    unsigned char* decoded;    // compressed files: the whole content
    unsigned char* stored;     // compressed files read in the background: the stored block
    StreamValue file;          // file mode: its own native file on the archive's path
    int eof;
    uint32_t position;         // 0 to entry.dataSize
    int async;
    int pending;               // 0 none, 1 decode the stored block, 2 descramble the last read
    uint64_t pendingOffset;    // the last background read: file offset, destination, length
    unsigned char* pendingDestination;
    uint32_t pendingLength;
    int failed;                // pending work found the bytes bad: reads give nothing
};

// 0 with the stream ready, -1 when the file is missing or cannot be read or decoded.
int OpenArchiveEntry(ArchiveEntryStream* stream, ArchiveContext* archive, const char* innerPath, int async);
size_t ReadArchiveEntry(ArchiveEntryStream* stream, void* buffer, size_t length);  // bytes
int SeekArchiveEntry(ArchiveEntryStream* stream, int64_t offset, int origin);  // 0, -1
int64_t TellArchiveEntry(ArchiveEntryStream* stream);
int ArchiveEntryEof(ArchiveEntryStream* stream);       // -1 at the end, else 0
int ArchiveEntryIdleCheck(ArchiveEntryStream* stream); // 1 nothing outstanding, 0 busy
int EndArchiveEntry(ArchiveEntryStream* stream);

// ---- Directory search inside an archive -------------------------------------------------
// `pattern` is a directory part and a file pattern ("IMG\*.PNG"). The first match fills
// `info` (may be null); -1 when the directory is missing or nothing matches.
SearchValue BeginArchiveSearch(ArchiveContext* archive, const char* pattern, FileInfo* info);
int NextArchiveSearch(SearchValue search, FileInfo* info);  // 0, -1 when no more
int EndArchiveSearch(SearchValue search);

// ---- The archive cache ------------------------------------------------------------------
// The archive at `path` (absolute, upper case): the slot at `hint` or any slot holding it
// gains a reference; otherwise a new archive is opened with the current key string (a full
// cache is swept first). The slot index, or -1.
int OpenArchiveCached(const char* path, int hint, int preload, int async);
// The context of a slot in use, or null.
ArchiveContext* GetCachedArchive(int index);
// One reference less, never below 0; the archive stays open until a sweep.
void DropCachedArchive(int index);
// Closes every archive whose reference count is below 1.
void SweepArchiveCache();
int GetArchiveCacheUsedCount();
int GetArchiveCacheReferences(int index);  // -1 for a free slot
// The key string archives opened from now on use (null for none).
const char* GetArchiveKeyString();
// The path in the form the cache compares (absolute, upper case): false when it does not fit.
bool MakeArchiveCachePath(const char* path, char* out);

// Engine start-up: installs the reader behind the archive-aware set and sweeps. Shut-down:
// sweeps (archives still referenced stay open).
int InitArchiveLayer();
int TerminateArchiveLayer();
