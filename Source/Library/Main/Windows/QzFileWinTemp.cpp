// The native file backend: temporary files for the subsystems that write data out before
// handing it on (sound and movies).
#include <cstring>

#include "../../../Platform/Files/QzpFile.h"
#include "../../../Platform/Files/QzpTempFile.h"
#include "../QzFile.h"
#include "QzFileWin.h"

qzp::HANDLE MakeTempFile(char* name)
{
    char folder[kFilePathBytes];
    const qzp::DWORD length = qzp::GetTempPathA(256, folder);
    if (length == 0 || length >= 256) return nullptr;  // failed, or more than 256 bytes needed
    size_t used = length;
    // A backslash at the end only when the last character is one: the trail byte of a
    // double-byte character may be 0x5C too ("表").
    bool endsInSeparator = false;
    for (size_t i = 0; i < used;) {
        const unsigned char c = static_cast<unsigned char>(folder[i]);
        const bool lead = IsPathLeadByte(c) && i + 1 < used;
        endsInSeparator = !lead && (c == '\\' || c == '/');
        i += lead ? 2 : 1;
    }
    if (!endsInSeparator) {
        if (used + 2 > sizeof(folder)) return nullptr;
        folder[used++] = '\\';
        folder[used] = '\0';
    }
    char created[kFilePathBytes];
    if (qzp::GetTempFileNameA(folder, "tmp", 0, created) == 0) return nullptr;
    // The full path, made with the native set's own current directory.
    char current[kFilePathBytes];
    char full[kFilePathBytes];
    const int currentLength = NativeGetDir(current);
    if (currentLength <= 0 || currentLength >= kFilePathBytes ||
        MakeAbsolutePath(created, full, current) != 0) {
        qzp::DeleteFileA(created);
        return nullptr;
    }
    qzp::DeleteFileA(full);
    qzp::HANDLE file = qzp::CreateFileA(full, qzp::GENERIC_WRITE, 0, nullptr, qzp::CREATE_NEW,
                                        qzp::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == qzp::INVALID_HANDLE_VALUE) return nullptr;
    if (name != nullptr) std::memcpy(name, full, std::strlen(full) + 1);
    return file;
}
