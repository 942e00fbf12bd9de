// What the image seed programs share: the tests' file writers (tests/engine/
// test_image_fixtures.h) and a main that writes each named file into the corpus folder.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_seed_file.h"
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
        if (!WriteSeedFile(std::string(argv[1]) + "/" + seed.first, seed.second)) return 1;
    }
    return seeds.empty() ? 1 : 0;
}

}  // namespace fuzzimg
