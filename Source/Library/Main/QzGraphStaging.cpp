// System-memory surfaces through which pictures reach device textures that cannot be written in
// place, kept for the next transfer of the same size and format instead of being made (and
// their memory cleared) for every one. Transfers copy only the rectangle they wrote out of them,
// so what a surface held before never matters. Loader threads transfer too: the pool is locked.
#include <mutex>

#include "QzGraph.h"
#include "QzGraphicsDevice.h"

namespace {

struct StagingEntry {
    qzp::IDirect3DSurface9* surface;
    qzp::D3DFORMAT format;
    int width, height;
    bool busy;
};

constexpr int kStagingEntries = 4;
StagingEntry g_staging[kStagingEntries];
std::mutex g_stagingLock;

}  // namespace

qzp::IDirect3DSurface9* TakeStagingSurface(qzp::D3DFORMAT format, int width, int height)
{
    {
        std::lock_guard<std::mutex> lock(g_stagingLock);
        for (StagingEntry& e : g_staging) {
            if (e.surface != nullptr && !e.busy && e.format == format && e.width == width && e.height == height) {
                e.busy = true;
                return e.surface;
            }
        }
    }
    qzp::IDirect3DDevice9* device = g_device.device;
    qzp::IDirect3DSurface9* surface = nullptr;
    if (device == nullptr ||
        device->CreateOffscreenPlainSurface(static_cast<qzp::UINT>(width), static_cast<qzp::UINT>(height), format,
                                            qzp::D3DPOOL_SYSTEMMEM, &surface, nullptr) != qzp::D3D_OK) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_stagingLock);
    for (StagingEntry& e : g_staging) {
        if (e.surface == nullptr) {
            e = StagingEntry{surface, format, width, height, true};
            break;
        }
    }
    return surface;
}

void GiveBackStagingSurface(qzp::IDirect3DSurface9* surface)
{
    if (surface == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(g_stagingLock);
        for (StagingEntry& e : g_staging) {
            if (e.surface == surface) {
                e.busy = false;
                return;
            }
        }
    }
    surface->Release();  // made while every entry was taken
}

void ReleaseStagingSurfaces()
{
    std::lock_guard<std::mutex> lock(g_stagingLock);
    for (StagingEntry& e : g_staging) {
        // A surface still in use is let go by its transfer when it is given back.
        if (e.surface != nullptr && !e.busy) e.surface->Release();
        e = StagingEntry{};
    }
}
