// Loading graphics: the creation settings, pictures from files, from memory and from base
// images, divided pictures, drawable graphics, and the asynchronous path where a loader
// thread decodes and the main thread makes the textures.
#include <cstring>

#include "QzASyncLoad.h"
#include "QzGraph.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzMemory.h"
#include "QzScreen.h"

namespace {

// The defaults, in field order, are: transparent colour black, used; alpha test on; drawable
// graphics get a depth buffer; one mip level. Every other setting starts at 0.
GraphCreateParams g_params{0x000000u, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};

// Jobs are queued only when asynchronous loading is on, loader threads are running and the caller
// is not itself a loader thread. A load started on a loader thread therefore runs directly.
bool UseLoadJobs() { return GetUseAsyncLoad() != 0 && AreLoaderThreadsRunning() != 0 && CurrentLoaderThreadIndex() < 0; }

void WaitIfInactive()
{
    if (GetAppActive() == 0) WaitWhileInactive();
}

// Decodes a file and its "_a" alpha picture; 0, or -1 after logging a missing file.
int DecodeGraphFile(const char* path, BASEIMAGE* image, BASEIMAGE* alphaImage, int* hasAlpha)
{
    // Both images are zeroed before decoding, so callers can free both on every path, including
    // when no alpha picture exists.
    std::memset(image, 0, sizeof(*image));
    std::memset(alphaImage, 0, sizeof(*alphaImage));
    const int decoded = LoadBaseImageWithAlpha(path, image, alphaImage);
    if (decoded < 0) {
        FreeBaseImage(image);
        FreeBaseImage(alphaImage);
        return LogAddFormatted("画像ファイル %s がありません", path);
    }
    *hasAlpha = decoded == 0 ? 1 : 0;
    return 0;
}

// Steps after handle creation: decode, fill, remember the source. 0 or -1 (the handle is
// left for the caller to delete).
int LoadGraphFileInto(int handle, const char* path, const GraphCreateParams* params)
{
    BASEIMAGE image, alphaImage;
    int hasAlpha = 0;
    if (DecodeGraphFile(path, &image, &alphaImage, &hasAlpha) != 0) return -1;
    int result = BuildGraphFromImage(params, 0, handle, &image, hasAlpha != 0 ? &alphaImage : nullptr, 0);
    if (result == 0) {
        // The path is recorded so the pixels can be reloaded later. strncpy copies at most 259
        // bytes, and the zeroed allocation supplies the terminator. SetGraphReloadSource adds the
        // graphic's reference and the local one is dropped, so the graphic becomes the sole owner.
        GraphReloadSource* source = NewGraphReloadSource(kGraphSourceFile);
        if (source == nullptr) {
            result = LogAdd("転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
        } else {
            std::strncpy(source->path, path, sizeof(source->path) - 1);
            GraphRecord* graph = GetGraphRecordAny(handle);
            if (graph != nullptr) SetGraphReloadSource(graph, source);
            ReleaseGraphReloadSource(source);
        }
    }
    FreeBaseImage(&image);
    FreeBaseImage(&alphaImage);
    return result;
}

// ---- The asynchronous path --------------------------------------------------------------
// The loader thread decodes; the textures are made on the main thread through this request.
struct BuildRequest {
    // base comes first so the MainThreadRequest pointer can be cast back. The request and the
    // images it points to live on the loader thread's stack; LoadGraphJob frees the images once
    // RequestMainThreadCall returns.
    MainThreadRequest base;
    int handle;
    const char* path;
    const GraphCreateParams* params;
    BASEIMAGE* image;
    BASEIMAGE* alphaImage;
};

int BuildOnMainThread(MainThreadRequest* request)
{
    auto* r = reinterpret_cast<BuildRequest*>(request);
    int result = BuildGraphFromImage(r->params, 0, r->handle, r->image, r->alphaImage, 0);
    if (result == 0) {
        GraphReloadSource* source = NewGraphReloadSource(kGraphSourceFile);
        GraphRecord* graph = GetGraphRecordAny(r->handle);
        if (source == nullptr || graph == nullptr) {
            result = -1;
        } else {
            std::strncpy(source->path, r->path, sizeof(source->path) - 1);
            SetGraphReloadSource(graph, source);
        }
        // The local reference is dropped on both outcomes, and null is ignored.
        ReleaseGraphReloadSource(source);
    }
    return result;
}

struct DeleteRequest {
    MainThreadRequest base;
    int handle;
};

int DeleteOnMainThread(MainThreadRequest* request)
{
    return DeleteHandle(reinterpret_cast<DeleteRequest*>(request)->handle);
}

// Parameters: handle, the creation settings (a block), the path.
void LoadGraphJob(LoadJob* job)
{
    // Fields are read in the order QueueGraphLoad packs them: the handle, the settings block, then
    // the path.
    const unsigned char* parameters = LoadJobParameters(job);
    int offset = 0;
    const int handle = ReadJobInt(parameters, &offset);
    GraphCreateParams params{};
    std::memcpy(&params, ReadJobBlock(parameters, &offset, nullptr), sizeof(params));
    const char* path = ReadJobString(parameters, &offset);
    BASEIMAGE image, alphaImage;
    int hasAlpha = 0;
    int result = DecodeGraphFile(path, &image, &alphaImage, &hasAlpha);
    if (result == 0) {
        BuildRequest request{{BuildOnMainThread, 0, 0}, handle, path, &params, &image,
                             hasAlpha != 0 ? &alphaImage : nullptr};
        result = RequestMainThreadCall(&request.base);
        FreeBaseImage(&image);
        FreeBaseImage(&alphaImage);
    }
    // The load result is stored before EndHandleLoading. After a failure, the handle is deleted
    // through a main-thread request.
    HandleHeader* header = GetHandleRecordOfType(HandleTypeGraph, handle);
    if (header != nullptr) header->loadResult = result == 0 ? 0 : -1;
    EndHandleLoading(handle);
    if (result != 0) {
        DeleteRequest request{{DeleteOnMainThread, 0, 0}, handle};
        RequestMainThreadCall(&request.base);
    }
}

int QueueGraphLoad(int handle, const char* path, const GraphCreateParams* params)
{
    // The same lambda runs twice: first with a null buffer, only to count the bytes needed, and
    // then to write into the job.
    auto pack = [&](unsigned char* buffer, int* offset) {
        if (PackJobInt(buffer, offset, handle) != 0) return -1;
        if (PackJobBlock(buffer, offset, params, static_cast<int>(sizeof(*params))) != 0) return -1;
        return PackJobString(buffer, offset, path);
    };
    int size = 0;
    if (pack(nullptr, &size) != 0) return -1;
    LoadJob* job = CreateLoadJob(size);
    if (job == nullptr) return -1;
    job->run = LoadGraphJob;
    int offset = 0;
    pack(LoadJobParameters(job), &offset);
    // If queueing fails the job is freed here, and the caller deletes the handle.
    if (QueueLoadJobForHandle(job, handle) != 0) {
        FreeLoadJob(job);
        return -1;
    }
    return 0;
}

int NewGraphHandle()
{
    const int handle = CreateHandle(HandleTypeGraph, -1);
    if (handle == -1) return -1;
    GraphRecord* graph = GetGraphRecordAny(handle);
    // movie starts at -1, as DeriveGraph also sets it.
    graph->movie = -1;
    return handle;
}

}  // namespace

// Returns a copy, so later setting changes do not reach a load already under way.
GraphCreateParams CurrentGraphCreateParams() { return g_params; }

// ---- Settings ---------------------------------------------------------------------------
int SetGraphTransparentColor(int red, int green, int blue)
{
    // Each channel is masked to 8 bits; for example, (256, 0, 255) stores 0x0000FF.
    g_params.transColor = static_cast<uint32_t>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
    return 0;
}
int GetGraphTransparentColor(int* red, int* green, int* blue)
{
    // Fails when the screen colour depth is 8 bits.
    if (GetScreenColorDepth() == 8) return -1;
    if (red != nullptr) *red = static_cast<int>((g_params.transColor >> 16) & 0xFF);
    if (green != nullptr) *green = static_cast<int>((g_params.transColor >> 8) & 0xFF);
    if (blue != nullptr) *blue = static_cast<int>(g_params.transColor & 0xFF);
    return 0;
}
int SetGraphTransparencyUse(int flag) { g_params.useTransColor = flag != 0 ? 1 : 0; return 0; }
int SetGraphTransparentFromCorner(int flag) { g_params.transFromCorner = flag != 0 ? 1 : 0; return 0; }
int SetGraphAlphaFromTransparent(int flag) { g_params.alphaFromTrans = flag != 0 ? 1 : 0; return 0; }
int SetGraphAlphaTest(int flag) { g_params.alphaTest = flag != 0 ? 1 : 0; return 0; }
int SetGraphColorDepth(int bits) { g_params.colorDepth = bits; return 0; }
int SetGraphUnmanaged(int flag) { g_params.unmanaged = flag != 0 ? 1 : 0; return 0; }
int SetGraphDrawable(int flag) { g_params.drawable = flag != 0 ? 1 : 0; return 0; }
int SetGraphDrawableAlpha(int flag) { g_params.drawableAlpha = flag != 0 ? 1 : 0; return 0; }
int SetGraphDrawableDepth(int flag) { g_params.drawableDepth = flag != 0 ? 1 : 0; return 0; }
int SetGraphChannelCount(int count) { g_params.channelCount = count; return 0; }
int SetGraphChannelBits(int bits) { g_params.channelBits = bits; return 0; }
int SetGraphFloatChannels(int flag) { g_params.floatChannels = flag != 0 ? 1 : 0; return 0; }
int SetGraphMultiSample(int type, int quality)
{
    g_params.multiSampleType = type;
    g_params.multiSampleQuality = quality;
    return 0;
}
int SetGraphMipmaps(int mode, int levels)
{
    // Only mode 1 uses levels: -1 means the full chain, values below 1 become 1, and anything else
    // is kept. Any other mode gives 1 level; for example, mode 0 with levels 5 gives 1.
    g_params.mipLevels = mode == 1 ? (levels == -1 ? -1 : (levels < 1 ? 1 : levels)) : 1;
    return 0;
}
// A size of zero or below means 0, which uses the device's maximum.
int SetGraphMaxTextureSize(int size) { g_params.maxTextureSize = size > 0 ? size : 0; return 0; }
int SetGraphForce32BitAlpha(int flag) { g_params.force32BitAlpha = flag != 0 ? 1 : 0; return 0; }

// ---- Loading ----------------------------------------------------------------------------
int LoadImageGraph(const char* fileName, int /*flag*/)
{
    if (g_draw.graphicsStarted == 0 || fileName == nullptr) return -1;
    WaitIfInactive();
    // The settings are copied before the handle exists, so a queued load uses the values from the
    // moment of the call.
    const GraphCreateParams params = g_params;
    const int handle = NewGraphHandle();
    if (handle == -1) return -1;
    // On the asynchronous path the handle is returned at once while still loading. The call fails
    // only when the job cannot be queued.
    if (UseLoadJobs()) {
        if (QueueGraphLoad(handle, fileName, &params) != 0) {
            DeleteHandle(handle);
            return -1;
        }
        return handle;
    }
    if (LoadGraphFileInto(handle, fileName, &params) != 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

int LoadImageGraphMem(const void* data, int size, const void* alphaData, int alphaSize)
{
    if (g_draw.graphicsStarted == 0 || data == nullptr || size <= 0) return -1;
    WaitIfInactive();
    const GraphCreateParams params = g_params;
    BASEIMAGE image{}, alphaImage{};
    if (LoadBaseImageMem(data, size, &image) != 0) return LogAdd("メモリからの画像データのローができませんでした");
    // An alpha picture that fails to decode is treated as absent rather than failing the load.
    const bool hasAlpha = alphaData != nullptr && alphaSize > 0 && LoadBaseImageMem(alphaData, alphaSize, &alphaImage) == 0;
    int handle = NewGraphHandle();
    if (handle != -1 && BuildGraphFromImage(&params, 0, handle, &image, hasAlpha ? &alphaImage : nullptr, 0) != 0) {
        DeleteHandle(handle);
        handle = -1;
    }
    if (handle != -1) {
        GraphReloadSource* source = NewGraphReloadSource(kGraphSourceMemory);
        if (source != nullptr) {
            // The file bytes are copied because the caller's buffer need not outlive this call.
            source->data = QZ_ALLOC(static_cast<size_t>(size));
            if (source->data != nullptr) {
                std::memcpy(source->data, data, static_cast<size_t>(size));
                source->size = size;
            }
            if (hasAlpha) {
                source->alphaData = QZ_ALLOC(static_cast<size_t>(alphaSize));
                if (source->alphaData != nullptr) {
                    std::memcpy(source->alphaData, alphaData, static_cast<size_t>(alphaSize));
                    source->alphaSize = alphaSize;
                }
            }
            SetGraphReloadSource(GetGraphRecordAny(handle), source);
            ReleaseGraphReloadSource(source);
        }
    }
    FreeBaseImage(&image);
    FreeBaseImage(&alphaImage);
    return handle;
}

namespace {

int CopyBaseImageInto(const BASEIMAGE* from, BASEIMAGE* to)
{
    *to = *from;
    to->pixels = nullptr;
    const int bytes = GetBaseImageByteSize(from);
    if (bytes <= 0) return -1;
    to->pixels = QZ_ALLOC(static_cast<size_t>(bytes));
    if (to->pixels == nullptr) return -1;
    std::memcpy(to->pixels, from->pixels, static_cast<size_t>(bytes));
    return 0;
}

}  // namespace

int CreateGraphFromBaseImage(BASEIMAGE* image, BASEIMAGE* alphaImage)
{
    if (g_draw.graphicsStarted == 0 || image == nullptr || image->pixels == nullptr) return -1;
    WaitIfInactive();
    const GraphCreateParams params = g_params;
    const int handle = NewGraphHandle();
    if (handle == -1) return -1;
    if (BuildGraphFromImage(&params, 0, handle, image, alphaImage, 0) != 0) {
        DeleteHandle(handle);
        return -1;
    }
    // The graphic is kept even when the reload source cannot be made or copied. In that case it
    // has no reload source.
    GraphReloadSource* source = NewGraphReloadSource(kGraphSourceImage);
    if (source != nullptr) {
        if (CopyBaseImageInto(image, &source->image) == 0) {
            // If the alpha copy fails, hasAlphaImage stays 0 while the main image copy is kept.
            if (alphaImage != nullptr && alphaImage->pixels != nullptr &&
                CopyBaseImageInto(alphaImage, &source->alphaImage) == 0) {
                source->hasAlphaImage = 1;
            }
            SetGraphReloadSource(GetGraphRecordAny(handle), source);
        }
        ReleaseGraphReloadSource(source);
    }
    return handle;
}

int LoadDivImageGraph(const char* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                      int* handles)
{
    if (g_draw.graphicsStarted == 0 || fileName == nullptr || handles == nullptr) return -1;
    WaitIfInactive();
    const GraphCreateParams params = g_params;
    BASEIMAGE image, alphaImage;
    int hasAlpha = 0;
    // The file is decoded once. The whole picture is built into a temporary handle, and the pieces
    // derived from it share its texture set.
    if (DecodeGraphFile(fileName, &image, &alphaImage, &hasAlpha) != 0) return -1;
    int result = -1;
    const int source = NewGraphHandle();
    if (source != -1) {
        result = CreateDivGraphFromGraphImage(&params, 0, source, &image, hasAlpha != 0 ? &alphaImage : nullptr,
                                              count, columns, rows, pieceWidth, pieceHeight, handles, 0);
        if (result == 0) {
            GraphReloadSource* reload = NewGraphReloadSource(kGraphSourceFile);
            if (reload != nullptr) {
                std::strncpy(reload->path, fileName, sizeof(reload->path) - 1);
                // All the pieces share one reload source, each holding a reference; the local
                // reference is dropped afterwards.
                for (int i = 0; i < count; ++i) {
                    GraphRecord* piece = GetGraphRecordAny(handles[i]);
                    if (piece != nullptr) SetGraphReloadSource(piece, reload);
                }
                ReleaseGraphReloadSource(reload);
            }
        } else {
            LogAddFormatted("画像ファイル %s のロードに失敗しました", fileName);
        }
        // The pieces keep the texture set; the whole picture's own handle goes.
        DeleteHandle(source);
    }
    FreeBaseImage(&image);
    FreeBaseImage(&alphaImage);
    return result;
}

int MakeDrawableGraph(int width, int height, int alpha)
{
    if (g_draw.graphicsStarted == 0 || width <= 0 || height <= 0) return -1;
    WaitIfInactive();
    GraphCreateParams params = g_params;
    // Drawable is forced on, with alpha taken from the argument and a single mip level. No picture
    // is transferred, so in Direct3D mode the textures are not filled here.
    params.drawable = 1;
    params.drawableAlpha = alpha != 0 ? 1 : 0;
    params.mipLevels = 1;
    const int handle = NewGraphHandle();
    if (handle == -1) return -1;
    GraphRecord* graph = GetGraphRecordAny(handle);
    if (SetupGraphTextures(graph, &params, width, height, params.drawableAlpha, 0) != 0 ||
        BuildGraphTileList(graph) == nullptr) {
        DeleteHandle(handle);
        return -1;
    }
    // The record is looked up again because BuildGraphTileList may move it, and its return value
    // was not kept.
    graph = GetGraphRecordAny(handle);
    if (graph->softImageValid != 0) FillMemImg(&graph->softImage, nullptr, 0);
    return handle;
}
