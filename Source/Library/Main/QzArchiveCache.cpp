// The cache of open archives (4096 slots with reference counts; unused archives stay open
// until a sweep), the key string, the archive calls a game makes, and the reader's place
// behind the archive-aware file set.
#include <cstring>

#include "../../Platform/Files/QzpDirectory.h"
#include "QzArchive.h"
#include "QzMemory.h"

namespace {

// A slot with used set holds an open archive. SweepArchiveCache closes it only once references
// falls below 1.
struct CacheSlot {
    int used;
    int references;
    ArchiveContext context;
    char path[kArchiveCachePathBytes];  // absolute, upper case
};

// g_usedSlots counts the used slots. OpenArchiveCached compares it with kArchiveCacheSlots to
// decide on a sweep.
CacheSlot g_slots[kArchiveCacheSlots];
int g_usedSlots;
// The extra byte holds the terminator. g_hasKeyString tells "no key" (null) apart from a key that
// was given.
char g_keyString[kArchiveKeyStringMax + 1];
int g_hasKeyString;

// The slot holding `path`, or -1. Under the lock.
int FindSlot(const char* path)
{
    // An exact strcmp over every slot, so a path only matches in cache form (absolute, upper
    // case).
    for (int i = 0; i < kArchiveCacheSlots; ++i) {
        if (g_slots[i].used != 0 && std::strcmp(g_slots[i].path, path) == 0) return i;
    }
    return -1;
}

bool ValidIndex(int index) { return index >= 0 && index < kArchiveCacheSlots; }

// ---- The archive calls of the archive-aware set -------------------------------------------

int CallOpenArchive(const char* archivePath) { return OpenArchiveCached(archivePath, -1, 0, 0); }

// A reference is added only while the slot still holds this same path. After a sweep the index may
// hold another archive or nothing, and then -1 is returned.
int CallReopenArchive(int archiveIndex, const char* archivePath)
{
    EnterArchiveLock();
    int result = -1;
    if (ValidIndex(archiveIndex) && g_slots[archiveIndex].used != 0 &&
        std::strcmp(g_slots[archiveIndex].path, archivePath) == 0) {
        g_slots[archiveIndex].references += 1;
        result = 0;
    }
    LeaveArchiveLock();
    return result;
}

// The stream is zeroed before OpenArchiveEntry fills it. If the open fails, the stream is freed
// and null returned.
void* CallOpenEntry(int archiveIndex, const char* innerPath, int asyncFlag)
{
    ArchiveContext* archive = GetCachedArchive(archiveIndex);
    if (archive == nullptr) return nullptr;
    auto* stream = static_cast<ArchiveEntryStream*>(QZ_CALLOC(sizeof(ArchiveEntryStream)));
    if (stream == nullptr) return nullptr;
    if (OpenArchiveEntry(stream, archive, innerPath, asyncFlag) != 0) {
        QZ_FREE(stream);
        return nullptr;
    }
    return stream;
}

// The stream is freed whatever EndArchiveEntry returns.
int CallCloseEntry(void* entry)
{
    auto* stream = static_cast<ArchiveEntryStream*>(entry);
    const int result = EndArchiveEntry(stream);
    QZ_FREE(stream);
    return result;
}

int CallTellEntry(void* entry)
{
    const int64_t position = TellArchiveEntry(static_cast<ArchiveEntryStream*>(entry));
    // Positions beyond the int range are given as -1, since this call returns int.
    return position > 0x7FFFFFFF ? -1 : static_cast<int>(position);
}

int CallSeekEntry(void* entry, int offset, int origin)
{
    return SeekArchiveEntry(static_cast<ArchiveEntryStream*>(entry), offset, origin);
}

size_t CallReadEntry(void* entry, void* buffer, size_t bytes)
{
    return ReadArchiveEntry(static_cast<ArchiveEntryStream*>(entry), buffer, bytes);
}

int CallEofEntry(void* entry) { return ArchiveEntryEof(static_cast<ArchiveEntryStream*>(entry)); }

int CallIdleCheckEntry(void* entry) { return ArchiveEntryIdleCheck(static_cast<ArchiveEntryStream*>(entry)); }

SearchValue CallFindFirstEntry(int archiveIndex, const char* innerPattern, FileInfo* info)
{
    return BeginArchiveSearch(GetCachedArchive(archiveIndex), innerPattern, info);
}

void CallCloseAllArchives() { TerminateArchiveLayer(); }

// The entries are given in order, so they must follow the order of ArchiveCalls' fields.
// DropCachedArchive, NextArchiveSearch and EndArchiveSearch go in directly.
const ArchiveCalls kReaderCalls = {
    CallOpenArchive,    CallReopenArchive,  DropCachedArchive,  CallOpenEntry,       CallCloseEntry,
    CallTellEntry,      CallSeekEntry,      CallReadEntry,      CallEofEntry,        CallIdleCheckEntry,
    CallFindFirstEntry, NextArchiveSearch,  EndArchiveSearch,   CallCloseAllArchives,
};

}  // namespace

// ---- The cache ------------------------------------------------------------------------------

int OpenArchiveCached(const char* path, int hint, int preload, int async)
{
    // The stored path and its zero must fit the slot's 256 bytes, so a path of 256 or more
    // characters is refused.
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(kArchiveCachePathBytes)) return -1;
    EnterArchiveLock();
    // A hint whose slot still holds this path saves the scan over all 4096 slots. Any other hint
    // falls back to FindSlot.
    int index = ValidIndex(hint) && g_slots[hint].used != 0 && std::strcmp(g_slots[hint].path, path) == 0
                    ? hint
                    : FindSlot(path);
    if (index >= 0) {
        g_slots[index].references += 1;
        LeaveArchiveLock();
        return index;
    }
    // A sweep happens only when every slot is used. If it frees nothing, the search below finds no
    // slot and -1 is returned.
    if (g_usedSlots >= kArchiveCacheSlots) SweepArchiveCache();
    for (int i = 0; i < kArchiveCacheSlots && index < 0; ++i) {
        if (g_slots[i].used == 0) index = i;
    }
    // On failure the slot stays unused, and the open leaves its context empty.
    if (index < 0 || OpenArchiveFile(&g_slots[index].context, path, preload, async, GetArchiveKeyString()) != 0) {
        LeaveArchiveLock();
        return -1;
    }
    // The slot is marked used only after a successful open. Its first reference belongs to the
    // caller.
    CacheSlot& slot = g_slots[index];
    slot.used = 1;
    slot.references = 1;
    std::memcpy(slot.path, path, std::strlen(path) + 1);
    g_usedSlots += 1;
    LeaveArchiveLock();
    return index;
}

ArchiveContext* GetCachedArchive(int index)
{
    if (!ValidIndex(index)) return nullptr;
    EnterArchiveLock();
    // The pointer stays valid only while the slot keeps a reference, since a sweep closes any slot
    // with fewer than 1.
    ArchiveContext* context = g_slots[index].used != 0 ? &g_slots[index].context : nullptr;
    LeaveArchiveLock();
    return context;
}

void DropCachedArchive(int index)
{
    if (!ValidIndex(index)) return;
    EnterArchiveLock();
    // Drops beyond zero are ignored, so a count never goes negative.
    if (g_slots[index].used != 0 && g_slots[index].references > 0) g_slots[index].references -= 1;
    LeaveArchiveLock();
}

void SweepArchiveCache()
{
    EnterArchiveLock();
    bool closed = false;
    for (int i = 0; i < kArchiveCacheSlots; ++i) {
        CacheSlot& slot = g_slots[i];
        if (slot.used == 0 || slot.references >= 1) continue;
        CloseArchive(&slot.context);
        slot.used = 0;
        slot.references = 0;
        slot.path[0] = '\0';
        g_usedSlots -= 1;
        closed = true;
    }
    // The file layer's remembered archive may be one of those just closed.
    if (closed) ForgetArchivePrefix();
    LeaveArchiveLock();
}

int GetArchiveCacheUsedCount()
{
    EnterArchiveLock();
    const int count = g_usedSlots;
    LeaveArchiveLock();
    return count;
}

int GetArchiveCacheReferences(int index)
{
    if (!ValidIndex(index)) return -1;
    EnterArchiveLock();
    const int references = g_slots[index].used != 0 ? g_slots[index].references : -1;
    LeaveArchiveLock();
    return references;
}

// ---- Key string and paths -------------------------------------------------------------------

int SetArchiveKeyString(const char* keyString)
{
    EnterArchiveLock();
    g_hasKeyString = keyString != nullptr ? 1 : 0;
    size_t length = 0;
    if (keyString != nullptr) {
        while (length < static_cast<size_t>(kArchiveKeyStringMax) && keyString[length] != '\0') ++length;
        std::memcpy(g_keyString, keyString, length);
    }
    g_keyString[length] = '\0';
    LeaveArchiveLock();
    return 0;
}

const char* GetArchiveKeyString() { return g_hasKeyString != 0 ? g_keyString : nullptr; }

bool MakeArchiveCachePath(const char* path, char* out)
{
    if (path == nullptr) return false;
    char current[kFilePathBytes];
    const qzp::DWORD length = qzp::GetCurrentDirectoryA(kFilePathBytes, current);
    // 0 means the call failed. A length of kFilePathBytes or more means the directory did not fit
    // the buffer.
    if (length == 0 || length >= static_cast<qzp::DWORD>(kFilePathBytes)) return false;
    if (MakeAbsolutePath(path, out, current) != 0) return false;
    for (char* p = out; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // The second byte of a double-byte character is skipped, so it is never changed even when
        // it falls in 'a'–'z'. A lead byte at the very end is taken as a single byte.
        if (IsPathLeadByte(c) && p[1] != '\0') {
            ++p;
            continue;
        }
        // Only ASCII letters change: "c:\data\a.pak" becomes "C:\DATA\A.PAK".
        if (c >= 'a' && c <= 'z') *p = static_cast<char>(c - 'a' + 'A');
    }
    return true;
}

// ---- The calls a game makes -----------------------------------------------------------------

int PreloadArchive(const char* archivePath, int async)
{
    char path[kFilePathBytes];
    if (!MakeArchiveCachePath(archivePath, path)) return -1;
    // An archive already cached only gains a reference and is not preloaded, so one opened in file
    // mode stays so. The reference lasts until ReleaseArchive.
    return OpenArchiveCached(path, -1, 1, async) >= 0 ? 0 : -1;
}

int IsArchivePreloaded(const char* archivePath)
{
    char path[kFilePathBytes];
    if (!MakeArchiveCachePath(archivePath, path)) return 0;
    EnterArchiveLock();
    const int index = FindSlot(path);
    int ready = 0;
    if (index >= 0) {
        ArchiveContext* context = &g_slots[index].context;
        // An archive counts as ready only in a memory mode, with its preload finished and not
        // broken. A file-mode archive gives 0.
        ready = context->imageInMemory != 0 && IsArchivePreloadDone(context) == 1 && context->broken == 0 ? 1 : 0;
    }
    LeaveArchiveLock();
    return ready;
}

int ReleaseArchive(const char* archivePath)
{
    char path[kFilePathBytes];
    if (!MakeArchiveCachePath(archivePath, path)) return -1;
    EnterArchiveLock();
    const int index = FindSlot(path);
    // Dropping one reference and then sweeping closes the archive if that was its last reference.
    // An uncached path still causes a sweep, and returns -1.
    if (index >= 0) DropCachedArchive(index);
    SweepArchiveCache();
    LeaveArchiveLock();
    return index >= 0 ? 0 : -1;
}

int IsFileInArchive(const char* archivePath, const char* innerPath)
{
    char path[kFilePathBytes];
    if (!MakeArchiveCachePath(archivePath, path)) return -1;
    // Here an archive that is not cached opens in file mode. The reference is dropped after the
    // lookup, so the archive stays open until the next sweep.
    const int index = OpenArchiveCached(path, -1, 0, 0);
    if (index < 0) return -1;
    ArchiveFileEntry entry;
    const int found = FindArchiveEntry(GetCachedArchive(index), innerPath, &entry) == 0 ? 1 : 0;
    DropCachedArchive(index);
    return found;
}

// ---- Start-up and shut-down -----------------------------------------------------------------

int InitArchiveLayer()
{
    // The reader's calls are installed first, then unreferenced archives are closed.
    SetArchiveCalls(&kReaderCalls);
    SweepArchiveCache();
    return 0;
}

int TerminateArchiveLayer()
{
    // Archives that still hold references stay open.
    SweepArchiveCache();
    return 0;
}
