// qzapack: packs a folder into one of the engine's archives, and lists, unpacks and checks
// archives of every version.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QzaCommands.h"
#include "QzaHost.h"

namespace {

const char kUsage[] =
    "usage: qzapack pack FOLDER ARCHIVE [--version N] [--no-compress] [--force] [KEY]\n"
    "       qzapack list ARCHIVE [KEY]\n"
    "       qzapack unpack ARCHIVE FOLDER [--force] [KEY]\n"
    "       qzapack verify ARCHIVE [KEY]\n"
    "       qzapack --help\n"
    "\n"
    "pack      the folder's contents become the archive's root (\"data\" -> \"data.QZA\").\n"
    "          --version N    archive version 0 to 5 (default 5, the newest)\n"
    "          --no-compress  store every file as it is (versions 2 and later compress\n"
    "                         a file when that makes it smaller)\n"
    "          --force        replace an existing archive\n"
    "list      every entry: last write time (UTC), size, stored size, path.\n"
    "unpack    writes the archive's files below FOLDER. Every entry is checked first: a name\n"
    "          that would leave FOLDER (\"..\", a drive, a separator, control bytes), a name\n"
    "          that does not convert to UTF-8, or an existing file (without --force) refuses\n"
    "          the whole unpack and nothing is written.\n"
    "verify    reads every file and checks it; exit status 0 when the archive is sound.\n"
    "\n"
    "KEY: --key TEXT, or --key-file FILE (its first line), or the environment variable\n"
    "QZAPACK_KEY. A key on the command line can be seen by other users in the process list;\n"
    "prefer the file or the environment. Only the first 12 bytes count.\n"
    "\n"
    "Names are UTF-8 on this host and Shift-JIS in the archive. Folders get attribute 0x10,\n"
    "files 0x20; times are the files' creation, access and write times.\n"
    "Exit status: 0 done, 1 failed, 2 wrong arguments.\n";

// Argument errors exit with 2, apart from the 1 the commands return on failure.
int UsageError(const std::string& text)
{
    std::fprintf(stderr, "qzapack: %s\n(qzapack --help shows the usage)\n", text.c_str());
    return 2;
}

bool ParseVersion(const char* text, int* version)
{
    // Exactly one digit from 0 to 5: "05", "6" and "" are refused.
    if (text == nullptr || std::strlen(text) != 1 || text[0] < '0' || text[0] > '5') return false;
    *version = text[0] - '0';
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return UsageError("no command given");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }

    std::vector<std::string> positional;
    PackOptions pack;
    KeySources keys;
    // Read once here; the environment is the last of the three key sources.
    keys.environment = std::getenv("QZAPACK_KEY");
    bool versionGiven = false, compressGiven = false;
    // Options and positional arguments may come in any order after the command. Whether an option
    // fits the command is checked only after the loop.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Guards argv[i + 1] for the options that take a value.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--force") {
            pack.force = true;
        } else if (arg == "--no-compress") {
            pack.compress = false;
            compressGiven = true;
        } else if (arg == "--version") {
            if (!hasValue || !ParseVersion(argv[i + 1], &pack.version)) {
                return UsageError("--version takes an archive version from 0 to 5");
            }
            versionGiven = true;
            ++i;
        } else if (arg == "--key") {
            if (!hasValue) return UsageError("--key takes the key text");
            keys.keyArgument = argv[++i];
        } else if (arg == "--key-file") {
            if (!hasValue) return UsageError("--key-file takes a file name");
            keys.keyFile = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }

    std::string key;
    bool haveKey = false;
    std::string error;
    // The key is resolved before the command is checked, so a bad key fails with 1 for every
    // command, including an unknown one.
    if (!ResolveKeyString(keys, &key, &haveKey, &error)) {
        std::fprintf(stderr, "qzapack: %s\n", error.c_str());
        return 1;
    }

    if (command == "pack") {
        if (positional.size() != 2) return UsageError("pack takes a folder and an archive");
        pack.key = key;
        return PackFolder(positional[0], positional[1], pack);
    }
    // Only non-pack commands get here. Pack-only options are rejected rather than ignored.
    if (versionGiven || compressGiven) return UsageError("--version and --no-compress belong to pack");
    if (command == "list" || command == "verify") {
        // --force means something to unpack but not to list or verify.
        if (pack.force) return UsageError("--force belongs to pack and unpack");
        if (positional.size() != 1) return UsageError(command + " takes one archive");
        return command == "list" ? ListArchive(positional[0], key) : VerifyArchive(positional[0], key);
    }
    if (command == "unpack") {
        if (positional.size() != 2) return UsageError("unpack takes an archive and a folder");
        return UnpackArchive(positional[0], positional[1], key, pack.force);
    }
    // Reached after parsing and key resolution, so a key error is reported before an unknown
    // command.
    return UsageError("unknown command " + command);
}
