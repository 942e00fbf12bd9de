// How pictures reach the textures of graphics: the lower mip levels averaged from the level
// above, DXT pictures copied into DXT textures block for block (and other pictures refused),
// and graphics that share textures with several mip levels refilled after a lost device.
// Texture levels are read back through the device (any pool) and compared with hand-worked
// values or with what the levels held before the device was lost.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Window/QzpMessages.h"
#include "test_graph_fixture.h"
#include "test_image_fixtures.h"

namespace {

using namespace graphtest;

// What each level of one texture holds, as 0xAARRGGBB, rows top-down.
using Levels = std::vector<std::vector<uint32_t>>;

Levels ReadLevels(qzp::IDirect3DTexture9* texture)
{
    Levels levels;
    for (qzp::DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        qzp::IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(texture->GetSurfaceLevel(level, &surface), qzp::D3D_OK);
        if (surface == nullptr) break;
        levels.push_back(qzp::control::ReadSurfacePixels(surface));
        surface->Release();
    }
    return levels;
}

// Every level of every tile of a texture set.
std::vector<Levels> ReadSet(const TextureSet* set)
{
    std::vector<Levels> tiles;
    for (int i = 0; i < set->tileCount; ++i) tiles.push_back(ReadLevels(set->tiles[i].texture));
    return tiles;
}

uint32_t Argb(int a, int r, int g, int b) { return static_cast<uint32_t>(a) << 24 | Rgb(r, g, b); }

// The texture pools the transfers take different paths for: managed textures are written in
// place, default-pool textures through system memory. An Ex device (the one made when the
// library offers it) has no managed pool, so the managed rows run on a plain device.
struct PoolRow {
    const char* name;
    int unmanaged;
    bool plainDevice;
    qzp::D3DPOOL pool;
};
const PoolRow kPools[] = {
    {"managed, plain device", 0, true, qzp::D3DPOOL_MANAGED},
    {"default pool, plain device", 1, true, qzp::D3DPOOL_DEFAULT},
    {"default pool, Ex device", 0, false, qzp::D3DPOOL_DEFAULT},
};

// Chooses the device and the pool of the row for the next start.
void UsePool(const PoolRow& pool)
{
    qzp::control::ClearFaults();
    if (pool.plainDevice) qzp::control::HideFunction("d3d9.dll", "Direct3DCreate9Ex");
    SetGraphUnmanaged(pool.unmanaged);
}

class GraphTransfers : public GraphTest {
protected:
    void TearDown() override
    {
        SetGraphMipmaps(0, 1);
        SetGraphUnmanaged(0);
        SetGraphMaxTextureSize(0);
        GraphTest::TearDown();
    }
    static GraphRecord* Record(int handle) { return GetGraphRecord(handle); }
};

// ---- Mip levels ---------------------------------------------------------------------------

TEST_F(GraphTransfers, EachLowerMipLevelIsTheRoundedAverageOfTheLevelAbove)
{
    // Level 0, channel by channel, in 2x2 blocks:
    //   red    blocks 10 20 30 41 | 100 110 120 131 | 200 200 200 201 | 0 1 1 1
    //   green  blocks  1  2  1  2 |   3   3   0   0 |   0   0   0   6 | 5 0 0 0
    //   blue   255 everywhere but the bottom-right block (0)
    //   alpha  128 in the top-left block, 255 elsewhere
    const int red[4][4] = {{10, 20, 100, 110}, {30, 41, 120, 131}, {200, 200, 0, 1}, {200, 201, 1, 1}};
    const int green[4][4] = {{1, 2, 3, 3}, {1, 2, 0, 0}, {0, 0, 5, 0}, {0, 6, 0, 0}};
    auto colour = [&](int x, int y) {
        const bool bottomRight = x >= 2 && y >= 2, topLeft = x < 2 && y < 2;
        return Argb(topLeft ? 128 : 255, red[y][x], green[y][x], bottomRight ? 0 : 255);
    };
    // Level 1: each block's sum plus 2, over 4.
    //   red   (101 + 2) / 4 = 25, (461 + 2) / 4 = 115, (801 + 2) / 4 = 200, (3 + 2) / 4 = 1
    //   green (6 + 2) / 4 = 2 three times, (5 + 2) / 4 = 1
    const std::vector<uint32_t> level1 = {Argb(128, 25, 2, 255), Argb(255, 115, 2, 255), Argb(255, 200, 2, 255),
                                          Argb(255, 1, 1, 0)};
    // Level 2 from level 1, not from level 0 (green: level 0 averages to 1.44, level 1 to 1.75):
    //   alpha (128 + 765 + 2) / 4 = 223, red (341 + 2) / 4 = 85, green (7 + 2) / 4 = 2,
    //   blue (765 + 2) / 4 = 191
    const std::vector<uint32_t> level2 = {Argb(223, 85, 2, 191)};
    for (const PoolRow& pool : kPools) {
        SCOPED_TRACE(pool.name);
        UsePool(pool);
        SetGraphMipmaps(1, -1);
        Start(1);
        const int graph = GraphOf(MakePicture(4, 4, colour));
        ASSERT_NE(graph, -1);
        const TextureSet* set = Record(graph)->set;
        ASSERT_EQ(set->tileCount, 1);
        EXPECT_EQ(set->mipLevels, 3);
        qzp::D3DSURFACE_DESC desc{};
        ASSERT_EQ(set->tiles[0].texture->GetLevelDesc(0, &desc), qzp::D3D_OK);
        EXPECT_EQ(desc.Pool, pool.pool);
        const Levels levels = ReadLevels(set->tiles[0].texture);
        ASSERT_EQ(levels.size(), 3u);
        std::vector<uint32_t> level0;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) level0.push_back(colour(x, y));
        }
        EXPECT_EQ(levels[0], level0);
        EXPECT_EQ(levels[1], level1);
        EXPECT_EQ(levels[2], level2);
        EngineEnd();
    }
}

TEST_F(GraphTransfers, MipLevelsOfAPaddedTextureAverageTheRepeatedEdge)
{
    // A 3x3 picture in a 4x4 texture: column 3 repeats column 2, row 3 repeats row 2, so the
    // bottom-right texel of level 1 is the picture's (2, 2) and its neighbours average the
    // edge column (or row) counted twice.
    const int red[3][3] = {{10, 50, 90}, {20, 60, 101}, {30, 70, 111}};
    auto colour = [&](int x, int y) { return Argb(255, red[y][x], 40, 80); };
    for (const PoolRow& pool : kPools) {
        SCOPED_TRACE(pool.name);
        UsePool(pool);
        SetGraphMipmaps(1, 2);
        Start(1);
        const int graph = GraphOf(MakePicture(3, 3, colour));
        ASSERT_NE(graph, -1);
        const TextureSet* set = Record(graph)->set;
        ASSERT_EQ(set->tiles[0].textureWidth, 4);
        const Levels levels = ReadLevels(set->tiles[0].texture);
        ASSERT_EQ(levels.size(), 2u);
        // (10 + 50 + 20 + 60 + 2) / 4 = 35; (90 + 90 + 101 + 101 + 2) / 4 = 96;
        // (30 + 70 + 30 + 70 + 2) / 4 = 50; the corner is 111 itself.
        const std::vector<int> reds = {35, 96, 50, 111};
        ASSERT_EQ(levels[1].size(), 4u);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(levels[1][i], Argb(255, reds[i], 40, 80)) << i;
        EXPECT_EQ(levels[0][3], colour(2, 0));    // the repeated column
        EXPECT_EQ(levels[0][12], colour(0, 2));   // the repeated row
        EXPECT_EQ(levels[0][15], colour(2, 2));   // their crossing
        EngineEnd();
    }
}

// The rule the hand-worked cases pin down, applied to a whole level: each channel of a
// texel below is the sum of its 2x2 block above plus 2, over 4.
std::vector<uint32_t> AverageLevel(const std::vector<uint32_t>& upper, int width, int height)
{
    const int w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
    std::vector<uint32_t> lower;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (int k = 0; k < 4; ++k) {
                    const int ux = std::min(x * 2 + (k & 1), width - 1), uy = std::min(y * 2 + (k >> 1), height - 1);
                    sum += (upper[static_cast<size_t>(uy * width + ux)] >> shift) & 0xFF;
                }
                out |= ((sum + 2) / 4) << shift;
            }
            lower.push_back(out);
        }
    }
    return lower;
}

TEST_F(GraphTransfers, TexturesWithShorterChainsThanThePictureGetEveryLevelTheyHave)
{
    // 20x4 with a 16-texel maximum: a 16x4 texture (5 levels) and a 4x4 one (3 levels), while
    // the picture's own chain has 5.
    auto colour = [](int x, int y) { return Rgb(10 + x * 11, 40 + y * 37, 250 - x * 3); };
    for (const PoolRow& pool : kPools) {
        SCOPED_TRACE(pool.name);
        qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
        caps.MaxTextureWidth = caps.MaxTextureHeight = 16;
        qzp::control::SetDeviceCaps(caps);
        UsePool(pool);
        SetGraphMipmaps(1, -1);
        Start(1);
        const int graph = GraphOf(MakeOpaquePicture(20, 4, colour));
        ASSERT_NE(graph, -1);
        const TextureSet* set = Record(graph)->set;
        ASSERT_EQ(set->tileCount, 2);
        const struct {
            int width, height;
            unsigned levels;
        } tiles[2] = {{16, 4, 5}, {4, 4, 3}};
        for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE(t);
            ASSERT_EQ(set->tiles[t].texture->GetLevelCount(), tiles[t].levels);
            const Levels levels = ReadLevels(set->tiles[t].texture);
            ASSERT_EQ(levels.size(), tiles[t].levels);
            EXPECT_EQ(levels[0][0], 0xFF000000u | colour(set->tiles[t].x, 0));
            // The transfer left no level locked.
            for (unsigned level = 0; level < tiles[t].levels; ++level) {
                qzp::D3DLOCKED_RECT locked{};
                EXPECT_EQ(set->tiles[t].texture->LockRect(level, &locked, nullptr, qzp::D3DLOCK_READONLY), qzp::D3D_OK)
                    << "level " << level;
                set->tiles[t].texture->UnlockRect(level);
            }
            int w = tiles[t].width, h = tiles[t].height;
            for (size_t level = 1; level < levels.size(); ++level) {
                EXPECT_EQ(levels[level], AverageLevel(levels[level - 1], w, h)) << "level " << level;
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
            }
        }
        ASSERT_EQ(DrawGraphAt(3, 3, graph, 1), 0);
        ExpectRegion(Shown(), 3, 3, 23, 7, [&](int x, int y) { return colour(x - 3, y - 3); });
        EngineEnd();
        qzp::control::ResetDeviceCaps();
    }
}

TEST_F(GraphTransfers, AFailedCopyIntoADefaultPoolTextureWithLevelsFailsTheGraphic)
{
    SetGraphUnmanaged(1);
    SetGraphMipmaps(1, -1);
    Start(1);
    const int before = GetHandleTable(HandleTypeGraph)->count;
    qzp::control::FailCall("UpdateSurface");
    EXPECT_EQ(GraphOf(MakeOpaquePicture(8, 8, [](int x, int y) { return Rgb(x * 30, y * 30, 90); })), -1);
    qzp::control::ClearFaults();
    EXPECT_EQ(CountLines("描画可能テクスチャへの画像の転送に失敗しました"), 1);
    EXPECT_EQ(GetHandleTable(HandleTypeGraph)->count, before);
    // The next picture goes through.
    const int graph = GraphOf(MakeOpaquePicture(8, 8, [](int x, int y) { return Rgb(x * 30, y * 30, 90); }));
    ASSERT_NE(graph, -1);
    ASSERT_EQ(DrawGraphAt(4, 4, graph, 1), 0);
    ExpectRegion(Shown(), 4, 4, 12, 12, [](int x, int y) { return Rgb((x - 4) * 30, (y - 4) * 30, 90); });
}

// ---- DXT pictures -------------------------------------------------------------------------

// An 8x4 DDS of two blocks: DXT1 (8 bytes a block) or DXT5 (alpha block, then colour block).
struct DxtRow {
    const char* fourCC;
    int blockFormat;
    int formatRow;
    qzp::D3DFORMAT format;
};
const DxtRow kDxtRows[] = {
    {"DXT1", 1, kFormatCompressed1, qzp::D3DFMT_DXT1},
    {"DXT5", 5, kFormatCompressed5, qzp::D3DFMT_DXT5},
};

// Block data whose first block is solid red (every index 0) and opaque, the second mixed.
fx::Bytes DxtBlocks(const DxtRow& row)
{
    const int solid[16] = {};
    const int mixed[16] = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 0, 0, 2, 3, 2, 3};
    fx::Bytes data;
    auto put = [&](const fx::Bytes& b) { data.insert(data.end(), b.begin(), b.end()); };
    if (row.blockFormat == 5) put({255, 255, 0, 0, 0, 0, 0, 0});  // alpha 255 everywhere
    put(fx::ColourBlock(0xF800, 0x001F, solid));
    if (row.blockFormat == 5) put({200, 10, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24});
    put(fx::ColourBlock(0x07E0, 0x1234, mixed));
    return data;
}

std::string DdsFile(const DxtRow& row, const fx::Bytes& blocks)
{
    fx::DdsHeader h;
    h.width = 8;
    h.height = 4;
    h.pixelFlags = 4;
    h.fourCC = fx::FourCCOf(row.fourCC);
    const fx::Bytes file = fx::MakeDds(h, blocks);
    return std::string(file.begin(), file.end());
}

// The bytes of level 0 of a DXT texture, block rows one after the other.
fx::Bytes TextureBlocks(qzp::IDirect3DTexture9* texture, int blocksAcross, int blocksDown, int blockBytes)
{
    fx::Bytes bytes;
    qzp::D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, qzp::D3DLOCK_READONLY), qzp::D3D_OK);
    if (locked.pBits == nullptr) return bytes;
    const auto* bits = static_cast<const uint8_t*>(locked.pBits);
    for (int y = 0; y < blocksDown; ++y) {
        bytes.insert(bytes.end(), bits + y * locked.Pitch, bits + y * locked.Pitch + blocksAcross * blockBytes);
    }
    texture->UnlockRect(0);
    return bytes;
}

TEST_F(GraphTransfers, DxtPicturesLandInDxtTexturesWithTheirBlocksUnchanged)
{
    for (const DxtRow& row : kDxtRows) {
        SCOPED_TRACE(row.fourCC);
        Start(1);
        const fx::Bytes blocks = DxtBlocks(row);
        const std::string file = DdsFile(row, blocks);
        ASSERT_TRUE(qztest::WriteFileBytes(dir_.path() + "/blocks.dds", file));
        const int fromFile = LoadImageGraph("blocks.dds", 0);
        const int fromMemory = LoadImageGraphMem(file.data(), static_cast<int>(file.size()), nullptr, 0);
        for (const int graph : {fromFile, fromMemory}) {
            ASSERT_NE(graph, -1);
            const TextureSet* set = Record(graph)->set;
            EXPECT_EQ(set->formatRow, row.formatRow);
            EXPECT_EQ(set->kind.blockFormat, row.blockFormat);
            EXPECT_EQ(set->mipLevels, 1);
            ASSERT_EQ(set->tileCount, 1);
            qzp::D3DSURFACE_DESC desc{};
            ASSERT_EQ(set->tiles[0].texture->GetLevelDesc(0, &desc), qzp::D3D_OK);
            EXPECT_EQ(desc.Format, row.format);
            EXPECT_EQ(desc.Width * 100 + desc.Height, 804u);
            EXPECT_EQ(TextureBlocks(set->tiles[0].texture, 2, 1, row.blockFormat == 1 ? 8 : 16), blocks);
        }
        // The solid block shows its end point, widened: pure red.
        ASSERT_EQ(DrawGraphAt(10, 10, fromFile, 0), 0);
        ExpectRegion(Shown(), 10, 10, 14, 14, [](int, int) { return Rgb(255, 0, 0); });
        EngineEnd();
    }
}

TEST_F(GraphTransfers, OtherPicturesAreRefusedByADxtTextureWhichKeepsItsBlocks)
{
    const DxtRow& dxt5 = kDxtRows[1];
    for (const DxtRow& row : kDxtRows) {
        SCOPED_TRACE(row.fourCC);
        Start(1);
        const fx::Bytes blocks = DxtBlocks(row);
        const std::string file = DdsFile(row, blocks);
        const int graph = LoadImageGraphMem(file.data(), static_cast<int>(file.size()), nullptr, 0);
        ASSERT_NE(graph, -1);
        // A standard picture of the same size, and a DXT picture of another kind.
        BASEIMAGE standard = MakePicture(8, 4, [](int x, int y) { return Argb(255, x * 30, y * 60, 9); });
        const DxtRow& other = row.blockFormat == 1 ? dxt5 : kDxtRows[0];
        const std::string otherFile = DdsFile(other, DxtBlocks(other));
        BASEIMAGE otherDxt{};
        ASSERT_EQ(LoadBaseImageMem(otherFile.data(), static_cast<int>(otherFile.size()), &otherDxt), 0);
        ASSERT_EQ(otherDxt.format.blockFormat, other.blockFormat);
        const GraphCreateParams params = CurrentGraphCreateParams();
        for (BASEIMAGE* refused : {&standard, &otherDxt}) {
            EXPECT_EQ(BuildGraphFromImage(&params, 1, graph, refused, nullptr, 0), -1);
        }
        FreeBaseImage(&standard);
        FreeBaseImage(&otherDxt);
        EXPECT_EQ(CountLines("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"), 2);
        const TextureSet* set = Record(graph)->set;
        EXPECT_EQ(TextureBlocks(set->tiles[0].texture, 2, 1, row.blockFormat == 1 ? 8 : 16), blocks);
        EngineEnd();
    }
}

// ---- Shared textures with mip levels after a lost device ----------------------------------

// A picture larger than the 16-texel maximum: 24x16 is cut into a 16x16 and an 8x16 texture.
// Graphics made from it: the whole picture, or 4x4 pieces (24 of them, six per row of the
// 16x16 texture's level 2) that share the two textures and are refilled one by one.
struct SharedRow {
    const char* name;
    int mipLevels;  // -1: the full chain
    bool divided;
};
const SharedRow kSharedRows[] = {
    {"whole picture, full chain", -1, false},
    {"4x4 pieces, full chain", -1, true},
    {"4x4 pieces, two levels", 2, true},
    {"4x4 pieces, one level", 1, true},
};

TEST_F(GraphTransfers, GraphicsSharingMipmappedTexturesAreAllRefilledAfterALostDevice)
{
    auto colour = [](int x, int y) { return Rgb(20 + x * 9, 30 + y * 13, 200 - ((x * 7 + y * 5) & 0x3F)); };
    for (const PoolRow& pool : kPools) {
        for (const SharedRow& row : kSharedRows) {
            SCOPED_TRACE(std::string(pool.name) + ", " + row.name);
            qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
            caps.MaxTextureWidth = caps.MaxTextureHeight = 16;
            qzp::control::SetDeviceCaps(caps);
            UsePool(pool);
            SetGraphMipmaps(1, row.mipLevels);
            Start(1);
            BASEIMAGE sheet = MakeOpaquePicture(24, 16, colour);
            ASSERT_EQ(SaveBaseImageToPng("sheet.png", &sheet, 6), 0);
            FreeBaseImage(&sheet);
            std::vector<int> graphs;
            if (row.divided) {
                graphs.assign(24, -1);
                ASSERT_EQ(LoadDivImageGraph("sheet.png", 24, 6, 4, 4, 4, graphs.data()), 0);
            } else {
                graphs.push_back(LoadImageGraph("sheet.png", 0));
            }
            for (const int g : graphs) ASSERT_NE(g, -1);
            const TextureSet* set = Record(graphs[0])->set;
            ASSERT_EQ(set->tileCount, 2);
            qzp::D3DSURFACE_DESC desc{};
            ASSERT_EQ(set->tiles[0].texture->GetLevelDesc(0, &desc), qzp::D3D_OK);
            EXPECT_EQ(desc.Pool, pool.pool);
            EXPECT_EQ(set->tiles[0].texture->GetLevelCount(), row.mipLevels == -1 ? 5u : static_cast<unsigned>(row.mipLevels));
            const std::vector<Levels> before = ReadSet(set);

            ASSERT_NO_FATAL_FAILURE(LoseAndRestoreDevice());
            set = Record(graphs[0])->set;
            ASSERT_NE(set->tiles[0].texture, nullptr);
            // Every level of both textures as it was made from the whole picture.
            const std::vector<Levels> after = ReadSet(set);
            ASSERT_EQ(after.size(), before.size());
            for (size_t t = 0; t < after.size(); ++t) {
                ASSERT_EQ(after[t].size(), before[t].size());
                for (size_t level = 0; level < after[t].size(); ++level) {
                    EXPECT_EQ(after[t][level], before[t][level]) << "tile " << t << " level " << level;
                }
            }
            // And what is drawn from them.
            SetClearColor(16, 32, 48);
            ClearDrawTarget(nullptr);
            for (size_t i = 0; i < graphs.size(); ++i) {
                const int x = row.divided ? 10 + static_cast<int>(i % 6) * 5 : 10;
                const int y = row.divided ? 10 + static_cast<int>(i / 6) * 5 : 10;
                ASSERT_EQ(DrawGraphAt(x, y, graphs[i], 1), 0);
            }
            const qzp::control::PresentedFrame frame = Shown();
            for (size_t i = 0; i < graphs.size(); ++i) {
                SCOPED_TRACE(i);
                const int col = row.divided ? static_cast<int>(i % 6) : 0, line = row.divided ? static_cast<int>(i / 6) : 0;
                const int w = row.divided ? 4 : 24, h = row.divided ? 4 : 16;
                const int x0 = 10 + col * 5, y0 = 10 + line * 5;
                ExpectRegion(frame, x0, y0, x0 + w, y0 + h,
                             [&](int x, int y) { return colour(col * 4 + x - x0, line * 4 + y - y0); });
            }
            EngineEnd();
            qzp::control::ResetDeviceCaps();
        }
    }
}

// ---- Staging textures ---------------------------------------------------------------------

// Fills level 0 of a texture with one value.
void FillLevelZero(qzp::IDirect3DTexture9* texture, int width, int height, uint32_t value)
{
    qzp::D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), qzp::D3D_OK);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch);
        std::fill(row, row + width, value);
    }
    ASSERT_EQ(texture->UnlockRect(0), qzp::D3D_OK);
}

// Run under the thread checker with the other thread tests.
class GraphStagingThreads : public GraphTransfers {};

TEST_F(GraphStagingThreads, StagingTexturesAreKeptClearedAndWaitedFor)
{
    Start(1);
    const qzp::D3DFORMAT format = qzp::D3DFMT_A8R8G8B8;
    qzp::IDirect3DTexture9* first = TakeStagingTexture(format, 8, 4, 4);
    ASSERT_NE(first, nullptr);
    ASSERT_NO_FATAL_FAILURE(FillLevelZero(first, 8, 4, 0xFFFFFFFFu));
    GiveBackStagingTexture(first);
    // The same shape gets the same texture back, its level 0 zero again as a new one's.
    qzp::IDirect3DTexture9* again = TakeStagingTexture(format, 8, 4, 4);
    EXPECT_EQ(again, first);
    EXPECT_EQ(ReadLevels(again)[0], std::vector<uint32_t>(32, 0u));
    // Another shape takes the other texture of the pool. With both in use, a loader's request
    // waits until one is given back, and gets that one.
    qzp::IDirect3DTexture9* other = TakeStagingTexture(format, 4, 4, 3);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, again);
    std::atomic<qzp::IDirect3DTexture9*> waited{nullptr};
    std::atomic<bool> done{false};
    std::thread taker([&] {
        waited = TakeStagingTexture(format, 8, 4, 4);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load()) << "a third texture was taken while both were in use";
    GiveBackStagingTexture(again);
    taker.join();
    EXPECT_EQ(waited.load(), first);
    GiveBackStagingTexture(waited.load());
    GiveBackStagingTexture(other);
}

TEST_F(GraphTransfers, TheMainThreadStopsWaitingForAStagingTextureWhenTheProgramEnds)
{
    Start(1);
    qzp::IDirect3DTexture9* a = TakeStagingTexture(qzp::D3DFMT_A8R8G8B8, 8, 8, 4);
    qzp::IDirect3DTexture9* b = TakeStagingTexture(qzp::D3DFMT_A8R8G8B8, 4, 4, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    qzp::PostQuitMessage(0);
    EXPECT_EQ(TakeStagingTexture(qzp::D3DFMT_A8R8G8B8, 2, 2, 2), nullptr);
    GiveBackStagingTexture(a);
    GiveBackStagingTexture(b);
}

TEST_F(GraphTransfers, AKeptStagingTextureLeavesNothingOfAnEarlierPictureInTheLevels)
{
    // A 5x3 picture in an 8x4 texture of three levels leaves texels of level 0 unwritten that
    // level 2 still averages in; after an 8x4 picture of white went through the same staging
    // texture, the 5x3 picture must give the levels it gave the first time.
    UsePool(kPools[2]);
    SetGraphMipmaps(1, 3);
    Start(1);
    auto colour = [](int x, int y) { return Argb(200, 30 + x * 40, 20 + y * 60, 90); };
    const int before = GraphOf(MakePicture(5, 3, colour));
    ASSERT_NE(before, -1);
    const TextureSet* set = Record(before)->set;
    ASSERT_EQ(set->tileCount, 1);
    ASSERT_EQ(set->tiles[0].textureWidth, 8);
    ASSERT_EQ(set->tiles[0].textureHeight, 4);
    const std::vector<Levels> expected = ReadSet(set);
    const int white = GraphOf(MakePicture(8, 4, [](int, int) { return Argb(255, 255, 255, 255); }));
    ASSERT_NE(white, -1);
    // The same texture shape, so the same staging texture.
    ASSERT_EQ(Record(white)->set->mipLevels, set->mipLevels);
    const int after = GraphOf(MakePicture(5, 3, colour));
    ASSERT_NE(after, -1);
    EXPECT_EQ(ReadSet(Record(after)->set), expected);
}

}  // namespace
