// Which archive covers a path: a folder "C:\GAME\DATA" may be replaced by an archive file
// "C:\GAME\DATA.QZA". The archive of the last successful lookup is remembered by its folder
// prefix, so consecutive files of one archive cost one string comparison.
#include <cstring>

#include "../../Platform/Files/QzpDirectory.h"
#include "../../Platform/System/QzpThread.h"
#include "QzFile.h"

namespace {

ArchiveCalls g_calls;

// The cached prefix: the archive's file name, the length of the folder part of the paths it
// serves ("C:\GAME\DATA" for "C:\GAME\DATA.QZA") and its index; empty name when none.
struct ArchivePrefix {
    char archiveName[kFilePathBytes + kMaxArchiveExtension + 2];
    int prefixLength;
    int archiveIndex;
};
ArchivePrefix g_prefix;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Upper-cases every ASCII letter that is a character of its own; a trail byte of a
// double-byte character is left alone, since changing it would name another character.
void UpperCaseLetters(char* text)
{
    for (char* p = text; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (IsPathLeadByte(c) && p[1] != '\0') {
            ++p;
            continue;
        }
        if (c >= 'a' && c <= 'z') *p = static_cast<char>(c - 'a' + 'A');
    }
}

// The path made absolute against the system's current directory, in upper case.
bool ArchiveKeyPath(const char* path, char* out)
{
    char current[kFilePathBytes];
    const qzp::DWORD length = qzp::GetCurrentDirectoryA(kFilePathBytes, current);
    if (length == 0 || length >= static_cast<qzp::DWORD>(kFilePathBytes)) return false;
    if (MakeAbsolutePath(path, out, current) != 0) return false;
    UpperCaseLetters(out);
    return true;
}

bool CopyInner(const char* rest, ArchiveMatch* match)
{
    const size_t length = std::strlen(rest);
    if (length >= sizeof(match->inner)) return false;
    std::memcpy(match->inner, rest, length + 1);
    return true;
}

// The cached archive, when `key` lies below its folder.
int LookupCachedPrefix(const char* key, ArchiveMatch* match)
{
    if (g_prefix.archiveName[0] == '\0') return 1;
    const size_t prefixLength = static_cast<size_t>(g_prefix.prefixLength);
    if (std::strncmp(key, g_prefix.archiveName, prefixLength) != 0 || !IsSeparator(key[prefixLength])) return 1;
    if (g_calls.ReopenArchive == nullptr || g_calls.ReopenArchive(g_prefix.archiveIndex, g_prefix.archiveName) != 0) {
        return -1;
    }
    if (!CopyInner(key + prefixLength + 1, match)) {
        if (g_calls.ReleaseArchive != nullptr) g_calls.ReleaseArchive(g_prefix.archiveIndex);
        return -1;
    }
    match->archiveIndex = g_prefix.archiveIndex;
    return 0;
}

// Walks the path from its start, asking for an archive at each folder level.
int LookupByWalking(const char* key, ArchiveMatch* match)
{
    if (g_calls.OpenArchive == nullptr) return -1;
    const char* extension = GetArchiveExtension();
    const size_t extensionLength = std::strlen(extension);
    const char* p = key;
    // The two leading backslashes of a network path stay with the first component.
    if (IsSeparator(p[0]) && IsSeparator(p[1])) p += 2;
    for (;;) {
        const char* start = p;
        while (*p != '\0' && !IsSeparator(*p)) {
            if (IsPathLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') ++p;
            ++p;
        }
        // The last component names the file itself; an empty one ends the walk too.
        if (p == start || *p == '\0') return -1;

        const size_t prefixLength = static_cast<size_t>(p - key);
        char candidate[sizeof(g_prefix.archiveName)];
        if (prefixLength + 1 + extensionLength >= sizeof(candidate)) return -1;
        std::memcpy(candidate, key, prefixLength);
        candidate[prefixLength] = '.';
        std::memcpy(candidate + prefixLength + 1, extension, extensionLength + 1);

        const int index = g_calls.OpenArchive(candidate);
        if (index >= 0) {
            if (!CopyInner(p + 1, match)) {
                if (g_calls.ReleaseArchive != nullptr) g_calls.ReleaseArchive(index);
                return -1;
            }
            std::memcpy(g_prefix.archiveName, candidate, sizeof(candidate));
            g_prefix.prefixLength = static_cast<int>(prefixLength);
            g_prefix.archiveIndex = index;
            match->archiveIndex = index;
            return 0;
        }
        ++p;  // past the separator
    }
}

}  // namespace

void SetArchiveCalls(const ArchiveCalls* calls)
{
    EnterArchiveLock();
    g_calls = calls != nullptr ? *calls : ArchiveCalls{};
    g_prefix = ArchivePrefix{};
    LeaveArchiveLock();
}

const ArchiveCalls& CurrentArchiveCalls() { return g_calls; }

void ForgetArchivePrefix()
{
    EnterArchiveLock();
    g_prefix = ArchivePrefix{};
    LeaveArchiveLock();
}

int ArchiveLookup(const char* path, ArchiveMatch* match)
{
    if (path == nullptr || match == nullptr) return -1;
    char key[kFilePathBytes];
    if (!ArchiveKeyPath(path, key)) return -1;
    // The cached prefix is shared by every thread that opens or searches, so it is read and
    // written under the archive layer's lock.
    EnterArchiveLock();
    int result = LookupCachedPrefix(key, match);
    if (result == 1) result = LookupByWalking(key, match);
    LeaveArchiveLock();
    return result;
}
