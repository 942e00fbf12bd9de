// The archive-aware set of file functions: a path covered by an engine archive is read out
// of it, any other path from disk through the native set. Its stream values are
// 0xF0000000 OR the slot of an OpenFileEntry.
#include <cstring>

#include "../../Platform/Files/QzpDirectory.h"
#include "../../Platform/System/QzpThread.h"
#include "QzFile.h"
#include "QzLog.h"
#include "QzMemory.h"

namespace {

constexpr StreamValue kStreamTag = 0xF0000000u;
constexpr StreamValue kSlotBits = 0x0FFFFFFFu;

struct OpenFileEntry {
    int isArchive;
    StreamValue nativeStream;   // when isArchive is 0
    int archiveIndex;
    void* entryStream;          // when isArchive is 1
};

// A search of FindFirst: a native one or one inside an archive.
struct SearchRecord {
    int isArchive;
    int archiveIndex;
    SearchValue search;
};

OpenFileEntry* g_entries[kMaxOpenFileEntries];
int g_entryCount;

// The archive layer's lock, made on first use; a static's initialisation is thread-safe, so
// two threads opening their first file at once still make one lock.
struct ArchiveLock {
    ArchiveLock() { qzp::InitializeCriticalSection(&section); }
    qzp::CRITICAL_SECTION section;
};

qzp::CRITICAL_SECTION* ArchiveLockSection()
{
    static ArchiveLock lock;
    return &lock.section;
}

const StreamFunctionTable& Native() { return *GetNativeStreamFunctionTable(); }

// The entry of a stream value, or null for a value that names no open entry.
OpenFileEntry* EntryOf(StreamValue stream)
{
    if ((stream & ~kSlotBits) != kStreamTag) return nullptr;
    const StreamValue slot = stream & kSlotBits;
    if (slot >= static_cast<StreamValue>(kMaxOpenFileEntries)) return nullptr;
    return __atomic_load_n(&g_entries[slot], __ATOMIC_ACQUIRE);
}

void ReleaseArchive(int archiveIndex)
{
    if (CurrentArchiveCalls().ReleaseArchive != nullptr) CurrentArchiveCalls().ReleaseArchive(archiveIndex);
}

// Opens the entry of the archive that covers the path: 1 with the entry filled, 0 when the
// covering archive lacks the file, -1 when no archive covers the path.
int OpenFromArchive(const char* path, int asyncFlag, OpenFileEntry* entry)
{
    ArchiveMatch match;
    if (ArchiveLookup(path, &match) != 0) return -1;
    void* stream = CurrentArchiveCalls().OpenEntry != nullptr
                       ? CurrentArchiveCalls().OpenEntry(match.archiveIndex, match.inner, asyncFlag)
                       : nullptr;
    if (stream == nullptr) {
        // The reference the lookup took would otherwise never be given back.
        ReleaseArchive(match.archiveIndex);
        return 0;
    }
    entry->isArchive = 1;
    entry->archiveIndex = match.archiveIndex;
    entry->entryStream = stream;
    return 1;
}

bool OpenPlain(const char* path, int cacheFlag, int blockFlag, int asyncFlag, OpenFileEntry* entry)
{
    const StreamValue stream = Native().Open(path, cacheFlag, blockFlag, asyncFlag);
    if (stream == 0) return false;
    entry->isArchive = 0;
    entry->nativeStream = stream;
    return true;
}

StreamValue ArchiveOpen(const char* path, int cacheFlag, int blockFlag, int asyncFlag)
{
    if (path == nullptr) return 0;
    EnterArchiveLock();
    if (g_entryCount >= kMaxOpenFileEntries) {
        LeaveArchiveLock();
        LogAdd("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    int slot = 0;
    while (g_entries[slot] != nullptr) ++slot;
    auto* entry = static_cast<OpenFileEntry*>(QZ_CALLOC(sizeof(OpenFileEntry)));
    if (entry == nullptr) {
        LeaveArchiveLock();
        LogAdd("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }

    bool opened;
    if (GetArchivePreferPlainFiles() == 0) {
        // A covering archive decides alone: a file it lacks is not read from disk.
        const int fromArchive = OpenFromArchive(path, asyncFlag, entry);
        opened = fromArchive == 1 || (fromArchive == -1 && OpenPlain(path, cacheFlag, blockFlag, asyncFlag, entry));
    } else {
        opened = OpenPlain(path, cacheFlag, blockFlag, asyncFlag, entry) || OpenFromArchive(path, asyncFlag, entry) == 1;
    }

    if (!opened) {
        QZ_FREE(entry);
        LeaveArchiveLock();
        return 0;
    }
    __atomic_store_n(&g_entries[slot], entry, __ATOMIC_RELEASE);
    g_entryCount += 1;
    LeaveArchiveLock();
    return kStreamTag | static_cast<StreamValue>(slot);
}

int ArchiveClose(StreamValue stream)
{
    EnterArchiveLock();
    OpenFileEntry* entry = EntryOf(stream);
    if (entry == nullptr) {
        LeaveArchiveLock();
        return -1;
    }
    if (entry->isArchive != 0) {
        ReleaseArchive(entry->archiveIndex);
        if (CurrentArchiveCalls().CloseEntry != nullptr) CurrentArchiveCalls().CloseEntry(entry->entryStream);
    } else {
        Native().Close(entry->nativeStream);
    }
    __atomic_store_n(&g_entries[stream & kSlotBits], static_cast<OpenFileEntry*>(nullptr), __ATOMIC_RELEASE);
    QZ_FREE(entry);
    g_entryCount -= 1;
    LeaveArchiveLock();
    return 0;
}

int ArchiveTell(StreamValue stream)
{
    OpenFileEntry* entry = EntryOf(stream);
    if (entry == nullptr) return -1;
    if (entry->isArchive == 0) return Native().Tell(entry->nativeStream);
    const ArchiveCalls& calls = CurrentArchiveCalls();
    return calls.TellEntry != nullptr ? calls.TellEntry(entry->entryStream) : -1;
}

int ArchiveSeek(StreamValue stream, int offset, int origin)
{
    OpenFileEntry* entry = EntryOf(stream);
    if (entry == nullptr) return -1;
    if (entry->isArchive == 0) return Native().Seek(entry->nativeStream, offset, origin);
    const ArchiveCalls& calls = CurrentArchiveCalls();
    return calls.SeekEntry != nullptr ? calls.SeekEntry(entry->entryStream, offset, origin) : -1;
}

size_t ArchiveRead(void* buffer, size_t unitSize, size_t count, StreamValue stream)
{
    // A stream that names no open entry reads nothing (a count of units, never -1).
    OpenFileEntry* entry = EntryOf(stream);
    if (entry == nullptr) return 0;
    if (entry->isArchive == 0) return Native().Read(buffer, unitSize, count, entry->nativeStream);
    const ArchiveCalls& calls = CurrentArchiveCalls();
    if (calls.ReadEntry == nullptr || unitSize == 0) return 0;
    return calls.ReadEntry(entry->entryStream, buffer, unitSize * count) / unitSize;
}

int ArchiveEof(StreamValue stream)
{
    OpenFileEntry* entry = EntryOf(stream);
    if (entry == nullptr) return -1;
    if (entry->isArchive == 0) return Native().Eof(entry->nativeStream);
    const ArchiveCalls& calls = CurrentArchiveCalls();
    return calls.EofEntry != nullptr ? calls.EofEntry(entry->entryStream) : -1;
}

int ArchiveIdleCheck(StreamValue stream)
{
    OpenFileEntry* entry = EntryOf(stream);
    if (entry == nullptr) return -1;
    if (entry->isArchive == 0) return Native().IdleCheck(entry->nativeStream);
    const ArchiveCalls& calls = CurrentArchiveCalls();
    return calls.IdleCheckEntry != nullptr ? calls.IdleCheckEntry(entry->entryStream) : 1;
}

int ArchiveChangeDir(const char* path) { return qzp::SetCurrentDirectoryA(path) ? 0 : -1; }

int ArchiveGetDir(char* buffer)
{
    // The system answers a buffer that is too small with the size it needs and leaves the
    // buffer as it was: it is emptied instead, so no caller reads old bytes as a directory.
    const qzp::DWORD length = qzp::GetCurrentDirectoryA(kStartDirectoryBytes, buffer);
    if (length == 0 || length >= static_cast<qzp::DWORD>(kStartDirectoryBytes)) buffer[0] = '\0';
    return static_cast<int>(length);
}

SearchValue ArchiveFindFirst(const char* pattern, FileInfo* info)
{
    auto* record = static_cast<SearchRecord*>(QZ_CALLOC(sizeof(SearchRecord)));
    if (record == nullptr) return -1;
    ArchiveMatch match;
    const ArchiveCalls& calls = CurrentArchiveCalls();
    if (ArchiveLookup(pattern, &match) == 0) {
        record->isArchive = 1;
        record->archiveIndex = match.archiveIndex;
        record->search = calls.FindFirstEntry != nullptr ? calls.FindFirstEntry(match.archiveIndex, match.inner, info) : -1;
        if (record->search == -1) ReleaseArchive(match.archiveIndex);
    } else {
        record->search = Native().FindFirst(pattern, info);
    }
    if (record->search == -1) {
        QZ_FREE(record);
        return -1;
    }
    return reinterpret_cast<SearchValue>(record);
}

int ArchiveFindNext(SearchValue search, FileInfo* info)
{
    if (search == -1 || search == 0) return -1;
    auto* record = reinterpret_cast<SearchRecord*>(search);
    if (record->isArchive == 0) return Native().FindNext(record->search, info);
    const ArchiveCalls& calls = CurrentArchiveCalls();
    return calls.FindNextEntry != nullptr ? calls.FindNextEntry(record->search, info) : -1;
}

int ArchiveFindClose(SearchValue search)
{
    if (search == -1 || search == 0) return -1;
    auto* record = reinterpret_cast<SearchRecord*>(search);
    if (record->isArchive == 0) {
        Native().FindClose(record->search);
    } else {
        if (CurrentArchiveCalls().FindCloseEntry != nullptr) CurrentArchiveCalls().FindCloseEntry(record->search);
        ReleaseArchive(record->archiveIndex);
    }
    QZ_FREE(record);
    return 0;
}

const StreamFunctionTable kArchiveSet = {
    ArchiveOpen,     ArchiveClose,     ArchiveTell,      ArchiveSeek,     ArchiveRead,     ArchiveEof,
    ArchiveIdleCheck, ArchiveChangeDir, ArchiveGetDir,   ArchiveFindFirst, ArchiveFindNext, ArchiveFindClose,
};

}  // namespace

const StreamFunctionTable* GetArchiveStreamFunctionTable() { return &kArchiveSet; }

void EnterArchiveLock() { qzp::EnterCriticalSection(ArchiveLockSection()); }
void LeaveArchiveLock() { qzp::LeaveCriticalSection(ArchiveLockSection()); }

int GetOpenFileEntryCount()
{
    EnterArchiveLock();
    const int count = g_entryCount;
    LeaveArchiveLock();
    return count;
}

int TermFileSystem()
{
    const ArchiveCalls& calls = CurrentArchiveCalls();
    if (calls.CloseAllArchives != nullptr) calls.CloseAllArchives();
    ForgetArchivePrefix();
    return 0;
}
