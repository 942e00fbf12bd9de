// The engine's shaders: the archive the program carries (every file the device start-up
// asks for, each the device's blob for its name, scrambled with the build's key), and the
// start-up's verdict on programmable shaders.
#include <string>
#include <vector>

#include "Direct3D/QzpD3DShaders.h"
#include "QzArchive.h"
#include "QzArchiveCompress.h"
#include "QzGraphicsDevice.h"
#include "test_graphics_fixture.h"

namespace {

using graphicstest::GraphicsTest;

// Every shader file name start-up looks for, in the order it creates them.
std::vector<std::string> ShaderFileNames()
{
    // The base vertex shader and base pixel shader come first, then four no-texture pixel shaders.
    std::vector<std::string> names = {"vs_base.vso", "ps_base.pso"};
    for (int t = 0; t < 4; ++t) names.push_back("ps_nonetex_type" + std::to_string(t) + ".pso");
    // There are 4 blends, 4 types, 2 colour flags and 2 alpha flags, giving 64 names with the
    // alpha flag varying fastest; with the other 7 files that makes the 71 checked below.
    for (int b = 0; b < 4; ++b) {
        for (int t = 0; t < 4; ++t) {
            for (int c = 0; c < 2; ++c) {
                for (int a = 0; a < 2; ++a) {
                    names.push_back("ps_blend" + std::to_string(b) + "_type" + std::to_string(t) + "_igcolor" +
                                    std::to_string(c) + "_igtalpha" + std::to_string(a) + ".pso");
                }
            }
        }
    }
    names.push_back("ps_mask_blend.pso");
    return names;
}

// The first call, with no buffer, asks only for the decoded size; the second decodes into a buffer
// of exactly that size. A size of zero or less, or a second result that differs from the first,
// returns an empty vector, which the tests assert against.
std::vector<unsigned char> ExpandedArchive()
{
    size_t blockSize = 0;
    const unsigned char* block = ShaderArchiveBlock(&blockSize);
    const int64_t size = DecodeCompressedBlockChecked(block, blockSize, nullptr, 0);
    if (size <= 0) return {};
    std::vector<unsigned char> image(static_cast<size_t>(size));
    if (DecodeCompressedBlockChecked(block, blockSize, image.data(), image.size()) != size) return {};
    return image;
}

TEST(GraphicsShaderArchive, HoldsEveryShaderAsTheDeviceBlobOfItsName)
{
    std::vector<unsigned char> image = ExpandedArchive();
    ASSERT_FALSE(image.empty());
    ArchiveContext context{};
    // The archive can only be opened with the build's key, over the expanded image held in memory.
    ASSERT_EQ(OpenArchiveFromMemory(&context, image.data(), image.size(), ShaderArchiveKey()), 0);
    const std::vector<std::string> names = ShaderFileNames();
    EXPECT_EQ(names.size(), 71u);
    for (const std::string& file : names) {
        SCOPED_TRACE(file);
        ArchiveEntryStream stream{};
        ASSERT_EQ(OpenArchiveEntry(&stream, &context, file.c_str(), 0), 0);
        const size_t size = stream.entry.dataSize;
        // Reading into DWORDs keeps the blob word-aligned for the parser; the extra zeroed word
        // leaves room when the size is not a multiple of four.
        std::vector<qzp::DWORD> words(size / 4 + 1, 0);
        EXPECT_EQ(ReadArchiveEntry(&stream, words.data(), size), size);
        EndArchiveEntry(&stream);
        qzp::DWORD kind = 0;
        std::string name;
        size_t blobBytes = 0;
        ASSERT_TRUE(qzp::d3d::ParseShaderBlob(words.data(), &kind, &name, &blobBytes));
        // The blob's own byte count has to match the archive entry exactly.
        EXPECT_EQ(blobBytes, size);
        // The stored name plus the extension for its kind must rebuild the file name that was
        // asked for.
        EXPECT_EQ(name + (kind == qzp::d3d::kVertexShaderKind ? ".vso" : ".pso"), file);
    }
    EXPECT_EQ(CloseArchive(&context), 0);
}

TEST(GraphicsShaderArchive, IsScrambledSoAnotherKeyCannotOpenIt)
{
    std::vector<unsigned char> image = ExpandedArchive();
    ASSERT_FALSE(image.empty());
    const std::vector<unsigned char> original = image;
    for (const char* key : {"", "another key", "zzzzzzzzzzzz"}) {
        SCOPED_TRACE(key);
        // Any candidate that happens to equal the real key is skipped, so no test ever expects it
        // to fail.
        if (std::string(key) == ShaderArchiveKey()) continue;
        ArchiveContext context{};
        EXPECT_EQ(OpenArchiveFromMemory(&context, image.data(), image.size(), key), -1);
        // A refused open must leave the image unchanged.
        EXPECT_EQ(image, original);
    }
}

class GraphicsShaders : public GraphicsTest {};

TEST_F(GraphicsShaders, ProgrammableShadersAreUsedOnlyWhenTheDeviceMakesEveryOne)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    // The device's registry decides which pixel shaders it can make.
    const std::vector<std::string> registered = qzp::d3d::RegisteredPixelShaders();
    bool all = true;
    for (const std::string& file : ShaderFileNames()) {
        // Only pixel shaders are checked against the registry; the base vertex shader is skipped.
        if (file.compare(file.size() - 4, 4, ".pso") != 0) continue;
        const std::string name = file.substr(0, file.size() - 4);
        bool found = false;
        for (const std::string& r : registered) found = found || r == name;
        all = all && found;
    }
    EXPECT_EQ(g_device.useProgrammableShaders, all ? 1 : 0);
    EXPECT_EQ(HasLine("プログラマブルシェーダーを使用します"), all);
    EXPECT_EQ(HasLine("プログラマブルシェーダーを使用しません"), !all);
    EXPECT_EQ(HasLine("基本シェーダーオブジェクトの作成に失敗しました"), !all);
    // A base vertex shader exists exactly when every pixel shader could be made.
    EXPECT_NE(g_device.baseVertexShader == nullptr, all);
    EXPECT_EQ(GetShaderLevel(), all ? 200 : 0);
}

TEST_F(GraphicsShaders, AVertexShaderThatCannotBeMadeLeavesTheFixedPath)
{
    // With every vertex shader creation failing, start-up gives up on the programmable path before
    // trying any pixel shader.
    qzp::control::FailCall("CreateVertexShader");
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(IsDirect3DActive(), 1);
    EXPECT_EQ(g_device.useProgrammableShaders, 0);
    ExpectLinesInOrder({"頂点シェーダーオブジェクトの作成に失敗しました", "プログラマブルシェーダーを使用しません"});
    EXPECT_FALSE(HasLine("ピクセルシェーダーオブジェクトの作成に失敗しました"));
    EXPECT_EQ(g_device.basePixelShader, nullptr);
}

TEST_F(GraphicsShaders, APixelShaderThatCannotBeMadeLeavesTheFixedPath)
{
    qzp::control::FailCall("CreatePixelShader");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_device.useProgrammableShaders, 0);
    ExpectLinesInOrder({"ピクセルシェーダーオブジェクトの作成に失敗しました", "プログラマブルシェーダーを使用しません"});
    // After a pixel shader fails, no base vertex shader is left either.
    EXPECT_EQ(g_device.baseVertexShader, nullptr);
}

}  // namespace
