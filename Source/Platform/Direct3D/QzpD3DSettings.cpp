// The device's capabilities, refused formats and device loss (see QzpD3DSettings.h).
#include "QzpD3DSettings.h"

#include <atomic>
#include <mutex>
#include <set>

#include "../Backend/QzpBackend.h"
#include "../Window/QzpDisplayMode.h"

namespace qzp {
namespace d3d {

namespace {

// g_lock guards g_caps, g_capsReplaced and g_refused; the loss epoch and the multisample limit are
// atomics, read and written without taking it.
std::mutex g_lock;
bool g_capsReplaced = false;
D3DCAPS9 g_caps{};
std::set<D3DFORMAT> g_refused;
std::atomic<uint64_t> g_lossEpoch{0};
std::atomic<int> g_multiSampleLimit{0};

}  // namespace

// A fresh record is built on each call, and CapsInUse falls back to it whenever no replacement is
// set, so no default copy has to be kept or restored.
D3DCAPS9 DefaultCaps()
{
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP |
                             D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps.RasterCaps = D3DPRASTERCAPS_SCISSORTEST;
    caps.ZCmpCaps = 0xFF;
    caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = 0x3FFF;
    caps.DestBlendCaps = 0x3FFF;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_NONPOW2CONDITIONAL |
                       D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxVolumeExtent = 256;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 1;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxActiveLights = 8;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.NumSimultaneousRTs = 1;
    return caps;
}

D3DCAPS9 CapsInUse()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The copy is taken under the lock, so a caller never sees a record that SetCapsInUse is
    // halfway through writing.
    return g_capsReplaced ? g_caps : DefaultCaps();
}

void SetCapsInUse(const D3DCAPS9& caps)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_caps = caps;
    g_capsReplaced = true;
}

void ResetCaps()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Only the flag is cleared; g_caps keeps its old contents but is no longer read. Refused
    // formats survive this and go only through ClearRefusedFormats.
    g_capsReplaced = false;
    g_multiSampleLimit.store(0);
}

int MultiSampleLimit() { return g_multiSampleLimit.load(); }
// The type is clamped to 0..16: for example -3 stores 0, 20 stores 16, and 4 stays 4.
void SetMultiSampleLimit(int type) { g_multiSampleLimit.store(type < 0 ? 0 : (type > 16 ? 16 : type)); }

bool IsFormatRefused(D3DFORMAT format)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_refused.count(format) != 0;
}

void RefuseFormat(D3DFORMAT format)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_refused.insert(format);
}

void ClearRefusedFormats()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_refused.clear();
}

// The counter only grows, so a device that kept epoch 5 sees 6 after one LoseDevices and stays
// lost from then on, however many more losses follow.
uint64_t LossEpoch() { return g_lossEpoch.load(); }
void LoseDevices() { ++g_lossEpoch; }

void DesktopDisplayMode(D3DDISPLAYMODE* mode)
{
    const DisplayMode shown = DisplayModeInForce();
    mode->Width = static_cast<UINT>(shown.width);
    mode->Height = static_cast<UINT>(shown.height);
    mode->RefreshRate = static_cast<UINT>(shown.refreshRate);
    // Any depth other than 16 bits, such as 24, is reported as X8R8G8B8.
    mode->Format = shown.bitsPerPixel == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

std::vector<D3DDISPLAYMODE> DisplayModesOf(D3DFORMAT format)
{
    // Any format other than R5G6B5 asks for the 32-bit modes.
    const DWORD bits = format == D3DFMT_R5G6B5 ? 16 : 32;
    std::vector<D3DDISPLAYMODE> modes;
    DEVMODEA listed{};
    listed.dmSize = sizeof(listed);
    // With a null device name the current display's list is walked by index until the call returns
    // FALSE; entries that differ only in fields not copied here come out as identical records.
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &listed) != FALSE; ++i) {
        if (listed.dmBitsPerPel != bits) continue;
        modes.push_back(D3DDISPLAYMODE{listed.dmPelsWidth, listed.dmPelsHeight, listed.dmDisplayFrequency, format});
    }
    return modes;
}

}  // namespace d3d
}  // namespace qzp
