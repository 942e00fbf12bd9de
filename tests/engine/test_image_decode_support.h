// What the decoder suites share: decoding bytes with one decoder or the whole chain, and
// comparing a decoded image with the expected colours pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "QzBaseImage.h"
#include "test_image_fixtures.h"

namespace fx {

struct Decoded {
    BASEIMAGE image{};
    int result = -1;
    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() { FreeBaseImage(&image); }
};

inline void DecodeWith(int (*decoder)(StreamData*, BASEIMAGE*), const Bytes& bytes, Decoded* out)
{
    StreamData stream{*GetMemoryStreamOps(), CreateMemoryStream(bytes.data(), static_cast<int>(bytes.size()))};
    out->result = decoder(&stream, &out->image);
    stream.ops.Close(stream.handle);
}

// The whole chain, as loading from memory does it.
inline void DecodeAny(const Bytes& bytes, Decoded* out)
{
    out->result = LoadBaseImageMem(bytes.data(), static_cast<int>(bytes.size()), &out->image);
}

// Every pixel against the expected colour; alpha only when asked; channels may differ by
// `tolerance`.
inline void ExpectPixels(BASEIMAGE* image, int width, int height, const std::function<Rgba(int, int)>& expected,
                         bool alpha, const char* what, int tolerance = 0)
{
    ASSERT_EQ(image->width, width) << what;
    ASSERT_EQ(image->height, height) << what;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba got = PixelOf(image, x, y);
            Rgba want = expected(x, y);
            if (!alpha) got.a = want.a = 0;
            const bool near = std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                              std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
            ASSERT_TRUE(near) << what << " at " << x << "," << y << ": " << Describe(got) << " for " << Describe(want);
        }
    }
}

inline uint8_t Scale5(uint8_t v) { return static_cast<uint8_t>((v >> 3) * 255 / 31); }
inline uint8_t Scale6(uint8_t v) { return static_cast<uint8_t>((v >> 2) * 255 / 63); }

}  // namespace fx
