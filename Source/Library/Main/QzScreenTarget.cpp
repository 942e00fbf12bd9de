// Draw targets and the draw area: selecting the back screen, the front screen or a
// drawable graphic, the clipped draw area inside it, and the projection that goes with the
// target's size.
#include <cmath>
#include <cstring>
#include <utility>

#include "../../Platform/Window/QzpWindowTimer.h"
#include "QzDrawState.h"
#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzHandle.h"
#include "QzLib.h"
#include "QzScreen.h"
#include "Windows/QzWindowAccess.h"

namespace {

// Selects where drawing goes and keeps the clip area that goes with it. A target is either a
// screen id (-2, -3, -4 or -5) or a graphic handle that is 0 or above. SelectDrawTarget stores the
// target in g_draw.target[0] together with its size, and in Direct3D mode it resolves the previous
// multisampled graphic and binds the new surface from CurrentTargetSurface. It then reapplies the
// clip area through SetClipArea, which keeps the caller's request and a copy clamped to the
// target. Finally it resets the camera and projection for the target's size. SetClipArea also
// hands the clamped area to the memory-image drawing and to the Direct3D viewport and scissor.
bool IsScreenTarget(int target) { return target == -2 || target == -4 || target == -3 || target == -5; }

// A graphic handle that is alive and ready.
bool IsGraphicHandle(int target) { return target >= 0 && GetGraphRecord(target) != nullptr; }

// The size of a target: the screen's for -2 and -4, a graphic's own; -1 for anything else.
int TargetSize(int target, int* width, int* height)
{
    // Graphic sizes come from the graphic record; -1 when the handle has no record.
    if (target >= 0) {
        const GraphRecord* graph = GetGraphRecord(target);
        if (graph == nullptr) return -1;
        *width = graph->width;
        *height = graph->height;
        return 0;
    }
    // Only -2 and -4 have a size here, so for -3 and -5 the caller keeps whatever width and height
    // it already had. While emulating, the screen reports 320x240.
    if (target == -2 || target == -4) {
        ScreenPixelSize(width, height);
        if (Emulating320()) {
            *width = 320;
            *height = 240;
        }
        return 0;
    }
    return -1;
}

void IdentityMatrix(qzp::D3DMATRIX* m)
{
    std::memset(m, 0, sizeof(*m));
    for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0f;
}

// Camera and perspective for a target of this size: the camera looks straight at the
// target's centre from the distance where a 60 degree field of view shows its height.
void ResetProjection(int width, int height)
{
    qzp::IDirect3DDevice9* device = g_device.device;
    if (device == nullptr || g_device.hardwareActive == 0) return;
    qzp::D3DMATRIX world;
    IdentityMatrix(&world);
    device->SetTransform(qzp::D3DTS_WORLD, &world);

    // d = (height/2) / tan(30°), using integer halving: height 480 gives 240 / 0.57735 ≈ 415.7, so
    // at the 60 degree field of view the full height is visible at distance d.
    const float d = static_cast<float>(height / 2) / 0.57735026f;
    const float cx = static_cast<float>(width) / 2.0f, cy = static_cast<float>(height) / 2.0f;
    // Left-handed look-at from (cx, cy, -d) towards +z with up (0, 1, 0).
    qzp::D3DMATRIX view;
    IdentityMatrix(&view);
    view.m[3][0] = -cx;
    view.m[3][1] = -cy;
    view.m[3][2] = d;
    device->SetTransform(qzp::D3DTS_VIEW, &view);

    // Near is a tenth of the distance and far reaches 20000 past it; for height 480 that is about
    // 41.6 to 20415.7.
    const float nearPlane = d * 0.1f, farPlane = d + 20000.0f;
    const float yScale = 1.0f / std::tan(1.0471976f / 2.0f);
    // A zero height falls back to aspect 1 so the division is never by zero.
    const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    qzp::D3DMATRIX projection;
    std::memset(&projection, 0, sizeof(projection));
    projection.m[0][0] = yScale / aspect;
    projection.m[1][1] = yScale;
    projection.m[2][2] = farPlane / (farPlane - nearPlane);
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -nearPlane * farPlane / (farPlane - nearPlane);
    device->SetTransform(qzp::D3DTS_PROJECTION, &projection);
}

}  // namespace

qzp::IDirect3DSurface9* CurrentTargetSurface()
{
    // A graphic renders into its first tile, into the multisample surface when it has one, and
    // null is returned when the record is missing or has no tiles.
    if (g_draw.target[0] >= 0) {
        GraphRecord* graph = GetGraphRecord(g_draw.target[0]);
        if (graph == nullptr || graph->tileCount < 1) return nullptr;
        TextureTile* tile = GraphTiles(graph)[0].tile;
        return tile->multiSample != nullptr ? tile->multiSample : tile->surface;
    }
    // Screen targets draw into the sub back buffer while it exists, else into the back buffer.
    if (g_device.subBackBuffer != nullptr) return g_device.subBackBuffer;
    return g_device.backBuffer;
}

void ResolveMultiSampleTarget(int target)
{
    // Only a live graphic with both a multisample surface and a plain surface is resolved; every
    // other case does nothing.
    if (!IsGraphicHandle(target) || g_device.device == nullptr) return;
    GraphRecord* graph = GetGraphRecord(target);
    if (graph == nullptr || graph->tileCount < 1) return;
    TextureTile* tile = GraphTiles(graph)[0].tile;
    if (tile->multiSample == nullptr || tile->surface == nullptr) return;
    g_device.device->StretchRect(tile->multiSample, nullptr, tile->surface, nullptr, qzp::D3DTEXF_NONE);
}

int BindCurrentTarget()
{
    qzp::IDirect3DSurface9* surface = CurrentTargetSurface();
    if (g_device.device == nullptr || surface == nullptr) return -1;
    g_device.device->SetRenderTarget(0, surface);
    // The screen draws with the main depth buffer; 2D drawing into a graphic needs none.
    g_device.device->SetDepthStencilSurface(g_draw.target[0] >= 0 ? nullptr : g_device.depthSurface);
    return 0;
}

int SelectDrawTarget(int target)
{
    if (g_draw.graphicsStarted == 0) return -1;
    // While the application is inactive the call waits in WaitWhileInactive before changing
    // anything.
    if (GetAppActive() == 0) WaitWhileInactive();
    // A graphic must be drawable; in software mode its image must exist.
    if (IsGraphicHandle(target)) {
        GraphRecord* graph = GetGraphRecord(target);
        if (IsGraphDrawable(graph) == 0) return -1;
        if (g_device.hardwareActive == 0 && graph->softImageValid == 0) return -1;
    } else if (!IsScreenTarget(target)) {
        return -1;
    }

    // The old size decides below whether the clip request still applies; the previous target is
    // the one to resolve.
    const int oldWidth = g_draw.targetWidth, oldHeight = g_draw.targetHeight;
    const int previous = g_draw.target[0];
    g_draw.target[0] = target;
    TargetSize(target, &g_draw.targetWidth, &g_draw.targetHeight);

    if (g_device.hardwareActive != 0) {
        FlushDrawBatch();
        EndSceneIfOpen();
        ForgetBoundTexture();
        // What was drawn into a multisampling graphic reaches its texture now.
        ResolveMultiSampleTarget(previous);
        BindCurrentTarget();
    }
    // Selecting -4 arms the front-screen refresh timer that FrontScreenTimerFired re-arms each
    // time it fires.
    if (target == -4) {
        qzp::HWND window = GetMainWindowHandle();
        if (window != nullptr) qzp::SetTimer(window, kFrontScreenTimerId, kFrontScreenTimerMs, nullptr);
    }
    // A change of size resets the clip area to the whole target (for example 0,0,256,256 for a
    // 256x256 graphic after a 640x480 screen). At the same size the previous request is reapplied.
    if (g_draw.targetWidth != oldWidth || g_draw.targetHeight != oldHeight) {
        SetClipArea(0, 0, g_draw.targetWidth, g_draw.targetHeight);
    } else {
        SetClipArea(g_draw.requestedArea[0], g_draw.requestedArea[1], g_draw.requestedArea[2],
                    g_draw.requestedArea[3]);
    }
    ResetProjection(g_draw.targetWidth, g_draw.targetHeight);
    return 0;
}

int SetClipArea(int x1, int y1, int x2, int y2)
{
    // While drawing is suppressed the call changes nothing, not even the stored request.
    if (IsDrawingSuppressed() != 0) return 0;
    // Queued drawing is flushed first so that it is clipped by the old area.
    FlushDrawBatch();
    g_draw.requestedArea[0] = x1;
    g_draw.requestedArea[1] = y1;
    g_draw.requestedArea[2] = x2;
    g_draw.requestedArea[3] = y2;
    int width = 0, height = 0;
    // The stored request is kept raw, but the area used is clamped to the target, or to the last
    // target size when the target has none.
    if (TargetSize(g_draw.target[0], &width, &height) < 0) {
        width = g_draw.targetWidth;
        height = g_draw.targetHeight;
    }
    // Corners may come in any order: (700, 0, -10, 480) on a 640-wide target becomes 0,0,640,480.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    auto clamp = [](int v, int high) { return v < 0 ? 0 : (v > high ? high : v); };
    x1 = clamp(x1, width);
    x2 = clamp(x2, width);
    y1 = clamp(y1, height);
    y2 = clamp(y2, height);
    g_draw.area[0] = x1;
    g_draw.area[1] = y1;
    g_draw.area[2] = x2;
    g_draw.area[3] = y2;
    for (int i = 0; i < 4; ++i) g_draw.areaF[i] = static_cast<float>(g_draw.area[i]);
    const ImageRect rect{x1, y1, x2, y2};
    SetMemImgDrawArea(&rect);
    // An area with no width or no height is marked empty, and the Direct3D viewport and scissor
    // keep their previous values.
    if (x1 == x2 || y1 == y2) {
        g_draw.areaEmpty = 1;
        return 0;
    }
    g_draw.areaEmpty = 0;
    if (g_device.hardwareActive != 0 && g_device.device != nullptr) {
        qzp::D3DVIEWPORT9 viewport{static_cast<qzp::DWORD>(x1), static_cast<qzp::DWORD>(y1),
                                   static_cast<qzp::DWORD>(x2 - x1), static_cast<qzp::DWORD>(y2 - y1), 0.0f, 1.0f};
        g_device.device->SetViewport(&viewport);
        const qzp::RECT scissor{x1, y1, x2, y2};
        g_device.device->SetScissorRect(&scissor);
    }
    return 0;
}

int GetDrawArea(int* x1, int* y1, int* x2, int* y2)
{
    if (x1 != nullptr) *x1 = g_draw.area[0];
    if (y1 != nullptr) *y1 = g_draw.area[1];
    if (x2 != nullptr) *x2 = g_draw.area[2];
    if (y2 != nullptr) *y2 = g_draw.area[3];
    // Returns g_draw.areaEmpty: 1 when the area has no width or height, else 0.
    return g_draw.areaEmpty;
}

int GetDrawTargetSize(int target, int* width, int* height)
{
    int w = 0, h = 0;
    if (TargetSize(target, &w, &h) < 0) return -1;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return 0;
}
