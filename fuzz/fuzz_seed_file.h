// Writing one seed file of a corpus, shared by the seed programs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Writes the bytes to a new (or emptied) file; false when it cannot.
inline bool WriteSeedFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
