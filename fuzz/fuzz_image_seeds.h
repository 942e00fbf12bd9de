// What the image seed programs share: the tests' file writers (tests/engine/
// test_image_fixtures.h) and a main that writes each named file into the corpus folder.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "test_image_fixtures.h"

namespace fuzzimg {

using Seeds = std::vector<std::pair<std::string, fx::Bytes>>;

inline int WriteSeeds(int argc, char** argv, const Seeds& seeds)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    for (const auto& seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.first;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        const bool ok = std::fwrite(seed.second.data(), 1, seed.second.size(), f) == seed.second.size();
        if (std::fclose(f) != 0 || !ok) return 1;
    }
    return seeds.empty() ? 1 : 0;
}

}  // namespace fuzzimg
