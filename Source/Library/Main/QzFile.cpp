// The file access layer: the replaceable table of file functions, its built-in sets and
// settings, and the current directory as the engine sees it through the table.
#include <cstring>

#include "../../Platform/System/QzpLastError.h"
#include "QzArchive.h"
#include "QzFile.h"

namespace {

StreamFunctionTable g_table;
int g_tableInstalled;
int g_useArchives = 1;
int g_preferPlainFiles;
char g_archiveExtension[kMaxArchiveExtension + 1] = "QZA";

const StreamFunctionTable* BuiltInSet(int useArchives)
{
    return useArchives != 0 ? GetArchiveStreamFunctionTable() : GetNativeStreamFunctionTable();
}

bool SameTable(const StreamFunctionTable& a, const StreamFunctionTable& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

int InitFileSystem()
{
    // The archive layer's lock exists from here on; the archive-aware set is the default.
    EnterArchiveLock();
    LeaveArchiveLock();
    // The archive reader answers the archive-aware set's questions from here on.
    InitArchiveLayer();
    return SetStreamFunctionTable(nullptr);
}

int SetStreamFunctionTable(const StreamFunctionTable* table)
{
    g_table = table != nullptr ? *table : *BuiltInSet(g_useArchives);
    g_tableInstalled = 1;
    return 0;
}

const StreamFunctionTable* GetStreamFunctionTable()
{
    // A table is always there: before start-up the built-in set of the current setting.
    if (g_tableInstalled == 0) SetStreamFunctionTable(nullptr);
    return &g_table;
}

int SetUseArchives(int flag)
{
    if (g_useArchives == flag) return 0;
    const int previous = g_useArchives;
    g_useArchives = flag;
    // Only the built-in set follows the setting; a table the program installed stays.
    if (g_tableInstalled != 0 && SameTable(g_table, *BuiltInSet(previous))) SetStreamFunctionTable(nullptr);
    return 0;
}

int GetUseArchives() { return g_useArchives; }

int SetArchiveExtension(const char* extension)
{
    const size_t length = extension != nullptr ? std::strlen(extension) : 0;
    const char* chosen = length > 0 && length <= static_cast<size_t>(kMaxArchiveExtension) ? extension : "QZA";
    // Loader threads read the extension in their lookups, under the archive layer's lock.
    EnterArchiveLock();
    std::memmove(g_archiveExtension, chosen, std::strlen(chosen) + 1);
    // The cached prefix names an archive with the old extension.
    ForgetArchivePrefix();
    LeaveArchiveLock();
    return 0;
}

const char* GetArchiveExtension() { return g_archiveExtension; }

int SetArchivePreferPlainFiles(int flag)
{
    EnterArchiveLock();
    g_preferPlainFiles = flag;
    LeaveArchiveLock();
    return 0;
}

int GetArchivePreferPlainFiles() { return g_preferPlainFiles; }

int FileGetCurrentDirectory(char* directory, qzp::DWORD* error)
{
    // Read into a buffer as large as the table's GetDir may fill; the directory is kept only
    // when it fits the engine's 256 bytes. A failed read leaves the directory unknown,
    // never the buffer's old bytes.
    char read[kFilePathBytes + 4];
    read[0] = '\0';
    const StreamFunctionTable* table = GetStreamFunctionTable();
    qzp::SetLastError(0);
    const int result = table->GetDir != nullptr ? table->GetDir(read) : 0;
    read[sizeof(read) - 1] = '\0';
    const size_t length = std::strlen(read);
    qzp::DWORD code = 0;
    if (length == 0) {
        code = result >= kStartDirectoryBytes ? qzp::ERROR_FILENAME_EXCED_RANGE : qzp::GetLastError();
        if (code == 0) code = qzp::ERROR_PATH_NOT_FOUND;
    } else if (length >= static_cast<size_t>(kStartDirectoryBytes)) {
        code = qzp::ERROR_FILENAME_EXCED_RANGE;
    }
    if (error != nullptr) *error = code;
    if (code != 0) {
        directory[0] = '\0';
        return -1;
    }
    std::memcpy(directory, read, length + 1);
    return 0;
}

int FileChangeDirectory(const char* directory)
{
    if (directory == nullptr || directory[0] == '\0') return -1;
    const StreamFunctionTable* table = GetStreamFunctionTable();
    if (table->ChangeDir == nullptr) return -1;
    return table->ChangeDir(directory);
}
