// Sound start-up and shut-down in both modes: the primary format, the silent keep-alive
// buffer, the device report in the log, the handle tables, and every failure the platform
// can be made to show (each logged, and the program runs on, silent where it must be).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "QzHandle.h"
#include "QzLib.h"
#include "QzSound.h"
#include "QzSystem.h"
#include "QzSystemReport.h"
#include "QzTestLog.h"
#include "QzTestSupport.h"
#include "System/QzpModule.h"

namespace {

// SetUp holds the sound output before each test. TearDown ends the engine and clears all armed
// faults and device settings, so no test's state reaches the next.
class SoundStartup : public ::testing::Test {
protected:
    void SetUp() override { qzp::control::HoldSoundOutput(true); }
    void TearDown() override
    {
        // EngineEnd runs here even when a test has already called it, so that tests which stop
        // early still release sound.
        EngineEnd();
        qzp::control::ClearFaults();
        qzp::control::ResetSoundDevice();
    }

    // The log's lines (Shift-JIS, like this unit's literals) without time stamps and tabs.
    std::vector<std::string> Lines() const
    {
        std::vector<logtest::LogLine> parsed;
        const std::string error = logtest::ParseLog(qztest::ReadFileBytes(dir_.path() + "/Log.txt"), &parsed);
        EXPECT_EQ(error, "");
        std::vector<std::string> lines;
        for (const logtest::LogLine& line : parsed) lines.push_back(line.text);
        return lines;
    }
    std::vector<logtest::LogLine> ParsedLines() const
    {
        std::vector<logtest::LogLine> parsed;
        // Unlike Lines, any parse error is ignored here. The callers only need the tab depth of
        // the lines they look up.
        logtest::ParseLog(qztest::ReadFileBytes(dir_.path() + "/Log.txt"), &parsed);
        return parsed;
    }
    bool HasLine(const std::string& text) const
    {
        for (const std::string& line : Lines()) {
            if (line == text) return true;
        }
        return false;
    }
    bool LogHas(const std::string& text) const
    {
        for (const std::string& line : Lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Each text appears in a line of its own, in this order.
    void ExpectLinesInOrder(const std::vector<std::string>& texts) const
    {
        const std::vector<std::string> lines = Lines();
        size_t at = 0;
        for (const std::string& text : texts) {
            // Each search starts just after the previous match. A missing text reports a failure
            // but leaves the start point in place, so the later texts are still checked.
            size_t found = at;
            while (found < lines.size() && lines[found] != text) ++found;
            EXPECT_LT(found, lines.size()) << "missing in order: " << qztest::Utf8FromCp932(text);
            if (found < lines.size()) at = found + 1;
        }
    }

    qztest::ScopedTempDir dir_;
};

qzp::WAVEFORMATEX PrimaryFormat()
{
    qzp::WAVEFORMATEX format{};
    // In DirectMusic mode there is no primary buffer, and the format comes back all zeros.
    if (g_sound.primaryBuffer != nullptr) g_sound.primaryBuffer->GetFormat(&format, sizeof(format), nullptr);
    return format;
}

// The engine still runs its frames.
void ExpectEngineRuns()
{
    EXPECT_EQ(IsEngineInitialised(), 1);
    // Each pump must return 0 while the engine stays up, including after a sound failure.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PumpWindowMessages(), 0);
}

}  // namespace

TEST_F(SoundStartup, DirectSoundModeStartsTheOutputAndReportsTheDevice)
{
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_sound.soundInitialised.load(), 1);
    ASSERT_NE(g_sound.directSound, nullptr);
    ASSERT_NE(g_sound.primaryBuffer, nullptr);
    ASSERT_NE(g_sound.silenceBuffer, nullptr);
    // The plain DirectSound mode creates no DirectMusic performance.
    EXPECT_EQ(g_sound.musicPerformance, nullptr);

    // The primary format: the device offers stereo, 16 bits and up to 200 kHz: 44100 Hz.
    const qzp::WAVEFORMATEX primary = PrimaryFormat();
    EXPECT_EQ(primary.nSamplesPerSec, 44100u);
    EXPECT_EQ(primary.nChannels, 2);
    EXPECT_EQ(primary.wBitsPerSample, 16);
    // A block is 2 channels times 2 bytes = 4, and 44100 times 4 = 176400 bytes a second.
    EXPECT_EQ(primary.nBlockAlign, 4);
    EXPECT_EQ(primary.nAvgBytesPerSec, 176400u);
    const qzp::control::SoundOutputState output = qzp::control::SoundOutput();
    EXPECT_TRUE(output.open);
    EXPECT_EQ(output.rate, 44100);
    EXPECT_EQ(output.channels, 2);
    EXPECT_EQ(output.bits, 16);

    // The silence buffer: 400 bytes of 16-bit stereo zeros, looping from the start.
    qzp::DWORD status = 0;
    ASSERT_EQ(g_sound.silenceBuffer->GetStatus(&status), qzp::DS_OK);
    EXPECT_EQ(status, qzp::DSBSTATUS_PLAYING | qzp::DSBSTATUS_LOOPING);
    qzp::DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(g_sound.silenceBuffer->GetCaps(&caps), qzp::DS_OK);
    // 400 bytes holds 100 frames of 16-bit stereo silence.
    EXPECT_EQ(caps.dwBufferBytes, 400u);
    EXPECT_EQ(caps.dwFlags & (qzp::DSBCAPS_GLOBALFOCUS | qzp::DSBCAPS_STATIC),
              qzp::DSBCAPS_GLOBALFOCUS | qzp::DSBCAPS_STATIC);
    // 4*441 = 1764 bytes is 441 stereo 16-bit frames, or 10 ms at 44100 Hz. With only the silence
    // buffer playing, every byte mixed must be zero.
    const std::vector<uint8_t> mixed = qzp::control::PullSoundOutput(4 * 441);
    EXPECT_EQ(std::vector<uint8_t>(mixed.size(), 0), mixed);
    EXPECT_EQ(g_sound.defaultSoundSettings[0], 0);
    EXPECT_EQ(g_sound.defaultSoundSettings[2], 2);

    // The three handle tables.
    struct Table {
        int type, max;
        const char* name;
    };
    // Each handle table has a maximum count and a name that is logged. All three must be set up at
    // start-up and start with no handles.
    for (const Table& t : {Table{HandleTypeSound, 32768, "サウンド"}, Table{HandleTypeSoftSound, 8192, "ソフトサウンド"},
                           Table{HandleTypeMusic, 256, "ミュージック"}}) {
        HandleTable* table = GetHandleTable(t.type);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->initialised, 1) << t.type;
        EXPECT_EQ(table->maxCount, t.max) << t.type;
        EXPECT_EQ(table->count, 0) << t.type;
        EXPECT_EQ(std::string(table->name), t.name);
    }
    // An empty list is one whose head points straight at its tail, for both the stream list and
    // the player list.
    EXPECT_EQ(g_sound.streamHead.next, &g_sound.streamTail);
    EXPECT_EQ(g_sound.playerHead.next, &g_sound.playerTail);
    EXPECT_EQ(g_sound.softSoundPlayerHandle, -1);
    EXPECT_EQ(g_sound.acmLoaded, 1);
    // The compression library stays loaded while sound runs. The DirectSound module is loaded only
    // for the device report and then released.
    EXPECT_EQ(qzp::ModuleReferenceCount("msacm32.dll"), 1);
    EXPECT_EQ(qzp::ModuleReferenceCount("DSOUND.DLL"), 0);  // freed after the report
    // A stream thread exists only when more than one processor is counted.
    EXPECT_EQ(g_sound.streamThread != nullptr, g_processorCount > 1);

    ExpectLinesInOrder({
        "DirectSound の初期化を行います",
        "DirectSound インターフェースの取得を行います....  成功",
        "引き続きインターフェースの初期化処理...  成功",
        "DirectSound デバイスを列挙します",
        "モジュール名:" + std::string(15, ' ') + "  ドライバ記述:Primary Sound Driver ",
        "最大サンプリングレート:200.00KHz 最小サンプリングレート:0.10KHz "
        "総サウンドメモリ領域:0.00KB 空きサウンドメモリ領域:0.00KB ",
        "利用可能サンプリング精度",
        " プライマリ １６bit = OK  ８bit = OK  セカンダリ １６bit = OK  ８bit = OK ",
        "利用可能チャンネル",
        " プライマリ MONO = OK  STEREO = OK  セカンダリ MONO = OK  STEREO = OK ",
        "DirectSound の初期化は正常に終了しました",
    });
    EXPECT_TRUE(HasLine("モジュール名:" + std::string(8, ' ') + "qzmixer  ドライバ記述:headless output "));
    // The report is indented below start-up, the device list once more.
    const std::vector<logtest::LogLine> parsed = ParsedLines();
    const int listing = logtest::FindLine(parsed, "DirectSound デバイスを列挙します");
    const int device = logtest::FindLine(parsed, "ドライバ記述:Primary Sound Driver");
    const int started = logtest::FindLine(parsed, "DirectSound の初期化は正常に終了しました");
    ASSERT_GE(listing, 0);
    ASSERT_GE(device, 0);
    ASSERT_GE(started, 0);
    // Each nested step adds one tab: the device line sits one tab under the listing heading, and
    // the heading one tab under the closing start-up line.
    EXPECT_EQ(parsed[device].tabs, parsed[listing].tabs + 1);
    EXPECT_EQ(parsed[listing].tabs, parsed[started].tabs + 1);

    ExpectEngineRuns();
    // Ending must release every interface, close the output, tear down all three handle tables and
    // unload the compression library, which the checks below confirm one by one.
    ASSERT_EQ(EngineEnd(), 0);
    EXPECT_EQ(g_sound.soundInitialised.load(), 0);
    EXPECT_EQ(g_sound.directSound, nullptr);
    EXPECT_EQ(g_sound.primaryBuffer, nullptr);
    EXPECT_EQ(g_sound.silenceBuffer, nullptr);
    EXPECT_EQ(g_sound.streamThread, nullptr);
    EXPECT_FALSE(qzp::control::SoundOutput().open);
    EXPECT_EQ(qzp::control::SoundOutput().buffers, 0);
    EXPECT_EQ(GetHandleTable(HandleTypeSound)->initialised, 0);
    EXPECT_EQ(GetHandleTable(HandleTypeSoftSound)->initialised, 0);
    EXPECT_EQ(GetHandleTable(HandleTypeMusic)->initialised, 0);
    EXPECT_EQ(g_sound.acmLoaded, 0);
    EXPECT_EQ(qzp::ModuleReferenceCount("msacm32.dll"), 0);
    EXPECT_TRUE(HasLine("DirectSound の終了処理は正常に終了しました"));
}

// ---- Failures that leave the program without sound ------------------------------------------

struct SilentCase {
    // The fault names which platform call is made to fail. The lines are the log texts expected,
    // in this order, once start-up gives up.
    const char* fault;
    std::vector<std::string> lines;
};

// gtest uses PrintTo to show a parameter, so a failing row is shown by its fault name.
void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.fault; }

class SoundStartupSilent : public SoundStartup, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SoundStartupSilent, IsLoggedAndTheProgramRunsWithoutSound)
{
    qzp::control::FailCall(GetParam().fault);
    // EngineInit still returns 0, because a failed sound start-up does not stop the engine.
    ASSERT_EQ(EngineInit(), 0);
    ExpectLinesInOrder(GetParam().lines);
    EXPECT_EQ(g_sound.soundInitialised.load(), 0);
    EXPECT_EQ(g_sound.directSound, nullptr);
    EXPECT_EQ(g_sound.primaryBuffer, nullptr);
    EXPECT_EQ(g_sound.silenceBuffer, nullptr);
    EXPECT_EQ(g_sound.streamThread, nullptr);
    EXPECT_FALSE(LogHas("DirectSound の初期化は正常に終了しました"));
    // Whatever was made is let go: no device holds the output.
    EXPECT_EQ(qzp::control::SoundOutput().devices, 0);
    EXPECT_FALSE(qzp::control::SoundOutput().open);
    // With sound not started, pausing, resuming and ending sound each return -1 rather than
    // acting.
    EXPECT_EQ(PauseAllSound(), -1);
    EXPECT_EQ(ResumeAllSound(), -1);
    ExpectEngineRuns();
    EXPECT_EQ(EndSoundSystem(), -1);
    ASSERT_EQ(EngineEnd(), 0);
    // No closing success line appears, because there was no started sound system to end.
    EXPECT_FALSE(LogHas("DirectSound の終了処理は正常に終了しました"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SoundStartupSilent,
    ::testing::Values(
        SilentCase{"DirectSound.Create",
                   {"DirectSound インターフェースの取得を行います....  DirectSoundインターフェースの作成に失敗しました"}},
        SilentCase{"DirectSound.Initialize",
                   {"引き続きインターフェースの初期化処理...  初期化に失敗しました", "エラーコード 80004005"}},
        // No audio output on the host at all (no device, no sound server).
        SilentCase{"OpenAudioDevice", {"引き続きインターフェースの初期化処理...  初期化に失敗しました", "エラーコード 88780078"}},
        SilentCase{"DirectSound.SetCooperativeLevel", {"DirectSoundの協調レベルの設定に失敗しました"}},
        SilentCase{"DirectSound.CreateSoundBuffer.Primary", {"DirectSoundのプライマリサウンドバッファの作成に失敗しました"}}),
    [](const ::testing::TestParamInfo<SilentCase>& info) {
        // gtest parameter names allow only letters, digits and underscores, so each dot in the
        // fault name becomes an underscore.
        std::string name = info.param.fault;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

// ---- Failures the start-up goes on after --------------------------------------------------

TEST_F(SoundStartup, AFailedPrimaryFormatLeavesTheDevicesOwnFormat)
{
    // When setting the primary format fails, start-up logs it and carries on. The output then
    // keeps the device's own 22050 Hz, 8-bit format.
    qzp::control::FailCall("DirectSoundBuffer.SetFormat");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_TRUE(HasLine("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました"));
    EXPECT_EQ(g_sound.soundInitialised.load(), 1);
    const qzp::control::SoundOutputState output = qzp::control::SoundOutput();
    EXPECT_TRUE(output.open);
    EXPECT_EQ(output.rate, 22050);
    EXPECT_EQ(output.bits, 8);
    EXPECT_NE(g_sound.silenceBuffer, nullptr);
    EXPECT_TRUE(HasLine("DirectSound の初期化は正常に終了しました"));
    ExpectEngineRuns();
}

TEST_F(SoundStartup, WithoutTheSilenceBufferStartUpGoesOn)
{
    struct Case {
        const char* fault;
        const char* line;
    };
    // Both faults lose only the silence buffer. Each case runs a full start and end within this
    // one test, and the fault is armed again before each start.
    for (const Case& c : {Case{"DirectSound.CreateSoundBuffer", "無音バッファの作成に失敗しました"},
                          Case{"DirectSoundBuffer.Lock", "無音バッファのロックに失敗しました"}}) {
        qzp::control::FailCall(c.fault, 1);
        ASSERT_EQ(EngineInit(), 0);
        EXPECT_TRUE(HasLine(c.line)) << c.fault;
        EXPECT_EQ(g_sound.silenceBuffer, nullptr) << c.fault;
        EXPECT_EQ(qzp::control::SoundOutput().buffers, 0) << c.fault;  // a buffer that could not be locked is gone
        EXPECT_EQ(g_sound.soundInitialised.load(), 1) << c.fault;
        EXPECT_TRUE(HasLine("DirectSound の初期化は正常に終了しました")) << c.fault;
        ExpectEngineRuns();
        ASSERT_EQ(EngineEnd(), 0);
        EXPECT_FALSE(qzp::control::SoundOutput().open);
    }
}

TEST_F(SoundStartup, WithoutTheDeviceListTheReportIsSkipped)
{
    struct Case {
        void (*arm)();
        const char* line;
    };
    const Case cases[] = {
        {[] { qzp::control::HideModule("DSOUND.DLL"); }, "DSOUND.DLL のロードに失敗しました"},
        {[] { qzp::control::HideFunction("DSOUND.DLL", "DirectSoundEnumerateA"); },
         "DirectSound デバイスの列挙用関数のポインタ取得に失敗しました"},
    };
    for (const Case& c : cases) {
        // The first case hides the whole DirectSound module, and the second hides only the
        // enumerating function. Neither stops start-up, but both drop the device report.
        c.arm();
        ASSERT_EQ(EngineInit(), 0);
        EXPECT_TRUE(HasLine(c.line)) << qztest::Utf8FromCp932(c.line);
        EXPECT_FALSE(LogHas("最大サンプリングレート")) << qztest::Utf8FromCp932(c.line);
        EXPECT_FALSE(LogHas("モジュール名")) << qztest::Utf8FromCp932(c.line);
        // Whichever lookup failed, the module must not stay loaded.
        EXPECT_EQ(qzp::ModuleReferenceCount("DSOUND.DLL"), 0) << qztest::Utf8FromCp932(c.line);
        EXPECT_EQ(g_sound.soundInitialised.load(), 1);
        ExpectEngineRuns();
        // The indentation is back where it was: the closing line sits with the opening one,
        // and the failure line one level below the device list's heading.
        const std::vector<logtest::LogLine> parsed = ParsedLines();
        const int opening = logtest::FindLine(parsed, "DirectSound の初期化を行います");
        const int closing = logtest::FindLine(parsed, "DirectSound の初期化は正常に終了しました");
        ASSERT_GE(opening, 0);
        ASSERT_GE(closing, 0);
        EXPECT_EQ(parsed[closing].tabs, parsed[opening].tabs) << qztest::Utf8FromCp932(c.line);
        const int heading = logtest::FindLine(parsed, "DirectSound デバイスを列挙します");
        const int failure = logtest::FindLine(parsed, c.line);
        ASSERT_GE(heading, 0);
        ASSERT_GE(failure, 0);
        EXPECT_EQ(parsed[failure].tabs, parsed[heading].tabs + 1) << qztest::Utf8FromCp932(c.line);
        ASSERT_EQ(EngineEnd(), 0);
        // Faults are cleared inside the loop, because the hidden module or function would
        // otherwise still apply to the next case.
        qzp::control::ClearFaults();
    }
}

TEST_F(SoundStartup, TheCompressionManagerIsOptional)
{
    // A second load and a second unload each return -1 rather than counting twice.
    EXPECT_EQ(InitSoundConvert(), 0);
    EXPECT_EQ(InitSoundConvert(), -1);  // already loaded
    EXPECT_EQ(EndSoundConvert(), 0);
    EXPECT_EQ(EndSoundConvert(), -1);

    qzp::control::HideModule("msacm32.dll");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_sound.acmLoaded, 0);
    EXPECT_EQ(g_sound.soundInitialised.load(), 1);
    ASSERT_EQ(EngineEnd(), 0);
    qzp::control::ClearFaults();

    // One function missing: the library is found but not taken, and let go at the end.
    qzp::control::HideFunction("msacm32.dll", "acmStreamSize");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_sound.acmLoaded, 0);
    // The functions fetched before the hidden one stay set, and the library is released at
    // EngineEnd.
    EXPECT_NE(g_sound.acmFunctions[6], nullptr);  // those before it were taken
    EXPECT_EQ(g_sound.soundInitialised.load(), 1);
    ASSERT_EQ(EngineEnd(), 0);
    EXPECT_EQ(qzp::ModuleReferenceCount("msacm32.dll"), 0);
}

// ---- The primary format follows the device ---------------------------------------------------

TEST_F(SoundStartup, ThePrimaryFormatFollowsTheDeviceCapabilities)
{
    // kMono8 lacks only primary stereo and primary 16-bit, so the primary format must fall back to
    // mono 8-bit.
    constexpr qzp::DWORD kAll = qzp::DSCAPS_PRIMARYMONO | qzp::DSCAPS_PRIMARYSTEREO | qzp::DSCAPS_PRIMARY8BIT |
                                qzp::DSCAPS_PRIMARY16BIT | qzp::DSCAPS_SECONDARYMONO | qzp::DSCAPS_SECONDARYSTEREO |
                                qzp::DSCAPS_SECONDARY8BIT | qzp::DSCAPS_SECONDARY16BIT;
    constexpr qzp::DWORD kMono8 = qzp::DSCAPS_PRIMARYMONO | qzp::DSCAPS_PRIMARY8BIT | qzp::DSCAPS_SECONDARYMONO |
                                  qzp::DSCAPS_SECONDARYSTEREO | qzp::DSCAPS_SECONDARY8BIT | qzp::DSCAPS_SECONDARY16BIT;
    struct Case {
        qzp::DWORD flags, maxRate;
        qzp::DWORD rate;
        qzp::WORD channels, bits, blockAlign;
        const char* report;
    };
    // With a 48000 Hz maximum the rate is still 44100. A 22050 Hz maximum caps the rate at 22050,
    // logged as 22.05KHz against a 4.00KHz minimum. Mono 8-bit gives a one-byte block.
    const Case cases[] = {
        {kAll, 48000, 44100, 2, 16, 4, " プライマリ １６bit = OK  ８bit = OK  セカンダリ １６bit = OK  ８bit = OK "},
        {kAll, 22050, 22050, 2, 16, 4, "最大サンプリングレート:22.05KHz 最小サンプリングレート:4.00KHz "},
        {kMono8, 44100, 44100, 1, 8, 1, " プライマリ MONO = OK  STEREO = NO  セカンダリ MONO = OK  STEREO = OK "},
    };
    for (const Case& c : cases) {
        // The caps are set before each start, so each case builds its format from its own device.
        qzp::control::SetSoundDeviceCaps({c.flags, 4000, c.maxRate, 1024, 512});
        ASSERT_EQ(EngineInit(), 0);
        const qzp::WAVEFORMATEX primary = PrimaryFormat();
        EXPECT_EQ(primary.nSamplesPerSec, c.rate) << c.maxRate;
        EXPECT_EQ(primary.nChannels, c.channels) << c.maxRate;
        EXPECT_EQ(primary.wBitsPerSample, c.bits) << c.maxRate;
        EXPECT_EQ(primary.nBlockAlign, c.blockAlign) << c.maxRate;
        // The bytes per second must equal the rate times the block size, for example 22050*4 =
        // 88200.
        EXPECT_EQ(primary.nAvgBytesPerSec, c.rate * c.blockAlign) << c.maxRate;
        EXPECT_EQ(qzp::control::SoundOutput().rate, static_cast<int>(c.rate));
        EXPECT_EQ(qzp::control::SoundOutput().channels, c.channels);
        EXPECT_EQ(qzp::control::SoundOutput().bits, c.bits);
        EXPECT_TRUE(LogHas(c.report)) << qztest::Utf8FromCp932(c.report);
        // 1024 and 512 bytes of card memory, counted in the report's units of 256 bytes.
        EXPECT_TRUE(LogHas("総サウンドメモリ領域:4.00KB 空きサウンドメモリ領域:2.00KB "));
        ASSERT_EQ(EngineEnd(), 0);
    }
}

// ---- The DirectMusic mode -------------------------------------------------------------------

TEST_F(SoundStartup, DirectMusicModeOpensTheOutputThroughThePerformance)
{
    // The mode is stored before start-up, so EngineInit starts straight in DirectMusic mode.
    ASSERT_EQ(SetSoundMode(1), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_sound.soundMode, 1);
    ASSERT_NE(g_sound.musicLoader, nullptr);
    ASSERT_NE(g_sound.musicPerformance, nullptr);
    ASSERT_NE(g_sound.directSound, nullptr);
    // In this mode the output is opened through the performance, so no primary buffer is created,
    // while a silence buffer still is.
    EXPECT_EQ(g_sound.primaryBuffer, nullptr);
    ASSERT_NE(g_sound.silenceBuffer, nullptr);
    EXPECT_EQ(g_sound.masterVolume, 0);
    const qzp::control::SoundOutputState output = qzp::control::SoundOutput();
    EXPECT_TRUE(output.open);
    EXPECT_EQ(output.rate, 44100);
    EXPECT_EQ(output.channels, 2);
    EXPECT_EQ(output.bits, 16);
    ExpectLinesInOrder({
        "DirectSound8 の初期化を行います",
        "出力ポート  Device0:Software Synthesizer ",
        "DirectSound デバイスを列挙します",
        "DirectSound の初期化は正常に終了しました",
    });
    // The plain DirectSound interface steps never run in this mode.
    EXPECT_FALSE(LogHas("DirectSound インターフェースの取得"));
    ExpectEngineRuns();
    ASSERT_EQ(EngineEnd(), 0);
    EXPECT_EQ(g_sound.musicLoader, nullptr);
    EXPECT_EQ(g_sound.musicPerformance, nullptr);
    EXPECT_EQ(g_sound.directSound, nullptr);
    EXPECT_EQ(qzp::control::SoundOutput().devices, 0);
    EXPECT_TRUE(HasLine("DirectSound の終了処理は正常に終了しました"));
}

TEST_F(SoundStartup, WithoutTheMusicLoaderTheDirectSoundModeIsUsed)
{
    SetSoundMode(1);
    // When the loader cannot be made, start-up logs the failure and falls back to the plain
    // DirectSound path. The stored mode is then reset to 0.
    qzp::control::FailCall("DirectMusicLoader.Create");
    ASSERT_EQ(EngineInit(), 0);
    ExpectLinesInOrder({
        "DirectSound8 の初期化を行います",
        "DirectMusicLoader8 オブジェクトの作成に失敗しました",
        "前バージョンでの初期化処理に移ります",
        "DirectSound の初期化を行います",
        "DirectSound の初期化は正常に終了しました",
    });
    EXPECT_EQ(g_sound.soundMode, 0);
    EXPECT_NE(g_sound.primaryBuffer, nullptr);
    EXPECT_EQ(g_sound.musicLoader, nullptr);
    // The fallback builds the same 44100 Hz primary format as a direct start in mode 0.
    EXPECT_EQ(PrimaryFormat().nSamplesPerSec, 44100u);
    ExpectEngineRuns();
}

struct MusicCase {
    const char* fault;
    const char* line;
};

void PrintTo(const MusicCase& c, std::ostream* out) { *out << c.fault; }

class SoundStartupMusic : public SoundStartup, public ::testing::WithParamInterface<MusicCase> {};

// Unlike the loader, a failure here ends the sound system with no fallback, and every object and
// the output device is released.
TEST_P(SoundStartupMusic, FailuresEndTheSoundSystemAndTheProgramRunsWithoutSound)
{
    SetSoundMode(1);
    qzp::control::FailCall(GetParam().fault);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_TRUE(HasLine(GetParam().line));
    EXPECT_EQ(g_sound.soundInitialised.load(), 0);
    EXPECT_EQ(g_sound.musicLoader, nullptr);
    EXPECT_EQ(g_sound.musicPerformance, nullptr);
    EXPECT_EQ(g_sound.directSound, nullptr);
    EXPECT_EQ(qzp::control::SoundOutput().devices, 0);
    EXPECT_FALSE(LogHas("DirectSound の初期化は正常に終了しました"));
    ExpectEngineRuns();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SoundStartupMusic,
    ::testing::Values(MusicCase{"DirectMusicPerformance.Create", "DirectMusicPerformance オブジェクトの作成に失敗しました"},
                      MusicCase{"DirectMusic.Create", "DirectMusic オブジェクトの取得に失敗しました"},
                      MusicCase{"DirectMusic8.Query", "DirectMusic8 オブジェクトの取得に失敗しました"},
                      MusicCase{"DirectMusicPerformance.InitAudio",
                                "DirectMusicPerformanceオブジェクトの初期化に失敗しました"},
                      MusicCase{"OpenAudioDevice", "DirectMusicPerformanceオブジェクトの初期化に失敗しました"}),
    [](const ::testing::TestParamInfo<MusicCase>& info) {
        std::string name = info.param.fault;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

// ---- Modes and switches ---------------------------------------------------------------------

TEST_F(SoundStartup, SetSoundModeRestartsOnlyWhenTheModeChangesWhileRunning)
{
    // Mode 2 is refused. Setting the mode already in force does nothing, and before start-up a new
    // mode is only stored.
    EXPECT_EQ(SetSoundMode(2), -1);
    EXPECT_EQ(SetSoundMode(0), 0);  // already in force: nothing
    EXPECT_EQ(SetSoundMode(1), 0);  // before start-up: only stored
    EXPECT_EQ(g_sound.soundMode, 1);
    EXPECT_EQ(g_sound.directSound, nullptr);
    EXPECT_EQ(SetSoundMode(0), 0);

    ASSERT_EQ(EngineInit(), 0);
    qzp::IDirectSound* first = g_sound.directSound;
    ASSERT_NE(first, nullptr);
    // While running, the same mode keeps the same DirectSound object.
    EXPECT_EQ(SetSoundMode(0), 0);
    EXPECT_EQ(g_sound.directSound, first);
    // A different mode while running ends the old sound system and starts the new one. The log
    // shows a start, an end and a new start, and the output ends up with one device.
    EXPECT_EQ(SetSoundMode(1), 0);
    EXPECT_EQ(g_sound.soundMode, 1);
    EXPECT_NE(g_sound.musicPerformance, nullptr);
    EXPECT_EQ(g_sound.primaryBuffer, nullptr);
    EXPECT_EQ(g_sound.soundInitialised.load(), 1);
    ExpectLinesInOrder({"DirectSound の初期化は正常に終了しました", "DirectSound の終了処理は正常に終了しました",
                        "DirectSound8 の初期化を行います", "DirectSound の初期化は正常に終了しました"});
    EXPECT_EQ(qzp::control::SoundOutput().devices, 1);
    ExpectEngineRuns();
}

TEST_F(SoundStartup, SoftwareBuffersAreAskedForWhenSwitchedOn)
{
    EXPECT_EQ(SetSoundSoftwareBuffers(1), 0);
    ASSERT_EQ(EngineInit(), 0);
    qzp::DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_NE(g_sound.silenceBuffer, nullptr);
    ASSERT_EQ(g_sound.silenceBuffer->GetCaps(&caps), qzp::DS_OK);
    // With software buffers on, the silence buffer asks for software mixing and is not static. The
    // primary buffer also carries the software flag.
    EXPECT_EQ(caps.dwFlags & (qzp::DSBCAPS_LOCSOFTWARE | qzp::DSBCAPS_STATIC), qzp::DSBCAPS_LOCSOFTWARE);
    ASSERT_EQ(g_sound.primaryBuffer->GetCaps(&caps), qzp::DS_OK);
    EXPECT_EQ(caps.dwFlags & (qzp::DSBCAPS_PRIMARYBUFFER | qzp::DSBCAPS_LOCSOFTWARE),
              qzp::DSBCAPS_PRIMARYBUFFER | qzp::DSBCAPS_LOCSOFTWARE);
    // The setting is switched back off here, because TearDown does not reset it.
    SetSoundSoftwareBuffers(0);
}

TEST_F(SoundStartup, NoSoundModeStartsNothing)
{
    // With no-sound mode on, start-up makes no DirectSound call, loads no compression library and
    // sets up no handle tables.
    SetNoSoundMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_FALSE(LogHas("DirectSound"));
    EXPECT_EQ(g_sound.directSound, nullptr);
    EXPECT_EQ(g_sound.acmLoaded, 0);
    EXPECT_EQ(qzp::ModuleReferenceCount("msacm32.dll"), 0);
    EXPECT_FALSE(qzp::control::SoundOutput().open);
    EXPECT_EQ(GetHandleTable(HandleTypeSound)->initialised, 0);
    EXPECT_EQ(EndSoundSystem(), -1);
    // Creating a handle fails with -1 because sound was never started.
    EXPECT_EQ(CreateSoftSoundHandle(qzp::WAVEFORMATEX{}, 400, nullptr, nullptr), -1);
    ExpectEngineRuns();
    ASSERT_EQ(EngineEnd(), 0);
    EXPECT_FALSE(LogHas("DirectSound"));
    // This setting also outlives the test, so it is cleared by hand.
    SetNoSoundMode(0);
}
