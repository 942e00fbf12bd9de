// Writes archives in the engine's format, every version from 0 to the newest, from a list of
// entries held in memory. Used by the packer and by tests that need archives of any version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QzaEntry {
    // Path inside the archive, components separated by '/' or '\\' (for example
    // "img/Bar.png"); Shift-JIS bytes. Parent directories are made as needed.
    std::string path;
    bool isDirectory = false;
    std::vector<unsigned char> data;  // files only
    uint32_t attributes = 0;          // Windows attribute bits; 0x10 is set for directories
    uint64_t creationTime = 0;        // FILETIME
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
};

struct QzaWriteOptions {
    int version = 5;                  // 0 to 5
    const char* keyString = nullptr;  // null or empty: no key
    bool compress = true;             // versions 2 and later; a file is stored plain when
                                      // compressing would not make it smaller
    uint32_t codePage = 932;          // written by versions 4 and 5
    // Called now and then with bytes of file content done and in all; may be null.
    void (*progress)(uint64_t done, uint64_t total, void* context) = nullptr;
    void* progressContext = nullptr;
    // Names are checked by default: a path component may not be empty, "." or "..", nor hold
    // a control byte or one of < > : " | ? * (so every name unpacks as one plain file name on
    // any host). Tests that need hostile archives switch the check off; then empty components
    // are kept as empty names.
    bool checkNames = true;
    // False: every entry's path is one name in the root, separators included (tests again).
    bool splitPaths = true;
};

// Builds the whole archive into `out`. False with `error` set for a version out of range, a
// name that does not fit the format (or fails the check above), two entries of the same name
// in one directory (letter case ignored; a file and a folder count as the same name), or an
// archive larger than the format's 32-bit offsets.
//
// The layout: header at offset 0, header block right after it (name table, file table,
// directory table), then the stored file bytes in file-table order. The file table starts
// with the root's own entry (empty name); each directory's entries follow contiguously, the
// directories taken breadth first, entries in the order they were given (parents made on the
// way come where they were first named). Directories get attribute 0x10 added and files have
// it removed, so that the attribute always tells the two apart.
bool WriteQzaArchive(const std::vector<QzaEntry>& entries, const QzaWriteOptions& options,
                     std::vector<unsigned char>* out, std::string* error);
