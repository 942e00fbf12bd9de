// The game's frame loop over a device that is lost while it runs: the loop keeps going while
// the device is lost, the device is made again when the window is activated, and the frames
// presented after that show the game's cleared screen again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "Control/QzpControl.h"
#include "Control/QzpControlDevice.h"
#include "QzGraphics.h"
#include "QzLib.h"
#include "QzTestSupport.h"
#include "Zorbling.h"

namespace {

const std::string kGameData = std::string(ZORBLING_PICTURES) + "/..";

class GameDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        // The game loads its pictures from data/img under the current folder.
        ASSERT_EQ(symlink(kGameData.c_str(), (dir_.path() + "/data").c_str()), 0);
        qzp::control::UseBackend("headless");
        SetNoSoundMode(1);
        SetMainWindowTitle("Zorbling");
        ChangeWindowMode(1);
        ASSERT_EQ(EngineInit(), 0);
        ASSERT_EQ(IsDirect3DActive(), 1);
        SelectDrawTarget(-2);
        StartZorbling(game_);
    }
    void TearDown() override
    {
        EngineEnd();
        qzp::control::ClearFaults();
    }

    // Runs `count` passes of the game's frame loop; false when the loop asked to end.
    bool RunFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (RunZorblingFrame(game_) != 0) return false;
        }
        return true;
    }

    // How many pixels of the last presented frame have the clear colour.
    static int ClearedPixels(uint32_t rgb)
    {
        const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
        int count = 0;
        for (uint32_t pixel : frame.pixels) count += (pixel & 0xFFFFFFu) == rgb ? 1 : 0;
        return count;
    }

    qztest::ScopedTempDir dir_;
    ZorblingGame game_{};
};

TEST_F(GameDevice, ALostDeviceIsMadeAgainAndTheGameGoesOn)
{
    // A clear colour the game's pictures do not use, so that the cleared part of each frame
    // can be told from what the game draws over it.
    ASSERT_EQ(SetClearColor(12, 34, 56), 0);
    const uint32_t clear = 0x0C2238u;
    ASSERT_TRUE(RunFrames(10));
    const unsigned before = qzp::control::LastPresentedFrame().number;
    ASSERT_GT(before, 0u);
    // Most of the screen is the cleared background (the pictures cover a small part).
    EXPECT_GT(ClearedPixels(clear), 640 * 480 / 2);

    qzp::control::LoseDevice();
    ASSERT_EQ(IsGraphicsDeviceLost(), 1);
    // While the device is lost, presenting fails inside the engine but the loop goes on.
    ASSERT_TRUE(RunFrames(10));
    EXPECT_EQ(qzp::control::LastPresentedFrame().number, before);

    // Switching away and back (between two frames: an inactive game waits in the pump) is
    // when a lost device is noticed and made again.
    qzp::control::Deactivate();
    qzp::control::Activate();
    ASSERT_TRUE(RunFrames(10));
    EXPECT_EQ(IsGraphicsDeviceLost(), 0);
    EXPECT_EQ(IsDirect3DActive(), 1);
    const qzp::control::PresentedFrame after = qzp::control::LastPresentedFrame();
    EXPECT_GE(after.number, before + 10);
    ASSERT_EQ(after.width, 640);
    ASSERT_EQ(after.height, 480);
    EXPECT_GT(ClearedPixels(clear), 640 * 480 / 2);
}

}  // namespace
