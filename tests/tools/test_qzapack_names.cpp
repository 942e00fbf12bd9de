// The packer's edges: names between UTF-8 hosts and Shift-JIS archives (and the names an
// unpack refuses), FILETIMEs, and where the key comes from.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "QzaHost.h"
#include "QzaNames.h"
#include "QzTestSupport.h"

namespace {

// The suites compile their literals into Shift-JIS, so host (UTF-8) text is written in bytes.
#define UTF8_SO "\xE3\x82\xBD"      // ソ, Shift-JIS 0x83 0x5C
#define UTF8_HYO "\xE8\xA1\xA8"     // 表, Shift-JIS 0x95 0x5C

// One row of the unpack name table. `host` is compared only when `refused` is false; refused rows
// leave it empty.
struct UnpackNameCase {
    const char* what;
    std::string name;   // as stored in the archive
    bool shiftJis;
    bool refused;
    std::string host;   // the UTF-8 name when not refused
};

TEST(QzapackNames, UnpackTakesOnlyNamesThatStayInTheirFolder)
{
    // The rows contrast one byte in two settings. In Shift-JIS, a 0x5C after a lead byte is part
    // of the character and passes. In another code page, the same byte after a high byte is
    // refused. "a..b" passes because only the whole names "." and ".." are refused.
    const UnpackNameCase cases[] = {
        {"plain", "bar.png", true, false, "bar.png"},
        {"trail byte 0x5C is part of the character", "\x83\x5C\x95\x5C.txt", true, false, UTF8_SO UTF8_HYO ".txt"},
        {"dots inside a name", "a..b", true, false, "a..b"},
        {"empty", "", true, true, ""},
        {"dot", ".", true, true, ""},
        {"dot dot", "..", true, true, ""},
        {"slash", "a/b", true, true, ""},
        {"backslash", "a\\b", true, true, ""},
        {"leading slash", "/abs", true, true, ""},
        {"drive", "C:", true, true, ""},
        {"drive and path", "C:\\x", true, true, ""},
        {"control byte", "a\x01z", true, true, ""},
        {"delete byte", "a\x7Fz", true, true, ""},
        {"wildcard", "a*", true, true, ""},
        {"lead byte at the end", "a\x83", true, true, ""},
        {"no Shift-JIS character", "bad\xFD\xFD", true, true, ""},
        {"ASCII in another code page", "abc", false, false, "abc"},
        {"high byte in another code page", "\xB0\xA1", false, true, ""},
        {"0x5C after a high byte in another code page is a separator", "\xB0\\", false, true, ""},
    };
    for (const UnpackNameCase& c : cases) {
        // Seeded so a refused row can show that the output was left alone.
        std::string host = "untouched";
        const std::string problem = UnpackNameProblem(c.name, c.shiftJis, &host);
        // A non-empty problem text means the name was refused. The text is printed with the row's
        // label when the expectation fails.
        EXPECT_EQ(!problem.empty(), c.refused) << c.what << ": " << problem;
        EXPECT_EQ(host, c.refused ? std::string("untouched") : c.host) << c.what;
    }
}

TEST(QzapackNames, HostNamesBecomeShiftJisOrAreRefused)
{
    std::string archive;
    std::string error;
    ASSERT_TRUE(ArchiveNameFromHost(UTF8_SO UTF8_HYO ".txt", &archive, &error)) << error;
    // Two 3-byte UTF-8 characters become two 2-byte Shift-JIS characters, and ".txt" stays as it
    // is.
    EXPECT_EQ(archive, "\x83\x5C\x95\x5C.txt");
    ASSERT_TRUE(ArchiveNameFromHost("Start.png", &archive, &error));
    EXPECT_EQ(archive, "Start.png");

    // Refused in turn: a backslash, a colon, the two dot names, the empty name, a tab control
    // byte, a '?', a four-byte UTF-8 sequence with no Shift-JIS form, and 0xFF, which is not valid
    // UTF-8.
    for (const char* refused : {"a\\b", "C:x", ".", "..", "", "tab\there", "q?", "\xF0\x9F\x98\x80", "\xFF"}) {
        error.clear();
        EXPECT_FALSE(ArchiveNameFromHost(refused, &archive, &error)) << refused;
        EXPECT_FALSE(error.empty()) << refused;
    }
}

TEST(QzapackNames, PrintableNamesEscapeWhatCannotBeShown)
{
    // A name that converts with no control bytes is shown in its host form.
    EXPECT_EQ(PrintableArchiveName("\x83\x5C"), UTF8_SO);
    // The literal is split so the compiler does not read "\x01b" as one escape. The name converts
    // but holds a control byte, so every odd byte is escaped instead.
    EXPECT_EQ(PrintableArchiveName("a\x01" "b"), "a\\x01b");
    EXPECT_EQ(PrintableArchiveName("bad\xFD"), "bad\\xFD");
}

TEST(QzapackTimes, FileTimesCountFrom1601InHundredNanoseconds)
{
    struct timespec epoch {};
    // The Unix epoch is 11644473600 seconds after 1601. At 10^7 steps a second, that is
    // 116444736000000000.
    EXPECT_EQ(FileTimeFromTimespec(epoch), 116444736000000000ull);
    struct timespec t {};
    t.tv_sec = 1700000000;
    t.tv_nsec = 123456700;
    const uint64_t ft = FileTimeFromTimespec(t);
    // Worked numbers: 1700000000 s × 10^7 = 17000000000000000 steps, and 123456700 ns / 100 =
    // 1234567 steps.
    EXPECT_EQ(ft, 116444736000000000ull + 17000000000000000ull + 1234567ull);
    const struct timespec back = TimespecFromFileTime(ft);
    EXPECT_EQ(back.tv_sec, t.tv_sec);
    // The nanoseconds are a multiple of 100, so the round trip loses nothing.
    EXPECT_EQ(back.tv_nsec, t.tv_nsec);
    // Before 1970 and before 1601.
    t.tv_sec = -1;
    t.tv_nsec = 0;
    EXPECT_EQ(FileTimeFromTimespec(t), 116444736000000000ull - 10000000ull);
    // Five steps before 1970 is −500 ns. The seconds floor to −1, and the nanoseconds become 10^9
    // − 500 = 999999500.
    EXPECT_EQ(TimespecFromFileTime(116444736000000000ull - 5).tv_sec, -1);
    EXPECT_EQ(TimespecFromFileTime(116444736000000000ull - 5).tv_nsec, 999999500);
    // One second before 1601 gives 0, as the header promises for times before 1601.
    t.tv_sec = -11644473600 - 1;
    EXPECT_EQ(FileTimeFromTimespec(t), 0u);
}

TEST(QzapackKey, ComesFromTheArgumentThenTheFileThenTheEnvironment)
{
    qztest::ScopedTempDir dir;
    {
        // Only the first line counts, so "second line" must never reach the key.
        std::ofstream("key.txt") << "fromfile\nsecond line\n";
        // The key ends at the first CR or LF, so a CR LF line ending leaves "dos".
        std::ofstream("crlf.txt") << "dos\r\n";
        std::ofstream("empty.txt") << "";
    }
    struct KeyCase {
        const char* what;
        const char* argument;
        const char* file;
        const char* environment;
        bool ok;
        bool haveKey;
        std::string key;
    };
    // The rows show the order of sources. An argument or a file hides the environment even when
    // the file is empty: the empty-file row has "env" set and still expects no key.
    const KeyCase cases[] = {
        {"nothing", nullptr, nullptr, nullptr, true, false, ""},
        {"argument", "arg", nullptr, "env", true, true, "arg"},
        {"file", nullptr, "key.txt", "env", true, true, "fromfile"},
        {"file with CR LF", nullptr, "crlf.txt", nullptr, true, true, "dos"},
        {"empty file: no key", nullptr, "empty.txt", "env", true, false, ""},
        {"environment", nullptr, nullptr, "env", true, true, "env"},
        {"empty environment: no key", nullptr, nullptr, "", true, false, ""},
        {"Japanese key in Shift-JIS", UTF8_SO, nullptr, nullptr, true, true, "\x83\x5C"},
        {"both argument and file", "arg", "key.txt", nullptr, false, false, ""},
        {"missing file", nullptr, "nope.txt", nullptr, false, false, ""},
        {"no Shift-JIS form", "\xF0\x9F\x98\x80", nullptr, nullptr, false, false, ""},
    };
    for (const KeyCase& c : cases) {
        KeySources sources;
        sources.keyArgument = c.argument;
        sources.keyFile = c.file;
        sources.environment = c.environment;
        // Both outputs start wrong, so each successful row shows that ResolveKeyString sets them.
        // For "nothing", the key must be cleared and haveKey must turn false.
        std::string key = "stale";
        bool haveKey = true;
        std::string error;
        EXPECT_EQ(ResolveKeyString(sources, &key, &haveKey, &error), c.ok) << c.what << ": " << error;
        // Failing rows check only that some error text was given; the outputs are not compared.
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(haveKey, c.haveKey) << c.what;
        EXPECT_EQ(key, c.key) << c.what;
    }
}

}  // namespace
