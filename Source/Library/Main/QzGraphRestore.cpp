// Graphics across a lost device: releasing every texture before the device goes, making
// them again on the new device, and refilling them from where each graphic came from.
#include <cstring>

#include "QzGraph.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"

namespace {

// Calls `visit` for every graphic record in slot order.
template <typename Visit>
void ForEachGraph(Visit visit)
{
    // Slots are walked from lowestIndex to highestIndex inclusive, and empty slots are skipped.
    // Each slot points at a record that begins with its HandleHeader, so the header's address is
    // the GraphRecord's address.
    HandleTable* table = GetHandleTable(HandleTypeGraph);
    // A missing, uninitialised or empty table visits nothing.
    if (table == nullptr || table->initialised == 0 || table->count == 0) return;
    for (int i = table->lowestIndex; i <= table->highestIndex; ++i) {
        HandleHeader* header = table->slots[i];
        if (header != nullptr) visit(reinterpret_cast<GraphRecord*>(header));
    }
}

// A decoded source kept while the following graphics name the same one.
struct DecodedSource {
    // Identifies what was decoded. Null means nothing is held, and the next graphic decodes its
    // own source.
    const GraphReloadSource* source;
    // For kGraphSourceImage these are copies of the source's own images, which is why FreeDecoded
    // leaves them alone.
    BASEIMAGE image, alphaImage;
    int hasAlpha;
    // Set to 1 only when Decode ran to its end.
    int ok;
};

void FreeDecoded(DecodedSource* d)
{
    // Only images that Decode loaded itself are freed. An image source keeps its pictures.
    if (d->source != nullptr && d->source->kind != kGraphSourceImage) {
        FreeBaseImage(&d->image);
        FreeBaseImage(&d->alphaImage);
    }
    // Zeroing clears source to null, so the next graphic always decodes again.
    std::memset(d, 0, sizeof(*d));
}

bool SameSource(const GraphReloadSource* a, const GraphReloadSource* b)
{
    // Memory and image sources match only by pointer. File sources also match by equal path and
    // equal reverse flag, so two graphics loaded from one file share a single decode.
    if (a == b) return true;
    if (a == nullptr || b == nullptr || a->kind != b->kind || a->reverse != b->reverse) return false;
    if (a->kind == kGraphSourceFile) return std::strcmp(a->path, b->path) == 0;
    return false;
}

void Decode(const GraphReloadSource* source, DecodedSource* d)
{
    // The source is recorded before any load. A failed decode leaves ok at 0 with the source still
    // set, so following graphics with the same source are skipped without another attempt.
    d->source = source;
    d->ok = 0;
    switch (source->kind) {
    case kGraphSourceFile: {
        const int result = LoadBaseImageWithAlpha(source->path, &d->image, &d->alphaImage);
        if (result < 0) {
            LogAddFormatted("ファイル:%s がロードできませんでした", source->path);
            return;
        }
        // A negative result is a failure. Zero means the alpha picture was loaded too, and any
        // other value means there is none.
        d->hasAlpha = result == 0 ? 1 : 0;
        break;
    }
    case kGraphSourceMemory:
        if (LoadBaseImageMem(source->data, source->size, &d->image) != 0) {
            LogAdd("メモリからの画像データのローができませんでした");
            return;
        }
        // The alpha picture is optional. Without it, or when it fails to load, hasAlpha is 0 and
        // the main picture still counts.
        d->hasAlpha = source->alphaData != nullptr && LoadBaseImageMem(source->alphaData, source->alphaSize,
                                                                       &d->alphaImage) == 0 ? 1 : 0;
        break;
    case kGraphSourceImage:
        d->image = source->image;
        d->alphaImage = source->alphaImage;
        d->hasAlpha = source->hasAlphaImage;
        break;
    // An unknown kind leaves ok at 0.
    default: return;
    }
    // Reversed file and memory sources are mirrored after loading, and their alpha picture too
    // when there is one.
    if (source->reverse != 0 && source->kind != kGraphSourceImage) {
        FlipBaseImageHorizontal(&d->image);
        if (d->hasAlpha != 0) FlipBaseImageHorizontal(&d->alphaImage);
    }
    d->ok = 1;
}

}  // namespace

int ReleaseGraphDeviceObjects()
{
    ForEachGraph([](GraphRecord* graph) {
        // A graphic without a texture set has nothing on the device.
        if (graph->set != nullptr) ReleaseTextureSetObjects(graph->set);
    });
    // The system-memory staging pools go as well, since they were made through the lost device.
    ReleaseStagingSurfaces();
    return 0;
}

int RecreateGraphDeviceObjects()
{
    int result = 0;
    ForEachGraph([&](GraphRecord* graph) {
        TextureSet* set = graph->set;
        // Software-mode sets live in memory and survive the device.
        if (set == nullptr || set->softImageValid != 0) return;
        // Sets shared by several graphics are made once: the first visit fills every tile.
        if (set->tileCount > 0 && set->tiles[0].texture != nullptr) return;
        // The result keeps LogAdd's value. Other graphics are still recreated after a failure.
        if (CreateGraphTextures(set) != 0) result = LogAdd("メモリテクスチャの作成に失敗しました\n");
    });
    return result;
}

int RestoreGraphContents()
{
    LogAdd("グラフィックを復帰します\n");
    DecodedSource decoded{};
    // Read once for all graphics; only useTransColor is used.
    const GraphCreateParams params = CurrentGraphCreateParams();
    ForEachGraph([&](GraphRecord* graph) {
        const GraphReloadSource* source = graph->reload;
        // Graphics with no recorded source, or no texture set, keep whatever the new textures
        // hold.
        if (source == nullptr || graph->set == nullptr) return;
        // Consecutive graphics naming the same source reuse one decode. A change of source frees
        // the previous decode first.
        if (decoded.source == nullptr || !SameSource(decoded.source, source)) {
            FreeDecoded(&decoded);
            Decode(source, &decoded);
        }
        // A failed decode skips this graphic only.
        if (decoded.ok == 0) return;
        // The whole graphic is refilled from its stored offset in the source picture.
        TransferImageToGraph(graph, &decoded.image, decoded.hasAlpha != 0 ? &decoded.alphaImage : nullptr,
                             graph->sourceX, graph->sourceY, params.useTransColor);
    });
    // Frees the last decode kept by the loop.
    FreeDecoded(&decoded);
    LogAdd("グラフィックの復帰が完了しました\n");
    return 0;
}
