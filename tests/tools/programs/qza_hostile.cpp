// qza_hostile: writes archives whose entry names try to leave the folder they are unpacked
// into, for the packer's unpack tests. Usage: qza_hostile OUT.QZA CASE [VERSION].
// Every case also holds a harmless file "good.txt", which must not be written either.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QzArchiveFormat.h"
#include "QzaWriter.h"

namespace {

QzaEntry File(const std::string& path, const std::string& content)
{
    QzaEntry entry;
    entry.path = path;
    entry.data.assign(content.begin(), content.end());
    return entry;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: qza_hostile OUT.QZA flat|dotdot|drive|control|badsjis|dot|loop [VERSION]\n");
        return 2;
    }
    const std::string which = argv[2];
    QzaWriteOptions options;
    options.checkNames = false;
    options.version = argc > 3 ? std::atoi(argv[3]) : 5;
    std::vector<QzaEntry> entries = {File("good.txt", "harmless")};
    if (which == "flat") {
        // One name each, separators and all: "../evil", "C:\x", "/abs".
        options.splitPaths = false;
        entries.push_back(File("../evil", "escaped"));
        entries.push_back(File("C:\\x", "escaped"));
        entries.push_back(File("/abs", "escaped"));
    } else if (which == "dotdot") {
        entries.push_back(File("../evil", "escaped"));       // a folder "..", a file "evil"
        entries.push_back(File("sub/../../evil2", "escaped"));
    } else if (which == "drive") {
        entries.push_back(File("C:/x", "escaped"));          // a folder "C:"
    } else if (which == "control") {
        entries.push_back(File("a\x01" "b", "escaped"));
        entries.push_back(File("line\nbreak", "escaped"));
    } else if (which == "badsjis") {
        entries.push_back(File("bad\xFD\xFD", "escaped"));    // no Shift-JIS character
    } else if (which == "dot") {
        entries.push_back(File("./x", "escaped"));           // a folder "."
    } else if (which == "loop") {
        entries.push_back(File("a/x", "inside"));  // patched below: "a" holds itself
    } else {
        std::fprintf(stderr, "qza_hostile: unknown case %s\n", which.c_str());
        return 2;
    }
    std::vector<unsigned char> bytes;
    std::string error;
    if (!WriteQzaArchive(entries, options, &bytes, &error)) {
        std::fprintf(stderr, "qza_hostile: %s\n", error.c_str());
        return 1;
    }
    if (which == "loop") {
        // The root holds good.txt and a; a's record (the second) is made to list the root's
        // entry "a" again, so the tree never ends.
        const int version = options.version;
        ArchiveKey key;
        MakeArchiveKey(nullptr, &key);
        const size_t headerSize = ArchiveHeaderSize(version);
        ScrambleArchiveBytes(bytes.data(), headerSize, key, 0);
        ArchiveHeader header;
        ReadArchiveHeader(bytes.data(), version, &header);
        ScrambleArchiveBytes(bytes.data(), headerSize, key, 0);
        unsigned char* block = bytes.data() + header.headAddress;
        const uint64_t position = version == 5 ? 0 : header.headAddress;
        ScrambleArchiveBytes(block, header.headSize, key, position);
        const uint32_t entrySize = static_cast<uint32_t>(ArchiveFileEntrySize(version));
        unsigned char* recordA = block + header.directoryTableStartAddress + kArchiveDirectorySize;
        WriteLe32(recordA + 8, 1);                  // fileHeadNum
        WriteLe32(recordA + 12, 2 * entrySize);     // the root's second entry: "a"
        ScrambleArchiveBytes(block, header.headSize, key, position);
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "qza_hostile: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
