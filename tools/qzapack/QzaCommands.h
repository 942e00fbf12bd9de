// The packer's four commands. Each returns the program's exit status: 0 done, 1 failed
// (with the reason on standard error).
#pragma once

#include <string>

struct PackOptions {
    int version = 5;
    bool compress = true;
    bool force = false;   // replace an existing archive
    std::string key;      // Shift-JIS; empty: no key
};

// The folder's contents become the archive's root: "data" packed as "data.QZA" holds
// "img\bar.png" for "data/img/bar.png". Folders get attribute 0x10 and files 0x20 (the
// archive bit); times are the host's birth (or last write), last access and last write
// times. Symbolic links and special files are skipped with a warning; names are sorted by
// their bytes so the same folder always gives the same archive.
int PackFolder(const std::string& folder, const std::string& archivePath, const PackOptions& options);

// One line per entry: last write time (UTC), size, stored size ("-" when stored plain),
// path; then the totals.
int ListArchive(const std::string& archivePath, const std::string& key);

// Every entry is checked before anything is written: a name that would leave the target
// folder (see UnpackNameProblem), a name that does not convert, a symbolic link in the way,
// or (without `force`) a file that already exists refuses the whole unpack and leaves the
// target as it was. Files get their last access and last write times back.
int UnpackArchive(const std::string& archivePath, const std::string& folder, const std::string& key, bool force);

// Opens the archive, reads every file through the reader and checks it against an
// independent decode of its stored bytes, and checks every name as unpack would.
int VerifyArchive(const std::string& archivePath, const std::string& key);
