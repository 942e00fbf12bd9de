// qza_data_probe: a program on the engine that reads the game's pictures as the game would
// ("data/img/bar.png" ...) after the folder "data" was packed into "data.QZA" and removed.
// Usage: qza_data_probe EXPECTED_FOLDER NAME... ; each data/img/NAME is read through a file
// handle and through the stream table, and compared with EXPECTED_FOLDER/NAME read from the
// host. Prints one line per check; exits 0 when all match, 1 when one does not, 3 when
// EngineInit fails.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QzLib.h"

namespace {

int g_argc = 0;
char** g_argv = nullptr;

bool ReadHost(const std::string& path, std::vector<unsigned char>* bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char chunk[4096];
    size_t n;
    bytes->clear();
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    std::fclose(file);
    return true;
}

// Through a file handle, in pieces of an odd size so that reads cross every boundary.
bool ReadThroughHandle(const std::string& path, std::vector<unsigned char>* bytes)
{
    const int handle = OpenFileHandle(path.c_str(), 0);
    if (handle <= 0) return false;
    bytes->clear();
    unsigned char chunk[1000];
    for (;;) {
        const int n = ReadFileHandle(chunk, static_cast<int>(sizeof(chunk)), handle);
        if (n <= 0) break;
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    const bool atEnd = IsFileHandleAtEnd(handle) == 1;
    CloseFileHandle(handle);
    return atEnd;
}

// Through the stream table the decoders use: the size by seeking to the end, then one read.
bool ReadThroughStreamTable(const std::string& path, std::vector<unsigned char>* bytes)
{
    const StreamFunctionTable* table = GetStreamFunctionTable();
    const StreamValue stream = table->Open(path.c_str(), 0, 1, 0);
    if (stream == 0) return false;
    table->Seek(stream, 0, 2);
    const int size = table->Tell(stream);
    table->Seek(stream, 0, 0);
    bytes->assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
    const size_t n = bytes->empty() ? 0 : table->Read(bytes->data(), 1, bytes->size(), stream);
    table->Close(stream);
    return size >= 0 && n == bytes->size();
}

int ProbeMain(qzp::HINSTANCE, qzp::HINSTANCE, char*, int)
{
    if (g_argc < 3) {
        std::fprintf(stderr, "usage: qza_data_probe EXPECTED_FOLDER NAME...\n");
        return 2;
    }
    ChangeWindowMode(1);
    if (EngineInit() != 0) {
        EngineEnd();
        return 3;
    }
    int failures = 0;
    for (int i = 2; i < g_argc; ++i) {
        const std::string name = g_argv[i];
        std::vector<unsigned char> expected, viaHandle, viaTable;
        if (!ReadHost(std::string(g_argv[1]) + "/" + name, &expected)) {
            std::printf("FAIL: %s: no expected copy\n", name.c_str());
            ++failures;
            continue;
        }
        const std::string path = "data/img/" + name;
        if (!ReadThroughHandle(path, &viaHandle) || viaHandle != expected) {
            std::printf("FAIL: %s through a file handle: %zu bytes, expected %zu\n", path.c_str(), viaHandle.size(),
                        expected.size());
            ++failures;
        } else {
            std::printf("handle %s: %zu bytes match\n", path.c_str(), viaHandle.size());
        }
        if (!ReadThroughStreamTable(path, &viaTable) || viaTable != expected) {
            std::printf("FAIL: %s through the stream table: %zu bytes, expected %zu\n", path.c_str(), viaTable.size(),
                        expected.size());
            ++failures;
        } else {
            std::printf("stream %s: %zu bytes match\n", path.c_str(), viaTable.size());
        }
    }
    // The folder inside the archive lists like a folder on disk.
    const FileInfoList list = CreateFileInfoList("data\\img\\*.png");
    const int count = list == -1 ? 0 : GetFileInfoCount(list);
    if (list != -1) DeleteFileInfoList(list);
    if (count != g_argc - 2) {
        std::printf("FAIL: data\\img\\*.png lists %d files, expected %d\n", count, g_argc - 2);
        ++failures;
    } else {
        std::printf("list data\\img\\*.png: %d files\n", count);
    }
    EngineEnd();
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
    return qzp::RunWinMain(ProbeMain, argc, argv);
}
