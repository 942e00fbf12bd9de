// Graphic handles: loading from files and memory, the textures a picture is cut into and
// their formats, divided and derived graphics, deleting and reusing handles, drawable
// graphics as draw targets, restoring after a lost device, asynchronous loading, and bad
// input.
#include <chrono>
#include <thread>

#include "test_graph_fixture.h"

namespace {

using namespace graphtest;

// Exercises graphic handles end to end. Pictures are written as PNGs into the test directory or
// passed from memory, then loaded into handles. Results are checked through the handle's record
// (tile count, texture and used sizes, format row, shared texture set and its reference count) and
// through the pixels of the presented frame. Most tests start Direct3D drawing with Start(1); the
// looping tests call EngineEnd between rows and reset any device or size limits they changed.
// Deleted, unknown and malformed input is checked to return -1 and leave the handle table's count
// unchanged.
class GraphHandles : public GraphTest {
protected:
    // Writes a PNG of the picture (freed afterwards).
    static void WritePng(const char* path, BASEIMAGE picture)
    {
        ASSERT_EQ(SaveBaseImageToPng(path, &picture, 6), 0);
        // Frees the picture once it is saved, so callers hand over a fresh picture and never free
        // it themselves.
        FreeBaseImage(&picture);
    }
    static GraphRecord* Record(int handle) { return GetGraphRecord(handle); }
};

// Each length is cut into pieces no larger than the maximum. The remainder is broken into
// descending powers of two, with the last piece rounded up. For example, 300 at 256 gives 256,
// then 44 gives 32, 12 gives 8 and 4 gives 4; 70 at 64 gives 64, 4, 2; and 3 rounds up to 4.
TEST_F(GraphHandles, TextureAxesAreSplitIntoPowersOfTwo)
{
    const struct {
        int maximum, length;
        std::vector<int> pieces;
    } rows[] = {
        {256, 200, {256}},      {256, 256, {256}},     {256, 300, {256, 32, 8, 4}},
        {256, 500, {256, 256}}, {512, 1000, {512, 512}}, {64, 100, {64, 32, 4}},
        {64, 70, {64, 4, 2}},   {256, 1, {1}},          {256, 3, {4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.maximum * 10000 + row.length);
        int pieces[64];
        const int count = SplitTextureAxis(row.maximum, row.length, 1, pieces, 64);
        EXPECT_EQ(std::vector<int>(pieces, pieces + count), row.pieces);
    }
}

// A PNG without alpha gets the alpha-test format row, and one with alpha gets the alpha row. Both
// 100 x 60 pictures fit one 128 x 64 texture with a used area of 100 x 60.
TEST_F(GraphHandles, APictureGetsTheTexturesAndFormatOfItsKind)
{
    Start(1);
    WritePng("plain.png", MakeOpaquePicture(100, 60, [](int x, int y) { return Rgb(x, y, 7); }));
    WritePng("alpha.png", MakePicture(100, 60, [](int x, int y) { return 0x80000000u | Rgb(x, y, 7); }));
    const int plain = LoadImageGraph("plain.png", 0);
    const int alpha = LoadImageGraph("alpha.png", 0);
    ASSERT_NE(plain, -1);
    ASSERT_NE(alpha, -1);
    const struct {
        int handle, row;
    } rows[] = {{plain, kFormatAlphaTest32}, {alpha, kFormatAlpha32}};
    for (const auto& row : rows) {
        const GraphRecord* graph = Record(row.handle);
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->set->formatRow, row.row);
        ASSERT_EQ(graph->set->tileCount, 1);
        EXPECT_EQ(graph->set->tiles[0].textureWidth, 128);
        EXPECT_EQ(graph->set->tiles[0].textureHeight, 64);
        EXPECT_EQ(graph->set->tiles[0].usedWidth, 100);
        EXPECT_EQ(graph->set->tiles[0].usedHeight, 60);
        int w = 0, h = 0;
        EXPECT_EQ(QueryGraphSize(row.handle, &w, &h), 0);
        // Packs width and height into one number, so 100 x 60 reads 100060.
        EXPECT_EQ(w * 1000 + h, 100060);
    }
}

TEST_F(GraphHandles, ASquareOnlyDeviceCutsTilesIntoSquares)
{
    qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
    caps.TextureCaps |= qzp::D3DPTEXTURECAPS_SQUAREONLY;
    qzp::control::SetDeviceCaps(caps);
    Start(1);
    const int graph = GraphOf(MakeOpaquePicture(128, 64, [](int x, int y) { return Rgb(x, y, 200); }));
    ASSERT_NE(graph, -1);
    const GraphRecord* record = Record(graph);
    // A 128 x 64 picture on a square-only device becomes two 64 x 64 tiles placed at x = 0 and x =
    // 64.
    ASSERT_EQ(record->set->tileCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(record->set->tiles[i].textureWidth, 64);
        EXPECT_EQ(record->set->tiles[i].textureHeight, 64);
        EXPECT_EQ(record->set->tiles[i].x, 64 * i);
    }
    ASSERT_EQ(DrawGraphAt(0, 0, graph, 1), 0);
    // The region runs two pixels past the picture to check that nothing spills outside it.
    ExpectRegion(Shown(), 0, 0, 130, 66, [&](int x, int y) { return x < 128 && y < 64 ? Rgb(x, y, 200) : clear_; });
}

// A picture larger than the maximum texture size, in both modes, lowered both ways.
TEST_F(GraphHandles, APictureLargerThanTheMaximumTextureIsDrawnWhole)
{
    const struct {
        const char* name;
        bool lowerCaps;
    } rows[] = {{"device maximum 64", true}, {"program maximum 64", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.lowerCaps) {
            qzp::D3DCAPS9 caps = qzp::control::DefaultDeviceCaps();
            caps.MaxTextureWidth = caps.MaxTextureHeight = 64;
            qzp::control::SetDeviceCaps(caps);
        } else {
            SetGraphMaxTextureSize(50);  // rounded up to 64
        }
        Start(1);
        auto colour = [](int x, int y) { return Rgb(x * 2, y * 3, 100 + ((x ^ y) & 0x7F)); };
        const int graph = GraphOf(MakeOpaquePicture(100, 70, colour));
        ASSERT_NE(graph, -1);
        GraphRecord* record = Record(graph);
        EXPECT_EQ(record->set->tileCount, 9);  // columns 64, 32, 4 by rows 64, 4, 2
        EXPECT_EQ(record->tileCount, 9);
        ASSERT_EQ(DrawGraphAt(3, 2, graph, 1), 0);
        ASSERT_EQ(DrawGraphRotated(300, 200, 1.0, 3.141592653589793, graph, 1, 0), 0);
        const qzp::control::PresentedFrame frame = Shown();
        // The whole picture must appear unchanged at (3, 2), with the clear colour around it, even
        // though it is drawn from nine tiles.
        ExpectRegion(frame, 0, 0, 110, 80, [&](int x, int y) {
            return x >= 3 && x < 103 && y >= 2 && y < 72 ? colour(x - 3, y - 2) : clear_;
        });
        // Half a turn about (299.5, 199.5): pixel (250 + i, 165 + j) shows (99 - i, 69 - j).
        ExpectRegion(frame, 250, 165, 350, 235, [&](int x, int y) { return colour(349 - x, 234 - y); });
        // Resets the device caps and the program maximum, so the next row lowers only one of them.
        EngineEnd();
        qzp::control::ResetDeviceCaps();
        SetGraphMaxTextureSize(0);
    }
}

TEST_F(GraphHandles, DividedGraphicsShareOneTextureAndOutliveTheirSource)
{
    Start(1);
    auto colour = [](int x, int y) { return Rgb(10 + x * 20, 10 + y * 20, 99); };
    WritePng("sheet.png", MakeOpaquePicture(6, 4, colour));
    int pieces[6] = {-1, -1, -1, -1, -1, -1};
    // The checks below treat the sheet as a 3 x 2 grid of 2 x 2 pieces and ask for five of them,
    // so the sixth entry must stay -1.
    ASSERT_EQ(LoadDivImageGraph("sheet.png", 5, 3, 2, 2, 2, pieces), 0);
    for (int i = 0; i < 5; ++i) ASSERT_NE(pieces[i], -1);
    EXPECT_EQ(pieces[5], -1);
    EXPECT_EQ(Record(pieces[0])->set, Record(pieces[4])->set);
    // There is one reference for each divided piece on the shared texture set.
    EXPECT_EQ(Record(pieces[0])->set->refCount, 5);
    const int derived = DeriveGraph(1, 1, 10, 10, pieces[4]);  // piece 4 is at (2, 2): clipped to 1x1
    ASSERT_NE(derived, -1);
    int w = 0, h = 0;
    QueryGraphSize(derived, &w, &h);
    // The derived graphic is 1 x 1, packed as 11.
    EXPECT_EQ(w * 10 + h, 11);
    EXPECT_EQ(DeriveGraph(2, 0, 1, 1, pieces[0]), -1);  // outside the source
    EXPECT_EQ(DeriveGraph(-1, 0, 1, 1, pieces[0]), -1);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(DrawGraphAt(10 + i * 3, 10, pieces[i], 1), 0);
    ASSERT_EQ(DrawGraphAt(40, 10, derived, 1), 0);
    const qzp::control::PresentedFrame frame = Shown();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const int sx = (i % 3) * 2, sy = (i / 3) * 2;
        ExpectRegion(frame, 10 + i * 3, 10, 12 + i * 3, 12, [&](int x, int y) { return colour(sx + x - 10 - i * 3, sy + y - 10); });
    }
    // The derived graphic starts at (1, 1) inside piece 4, whose origin on the sheet is (2, 2), so
    // it shows sheet pixel (3, 3).
    EXPECT_EQ(FramePixel(frame, 40, 10), colour(3, 3));
}

TEST_F(GraphHandles, DiscardingReleasesTheHandleAndAFreshHandleIsNotTheOldOne)
{
    Start(1);
    const int first = GraphOf(MakeOpaquePicture(2, 2, [](int, int) { return Rgb(1, 2, 3); }));
    int released = -7;
    // Registering the flag sets it to 0, and deleting the graphic sets it to 1.
    ASSERT_EQ(SetGraphReleasedFlag(first, &released), 0);
    EXPECT_EQ(released, 0);
    ASSERT_EQ(DiscardGraph(first), 0);
    EXPECT_EQ(released, 1);
    // A second delete, a draw and a size query on the deleted handle are all refused.
    EXPECT_EQ(DiscardGraph(first), -1);
    EXPECT_EQ(DrawGraphAt(0, 0, first, 1), -1);
    EXPECT_EQ(QueryGraphSize(first, nullptr, nullptr), -1);
    const int second = GraphOf(MakeOpaquePicture(2, 2, [](int, int) { return Rgb(1, 2, 3); }));
    ASSERT_NE(second, -1);
    EXPECT_NE(second, first);
    EXPECT_EQ(second & 0xFFFF, first & 0xFFFF);  // the slot is reused with a new check value
    // The old handle stays invalid even though its slot now holds the new graphic, because the
    // check value no longer matches.
    EXPECT_EQ(DrawGraphAt(0, 0, first, 1), -1);
    EXPECT_EQ(DrawGraphAt(0, 0, second, 1), 0);
}

TEST_F(GraphHandles, BadInputIsRefusedWithoutSideEffects)
{
    Start(1);
    const int graph = GraphOf(MakeOpaquePicture(4, 4, Texel4));
    const int countBefore = GetHandleTable(HandleTypeGraph)->count;
    EXPECT_EQ(LoadImageGraph("missing.png", 0), -1);
    // The log must carry the line for the missing file, and the failed load must not leave a
    // handle behind.
    EXPECT_TRUE(HasLine("画像ファイル missing.png がありません"));
    EXPECT_EQ(GetHandleTable(HandleTypeGraph)->count, countBefore);
    EXPECT_EQ(LoadImageGraph(nullptr, 0), -1);
    EXPECT_EQ(LoadImageGraphMem("not a picture", 13, nullptr, 0), -1);
    EXPECT_EQ(GetHandleTable(HandleTypeGraph)->count, countBefore);
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
    } rows[] = {
        {"bad handle", [] { return DrawGraphRotated(10, 10, 1.0, 0.0, 12345, 1, 0); }, -1},
        {"no handle", [] { return DrawGraphAt(10, 10, -1, 1); }, -1},
        {"scale 0", [&] { return DrawGraphRotated(10, 10, 0.0, 0.0, graph, 1, 0); }, -1},
        {"zero-width stretch", [&] { return DrawGraphStretched(10, 10, 10, 20, graph, 1); }, 0},
        {"zero-height stretch", [&] { return DrawGraphStretchedF(10, 10, 20, 10, graph, 1); }, 0},
        {"part of width 0", [&] { return DrawGraphPart(10, 10, 0, 0, 0, 2, graph, 1, 0); }, -1},
        {"part stretched from nothing", [&] { return DrawGraphPartStretched(0, 0, 9, 9, 0, 0, 0, 1, graph, 1); }, -1},
        {"empty box", [] { return DrawBox(10, 10, 10, 30, MakeScreenColor(255, 255, 255), 1); }, 0},
        {"a graphic that is not drawable as target", [&] { return SelectDrawTarget(graph); }, -1},
    };
    // Zero-sized stretches and an empty box succeed while drawing nothing. A zero part width, a
    // zero scale and an unknown handle are refused. None of them may queue vertices or change a
    // pixel.
    for (const auto& row : rows) EXPECT_EQ(row.call(), row.result) << row.name;
    EXPECT_EQ(QueuedVertexCount(), 0);
    ExpectRegion(Shown(), 0, 0, 40, 40, [&](int, int) { return clear_; });
}

TEST_F(GraphHandles, ADrawableGraphicIsADrawTargetUntilItIsDeleted)
{
    const struct {
        const char* name;
        int direct3D;
    } rows[] = {{"Direct3D", 1}, {"software", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Start(row.direct3D);
        const int target = MakeDrawableGraph(8, 8, 0);
        ASSERT_NE(target, -1);
        ASSERT_EQ(SelectDrawTarget(target), 0);
        int w = 0, h = 0;
        ASSERT_EQ(GetDrawTargetSize(target, &w, &h), 0);
        // 88 packs the 8 x 8 target size.
        EXPECT_EQ(w * 10 + h, 88);
        SetClearColor(10, 20, 30);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        ASSERT_EQ(DrawFilledBox(2, 2, 6, 4, MakeScreenColor(200, 210, 220)), 0);
        ASSERT_EQ(SelectDrawTarget(-2), 0);
        SetClearColor(0, 0, 0);
        ASSERT_EQ(ClearDrawTarget(nullptr), 0);
        ASSERT_EQ(DrawGraphAt(100, 100, target, 0), 0);
        // Outside the 8 x 8 graphic the screen is black. Inside it, the box from (2, 2) to (6, 4),
        // exclusive and offset by 100, shows the box colour, and the rest shows the target's clear
        // colour.
        ExpectRegion(Shown(), 98, 98, 110, 110, [&](int x, int y) {
            if (x < 100 || y < 100 || x >= 108 || y >= 108) return Rgb(0, 0, 0);
            return x >= 102 && x < 106 && y >= 102 && y < 104 ? Rgb(200, 210, 220) : Rgb(10, 20, 30);
        });
        ASSERT_EQ(SelectDrawTarget(target), 0);
        ASSERT_EQ(DiscardGraph(target), 0);
        // Deleting the graphic while it is the draw target leaves GetDrawTargetValue at -4 rather
        // than at the deleted handle.
        EXPECT_EQ(GetDrawTargetValue(), -4);
        EngineEnd();
    }
}

TEST_F(GraphHandles, GraphicsAreRefilledAfterALostDevice)
{
    Start(1);
    auto colour = [](int x, int y) { return Rgb(40 + x * 10, 50 + y * 10, 60); };
    WritePng("file.png", MakeOpaquePicture(5, 3, colour));
    const int fromFile = LoadImageGraph("file.png", 0);
    BASEIMAGE kept = MakeOpaquePicture(3, 3, [](int x, int y) { return Rgb(200, x * 50 + 1, y * 50 + 1); });
    const int fromImage = CreateGraphFromBaseImage(&kept, nullptr);
    // The picture is freed before the device is lost, so the restored pixels checked below cannot
    // come from this copy.
    FreeBaseImage(&kept);
    ASSERT_NE(fromFile, -1);
    ASSERT_NE(fromImage, -1);

    ASSERT_NO_FATAL_FAILURE(LoseAndRestoreDevice());
    ASSERT_EQ(IsGraphicsDeviceLost(), 0);
    // One log line must appear exactly once, and two others must appear in the given order.
    EXPECT_EQ(CountLines("Direct3DDevice9 の解放 2"), 1);
    ExpectLinesInOrder({"グラフィックを復帰します", "グラフィックの復帰が完了しました"});

    SetClearColor(16, 32, 48);
    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawGraphAt(10, 10, fromFile, 1), 0);
    ASSERT_EQ(DrawGraphAt(20, 10, fromImage, 1), 0);
    const qzp::control::PresentedFrame frame = Shown();
    ExpectRegion(frame, 10, 10, 15, 13, [&](int x, int y) { return colour(x - 10, y - 10); });
    ExpectRegion(frame, 20, 10, 23, 13, [](int x, int y) { return Rgb(200, (x - 20) * 50 + 1, (y - 10) * 50 + 1); });
}

TEST_F(GraphHandles, DividedGraphicsSharingOneTextureAreAllRefilledAfterALostDevice)
{
    // The pieces share one texture and are refilled one by one: each refill must leave the
    // pieces refilled before it in place.
    Start(1);
    auto colour = [](int x, int y) { return Rgb(10 + x * 20, 10 + y * 20, 99); };
    WritePng("sheet.png", MakeOpaquePicture(6, 4, colour));
    int pieces[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(LoadDivImageGraph("sheet.png", 6, 3, 2, 2, 2, pieces), 0);
    // All six pieces share one set, so restoring them rewrites the same texture six times, once
    // for each piece.
    ASSERT_EQ(Record(pieces[0])->set, Record(pieces[5])->set);

    ASSERT_NO_FATAL_FAILURE(LoseAndRestoreDevice());
    ASSERT_EQ(IsGraphicsDeviceLost(), 0);

    SetClearColor(16, 32, 48);
    ClearDrawTarget(nullptr);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(DrawGraphAt(10 + i * 3, 10, pieces[i], 1), 0);
    const qzp::control::PresentedFrame frame = Shown();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int sx = (i % 3) * 2, sy = (i / 3) * 2;
        ExpectRegion(frame, 10 + i * 3, 10, 12 + i * 3, 12, [&](int x, int y) { return colour(sx + x - 10 - i * 3, sy + y - 10); });
    }
}

TEST_F(GraphHandles, AnAsynchronousLoadIsReadyAfterItsJobRuns)
{
    SetUseAsyncLoad(1);
    Start(1);
    auto colour = [](int x, int y) { return Rgb(70 + x, 80 + y, 90); };
    WritePng("async.png", MakeOpaquePicture(3, 2, colour));
    const int graph = LoadImageGraph("async.png", 0);
    const int missing = LoadImageGraph("nothing-here.png", 0);
    ASSERT_NE(graph, -1);
    ASSERT_NE(missing, -1);  // known only when its job has run
    // Loader threads run at the lowest priority: allow them real time on a busy machine.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until the good load finishes and the failed one's record is gone, since a failed job
    // deletes its handle. The loop gives up after 60 seconds and the assertions below report which
    // condition was not met.
    while ((IsHandleLoading(graph) == 1 || GetHandleRecord(missing) != nullptr) &&
           std::chrono::steady_clock::now() < giveUp) {
        ServiceAsyncLoad();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(IsHandleLoading(graph), 0);
    EXPECT_EQ(GetHandleRecord(missing), nullptr);
    // The deleted handle is refused like any unknown handle.
    EXPECT_EQ(DrawGraphAt(-1, 0, missing, 1), -1);
    ASSERT_EQ(DrawGraphAt(4, 4, graph, 1), 0);
    ExpectRegion(Shown(), 4, 4, 7, 6, [&](int x, int y) { return colour(x - 4, y - 4); });
    // Turns asynchronous loading off again, so loads in later tests are made at once.
    SetUseAsyncLoad(0);
}

TEST_F(GraphHandles, MemoryPicturesLoadAndAlphaPicturesAreFoundBesideTheFile)
{
    Start(1);
    WritePng("mem.png", MakeOpaquePicture(2, 2, [](int x, int y) { return Rgb(100 + x, 100 + y, 100); }));
    // Reads the PNG back from the fixture's directory, so the memory load decodes the same bytes
    // the file load would.
    const std::string bytes = qztest::ReadFileBytes(dir_.path() + "/mem.png");
    const int fromMemory = LoadImageGraphMem(bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    ASSERT_NE(fromMemory, -1);
    // "pic_a.png" gives "pic.png" its alpha from the red channel.
    WritePng("pic.png", MakeOpaquePicture(2, 1, [](int, int) { return Rgb(200, 100, 50); }));
    WritePng("pic_a.png", MakeOpaquePicture(2, 1, [](int x, int) { return x == 0 ? Rgb(0, 0, 0) : Rgb(255, 255, 255); }));
    const int withAlpha = LoadImageGraph("pic.png", 0);
    ASSERT_NE(withAlpha, -1);
    EXPECT_EQ(Record(withAlpha)->set->kind.alpha, 1);
    ASSERT_EQ(DrawGraphAt(0, 0, fromMemory, 1), 0);
    ASSERT_EQ(DrawGraphAt(5, 0, withAlpha, 1), 0);
    const qzp::control::PresentedFrame frame = Shown();
    ExpectRegion(frame, 0, 0, 2, 2, [](int x, int y) { return Rgb(100 + x, 100 + y, 100); });
    // The black red channel of the alpha picture makes pixel (5, 0) fully transparent, so the
    // clear colour shows; the white one leaves (6, 0) opaque.
    EXPECT_EQ(FramePixel(frame, 5, 0), clear_);
    EXPECT_EQ(FramePixel(frame, 6, 0), Rgb(200, 100, 50));
}

}  // namespace
