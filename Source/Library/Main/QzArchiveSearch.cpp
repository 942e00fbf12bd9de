// Directory searches inside an archive, with the engine's wildcard match: "?" is any one
// character, a run of "*" skips up to the next pattern character and never backtracks.
#include <cstring>

#include "QzArchiveInternal.h"
#include "QzFile.h"
#include "QzMemory.h"

namespace {

// Candidates before the directory's own entries: "." always, ".." below the root.
constexpr uint32_t kFirstStoredCandidate = 2;

// The search handle is a pointer to this record cast to SearchValue. `next` numbers the
// candidates: 0 is ".", 1 is "..", and 2 onward are the directory's entries (entry index =
// candidate - 2). `pattern` holds the upper-cased file part of the search text.
struct ArchiveSearchRecord {
    ArchiveContext* archive;
    uint32_t directory;
    uint32_t next;  // the next candidate
    char pattern[kFilePathBytes];
};

// A character is two bytes only when `p[0]` is a lead byte and the byte after it is not the
// terminator, so a lone lead byte at the end counts as one character and stepping never passes the
// zero.
size_t CharacterLength(const unsigned char* p, ArchiveCharset charset)
{
    return IsArchiveLeadByte(charset, p[0]) && p[1] != 0 ? 2 : 1;
}

// Compares `length` bytes; callers have already checked that both characters have that same
// length.
bool SameCharacter(const unsigned char* a, const unsigned char* b, size_t length)
{
    return a[0] == b[0] && (length == 1 || a[1] == b[1]);
}

// Used for "." and "..", which are reported as directories with no size or times. A null `info`
// still lets the caller learn that a match exists.
void FillVirtual(const char* name, FileInfo* info)
{
    if (info == nullptr) return;
    *info = FileInfo{};
    std::memcpy(info->name, name, std::strlen(name) + 1);
    info->isDirectory = 1;
}

void FillStored(const ArchiveFileEntry& entry, const ArchiveNameView& name, FileInfo* info)
{
    if (info == nullptr) return;
    *info = FileInfo{};
    // The stored spelling ends with a zero byte inside the name table; a name longer than
    // the record holds is cut at its size.
    const size_t length = strnlen(reinterpret_cast<const char*>(name.stored), sizeof(info->name) - 1);
    std::memcpy(info->name, name.stored, length);
    info->name[length] = '\0';
    info->isDirectory = IsArchiveDirectoryEntry(entry) ? 1 : 0;
    // The size reported is the content size, not the possibly compressed stored size.
    info->size = entry.dataSize;
    info->creationTime = LocalDateFromFileTime(entry.creationTime);
    info->lastWriteTime = LocalDateFromFileTime(entry.lastWriteTime);
}

}  // namespace

// Byte-exact match of `nameText` against `patternText`; callers pass upper-cased text on both
// sides, so ASCII letters match regardless of case. Because a star never backtracks, "*.TXT" fails
// on "A.B.TXT": the star stops at the first ".", then "B" is compared with "T".
bool MatchArchivePattern(const char* nameText, const char* patternText, ArchiveCharset charset)
{
    auto* name = reinterpret_cast<const unsigned char*>(nameText);
    auto* pattern = reinterpret_cast<const unsigned char*>(patternText);
    while (*pattern != 0) {
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (*pattern == 0) return true;
            if (*pattern == '?') continue;  // "*?": the "?" takes whatever character comes next
            // Skip to the first occurrence of the next pattern character and go on after it.
            const size_t length = CharacterLength(pattern, charset);
            // The lengths are compared first so that a single-byte pattern character never matches
            // the lead byte of a double-byte name character.
            while (*name != 0 && !(CharacterLength(name, charset) == length && SameCharacter(name, pattern, length))) {
                name += CharacterLength(name, charset);
            }
            if (*name == 0) return false;
            name += length;
            pattern += length;
            continue;
        }
        if (*name == 0) return false;
        if (*pattern == '?') {
            name += CharacterLength(name, charset);
            pattern += 1;
            continue;
        }
        const size_t length = CharacterLength(pattern, charset);
        if (CharacterLength(name, charset) != length || !SameCharacter(name, pattern, length)) return false;
        name += length;
        pattern += length;
    }
    // The pattern is used up, so the name must be too: "A" does not match "AB".
    return *name == 0;
}

// Re-reads the directory record on each call and returns 0 with `info` filled for the next
// matching candidate. It returns -1 once the candidates run out, or at the first entry or name
// that cannot be read. `next` is advanced before testing, so a rejected candidate is never tried
// again.
int NextArchiveSearch(SearchValue search, FileInfo* info)
{
    if (search == -1 || search == 0) return -1;
    auto* record = reinterpret_cast<ArchiveSearchRecord*>(search);
    const ArchiveContext* archive = record->archive;
    ArchiveDirectory directory;
    if (!ReadArchiveDirectoryAt(archive, record->directory, &directory)) return -1;
    const uint64_t entrySize = ArchiveFileEntrySize(archive->header.version);
    // The bound is computed in 64 bits, so adding the two virtual candidates cannot wrap.
    while (record->next < kFirstStoredCandidate + static_cast<uint64_t>(directory.fileHeadNum)) {
        const uint32_t candidate = record->next++;
        if (candidate == 0 || candidate == 1) {
            // The root directory is the one at offset 0.
            if (candidate == 1 && record->directory == 0) continue;  // the root has no parent
            const char* name = candidate == 0 ? "." : "..";
            if (!MatchArchivePattern(name, record->pattern, archive->charset)) continue;
            FillVirtual(name, info);
            return 0;
        }
        ArchiveFileEntry entry;
        ArchiveNameView name;
        const uint64_t index = candidate - kFirstStoredCandidate;
        // Candidate 5 is entry index 3, at `fileHeadAddress + 3 * entrySize`. Both reads check
        // their tables' bounds.
        if (!ReadArchiveEntryAt(archive, directory.fileHeadAddress + index * entrySize, &entry) ||
            !ReadArchiveName(archive, entry.nameAddress, &name)) {
            return -1;
        }
        if (!MatchArchivePattern(reinterpret_cast<const char*>(name.upper), record->pattern, archive->charset)) continue;
        FillStored(entry, name, info);
        return 0;
    }
    return -1;
}

// Returns a handle with the first match already in `info`, or -1 both on error and when nothing
// matches (the record is freed then). A returned handle must be released with EndArchiveSearch.
SearchValue BeginArchiveSearch(ArchiveContext* archive, const char* pattern, FileInfo* info)
{
    if (archive == nullptr || archive->open == 0 || pattern == nullptr) return -1;
    if (WaitArchivePreload(archive) != 0) return -1;
    const size_t length = std::strlen(pattern);
    // This keeps the text, with its terminator, inside `text` and `record->pattern`, which are
    // both kFilePathBytes long.
    if (length >= kFilePathBytes) return -1;
    char text[kFilePathBytes];
    std::memcpy(text, pattern, length + 1);
    UpperCaseArchiveText(text, archive->charset);

    // The directory part ends at the last "\", "/" or ":".
    size_t split = 0;
    bool separated = false;
    for (size_t i = 0; i < length; ++i) {
        // The trail byte of a double-byte character is skipped, so it is never taken for a
        // separator.
        if (IsArchiveLeadByte(archive->charset, static_cast<unsigned char>(text[i])) && i + 1 < length) {
            ++i;
            continue;
        }
        if (text[i] == '\\' || text[i] == '/' || text[i] == ':') {
            split = i;
            separated = true;
        }
    }
    uint32_t directory = 0;
    // For "DATA\*.PNG" the split is 4, so "DATA" is resolved from the current directory and
    // "*.PNG" is the pattern. Without a separator the length is 0 and the current directory is
    // searched.
    if (!ResolveArchiveDirectory(archive, text, separated ? split : 0, &directory)) return -1;

    // The zeroed record starts `next` at 0, the "." candidate.
    auto* record = static_cast<ArchiveSearchRecord*>(QZ_CALLOC(sizeof(ArchiveSearchRecord)));
    if (record == nullptr) return -1;
    record->archive = archive;
    record->directory = directory;
    const char* filePattern = separated ? text + split + 1 : text;
    std::memcpy(record->pattern, filePattern, std::strlen(filePattern) + 1);
    const auto search = reinterpret_cast<SearchValue>(record);
    if (NextArchiveSearch(search, info) != 0) {
        QZ_FREE(record);
        return -1;
    }
    return search;
}

// The handle is invalid after this call.
int EndArchiveSearch(SearchValue search)
{
    if (search == -1 || search == 0) return -1;
    QZ_FREE(reinterpret_cast<ArchiveSearchRecord*>(search));
    return 0;
}
