// Graphics start-up: the chain of attempts from the extended Direct3D object down to
// software drawing, each failure the platform can be made to show and its log lines, and
// the graphics shut-down.
#include <string>
#include <vector>

#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzScreen.h"
#include "test_graphics_fixture.h"

namespace {

using graphicstest::GraphicsTest;

class GraphicsStartup : public GraphicsTest {};

// How one start-up ends, for a way the platform can fail.
struct FallbackRow {
    // The name is shown through SCOPED_TRACE.
    const char* name;
    // arrange runs before EngineInit to arm faults or set options; TearDown undoes the faults.
    void (*arrange)();
    int direct3DActive;             // 1 a device runs, 0 software drawing
    std::vector<std::string> lines;  // whole lines, in this order
    std::vector<std::string> absent;  // lines that must not appear
};

const std::vector<FallbackRow>& FallbackRows()
{
    // When the first extended device fails, the second try uses software vertex processing. When
    // every extended device fails, the plain object is used. A depth buffer that cannot be made,
    // or no device at all, ends in software drawing.
    static const std::vector<FallbackRow> rows = {
        {"everything works", [] {}, 1,
         {"IDirect3D9Ex オブジェクトを取得します.... 成功",
          "IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します", "成功",
          "画面のフォーマットは D3DFMT_X8R8G8B8 です", "Ｚバッファのフォーマットは D3DFMT_D16 です",
          "Ｚバッファを作成します.... 成功"},
         {"Direct3DDevice9Ex の作成に失敗しました"}},
        {"no Direct3DCreate9Ex in the library",
         [] { qzp::control::HideFunction("d3d9.dll", "Direct3DCreate9Ex"); }, 1,
         {"IDirect3D9Ex オブジェクトを取得します.... IDirect3D9 オブジェクトを取得します.... 成功",
          "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します"},
         {"Direct3DCreate9 APIのアドレス取得に失敗しました"}},
        {"Direct3DCreate9Ex fails", [] { qzp::control::FailCall("Direct3DCreate9Ex"); }, 1,
         {"IDirect3D9Ex オブジェクトを取得します.... IDirect3D9 オブジェクトを取得します.... 成功",
          "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します"},
         {}},
        {"the first extended device fails", [] { qzp::control::FailCall("CreateDeviceEx", 1); }, 1,
         {"IDirect3DDevice9Ex オブジェクトを取得します.... ソフトウエア頂点演算を使用します"},
         {"Direct3DDevice9Ex の作成に失敗しました"}},
        {"every extended device fails", [] { qzp::control::FailCall("CreateDeviceEx"); }, 1,
         {"IDirect3D9Ex オブジェクトを取得します.... 成功",
          "IDirect3DDevice9Ex オブジェクトを取得します.... Direct3DDevice9Ex の作成に失敗しました",
          "IDirect3D9 オブジェクトを取得します.... 成功",
          "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します"},
         {}},
        {"every device fails",
         [] {
             // Both creation calls fail on every attempt, so no device of either kind can be made.
             qzp::control::FailCall("CreateDeviceEx");
             qzp::control::FailCall("CreateDevice");
         },
         0,
         {"IDirect3DDevice9Ex オブジェクトを取得します.... Direct3DDevice9Ex の作成に失敗しました",
          "IDirect3DDevice9 オブジェクトを取得します.... Direct3DDevice9 の作成に失敗しました"},
         {"Ｚバッファを作成します.... 成功"}},
        {"no function makes a Direct3D object",
         [] {
             // With neither entry point present, no Direct3D object can be obtained at all.
             qzp::control::HideFunction("d3d9.dll", "Direct3DCreate9Ex");
             qzp::control::HideFunction("d3d9.dll", "Direct3DCreate9");
         },
         0,
         {"IDirect3D9Ex オブジェクトを取得します.... IDirect3D9 オブジェクトを取得します.... Direct3DCreate9 "
          "APIのアドレス取得に失敗しました"},
         {"Ｚバッファを作成します.... 成功"}},
        {"Direct3DCreate9 returns nothing",
         [] {
             // The plain entry point is present, but calling it yields no object.
             qzp::control::HideFunction("d3d9.dll", "Direct3DCreate9Ex");
             qzp::control::FailCall("Direct3DCreate9");
         },
         0,
         {"IDirect3D9Ex オブジェクトを取得します.... IDirect3D9 オブジェクトを取得します.... IDirect3D9 "
          "オブジェクトの取得に失敗しました"},
         {}},
        {"the depth buffer cannot be made", [] { qzp::control::FailCall("CreateDepthStencilSurface"); }, 0,
         {"Ｚバッファを作成します.... Ｚバッファの作成に失敗しました"},
         {"Ｚバッファを作成します.... 成功"}},
        {"extended interfaces are switched off",
         [] { ASSERT_EQ(SetAllowDirect3DEx(0), 0); }, 1,
         {"IDirect3D9 オブジェクトを取得します.... 成功",
          "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します"},
         {"IDirect3D9Ex オブジェクトを取得します.... 成功"}},
        {"Direct3D is switched off", [] { ASSERT_EQ(SetUseDirect3D(0), 0); }, 0, {},
         {"IDirect3D9Ex オブジェクトを取得します.... 成功", "IDirect3D9 オブジェクトを取得します.... 成功"}},
    };
    return rows;
}

// Each row starts the engine in a process of its own.
class GraphicsFallback : public GraphicsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GraphicsFallback, EachFailureFallsBackAsFarAsItMustAndLogsWhy)
{
    const FallbackRow& row = FallbackRows()[GetParam()];
    SCOPED_TRACE(row.name);
    // Any ASSERT inside arrange stops only that lambda, not the test.
    row.arrange();
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(IsDirect3DActive(), row.direct3DActive);
    EXPECT_EQ(g_device.hardwareActive, row.direct3DActive);
    // The device pointer, hardwareActive and IsDirect3DActive must all agree.
    EXPECT_EQ(g_device.device != nullptr, row.direct3DActive == 1);
    // The program draws either way.
    EXPECT_EQ(SelectDrawTarget(-2), 0);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    EXPECT_EQ(PresentScreen(), 0);
    // The log is checked after shut-down, so the checks cover the whole run.
    EngineEnd();
    ExpectLinesInOrder(row.lines);
    for (const std::string& text : row.absent) EXPECT_FALSE(HasLine(text)) << qztest::Utf8FromCp932(text);
}

// One test per row of FallbackRows().
INSTANTIATE_TEST_SUITE_P(Rows, GraphicsFallback, ::testing::Range<size_t>(0, FallbackRows().size()));

TEST_F(GraphicsStartup, AFailedExtendedDeviceTurnsTheExtendedInterfacesOffForTheRun)
{
    qzp::control::FailCall("CreateDeviceEx");
    ASSERT_EQ(EngineInit(), 0);
    // Once an extended device fails, a flag turns the extended interfaces off for the rest of the
    // run.
    EXPECT_EQ(g_deviceSettings.notAllowEx, 1);
    EXPECT_EQ(g_device.direct3DEx, nullptr);
    EXPECT_EQ(g_device.deviceEx, nullptr);
    ASSERT_NE(g_device.device, nullptr);
    // A rebuild now goes straight to the plain object.
    qzp::control::ClearFaults();
    ASSERT_EQ(RestoreGraphicsSystem(-1, 0, -1, -1, -1), 0);
    EXPECT_EQ(g_device.direct3DEx, nullptr);
    EXPECT_EQ(IsDirect3DActive(), 1);
    EXPECT_EQ(CountLines("IDirect3D9Ex オブジェクトを取得します.... 成功"), 1);
}

TEST_F(GraphicsStartup, WithoutTheLibraryStartUpFailsAfterTheLoadMessage)
{
    qzp::control::HideModule("d3d9.dll");
    // Without the library, EngineInit fails outright instead of falling back to software drawing.
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_EQ(IsEngineInitialised(), 0);
    EXPECT_TRUE(HasLine("d3d9.dll の読み込みに失敗しました"));
    // Nothing about Direct3D objects is logged after the library's load message.
    EXPECT_FALSE(LogHas("IDirect3D9"));
    EXPECT_EQ(g_device.library, nullptr);
    EXPECT_EQ(g_device.direct3D, nullptr);
    EXPECT_EQ(g_draw.graphicsStarted, 0);
}

TEST_F(GraphicsStartup, SoftwareDrawingKeepsAScreenImageOfTheScreenSize)
{
    ASSERT_EQ(SetUseDirect3D(0), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(IsDirect3DActive(), 0);
    ASSERT_EQ(g_draw.screenImageValid, 1);
    // The screen image follows the default 640 by 480 window.
    EXPECT_EQ(g_draw.screenImage.width, 640);
    EXPECT_EQ(g_draw.screenImage.height, 480);
    // Without a device the screen keeps the depth it was given (16 unless set).
    EXPECT_EQ(GetScreenColorDepth(), 16);
    EXPECT_EQ(IsMemImgSystemReady(), 1);
    // Shut-down frees the image system and the screen image.
    EngineEnd();
    EXPECT_EQ(IsMemImgSystemReady(), 0);
    EXPECT_EQ(g_draw.screenImageValid, 0);
}

TEST_F(GraphicsStartup, DeviceOptionsRefuseOnceTheEngineRuns)
{
    ASSERT_EQ(EngineInit(), 0);
    // Each device option set after start-up is refused with -1 and leaves things as they are.
    EXPECT_EQ(SetUseDirect3D(0), -1);
    EXPECT_EQ(SetAllowDirect3DEx(0), -1);
    EXPECT_EQ(SetHardwareVertexProcessing(0), -1);
    EXPECT_EQ(SetDesktopCompositionOff(1), -1);
    EXPECT_EQ(SetFullScreenPresentRect(0, 0, 320, 240), -1);
    // The refused SetUseDirect3D(0) leaves Direct3D in use.
    EXPECT_EQ(IsUsingDirect3D(), 1);
    // Multisampling keeps what the device was made with, and says nothing.
    const int type = g_deviceSettings.multiSampleType;
    EXPECT_EQ(SetFullSceneMultiSample(4, 1), 0);
    EXPECT_EQ(g_deviceSettings.multiSampleType, type);
    // These take effect at the next creation and may be set any time.
    EXPECT_EQ(SetMultiThreadedDevice(1), 0);
    EXPECT_EQ(SetWaitVSync(0), 0);
    // Turning waiting off is stored the other way round, as notWaitVSync being 1.
    EXPECT_EQ(g_deviceSettings.notWaitVSync, 1);
}

TEST_F(GraphicsStartup, ThePresentRectangleMustHaveAnArea)
{
    const struct {
        int l, t, r, b, result;
    } rows[] = {{0, 0, 320, 240, 0}, {10, 10, 10, 20, -1}, {0, 50, 100, 40, -1}, {5, 6, 7, 8, 0}};
    for (const auto& row : rows) {
        // The right edges 320, 10, 100 and 7 are all different, so they identify the row.
        SCOPED_TRACE(row.r);
        EXPECT_EQ(SetFullScreenPresentRect(row.l, row.t, row.r, row.b), row.result);
        // The flag follows the latest call, so a refused rectangle clears a flag set by an earlier
        // accepted one.
        EXPECT_EQ(g_deviceSettings.presentRectSet, row.result == 0 ? 1 : 0);
    }
}

TEST_F(GraphicsStartup, ShutDownReleasesTheDeviceAndTheLibraryAndLogsIt)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    EngineEnd();
    EXPECT_EQ(g_device.device, nullptr);
    EXPECT_EQ(g_device.direct3D, nullptr);
    EXPECT_EQ(g_device.library, nullptr);
    EXPECT_EQ(g_device.depthSurface, nullptr);
    EXPECT_EQ(g_draw.graphicsStarted, 0);
    // The device is released before the library.
    ExpectLinesInOrder({"Direct3DDevice9 の解放 2", "Direct3D9 DLL の解放 1"});
    // Every engine allocation was given back.
    EXPECT_TRUE(LogHas("Total size:0(0.000kb)  Alloc num:0"));
}

}  // namespace
