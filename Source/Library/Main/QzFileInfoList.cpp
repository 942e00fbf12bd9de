// Lists of the files that match a pattern: an int (the count) followed by the FileInfo
// records, filled by two searches through the current table.
#include <cstddef>
#include <cstring>

#include "QzFile.h"
#include "QzMemory.h"

namespace {

struct FileInfoListData {
    int count;
    FileInfo infos[1];   // count records
};

int CountMatches(const char* pattern)
{
    const StreamFunctionTable* table = GetStreamFunctionTable();
    const SearchValue search = table->FindFirst(pattern, nullptr);
    if (search == -1) return 0;
    int count = 1;
    while (table->FindNext(search, nullptr) == 0) ++count;
    table->FindClose(search);
    return count;
}

FileInfoListData* ListOf(FileInfoList list)
{
    return list == -1 || list == 0 ? nullptr : reinterpret_cast<FileInfoListData*>(list);
}

}  // namespace

FileInfoList CreateFileInfoList(const char* pattern)
{
    if (pattern == nullptr) return -1;
    const int count = CountMatches(pattern);
    if (count == 0) return -1;
    const size_t size = offsetof(FileInfoListData, infos) + sizeof(FileInfo) * static_cast<size_t>(count);
    auto* data = static_cast<FileInfoListData*>(QZ_CALLOC(size));
    if (data == nullptr) return -1;

    // The folder may change between the two searches: the list holds what the second one
    // found, at most the counted number.
    const StreamFunctionTable* table = GetStreamFunctionTable();
    int filled = 0;
    const SearchValue search = table->FindFirst(pattern, &data->infos[0]);
    if (search != -1) {
        filled = 1;
        while (filled < count && table->FindNext(search, &data->infos[filled]) == 0) ++filled;
        table->FindClose(search);
    }
    data->count = filled;
    return reinterpret_cast<FileInfoList>(data);
}

int GetFileInfoCount(FileInfoList list)
{
    FileInfoListData* data = ListOf(list);
    return data != nullptr ? data->count : -1;
}

int GetFileInfoAt(int index, FileInfo* info, FileInfoList list)
{
    FileInfoListData* data = ListOf(list);
    if (data == nullptr || index < 0 || index >= data->count) return -1;
    if (info != nullptr) *info = data->infos[index];
    return 0;
}

int DeleteFileInfoList(FileInfoList list)
{
    FileInfoListData* data = ListOf(list);
    if (data == nullptr) return -1;
    QZ_FREE(data);
    return 0;
}
