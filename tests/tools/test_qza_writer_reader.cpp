// Archives from the writer opened by the engine's reader in memory mode: every version, with
// and without a key and compression, names with a 0x5C trail byte, letter case in lookups,
// and the caller's image given back unchanged on close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QzArchive.h"
#include "QzaWriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds a file entry whose bytes are the string's characters. Every other QzaEntry field keeps
// its default, so test entries differ only in path and content.
QzaEntry File(const std::string& path, const std::string& content)
{
    QzaEntry entry;
    entry.path = path;
    entry.data.assign(content.begin(), content.end());
    return entry;
}

// Reads one entry through the reader's open, read and end calls, stopping at the first read that
// returns 0. A failed open returns a marker text that no expected content equals, so the
// comparison fails and shows it instead of aborting the test.
std::string ReadAll(ArchiveContext* archive, const char* innerPath)
{
    ArchiveEntryStream stream{};
    if (OpenArchiveEntry(&stream, archive, innerPath, 0) != 0) return "<cannot open>";
    std::string text;
    char chunk[7];  // small reads cross the scrambling key's period
    size_t n;
    while ((n = ReadArchiveEntry(&stream, chunk, sizeof(chunk))) > 0) text.append(chunk, n);
    EndArchiveEntry(&stream);
    return text;
}

struct ReaderCase {
    int version;
    const char* key;
    bool compress;
};

// gtest calls this to print a parameter in failure messages and test listings instead of dumping
// the struct's raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << "version " << c.version << (c.key != nullptr ? ", key" : ", no key") << (c.compress ? ", compressed" : "");
}

class WriterToReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(WriterToReader, GivesBackEveryFile)
{
    const ReaderCase& c = GetParam();
    std::string repetitive;
    // 200 copies of a 7-byte word make 1400 bytes that shrink well. The compressed cases therefore
    // really store compressed data for this file.
    for (int i = 0; i < 200; ++i) repetitive += "bounce ";
    const std::vector<QzaEntry> entries = {
        File("IMG/Bar.png", "bar bytes"),
        File("IMG/star.png", repetitive),
        File("\x83\x5C/\x95\x5C.txt", "trail bytes"),  // folder "ソ", file "表.txt"
        File("empty", ""),
    };
    QzaWriteOptions options;
    options.version = c.version;
    options.keyString = c.key;
    options.compress = c.compress;
    Bytes image;
    std::string error;
    ASSERT_TRUE(WriteQzaArchive(entries, options, &image, &error)) << error;
    // Kept to compare against after close and after a failed open, because the memory-mode reader
    // works inside the caller's own buffer.
    const Bytes original = image;

    ArchiveContext archive{};
    ASSERT_EQ(OpenArchiveFromMemory(&archive, image.data(), image.size(), c.key), 0);
    // The entry was stored as "IMG/Bar.png". This lookup uses a backslash and lower case, so it
    // shows that both separators are accepted and that case is ignored.
    EXPECT_EQ(ReadAll(&archive, "img\\bar.png"), "bar bytes") << "letter case is ignored";
    EXPECT_EQ(ReadAll(&archive, "IMG/STAR.PNG"), repetitive);
    // The two characters each end in a 0x5C trail byte, and a backslash separates them here. The
    // lookup succeeds only if those trail bytes are not read as separators.
    EXPECT_EQ(ReadAll(&archive, "\x83\x5C\\\x95\x5C.txt"), "trail bytes");
    EXPECT_EQ(ReadAll(&archive, "empty"), "");
    ArchiveFileEntry entry{};
    EXPECT_NE(FindArchiveEntry(&archive, "IMG", &entry), 0) << "a folder is not a file";
    ASSERT_EQ(FindArchiveEntry(&archive, "img/star.png", &entry), 0);
    EXPECT_EQ(entry.dataSize, repetitive.size());
    // A stored compressed size is expected exactly when compression was asked for and the version
    // is 2 or later. For example, version 1 with compress set expects kArchiveNone.
    EXPECT_EQ(entry.pressDataSize != kArchiveNone, c.compress && c.version >= 2);
    EXPECT_EQ(CloseArchive(&archive), 0);
    EXPECT_EQ(image, original) << "closing scrambles the caller's image back";

    // Another key (or a key where there was none) does not open it.
    ArchiveContext wrong{};
    // With a key, the second open passes no key; without one, it passes "other". Either way the
    // open must fail.
    EXPECT_NE(OpenArchiveFromMemory(&wrong, image.data(), image.size(), c.key == nullptr ? "other" : nullptr), 0);
    EXPECT_EQ(image, original) << "a failed open leaves the image as it was";
}

std::vector<ReaderCase> AllCases()
{
    std::vector<ReaderCase> cases;
    // 6 versions × 2 keys × 2 compress settings gives 24 cases.
    for (int version = 0; version <= 5; ++version) {
        for (const char* key : {static_cast<const char*>(nullptr), "Zorbling key!"}) {
            for (bool compress : {false, true}) cases.push_back({version, key, compress});
        }
    }
    return cases;
}

// Builds names such as "V3KeyCompressed". Each (version, key, compress) triple maps to a different
// alphanumeric name, which gtest requires for parameterised tests.
INSTANTIATE_TEST_SUITE_P(AllVersions, WriterToReader, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) {
                             return "V" + std::to_string(info.param.version) + (info.param.key ? "Key" : "NoKey") +
                                    (info.param.compress ? "Compressed" : "Plain");
                         });

}  // namespace
