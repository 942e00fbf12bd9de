// The device once made: the format table and its messages, the capabilities and their
// log lines, the depth buffer's size, multisample negotiation, the display-mode list, the
// back-buffer read test, and a lost device brought back on activation.
#include <string>
#include <vector>

#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzScreen.h"
#include "test_graphics_fixture.h"

namespace {

using graphicstest::GraphicsTest;
using qzp::D3DFORMAT;

// Adds nothing to GraphicsTest; each test relies on its TearDown to end the engine and undo every
// refused format, caps override and armed fault, so no test leaks its settings into the next.
class GraphicsDevice : public GraphicsTest {};

// Mandatory rows: refusing every candidate of the row fails the device (software drawing)
// with the row's message.
struct MandatoryRow {
    // Every format the engine may choose for the row; refusing all of them leaves the row with
    // nothing, which is what ends device creation.
    std::vector<D3DFORMAT> refused;
    // The whole log line expected; the assertion converts it to UTF-8 so a failure message is
    // readable.
    const char* message;
};

// The parameter is an index into MandatoryRows().
class GraphicsMandatoryFormat : public GraphicsTest, public ::testing::WithParamInterface<size_t> {};

// The table is a function-local static because INSTANTIATE_TEST_SUITE_P reads its size while tests
// are being registered, before other namespace-scope objects can be relied on.
const std::vector<MandatoryRow>& MandatoryRows()
{
    static const std::vector<MandatoryRow> rows = {
        {{qzp::D3DFMT_R5G6B5, qzp::D3DFMT_X1R5G5B5}, "使用できる 16bit カラーフォーマットが見つかりませんでした"},
        {{qzp::D3DFMT_A4R4G4B4, qzp::D3DFMT_A8R8G8B8},
         "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした"},
        {{qzp::D3DFMT_A1R5G5B5, qzp::D3DFMT_A8R8G8B8, qzp::D3DFMT_A4R4G4B4},
         "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした"},
        {{qzp::D3DFMT_D16, qzp::D3DFMT_D24X8, qzp::D3DFMT_D32}, "使用できる Zバッファフォーマットが見つかりませんでした"},
    };
    return rows;
}

TEST_P(GraphicsMandatoryFormat, AMissingMandatoryFormatLeadsToSoftwareDrawing)
{
    const MandatoryRow& row = MandatoryRows()[GetParam()];
    for (D3DFORMAT format : row.refused) qzp::control::RefuseDeviceFormat(format);
    // Start-up itself still succeeds: a missing mandatory format costs only the device, and the
    // engine goes on with software drawing.
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(IsDirect3DActive(), 0);
    EXPECT_EQ(g_device.device, nullptr);
    EXPECT_TRUE(HasLine(row.message)) << qztest::Utf8FromCp932(row.message);
    // For every row, including those about colour formats, start-up stops before the depth buffer
    // is made.
    EXPECT_FALSE(HasLine("Ｚバッファを作成します.... 成功"));
    // Presenting still works on the software path.
    EXPECT_EQ(PresentScreen(), 0);
}

// The range follows the table's size, so a new row adds a test without touching this line.
INSTANTIATE_TEST_SUITE_P(Rows, GraphicsMandatoryFormat, ::testing::Range<size_t>(0, MandatoryRows().size()));

TEST_F(GraphicsDevice, TheFormatTableTakesTheFirstCandidateTheDeviceAccepts)
{
    // Refusing the first candidates moves each row to its next one; optional rows without
    // any candidate stay empty and say so.
    qzp::control::RefuseDeviceFormat(qzp::D3DFMT_R5G6B5);
    // A1R5G5B5 heads the 16-bit alpha-test row; refusing it makes that row take A8R8G8B8, the next
    // candidate.
    qzp::control::RefuseDeviceFormat(qzp::D3DFMT_A1R5G5B5);
    qzp::control::RefuseDeviceFormat(qzp::D3DFMT_DXT1);
    // Refusing D16 moves the depth row to D24X8, which is also what the depth log line must name.
    qzp::control::RefuseDeviceFormat(qzp::D3DFMT_D16);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    // Each entry pairs a row index of g_device.formats with the format it must hold; a 0 marks an
    // optional row that found no candidate.
    const struct {
        int row;
        D3DFORMAT format;
    } expected[] = {
        {kFormatColor16, qzp::D3DFMT_X1R5G5B5},     {kFormatColor32, qzp::D3DFMT_X8R8G8B8},
        {kFormatAlpha16, qzp::D3DFMT_A4R4G4B4},     {kFormatAlpha32, qzp::D3DFMT_A8R8G8B8},
        {kFormatAlphaTest16, qzp::D3DFMT_A8R8G8B8},  // A1R5G5B5 refused
        {kFormatAlphaTest32, qzp::D3DFMT_A8R8G8B8}, {kFormatCompressed1, qzp::D3DFMT_A8R8G8B8},  // row 4's
        {kFormatCompressed3, qzp::D3DFMT_DXT3},     {kFormatTarget16, qzp::D3DFMT_X1R5G5B5},
        {kFormatTarget32, qzp::D3DFMT_X8R8G8B8},    {kFormatTargetAbgr16i, 0},
        {kFormatScreenTarget, qzp::D3DFMT_X8R8G8B8}, {kFormatScreenAlphaTest, qzp::D3DFMT_A8R8G8B8},
        {kFormatDepth, qzp::D3DFMT_D24X8},
    };
    for (const auto& e : expected) {
        // The row index is traced so a failure shows which entry went wrong.
        SCOPED_TRACE(e.row);
        EXPECT_EQ(g_device.formats[e.row], e.format);
    }
    // The screen and depth formats are logged before the texture rows; the DXT1 row is reported as
    // unusable even though its table entry holds the fallback checked above.
    ExpectLinesInOrder({"画面のフォーマットは D3DFMT_X8R8G8B8 です", "Ｚバッファのフォーマットは D3DFMT_D24X8 です",
                        "16bit カラーフォーマットは D3DFMT_X1R5G5B5 です",
                        "32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
                        "アルファテスト用 16bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
                        "DXT1 圧縮テクスチャフォーマットは使えません",
                        "DXT2 圧縮テクスチャフォーマットは D3DFMT_DXT2 です",
                        "描画用 16bit カラーフォーマットは D3DFMT_X1R5G5B5 です",
                        "使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした"});
}

TEST_F(GraphicsDevice, A16BitDesktopGivesA16BitScreenAndItsTargetFormats)
{
    // The override lasts until TearDown resets the desktop depth to 0.
    qzp::control::SetDesktopColorDepth(16);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    EXPECT_EQ(GetScreenColorDepth(), 16);
    // A 16-bit desktop gives a 5-6-5 back buffer, and the 16-bit target row and screen target
    // follow it.
    EXPECT_EQ(g_device.backBufferFormat, qzp::D3DFMT_R5G6B5);
    EXPECT_EQ(g_device.formats[kFormatTarget16], qzp::D3DFMT_R5G6B5);
    EXPECT_EQ(g_device.formats[kFormatScreenTarget], qzp::D3DFMT_R5G6B5);
    // The screen alpha-test row copies the 16-bit alpha-test row instead of holding a format of
    // its own.
    EXPECT_EQ(g_device.formats[kFormatScreenAlphaTest], g_device.formats[kFormatAlphaTest16]);
    EXPECT_TRUE(HasLine("画面のフォーマットは D3DFMT_R5G6B5 です"));
    EXPECT_EQ(GetMemImgDefaultType(), 0);
}

TEST_F(GraphicsDevice, CapabilitiesAreReadAndLoggedWithAZeroTextureSizeTakenAs256)
{
    qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
    // A zero maximum texture size is read as 256 for both width and height.
    caps.MaxTextureWidth = 0;
    caps.MaxTextureHeight = 0;
    caps.MaxPrimitiveCount = 1234;
    caps.MaxVertexIndex = 5678;
    // 40 simultaneous render targets are capped at 16, and the log reports the capped 16, not 40.
    caps.NumSimultaneousRTs = 40;
    // Clearing this one bit turns textureStageTempRegister off and produces the "unusable" log
    // line.
    caps.PrimitiveMiscCaps &= ~qzp::D3DPMISCCAPS_TSSARGTEMP;
    qzp::control::SetDeviceCaps(caps);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    EXPECT_EQ(g_device.maxTextureWidth, 256);
    EXPECT_EQ(g_device.maxTextureHeight, 256);
    EXPECT_EQ(g_device.renderTargetCount, 16);
    EXPECT_EQ(g_device.textureStageTempRegister, 0);
    ExpectLinesInOrder({"一度に描画できるプリミティブの最大数:1234", "対応している最大頂点インデックス:5678",
                        "同時にレンダリングできるバッファの数:16", "最大テクスチャサイズ　幅:256 高さ:256",
                        "テクスチャステージテンポラリレジスタ：使用不可"});
}

// vs and ps are version codes written into the caps; shaderModel2 is the flag expected in both
// shaderModel2 and vertexShader20; lines must appear in this order.
struct ShaderRow {
    qzp::DWORD vs, ps;
    int shaderModel2;
    std::vector<std::string> lines;
};

// Version codes are logged as major times 100 plus minor: 1.1 becomes 101 and 1.4 becomes 104.
// Vertex shader 2.0 needs no emulation, while 1.1 is emulated at its own level and turns
// programmable shaders off, yet both rows still get hardware vertex processing.
const std::vector<ShaderRow>& ShaderRows()
{
    static const std::vector<ShaderRow> rows = {
        {qzp::D3DVS_VERSION(2, 0), qzp::D3DPS_VERSION(2, 0), 1,
         {"IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します",
          "ハードウェア頂点シェーダーバージョンコード：200",
          "エミュレーション頂点シェーダーバージョンコード：エミュレーション無し", "ピクセルシェーダーバージョンコード：200"}},
        {qzp::D3DVS_VERSION(1, 1), qzp::D3DPS_VERSION(1, 4), 0,
         {"IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します",
          "ハードウェア頂点シェーダーバージョンコード：101", "エミュレーション頂点シェーダーバージョンコード：101",
          "ピクセルシェーダーバージョンコード：104", "プログラマブルシェーダーを使用しません"}},
        {qzp::D3DVS_VERSION(3, 0), qzp::D3DPS_VERSION(3, 0), 1,
         {"ハードウェア頂点シェーダーバージョンコード：300", "ピクセルシェーダーバージョンコード：300"}},
    };
    return rows;
}

class GraphicsShaderVersion : public GraphicsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GraphicsShaderVersion, ShaderVersionsDecideVertexProcessingAndTheirLogLines)
{
    const ShaderRow& row = ShaderRows()[GetParam()];
    qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
    caps.VertexShaderVersion = row.vs;
    caps.PixelShaderVersion = row.ps;
    qzp::control::SetDeviceCaps(caps);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    EXPECT_EQ(g_device.shaderModel2, row.shaderModel2);
    // Across all three rows the vertex-shader-2.0 flag equals the shader-model-2 flag.
    EXPECT_EQ(g_device.vertexShader20, row.shaderModel2);
    ExpectLinesInOrder(row.lines);
    if (row.shaderModel2 == 0) {
        // Without shader model 2 no shader is even tried.
        EXPECT_EQ(g_device.useProgrammableShaders, 0);
        EXPECT_FALSE(HasLine("基本シェーダーオブジェクトの作成に失敗しました"));
        EXPECT_EQ(GetShaderLevel(), 0);
    }
}

// One test per row of ShaderRows().
INSTANTIATE_TEST_SUITE_P(Rows, GraphicsShaderVersion, ::testing::Range<size_t>(0, ShaderRows().size()));

TEST_F(GraphicsDevice, AMultisampleRequestBelowShaderModel2IsDroppedBeforeCreation)
{
    qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
    // Shader model 1.1 on both stages is below what multisampling requires here.
    caps.VertexShaderVersion = qzp::D3DVS_VERSION(1, 1);
    caps.PixelShaderVersion = qzp::D3DPS_VERSION(1, 1);
    qzp::control::SetDeviceCaps(caps);
    // The request is accepted before start-up; it is only later that it is dropped.
    ASSERT_EQ(SetFullSceneMultiSample(4, 2), 0);
    // One armed failure: it is used up only if the device is asked about multisampling.
    qzp::control::FailCall("CheckDeviceMultiSampleType", 1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_deviceSettings.multiSampleType, 0);
    EXPECT_EQ(g_deviceSettings.multiSampleQuality, 0);
    // The armed failure is still there, which proves the multisample check was never called: the
    // request was cleared before device creation.
    EXPECT_EQ(qzp::control::ArmedFaultCount(), 1);
}

TEST_F(GraphicsDevice, MultisamplingIsNegotiatedDownToWhatTheDeviceOffers)
{
    ASSERT_EQ(SetFullSceneMultiSample(4, 2), 0);
    // One failure is armed; unlike the test above, this one must be used up.
    qzp::control::FailCall("CheckDeviceMultiSampleType", 1);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    // The rasteriser has one sample a pixel: every type is refused down to none.
    EXPECT_EQ(g_deviceSettings.multiSampleType, 0);
    EXPECT_EQ(g_deviceSettings.multiSampleQuality, 0);
    // Zero left shows that the engine did query the device before settling on no multisampling.
    EXPECT_EQ(qzp::control::ArmedFaultCount(), 0);
    qzp::D3DSURFACE_DESC desc{};
    // The created back buffer confirms that the device itself was made without multisampling.
    ASSERT_EQ(g_device.backBuffer->GetDesc(&desc), qzp::D3D_OK);
    EXPECT_EQ(desc.MultiSampleType, 0u);
}

// Each dimension is rounded up to the next power of two: 640 by 480 gives 1024 by 512, 1024 by 768
// gives 1024 by 1024, and 320 by 200 gives 512 by 256.
const int kDepthRows[][4] = {{640, 480, 1024, 512}, {1024, 768, 1024, 1024}, {320, 200, 512, 256}};

class GraphicsDepthSize : public GraphicsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GraphicsDepthSize, TheDepthBufferIsTheScreenRoundedUpToPowersOfTwo)
{
    const int* row = kDepthRows[GetParam()];  // screen w, h, depth w, h
    // The screen size has to be set before start-up, because the depth buffer is made during it.
    ASSERT_EQ(SetScreenMode(row[0], row[1], 32, 0), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_NE(g_device.depthSurface, nullptr);
    qzp::D3DSURFACE_DESC desc{};
    ASSERT_EQ(g_device.depthSurface->GetDesc(&desc), qzp::D3D_OK);
    EXPECT_EQ(static_cast<int>(desc.Width), row[2]);
    EXPECT_EQ(static_cast<int>(desc.Height), row[3]);
    // The surface uses the depth row chosen from the format table.
    EXPECT_EQ(desc.Format, g_device.formats[kFormatDepth]);
}

// The upper bound is written out and has to match the number of rows in kDepthRows.
INSTANTIATE_TEST_SUITE_P(Screens, GraphicsDepthSize, ::testing::Range<size_t>(0, 3));

TEST_F(GraphicsDevice, SetDepthBufferSizeReplacesTheDepthSurfaceAtOnce)
{
    // A zero or negative dimension is refused with -1.
    EXPECT_EQ(SetDepthBufferSize(0, 10), -1);
    EXPECT_EQ(SetDepthBufferSize(10, -3), -1);
    // Without a device the size is not kept.
    EXPECT_EQ(SetDepthBufferSize(100, 100), 0);
    ASSERT_EQ(EngineInit(), 0);
    qzp::D3DSURFACE_DESC desc{};
    ASSERT_EQ(g_device.depthSurface->GetDesc(&desc), qzp::D3D_OK);
    // The default 640-pixel screen gives 1024, not the 128 that the earlier request of 100 would
    // have rounded to.
    EXPECT_EQ(desc.Width, 1024u);

    // 300 rounds to 512 and 200 to 256, and the surface is replaced at once.
    ASSERT_EQ(SetDepthBufferSize(300, 200), 0);
    ASSERT_EQ(g_device.depthSurface->GetDesc(&desc), qzp::D3D_OK);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);
    qzp::IDirect3DSurface9* current = nullptr;
    // The device must have the new surface bound, not just hold it in g_device.
    ASSERT_EQ(g_device.device->GetDepthStencilSurface(&current), qzp::D3D_OK);
    EXPECT_EQ(current, g_device.depthSurface);
    // GetDepthStencilSurface adds a COM reference, which must be released.
    if (current != nullptr) current->Release();
    // A later device keeps the size.
    ASSERT_EQ(RestoreGraphicsSystem(-1, 0, -1, -1, -1), 0);
    ASSERT_EQ(g_device.depthSurface->GetDesc(&desc), qzp::D3D_OK);
    EXPECT_EQ(desc.Width, 512u);

    // One failed creation makes the resize return -1 and log the depth-buffer failure.
    qzp::control::FailCall("CreateDepthStencilSurface", 1);
    EXPECT_EQ(SetDepthBufferSize(64, 64), -1);
    EXPECT_TRUE(HasLine("Ｚバッファの作成に失敗しました"));
}

TEST_F(GraphicsDevice, DisplayModeEntriesOutsideTheListAreAllMinusOne)
{
    const int count = CountDisplayModes();
    ASSERT_GT(count, 0);
    // One before the start, exactly one past the end, and far past the end.
    for (int index : {-1, count, count + 5}) {
        SCOPED_TRACE(index);
        int w = 0, h = 0, depth = 0, rate = 0;
        // Even on failure, every output is written as -1.
        EXPECT_EQ(GetDisplayModeEntry(index, &w, &h, &depth, &rate), -1);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        EXPECT_EQ(depth, -1);
        EXPECT_EQ(rate, -1);
    }
    int w = 0, h = 0, depth = 0;
    // A null output pointer is allowed and simply skipped.
    EXPECT_EQ(GetDisplayModeEntry(0, &w, &h, &depth, nullptr), 0);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_GE(depth, 16);
}

TEST_F(GraphicsDevice, TheBackBufferReadTestEndsInOneVerdict)
{
    ASSERT_EQ(EngineInit(), 0);
    // Exactly one of the two verdict lines is logged.
    const bool lockLine = HasLine("バックバッファロックを使用します");
    const bool targetLine = HasLine("バックバッファロックを使用しません");
    EXPECT_NE(lockLine, targetLine);
    ASSERT_GE(g_device.backBufferLockMicros, 0);
    ASSERT_GE(g_device.backBufferTargetMicros, 0);
    // The lock path is preferred only when its measured time is strictly smaller, so a tie goes to
    // the render-target path.
    EXPECT_EQ(g_device.preferBackBufferLock, g_device.backBufferLockMicros < g_device.backBufferTargetMicros ? 1 : 0);
    EXPECT_EQ(lockLine, g_device.preferBackBufferLock == 1);
}

TEST_F(GraphicsDevice, ABackBufferThatCannotBeLockedIsReportedAndNotPreferred)
{
    // No count is given, so every lock fails, not just the first.
    qzp::control::FailCall("LockRect");
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    EXPECT_TRUE(HasLine("バックバッファロックはロックできません"));
    EXPECT_EQ(g_device.preferBackBufferLock, 0);
    // A lock time of -1 marks a path that could not be measured.
    EXPECT_EQ(g_device.backBufferLockMicros, -1);
}

TEST_F(GraphicsDevice, ALostDeviceIsMadeAgainWhenTheProgramIsActivated)
{
    // The clear colour is set before start-up and has to survive the device being rebuilt.
    ASSERT_EQ(SetClearColor(10, 200, 30), 0);
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    qzp::control::LoseDevice();
    EXPECT_EQ(IsGraphicsDeviceLost(), 1);
    // Messages are pumped after each switch so the window procedure sees it; the restore happens
    // on activation.
    qzp::control::Deactivate();
    PumpWindowMessages();
    qzp::control::Activate();
    PumpWindowMessages();
    EXPECT_EQ(IsGraphicsDeviceLost(), 0);
    EXPECT_EQ(IsDirect3DActive(), 1);
    // The old device is released once, and a second depth buffer is made for the new one.
    EXPECT_EQ(CountLines("Direct3DDevice9 の解放 2"), 1);
    EXPECT_EQ(CountLines("Ｚバッファを作成します.... 成功"), 2);
    // The new device draws: the clear colour reaches the window.
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(PresentScreen(), 0);
    const qzp::control::PresentedFrame frame = qzp::control::LastPresentedFrame();
    ASSERT_EQ(frame.width, 640);
    // The centre pixel of the 640 by 480 frame; FramePixel drops the alpha byte before comparing.
    EXPECT_EQ(graphicstest::FramePixel(frame, 320, 240), graphicstest::Rgb(10, 200, 30));
}

TEST_F(GraphicsDevice, TheBrightnessVolumeScalesEachColourToFullBrightness)
{
    // Brighter inputs keep their hue: the largest channel is scaled to 255 and the others scaled
    // with it, rounding down. For 100, 50, 0: 50 times 255 / 100 = 127.5, giving 0x7F. For 20, 40,
    // 80: 40 gives 0x7F and 20 gives 63.75, giving 0x3F. Alpha is always 0xFF.
    const struct {
        int r, g, b;
        uint32_t expected;
    } rows[] = {
        {0, 0, 0, 0xFFFFFFFFu},      {14, 14, 14, 0xFFFFFFFFu},  // the corner nearest black
        {16, 0, 0, 0xFFFF0000u},     {254, 0, 0, 0xFFFF0000u},   {100, 50, 0, 0xFFFF7F00u},
        {20, 40, 80, 0xFF3F7FFFu},   {128, 128, 128, 0xFFFFFFFFu}, {0, 2, 200, 0xFF0002FFu},
    };
    for (const auto& row : rows) {
        // r, g and b are packed into one decimal trace value, so 100, 50, 0 shows as 100050000.
        SCOPED_TRACE(row.r * 1000000 + row.g * 1000 + row.b);
        EXPECT_EQ(BrightnessLookupColor(row.r, row.g, row.b), row.expected);
    }
}

}  // namespace
