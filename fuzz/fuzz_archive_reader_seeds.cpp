// Writes the seed corpus of fuzz_archive_reader into the folder given as the argument: small
// archives of every version written by the archive writer, stored plain and compressed, with
// nested folders, an empty file and an empty folder. All are made without a key, as the
// target opens them.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_seed_file.h"
#include "QzaWriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Text(size_t size, unsigned seed)
{
    static const char kWords[] = "bar ball star score ";
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(kWords[(i + seed) % 20]);
    return bytes;
}

QzaEntry Entry(const std::string& path, Bytes data, bool folder = false)
{
    QzaEntry entry;
    entry.path = path;
    entry.isDirectory = folder;
    entry.data = std::move(data);
    entry.lastWriteTime = 0x01D9000000000000ull;
    return entry;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::vector<std::vector<QzaEntry>> trees = {
        {Entry("a.txt", Text(40, 1))},
        {Entry("img/Bar.png", Text(300, 2)), Entry("img/b.bin", {1, 2, 3, 4, 5, 6, 7}), Entry("e.dat", {}),
         Entry("Music", {}, true), Entry("img/sub/deep.txt", Text(90, 3))},
    };
    int written = 0;
    for (size_t t = 0; t < trees.size(); ++t) {
        for (int version = 0; version <= 5; ++version) {
            for (bool compress : {false, true}) {
                if (compress && version < 2) continue;
                QzaWriteOptions options;
                options.version = version;
                options.compress = compress;
                Bytes out;
                std::string error;
                if (!WriteQzaArchive(trees[t], options, &out, &error)) {
                    std::fprintf(stderr, "seed not written: %s\n", error.c_str());
                    return 1;
                }
                const std::string name = std::string(argv[1]) + "/v" + std::to_string(version) + "-t" +
                                         std::to_string(t) + (compress ? "-lz" : "-plain") + ".qza";
                if (!WriteSeedFile(name, out)) return 1;
                ++written;
            }
        }
    }
    return written > 0 ? 0 : 1;
}
