// Graphic handles: the table, filling a graphic from a picture, dividing and deriving
// graphics that share one texture set, deleting them, and the small queries.
#include <cstring>

#include "QzDrawState.h"
#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzMemory.h"
#include "QzScreen.h"

namespace {

// Drops one reference to the set. Only the holder that brings the count to zero releases the set's
// device objects, its software image and then the set itself; the tiles were allocated with the
// set, so one free covers them. A null set is ignored.
void ReleaseTextureSet(TextureSet* set)
{
    if (set == nullptr || --set->refCount > 0) return;
    ReleaseTextureSetObjects(set);
    if (set->softImageValid != 0) ReleaseMemImg(&set->softImage);
    QZ_FREE(set);
}

// The delete callback of the graphic table.
int DeleteGraphRecord(HandleHeader* header)
{
    // The cast is valid because HandleHeader is the first member of GraphRecord, so the table's
    // header pointer is also the record pointer.
    auto* graph = reinterpret_cast<GraphRecord*>(header);
    const int handle = header->handle;
    // Every render-target slot that names this handle is cleared. Slot 0 is reset through
    // SelectDrawTarget(-4), and any other slot is simply set to -1.
    for (int i = 0; i < kRenderTargetCount; ++i) {
        if (g_draw.target[i] != handle) continue;
        if (i == 0) {
            SelectDrawTarget(-4);
        } else {
            g_draw.target[i] = -1;
        }
    }
    // The state cache may still name one of this graphic's textures.
    if (graph->set != nullptr && graph->set->refCount == 1) {
        // A reference count of 1 means this graphic holds the last reference, so ReleaseTextureSet
        // below frees the textures. Batched draws are sent and the bound texture is forgotten
        // first, so nothing still points at them.
        FlushDrawBatch();
        ForgetBoundTexture();
    }
    if (graph->softImageValid != 0) {
        ReleaseMemImg(&graph->softImage);
        graph->softImageValid = 0;
    }
    // Each pointer is nulled after its release, and both release calls ignore null. A second pass
    // over the same record therefore finds nothing left to release.
    ReleaseTextureSet(graph->set);
    graph->set = nullptr;
    ReleaseGraphReloadSource(graph->reload);
    graph->reload = nullptr;
    // Tells whoever registered the flag through SetGraphReleasedFlag that this graphic is gone;
    // that call set it to 0.
    if (graph->releasedFlag != nullptr) *graph->releasedFlag = 1;
    graph->releasedFlag = nullptr;
    return 0;
}

// Step 1 of filling: an ARGB copy of the picture whose transparent-colour pixels have alpha
// 0 and take the colour of an opaque neighbour, so filtering does not darken the edges.
int MakeAlphaFromTransColor(const BASEIMAGE* image, uint32_t transColor, BASEIMAGE* out)
{
    // The transparent colour is split into channels; for example, 0x00FF00FF gives tr 255, tg 0
    // and tb 255. A pixel counts as transparent only when all three channels match exactly.
    if (CreateBaseImageArgb8(image->width, image->height, out) != 0) return -1;
    BASEIMAGE* source = const_cast<BASEIMAGE*>(image);
    const int tr = static_cast<int>((transColor >> 16) & 0xFF), tg = static_cast<int>((transColor >> 8) & 0xFF),
              tb = static_cast<int>(transColor & 0xFF);
    // Opaque pixels keep the picture's own alpha when it has alpha bits, and 255 otherwise.
    const bool ownAlpha = image->format.alphaBits != 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            int r = 0, g = 0, b = 0, a = 255;
            GetBaseImagePixel(source, x, y, &r, &g, &b, &a);
            const bool transparent = r == tr && g == tg && b == tb;
            SetBaseImagePixel(out, x, y, r, g, b, transparent ? 0 : (ownAlpha ? a : 255));
        }
    }
    // Second pass: each opaque pixel paints its transparent left, up, right and down neighbours
    // with its own colour at alpha 0. Matches are tested against the source picture, so a
    // transparent pixel with several opaque neighbours ends with the colour of the last one
    // visited in row order.
    const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            int r = 0, g = 0, b = 0, a = 255;
            GetBaseImagePixel(source, x, y, &r, &g, &b, &a);
            if (r == tr && g == tg && b == tb) continue;
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dx[k], ny = y + dy[k];
                // Neighbours outside the picture are skipped, so edge and corner pixels only look
                // inward.
                if (nx < 0 || ny < 0 || nx >= image->width || ny >= image->height) continue;
                int nr = 0, ng = 0, nb = 0, na = 0;
                GetBaseImagePixel(source, nx, ny, &nr, &ng, &nb, &na);
                if (nr == tr && ng == tg && nb == tb) SetBaseImagePixel(out, nx, ny, r, g, b, 0);
            }
        }
    }
    return 0;
}

}  // namespace

int InitGraphHandleTable()
{
    // Each entry is kGraphRecordBytes long, at least 488 bytes, which leaves room for tiles beyond
    // the inline ones. The table holds up to 32768 handles and runs DeleteGraphRecord on delete.
    return InitHandleTable(HandleTypeGraph, kGraphRecordBytes, 32768, nullptr, DeleteGraphRecord, "グラフィック");
}

GraphRecord* GetGraphRecord(int handle)
{
    return reinterpret_cast<GraphRecord*>(GetReadyHandleRecord(HandleTypeGraph, handle));
}

GraphRecord* GetGraphRecordAny(int handle)
{
    return reinterpret_cast<GraphRecord*>(GetHandleRecordOfType(HandleTypeGraph, handle));
}

int IsGraphDrawable(const GraphRecord* graph)
{
    return graph != nullptr && graph->set != nullptr && graph->set->kind.drawable != 0 ? 1 : 0;
}

GraphReloadSource* NewGraphReloadSource(int kind)
{
    // The allocation is zeroed, so the data pointers start null with sizes 0. The caller owns the
    // single reference.
    auto* source = static_cast<GraphReloadSource*>(QZ_CALLOC(sizeof(GraphReloadSource)));
    if (source == nullptr) return nullptr;
    source->refCount = 1;
    source->kind = kind;
    return source;
}

void ReleaseGraphReloadSource(GraphReloadSource* source)
{
    if (source == nullptr || --source->refCount > 0) return;
    QZ_FREE(source->data);
    QZ_FREE(source->alphaData);
    FreeBaseImage(&source->image);
    FreeBaseImage(&source->alphaImage);
    QZ_FREE(source);
}

void SetGraphReloadSource(GraphRecord* graph, GraphReloadSource* source)
{
    // The new source gains its reference before the old one is dropped. Setting the source a
    // graphic already has, at count 1, therefore keeps it alive instead of freeing it.
    if (source != nullptr) ++source->refCount;
    ReleaseGraphReloadSource(graph->reload);
    graph->reload = source;
}

int BuildGraphFromImage(const GraphCreateParams* params, int reuse, int handle, BASEIMAGE* image,
                        BASEIMAGE* alphaImage, int /*flag*/)
{
    // Accepts a handle that is still loading, because the asynchronous path fills the graphic
    // before loading ends.
    GraphRecord* graph = GetGraphRecordAny(handle);
    if (graph == nullptr || image == nullptr || image->pixels == nullptr) return -1;
    if (alphaImage != nullptr && alphaImage->pixels == nullptr) alphaImage = nullptr;
    GraphCreateParams p = *params;
    BASEIMAGE built{};
    BASEIMAGE* use = image;
    // Alpha is built from the transparent colour only for a new graphic, only when both settings
    // are on, and only for a picture that is not block-compressed. The built ARGB copy carries its
    // own alpha, so the separate alpha picture is dropped.
    if (reuse == 0 && p.alphaFromTrans != 0 && p.useTransColor != 0 && image->format.blockFormat == 0) {
        if (MakeAlphaFromTransColor(image, p.transColor, &built) != 0) return -1;
        use = &built;
        alphaImage = nullptr;
    }
    RecomputeSpareMask(&use->format);
    if (alphaImage != nullptr) RecomputeSpareMask(&alphaImage->format);
    // The corner colour is read after the alpha step, so that step used the colour from the
    // settings. For example, a top-left pixel of (255, 0, 255) makes transColor 0xFF00FF.
    if (p.transFromCorner != 0) {
        int r = 0, g = 0, b = 0, a = 0;
        GetBaseImagePixel(use, 0, 0, &r, &g, &b, &a);
        p.transColor = static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
    int result = 0;
    // A refill makes no textures. It needs an existing set and a picture exactly the graphic's
    // size; otherwise the call returns -1.
    if (reuse != 0) {
        if (graph->set == nullptr || use->width != graph->width || use->height != graph->height) {
            result = -1;
        }
    } else {
        const int alpha = alphaImage != nullptr || use->format.alphaBits != 0 ? 1 : 0;
        if (SetupGraphTextures(graph, &p, use->width, use->height, alpha, use->format.blockFormat) != 0) {
            result = -1;
        } else {
            // BuildGraphTileList may move the record, so the returned pointer replaces the old
            // one.
            graph = BuildGraphTileList(graph);
            if (graph == nullptr) result = -1;
        }
    }
    if (result == 0) {
        if (reuse != 0 && graph->set->transColor != (p.transColor & 0xFFFFFFu)) graph->set->transColor = p.transColor;
        if (TransferImageToGraph(graph, use, alphaImage, 0, 0, p.useTransColor) != 0) result = -1;
    }
    // The built copy is freed on every path once it exists, whether filling succeeded or not.
    if (use == &built) FreeBaseImage(&built);
    return result;
}

int DeriveGraph(int x, int y, int width, int height, int sourceHandle)
{
    GraphRecord* source = GetGraphRecord(sourceHandle);
    if (source == nullptr || source->set == nullptr) return -1;
    // The origin must lie inside the source graphic, and the size is clipped to what remains. For
    // example, a source 100 wide with x 80 and width 50 gives a width of 20.
    if (x < 0 || y < 0 || x >= source->width || y >= source->height || width <= 0 || height <= 0) return -1;
    const int handle = CreateHandle(HandleTypeGraph, -1);
    if (handle == -1) return -1;
    source = GetGraphRecord(sourceHandle);
    GraphRecord* graph = GetGraphRecordAny(handle);
    // The derived graphic shares the source's texture set and reload source, taking one reference
    // to each. Deleting either graphic leaves the other's pixels intact.
    graph->set = source->set;
    ++graph->set->refCount;
    SetGraphReloadSource(graph, source->reload);
    // Offsets add up, so a graphic derived from a derived graphic still addresses the set's image
    // directly.
    graph->imageX = source->imageX + x;
    graph->imageY = source->imageY + y;
    graph->sourceX = source->sourceX + x;
    graph->sourceY = source->sourceY + y;
    graph->width = width < source->width - x ? width : source->width - x;
    graph->height = height < source->height - y ? height : source->height - y;
    graph->movie = -1;
    if (source->softImageValid != 0) {
        // In software mode the new graphic gets a view into the source's software image rather
        // than a copy.
        if (DeriveMemImg(&graph->softImage, &source->softImage, x, y, graph->width, graph->height) != 0) {
            DeleteHandle(handle);
            return -1;
        }
        graph->softImageValid = 1;
    }
    if (BuildGraphTileList(graph) == nullptr) {
        // Deleting the handle runs DeleteGraphRecord, which gives back the set and reload
        // references taken above.
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

int CreateDivGraphFromGraphImage(const GraphCreateParams* params, int reuse, int sourceHandle, BASEIMAGE* image,
                                 BASEIMAGE* alphaImage, int count, int columns, int rows, int pieceWidth,
                                 int pieceHeight, int* handles, int reverse)
{
    if (image == nullptr || handles == nullptr || count <= 0 || columns <= 0 || rows <= 0 || pieceWidth <= 0 ||
        pieceHeight <= 0) {
        return -1;
    }
    // A refill writes into the existing pieces. The picture must cover the whole grid and any
    // alpha picture must be the same size. Each piece reads from its own recorded source position.
    if (reuse != 0) {
        if (image->width < columns * pieceWidth || image->height < rows * pieceHeight) return -1;
        if (alphaImage != nullptr && (alphaImage->width != image->width || alphaImage->height != image->height)) {
            return -1;
        }
        GraphCreateParams p = *params;
        for (int i = 0; i < count; ++i) {
            GraphRecord* piece = GetGraphRecord(handles[i]);
            if (piece == nullptr) return -1;
            if (TransferImageToGraph(piece, image, alphaImage, piece->sourceX, piece->sourceY, p.useTransColor) != 0) {
                return -1;
            }
        }
        return 0;
    }
    // The whole picture is filled into sourceHandle, and then the pieces are derived from it in
    // row order.
    if (BuildGraphFromImage(params, 0, sourceHandle, image, alphaImage, 0) != 0) return -1;
    for (int i = 0; i < count; ++i) handles[i] = -1;
    int made = 0;
    // Stops at count even when the grid is larger. If count exceeds columns × rows, the remaining
    // entries stay -1.
    for (int j = 0; j < rows && made < count; ++j) {
        for (int k = 0; k < columns && made < count; ++k) {
            // With reverse, the columns of each row run right to left. For example, with 4 columns
            // of width 32, k = 0 gives x = 96.
            const int x = (reverse != 0 ? columns - 1 - k : k) * pieceWidth;
            const int piece = DeriveGraph(x, j * pieceHeight, pieceWidth, pieceHeight, sourceHandle);
            if (piece == -1) {
                // On failure the pieces made so far are deleted; sourceHandle is left for the
                // caller.
                for (int i = 0; i < made; ++i) DeleteHandle(handles[i]);
                return LogAdd("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
            }
            handles[made++] = piece;
        }
    }
    return 0;
}

int DiscardGraph(int handle)
{
    // Discards a graphic whether or not it is still loading.
    if (GetGraphRecordAny(handle) == nullptr) return -1;
    return DeleteHandle(handle);
}

int QueryGraphSize(int handle, int* width, int* height)
{
    GraphRecord* graph = GetGraphRecord(handle);
    if (graph == nullptr) return -1;
    if (width != nullptr) *width = graph->width;
    if (height != nullptr) *height = graph->height;
    return 0;
}

int SetGraphReleasedFlag(int handle, int* flag)
{
    GraphRecord* graph = GetGraphRecordAny(handle);
    if (graph == nullptr) return -1;
    graph->releasedFlag = flag;
    // The flag reads 0 from now until the graphic is deleted, when DeleteGraphRecord sets it to 1.
    if (flag != nullptr) *flag = 0;
    return 0;
}
