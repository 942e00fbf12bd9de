// The glyph cache of a font: emptying it, making its texture (again after the texture was
// released), and sending the system-memory image, or its changed cells, to the texture.
#include <cstring>

#include "QzDrawState.h"
#include "QzFont.h"
#include "QzGraph.h"

namespace {

// White at alpha 0 in the cache image's format: what an empty cell holds, so that filtered
// edges of a glyph never pull in a dark colour.
uint32_t EmptyCacheValue(const BASEIMAGE& image)
{
    return image.format.redMask | image.format.greenMask | image.format.blueMask;
}

void FillCacheImage(BASEIMAGE* image)
{
    if (image->pixels == nullptr) return;
    const uint32_t value = EmptyCacheValue(*image);
    const int bytes = image->format.bytesPerPixel;
    for (int y = 0; y < image->height; ++y) {
        unsigned char* row = static_cast<unsigned char*>(image->pixels) + static_cast<size_t>(y) * image->pitch;
        for (int x = 0; x < image->width; ++x) std::memcpy(row + x * bytes, &value, static_cast<size_t>(bytes));
    }
}

}  // namespace

void ResetFontCache(FontRecord* font)
{
    std::memset(font->glyphIndex, 0, sizeof(font->glyphIndex));
    std::memset(font->slots, 0, sizeof(font->slots));
    for (int k = 0; k < font->capacity; ++k) font->slots[k].index = k;
    font->slots[font->capacity].index = -1;
    font->nextSlot = 0;
    if (font->useTexture != 0 && font->cacheImage.pixels != nullptr && font->cacheGraph != -1) {
        FillCacheImage(&font->cacheImage);
        UploadFontCache(font, nullptr);
    }
}

int CreateFontCacheTexture(FontRecord* font)
{
    if (font->cacheTextureStale != 1) return 0;
    font->cacheTextureStale = 0;
    const int edge = FontTypeHasEdge(font->type);
    GraphCreateParams params = CurrentGraphCreateParams();
    params.drawable = 0;
    params.unmanaged = 0;
    params.mipLevels = 1;
    params.useTransColor = 0;
    params.force32BitAlpha = 0;
    params.floatChannels = 0;
    params.maxTextureSize = 0;
    const int alpha = FontTypeIsAntialiased(font->type);
    params.alphaTest = alpha != 0 ? 0 : 1;
    params.colorDepth = alpha != 0 ? font->cacheDepth : 16;

    if (font->cacheGraph != -1) {
        // A texture that still exists (the stale flag was forced): made anew.
        const int old = font->cacheGraph;
        font->cacheGraph = -1;
        DiscardGraph(old);
        if (font->edgeCacheGraph != -1) DiscardGraph(font->edgeCacheGraph);
        font->edgeCacheGraph = -1;
    }
    const int handle = CreateHandle(HandleTypeGraph, -1);
    if (handle == -1) return -1;
    GraphRecord* graph = GetGraphRecordAny(handle);
    graph->movie = -1;
    // A texture with an alpha channel for antialiased fonts, a 16-bit one with the alpha test
    // for the others.
    if (SetupGraphTextures(graph, &params, font->cacheWidth * (edge != 0 ? 2 : 1), font->cacheHeight, alpha, 0) != 0 ||
        BuildGraphTileList(graph) == nullptr) {
        DeleteHandle(handle);
        return -1;
    }
    font->cacheGraph = handle;
    if (edge != 0) font->edgeCacheGraph = DeriveGraph(font->cacheWidth, 0, font->cacheWidth, font->cacheHeight, handle);
    SetGraphReleasedFlag(handle, &font->cacheTextureStale);
    ResetFontCache(font);
    return 0;
}

int UploadFontCache(FontRecord* font, const ImageRect* cells)
{
    if (font->cacheGraph == -1 || font->cacheImage.pixels == nullptr) return -1;
    GraphRecord* whole = GetGraphRecord(font->cacheGraph);
    if (whole == nullptr) return -1;
    // Vertices already queued may read a cell being replaced: draw them first.
    FlushDrawBatch();
    if (cells == nullptr) return TransferImageToGraph(whole, &font->cacheImage, nullptr, 0, 0, 0);
    int result = TransferImageAreaToGraph(whole, &font->cacheImage, nullptr, 0, 0, 0, *cells);
    if (FontTypeHasEdge(font->type) != 0) {
        // The edges of the same cells, in the right half.
        const ImageRect edges{cells->left + font->cacheWidth, cells->top, cells->right + font->cacheWidth,
                              cells->bottom};
        if (TransferImageAreaToGraph(whole, &font->cacheImage, nullptr, 0, 0, 0, edges) != 0) result = -1;
    }
    return result;
}
