// The archive reader fed arbitrary bytes as an archive image in memory: open it, walk every
// directory with searches, open every file and read it in pieces with seeks, close. The
// image is a buffer of exactly the input's size, so any read or write past it is caught, and
// after closing it must hold the input's bytes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QzArchive.h"

namespace {

constexpr int kDeepest = 12;        // folders below the root that are walked
constexpr int kMostEntries = 2000;  // entries visited per input, to keep each run short

void ReadInPieces(ArchiveContext* archive, const std::string& path, uint32_t salt)
{
    ArchiveEntryStream stream{};
    if (OpenArchiveEntry(&stream, archive, path.c_str(), 0) != 0) return;
    const int64_t size = stream.entry.dataSize;
    unsigned char buffer[97];
    int64_t total = 0;
    for (size_t piece = 1 + salt % 97;; piece = 1 + (piece * 31 + 7) % 97) {
        const size_t got = ReadArchiveEntry(&stream, buffer, piece);
        if (got == 0) break;
        if (got > piece) std::abort();
        total += static_cast<int64_t>(got);
    }
    if (total != size || ArchiveEntryEof(&stream) != -1) std::abort();
    SeekArchiveEntry(&stream, size / 2, 0);
    if (TellArchiveEntry(&stream) != size / 2) std::abort();
    ReadArchiveEntry(&stream, buffer, sizeof(buffer));
    SeekArchiveEntry(&stream, -5, 2);
    ReadArchiveEntry(&stream, buffer, sizeof(buffer));
    SeekArchiveEntry(&stream, -3, 1);
    if (TellArchiveEntry(&stream) < 0 || TellArchiveEntry(&stream) > size) std::abort();
    ReadArchiveEntry(&stream, buffer, 1);
    EndArchiveEntry(&stream);
}

void Walk(ArchiveContext* archive, const std::string& folder, int depth, int* visited)
{
    FileInfo info;
    const SearchValue search = BeginArchiveSearch(archive, (folder + "*").c_str(), &info);
    if (search == -1) return;
    std::vector<std::pair<std::string, int>> found;
    do {
        if (std::strcmp(info.name, ".") == 0 || std::strcmp(info.name, "..") == 0) continue;
        if (++*visited > kMostEntries) break;
        found.emplace_back(info.name, info.isDirectory);
    } while (NextArchiveSearch(search, &info) == 0);
    EndArchiveSearch(search);
    for (const auto& entry : found) {
        const std::string path = folder + entry.first;
        if (entry.second != 0) {
            if (depth < kDeepest) Walk(archive, path + "\\", depth + 1, visited);
        } else {
            ReadInPieces(archive, path, static_cast<uint32_t>(path.size()));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> image(data, data + size);
    ArchiveContext archive{};
    if (OpenArchiveFromMemory(&archive, image.data(), image.size(), nullptr) != 0) {
        if (size != 0 && std::memcmp(image.data(), data, size) != 0) std::abort();
        return 0;
    }
    int visited = 0;
    Walk(&archive, "", 0, &visited);
    uint64_t offset = 0;
    uint64_t length = 0;
    GetArchiveFileLocation(&archive, "a\\b", &offset, &length);
    if (CloseArchive(&archive) != 0) std::abort();
    // The caller's image comes back as it was given.
    if (size != 0 && std::memcmp(image.data(), data, size) != 0) std::abort();
    return 0;
}
