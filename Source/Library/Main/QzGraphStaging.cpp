// System-memory surfaces and textures through which pictures reach device textures that
// cannot be written in place, kept for the next transfer of the same shape instead of being
// made for every one. Transfers copy only the rectangle they wrote out of a surface, so what it
// held before never matters; a texture's lower levels are averaged over the whole of level 0,
// which is cleared when a kept texture is taken again. Loader threads transfer too: the pools
// are locked.
#include <cstring>
#include <mutex>

#include "../../Platform/System/QzpThread.h"
#include "QzASyncLoad.h"
#include "QzGraph.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"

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

struct StagingTextureEntry {
    qzp::IDirect3DTexture9* texture;  // null while being made
    qzp::D3DFORMAT format;
    int width, height, levels;
    bool busy;
};

constexpr int kStagingTextures = 2;
StagingTextureEntry g_stagingTextures[kStagingTextures];

// Zeroes level 0 of a kept texture, so that it is taken again as a new one would be made.
bool ClearLevelZero(qzp::IDirect3DTexture9* texture, int height)
{
    qzp::D3DLOCKED_RECT locked{};
    if (texture->LockRect(0, &locked, nullptr, 0) != qzp::D3D_OK) return false;
    std::memset(locked.pBits, 0, static_cast<size_t>(locked.Pitch) * static_cast<size_t>(height));
    texture->UnlockRect(0);
    return true;
}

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

qzp::IDirect3DTexture9* TakeStagingTexture(qzp::D3DFORMAT format, int width, int height, int levels)
{
    for (;;) {
        StagingTextureEntry* slot = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_stagingLock);
            for (StagingTextureEntry& e : g_stagingTextures) {
                if (e.texture != nullptr && !e.busy && e.format == format && e.width == width && e.height == height &&
                    e.levels == levels) {
                    e.busy = true;
                    slot = &e;
                    break;
                }
            }
            if (slot != nullptr) {
                if (ClearLevelZero(slot->texture, height)) return slot->texture;
                slot->texture->Release();
                slot->texture = nullptr;
            } else {
                // A free entry, emptied or holding a texture of another shape, is made anew.
                for (StagingTextureEntry& e : g_stagingTextures) {
                    if (!e.busy) {
                        if (e.texture != nullptr) e.texture->Release();
                        e = StagingTextureEntry{nullptr, format, width, height, levels, true};
                        slot = &e;
                        break;
                    }
                }
            }
        }
        if (slot != nullptr) {
            qzp::IDirect3DDevice9* device = g_device.device;
            qzp::IDirect3DTexture9* texture = nullptr;
            if (device == nullptr ||
                device->CreateTexture(static_cast<qzp::UINT>(width), static_cast<qzp::UINT>(height),
                                      static_cast<qzp::UINT>(levels), 0, format, qzp::D3DPOOL_SYSTEMMEM, &texture,
                                      nullptr) != qzp::D3D_OK) {
                texture = nullptr;
            }
            std::lock_guard<std::mutex> lock(g_stagingLock);
            slot->texture = texture;
            slot->busy = texture != nullptr;
            return texture;
        }
        // Every texture is in a transfer: wait for one to come back (the main thread keeps the
        // window answering meanwhile).
        if (OnAsyncMainThread() != 0 && PumpWindowMessages() != 0) return nullptr;
        qzp::Sleep(1);
    }
}

void GiveBackStagingTexture(qzp::IDirect3DTexture9* texture)
{
    if (texture == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(g_stagingLock);
        for (StagingTextureEntry& e : g_stagingTextures) {
            if (e.texture == texture) {
                e.busy = false;
                return;
            }
        }
    }
    texture->Release();  // its entry was emptied with the device's objects while it was in use
}

void ReleaseStagingSurfaces()
{
    std::lock_guard<std::mutex> lock(g_stagingLock);
    for (StagingEntry& e : g_staging) {
        // A surface still in use is let go by its transfer when it is given back.
        if (e.surface != nullptr && !e.busy) e.surface->Release();
        e = StagingEntry{};
    }
    for (StagingTextureEntry& e : g_stagingTextures) {
        if (e.texture != nullptr && !e.busy) e.texture->Release();
        e = StagingTextureEntry{};
    }
}
