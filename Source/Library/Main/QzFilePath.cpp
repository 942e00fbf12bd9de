// Path helpers of the file layer.
#include <cstring>

#include "QzFile.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Appends `count` bytes to `out` (holding `length` bytes); false when they do not fit.
bool Append(char* out, int& length, const char* text, int count)
{
    if (length + count >= kFilePathBytes) return false;
    std::memcpy(out + length, text, static_cast<size_t>(count));
    length += count;
    out[length] = '\0';
    return true;
}

// Removes the last component of `out`, never the drive ("C:") or a network path's start.
void DropLastComponent(char* out, int& length)
{
    int cut = -1;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c) && i + 1 < length) {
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

}  // namespace

int MakeAbsolutePath(const char* path, char* out, const char* currentDirectory)
{
    if (out == nullptr) return -1;
    char fetched[kFilePathBytes];
    if (currentDirectory == nullptr) {
        const StreamFunctionTable* table = GetStreamFunctionTable();
        fetched[0] = '\0';
        if (table == nullptr || table->GetDir == nullptr || table->GetDir(fetched) == 0 ||
            fetched[0] == '\0') {
            return Fail(out);
        }
        currentDirectory = fetched;
    }
    const int currentLength = static_cast<int>(std::strlen(currentDirectory));
    int length = 0;
    out[0] = '\0';
    if (path == nullptr) return Append(out, length, currentDirectory, currentLength) ? 0 : Fail(out);

    const char* p = path;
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
        if (keep > 0 && IsSeparator(currentDirectory[keep - 1])) --keep;
        if (!Append(out, length, currentDirectory, keep)) return Fail(out);
    }

    while (*p != '\0') {
        while (IsSeparator(*p)) ++p;
        const char* start = p;
        while (*p != '\0' && !IsSeparator(*p)) {
            if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') ++p;
            ++p;
        }
        const int count = static_cast<int>(p - start);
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
