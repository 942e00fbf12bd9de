// Path helpers of the file layer.
#include <cstring>

#include "QzFile.h"

namespace {

// Both slash kinds count as separators when a path is read, but only a backslash is ever written.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }


// Appends `count` bytes to `out` (holding `length` bytes); false when they do not fit.
bool Append(char* out, int& length, const char* text, int count)
{
    // Needs room for the terminator too: with 10 bytes held, 5 more fit only if kFilePathBytes is
    // above 15.
    if (length + count >= kFilePathBytes) return false;
    std::memcpy(out + length, text, static_cast<size_t>(count));
    length += count;
    out[length] = '\0';
    return true;
}

// Removes the last component of `out`, never the drive ("C:") or a network path's start.
void DropLastComponent(char* out, int& length)
{
    // Cuts at the last backslash, or just after the last colon so the colon stays. "C:\a\b"
    // becomes "C:\a", then "C:", which stays "C:".
    int cut = -1;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // Trail bytes of two-byte characters are skipped so they are never taken for a backslash.
        if (IsPathLeadByte(c) && i + 1 < length) {
            ++i;
            continue;
        }
        if (c == '\\' || c == ':') cut = c == ':' ? i + 1 : i;
    }
    if (cut < 0) return;
    length = cut;
    out[length] = '\0';
}

int Fail(char* out)
{
    out[0] = '\0';
    return -1;
}

// Copies `count` bytes of `text` into `out` (kFilePathBytes) when they fit.
bool CopyPart(char* out, const char* text, size_t count)
{
    // A null output means the caller did not ask for this part, which counts as success.
    if (out == nullptr) return true;
    if (count >= static_cast<size_t>(kFilePathBytes)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text, count);
    out[count] = '\0';
    return true;
}

void Clear(char* out)
{
    if (out != nullptr) out[0] = '\0';
}

// The position of the last byte of `path` that is one of `marks` and a character of its own
// (never a trail byte), or -1.
int LastMark(const char* path, const char* marks)
{
    int last = -1;
    for (int i = 0; path[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsPathLeadByte(c) && path[i + 1] != '\0') {
            ++i;
            continue;
        }
        if (std::strchr(marks, path[i]) != nullptr) last = i;
    }
    return last;
}

}  // namespace

// A byte in these ranges starts a two-byte character, and every scan in this file steps over the
// byte after it.
bool IsPathLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

int MakeAbsolutePath(const char* path, char* out, const char* currentDirectory)
{
    if (out == nullptr) return -1;
    char fetched[kFilePathBytes + 4];  // as much as a table's GetDir may write
    // With no directory given, the current table's GetDir supplies one. A table without GetDir, or
    // one that returns nothing, fails.
    if (currentDirectory == nullptr) {
        const StreamFunctionTable* table = GetStreamFunctionTable();
        fetched[0] = '\0';
        if (table->GetDir == nullptr) return Fail(out);
        table->GetDir(fetched);
        fetched[sizeof(fetched) - 1] = '\0';
        if (fetched[0] == '\0') return Fail(out);
        currentDirectory = fetched;
    }
    const int currentLength = static_cast<int>(std::strlen(currentDirectory));
    int length = 0;
    out[0] = '\0';
    // A null path yields the current directory itself.
    if (path == nullptr) return Append(out, length, currentDirectory, currentLength) ? 0 : Fail(out);

    const char* p = path;
    // Four forms of start are handled. Two separators mark a network path; one separator means the
    // root of the current directory's drive, taken as its first two bytes. A drive letter with
    // colon is copied as is; anything else is relative and appended to the current directory.
    if (IsSeparator(p[0]) && IsSeparator(p[1])) {
        Append(out, length, "\\", 1);              // the first component adds the second
        p += 2;
    } else if (IsSeparator(p[0])) {
        if (currentLength < 2) return Fail(out);
        Append(out, length, currentDirectory, 2);  // the drive of the current directory
        p += 1;
    } else if (p[0] != '\0' && p[1] == ':') {
        Append(out, length, p, 2);
        p += 2;
        if (IsSeparator(p[0])) ++p;
    } else {
        int keep = currentLength;
        // A trailing separator on the current directory is dropped so joining adds exactly one
        // backslash.
        if (keep > 0 && IsSeparator(currentDirectory[keep - 1])) --keep;
        if (!Append(out, length, currentDirectory, keep)) return Fail(out);
    }

    // Components are joined with single backslashes; "." is skipped and ".." drops the last one.
    // With current "C:\game", the path "..\data\.\a.bin" gives "C:\data\a.bin".
    while (*p != '\0') {
        while (IsSeparator(*p)) ++p;
        const char* start = p;
        while (*p != '\0' && !IsSeparator(*p)) {
            if (IsPathLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') ++p;
            ++p;
        }
        const int count = static_cast<int>(p - start);
        // Reached only when trailing separators ran to the end of the path.
        if (count == 0) break;
        if (count == 1 && start[0] == '.') continue;
        if (count == 2 && start[0] == '.' && start[1] == '.') {
            DropLastComponent(out, length);
            continue;
        }
        if (!Append(out, length, "\\", 1) || !Append(out, length, start, count)) return Fail(out);
    }
    return 0;
}

int SplitDirectoryAndFileName(const char* path, char* fileName, char* directory)
{
    if (path == nullptr) {
        Clear(fileName);
        Clear(directory);
        return -1;
    }
    const int mark = LastMark(path, "\\/:");
    // With no mark, mark is -1 and the whole path is the file name.
    const char* name = path + mark + 1;
    // A drive's colon stays with it ("C:"); a backslash or slash is dropped.
    const size_t directoryLength = mark < 0 ? 0 : static_cast<size_t>(path[mark] == ':' ? mark + 1 : mark);
    // "C:\dir\a.txt" gives "a.txt" and "C:\dir"; "C:a.txt" gives "a.txt" and "C:"; "a.txt" gives
    // an empty directory.
    if (!CopyPart(fileName, name, std::strlen(name)) || !CopyPart(directory, path, directoryLength)) {
        Clear(fileName);
        Clear(directory);
        return -1;
    }
    return 0;
}

int SplitBaseNameAndExtension(const char* path, char* baseName, char* extension)
{
    char name[kFilePathBytes];
    if (SplitDirectoryAndFileName(path, name, nullptr) != 0) {
        Clear(baseName);
        Clear(extension);
        return -1;
    }
    const int dot = LastMark(name, ".");
    // The last dot splits the name: "arc.tar.gz" gives "arc.tar" and "gz", no dot gives an empty
    // extension, and ".rc" gives an empty base and "rc".
    const size_t baseLength = dot < 0 ? std::strlen(name) : static_cast<size_t>(dot);
    const char* after = dot < 0 ? "" : name + dot + 1;
    CopyPart(baseName, name, baseLength);
    CopyPart(extension, after, std::strlen(after));
    return 0;
}

int SplitPath(const char* path, char* fullPath, char* directory, char* fileName, char* baseName, char* extension,
              const char* currentDirectory)
{
    char full[kFilePathBytes];
    // All parts are taken from the absolute path, so the directory is a full one. On any failure
    // every output is emptied.
    if (MakeAbsolutePath(path, full, currentDirectory) != 0 ||
        SplitDirectoryAndFileName(full, fileName, directory) != 0 ||
        SplitBaseNameAndExtension(full, baseName, extension) != 0) {
        Clear(fullPath);
        Clear(directory);
        Clear(fileName);
        Clear(baseName);
        Clear(extension);
        return -1;
    }
    CopyPart(fullPath, full, std::strlen(full));
    return 0;
}

int ReplaceExtension(const char* path, char* out, const char* extension)
{
    if (out == nullptr) return -1;
    char directory[kFilePathBytes];
    char baseName[kFilePathBytes];
    // Splits the path as given, without making it absolute, so a relative path stays relative.
    if (SplitDirectoryAndFileName(path, nullptr, directory) != 0 ||
        SplitBaseNameAndExtension(path, baseName, nullptr) != 0) {
        return Fail(out);
    }
    int length = 0;
    out[0] = '\0';
    // A name without a folder stays one: a leading backslash would move it to the root.
    const int directoryLength = static_cast<int>(std::strlen(directory));
    const bool driveOnly = directoryLength > 0 && directory[directoryLength - 1] == ':';
    if (directoryLength > 0 && (!Append(out, length, directory, directoryLength) ||
                                (!driveOnly && !Append(out, length, "\\", 1)))) {
        return Fail(out);
    }
    const char* ext = extension != nullptr ? extension : "";
    // A null extension still adds the dot. "data\a.bin" with null gives "data\a.", and with "png"
    // gives "data\a.png".
    if (!Append(out, length, baseName, static_cast<int>(std::strlen(baseName))) || !Append(out, length, ".", 1) ||
        !Append(out, length, ext, static_cast<int>(std::strlen(ext)))) {
        return Fail(out);
    }
    return 0;
}
