// The DDS decoder fed arbitrary bytes (see fuzz_image_decode.h for what follows a decode).
#include "fuzz_image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzimg::DecodeOne(DecodeDds, data, size);
}
