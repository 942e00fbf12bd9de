// Shared by the graphics and screen tests: a fixture that runs each test in a fresh folder
// on the headless desktop in window mode, puts every device fault and override back
// afterwards, and reads the log (Shift-JIS, like the tests' own literals) and the frames.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Control/QzpControlDevice.h"
#include "QzGraphics.h"
#include "QzLib.h"
#include "QzSystem.h"
#include "QzTestLog.h"
#include "QzTestSupport.h"

namespace graphicstest {

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qzp::control::UseBackend("headless");
        SetNoSoundMode(1);
        ChangeWindowMode(1);
    }
    void TearDown() override
    {
        EngineEnd();
        qzp::control::ClearFaults();
        qzp::control::ResetDeviceCaps();
        qzp::control::AllowAllDeviceFormats();
        qzp::control::SetDesktopColorDepth(0);
    }

    // Loses the device and lets the engine restore it, as when the program is switched away
    // from and back to.
    static void LoseAndRestoreDevice()
    {
        qzp::control::LoseDevice();
        qzp::control::Deactivate();
        PumpWindowMessages();
        qzp::control::Activate();
        PumpWindowMessages();
        ASSERT_EQ(IsGraphicsDeviceLost(), 0);
    }

    // The log's lines without time stamps and tabs.
    std::vector<std::string> Lines() const
    {
        std::vector<logtest::LogLine> parsed;
        const std::string error = logtest::ParseLog(qztest::ReadFileBytes(dir_.path() + "/Log.txt"), &parsed);
        EXPECT_EQ(error, "");
        std::vector<std::string> lines;
        for (const logtest::LogLine& line : parsed) lines.push_back(line.text);
        return lines;
    }
    // Index of the first line equal to `text` at or after `from`, or -1.
    int LineIndex(const std::string& text, int from = 0) const
    {
        const std::vector<std::string> lines = Lines();
        for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
            if (lines[i] == text) return static_cast<int>(i);
        }
        return -1;
    }
    bool HasLine(const std::string& text) const { return LineIndex(text) >= 0; }
    bool LogHas(const std::string& text) const
    {
        for (const std::string& line : Lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    int CountLines(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : Lines()) count += line == text ? 1 : 0;
        return count;
    }
    // Each text is a line of its own, in this order (other lines may come between).
    void ExpectLinesInOrder(const std::vector<std::string>& texts) const
    {
        const std::vector<std::string> lines = Lines();
        size_t at = 0;
        for (const std::string& text : texts) {
            size_t found = at;
            while (found < lines.size() && lines[found] != text) ++found;
            EXPECT_LT(found, lines.size()) << "missing in order: " << qztest::Utf8FromCp932(text);
            if (found < lines.size()) at = found + 1;
        }
    }

    qztest::ScopedTempDir dir_;
};

// The pixel of a presented frame (0x00RRGGBB), or 0xFFFFFFFF outside it.
inline uint32_t FramePixel(const qzp::control::PresentedFrame& frame, int x, int y)
{
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0xFFFFFFFFu;
    return frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)] &
           0xFFFFFFu;
}

inline uint32_t Rgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// A 5-6-5 colour widened back to eight bits a channel by repeating its top bits.
inline uint32_t Widened565(int r, int g, int b)
{
    const int r5 = r >> 3, g6 = g >> 2, b5 = b >> 3;
    return Rgb((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2));
}

}  // namespace graphicstest
