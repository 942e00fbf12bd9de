// The host's side of the packer: whole-file reads and writes, times as FILETIMEs, and the
// key string from the command line, a file or the environment.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// FILETIME: 100 ns steps since 1601-01-01 UTC. Times before 1601 give 0; 0 gives the epoch
// of 1601 (callers treat 0 as "no time").
uint64_t FileTimeFromTimespec(const struct timespec& time);
struct timespec TimespecFromFileTime(uint64_t fileTime);

// Creation, last access and last write time of a path (not followed when it is a link).
// Creation is the birth time where the file system records one, else the last write.
bool HostFileTimes(const std::string& path, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite);

bool ReadHostFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* error);

// Writes `bytes` as `path`. Without `overwrite` an existing path is an error and is left as
// it is; with it the file is written beside and renamed over the old one, so a failure
// never leaves half an archive in place.
bool WriteHostFileNew(const std::string& path, const std::vector<unsigned char>& bytes, bool overwrite,
                      std::string* error);

// The key string: --key wins, then --key-file (its first line), then QZAPACK_KEY. Given
// both --key and --key-file is an error. The key is turned into Shift-JIS, the engine's
// text; a key without that form is an error. `key` empty and `haveKey` false: no key.
struct KeySources {
    const char* keyArgument = nullptr;
    const char* keyFile = nullptr;
    const char* environment = nullptr;  // the value of QZAPACK_KEY, null when unset
};
bool ResolveKeyString(const KeySources& sources, std::string* key, bool* haveKey, std::string* error);

std::string ErrnoText(int error);
