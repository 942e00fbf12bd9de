// What the software image surface tests share: a view released with the test, and a fixture
// that builds the tables, resets the draw settings and prepares a 4x4 32-bit destination
// filled with opaque black.
#pragma once

#include <gtest/gtest.h>

#include "QzMemImg.h"

namespace memimgtest {

struct Surface {
    MEMIMG m{};
    ~Surface() { ReleaseMemImg(&m); }
};

constexpr uint32_t kBackground = 0xFF000000u;

class FourByFourTarget : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitMemImgSystem(), 0);
        SetMemImgDrawArea(nullptr);
        SetMemImgDrawBright(0xFFFFFF);
        SetMemImgBlendMode(0, 0);
        ASSERT_EQ(SetupMemImg(&dst.m, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
        FillMemImg(&dst.m, nullptr, kBackground);
    }
    void TearDown() override { EndMemImgSystem(); }
    Surface dst;
};

}  // namespace memimgtest
