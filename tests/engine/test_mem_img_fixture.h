// What the software image surface tests share: a view released with the test, fixtures that
// build the tables and reset the draw settings, and destinations of any size filled with
// opaque black (a 4x4 one prepared by the fixture for the tests that need only that).
#pragma once

#include <gtest/gtest.h>

#include "QzMemImg.h"

namespace memimgtest {

struct Surface {
    MEMIMG m{};
    ~Surface() { ReleaseMemImg(&m); }
};

constexpr uint32_t kBackground = 0xFF000000u;

// A w x h 32-bit surface filled with opaque black.
inline void MakeTarget(Surface* s, int w, int h)
{
    ASSERT_EQ(SetupMemImg(&s->m, w, h, -1, 0, 1, 0, 0, 0, nullptr), 0);
    FillMemImg(&s->m, nullptr, kBackground);
}

// The tables built and the draw settings at their neutral values: the whole view, white
// brightness, no blending.
class DrawSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitMemImgSystem(), 0);
        SetMemImgDrawArea(nullptr);
        SetMemImgDrawBright(0xFFFFFF);
        SetMemImgBlendMode(0, 0);
    }
    void TearDown() override { EndMemImgSystem(); }
};

// The settings above and a W x H destination `dst` from MakeTarget.
template <int W, int H>
class Target : public DrawSettings {
protected:
    void SetUp() override
    {
        DrawSettings::SetUp();
        if (HasFatalFailure()) return;
        MakeTarget(&dst, W, H);
    }
    Surface dst;
};

using FourByFourTarget = Target<4, 4>;

}  // namespace memimgtest
