// What the device can do: its capabilities and limits as the log reports them, and the
// measurement that decides how the back buffer is read (locking it, or copying it through
// a temporary render target).
#include <cstring>

#include "QzDrawState.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzScreen.h"

namespace {

// Only the two 32-bit formats count as 4 bytes; every other format, whatever its real size, is
// counted as 2.
int BytesPerPixel(qzp::D3DFORMAT format)
{
    switch (format) {
    case qzp::D3DFMT_X8R8G8B8:
    case qzp::D3DFMT_A8R8G8B8:
        return 4;
    default:
        return 2;
    }
}

// Copies n rows of n pixels between two locked rectangles.
void CopyRows(const qzp::D3DLOCKED_RECT& from, const qzp::D3DLOCKED_RECT& to, int n, int bytesPerPixel)
{
    for (int y = 0; y < n; ++y) {
        std::memcpy(static_cast<unsigned char*>(to.pBits) + static_cast<ptrdiff_t>(y) * to.Pitch,
                    static_cast<const unsigned char*>(from.pBits) + static_cast<ptrdiff_t>(y) * from.Pitch,
                    static_cast<size_t>(n * bytesPerPixel));
    }
}

// The time the lock path takes: lock the back buffer's top-left n x n, copy it into a
// system-memory surface. -1 when a step fails.
int MeasureLockPath(qzp::IDirect3DSurface9* system, int n)
{
    qzp::D3DLOCKED_RECT target{};
    if (system->LockRect(&target, nullptr, 0) != qzp::D3D_OK) return -1;
    const int64_t start = GetHighResCount();
    qzp::D3DLOCKED_RECT source{};
    const qzp::RECT area{0, 0, n, n};
    int result = -1;
    if (g_device.backBuffer->LockRect(&source, &area, qzp::D3DLOCK_READONLY) == qzp::D3D_OK) {
        CopyRows(source, target, n, BytesPerPixel(g_device.backBufferFormat));
        g_device.backBuffer->UnlockRect();
        result = static_cast<int>(GetHighResCount() - start);
    }
    system->UnlockRect();
    return result;
}

// The time the render-target path takes: copy to a render target, fetch it into a second
// system surface, copy its rows into the first. -1 when a step fails.
int MeasureTargetPath(qzp::IDirect3DSurface9* system, int n)
{
    qzp::IDirect3DDevice9* device = g_device.device;
    const int64_t start = GetHighResCount();
    qzp::IDirect3DSurface9* target = nullptr;
    qzp::IDirect3DSurface9* fetch = nullptr;
    int result = -1;
    const qzp::RECT area{0, 0, n, n};
    if (device->CreateRenderTarget(n, n, g_device.backBufferFormat, 0, 0, 0, &target, nullptr) == qzp::D3D_OK &&
        device->CreateOffscreenPlainSurface(n, n, g_device.backBufferFormat, qzp::D3DPOOL_SYSTEMMEM, &fetch,
                                            nullptr) == qzp::D3D_OK &&
        device->StretchRect(g_device.backBuffer, &area, target, nullptr, qzp::D3DTEXF_NONE) == qzp::D3D_OK &&
        device->GetRenderTargetData(target, fetch) == qzp::D3D_OK) {
        qzp::D3DLOCKED_RECT from{}, to{};
        if (fetch->LockRect(&from, nullptr, qzp::D3DLOCK_READONLY) == qzp::D3D_OK) {
            if (system->LockRect(&to, nullptr, 0) == qzp::D3D_OK) {
                CopyRows(from, to, n, BytesPerPixel(g_device.backBufferFormat));
                system->UnlockRect();
                result = 0;
            }
            fetch->UnlockRect();
        }
    }
    ReleaseObject(target);
    ReleaseObject(fetch);
    return result < 0 ? -1 : static_cast<int>(GetHighResCount() - start);
}

}  // namespace

int ReadDeviceCapabilities()
{
    qzp::D3DCAPS9 caps{};
    if (g_device.device->GetDeviceCaps(&caps) != qzp::D3D_OK) return -1;
    // A reported size of zero falls back to 256. maxTextureSize is the smaller side, so 8192 by
    // 4096 gives 4096.
    g_device.maxTextureWidth = caps.MaxTextureWidth != 0 ? static_cast<int>(caps.MaxTextureWidth) : 256;
    g_device.maxTextureHeight = caps.MaxTextureHeight != 0 ? static_cast<int>(caps.MaxTextureHeight) : 256;
    g_device.maxTextureSize =
        g_device.maxTextureWidth < g_device.maxTextureHeight ? g_device.maxTextureWidth : g_device.maxTextureHeight;
    g_device.maxPrimitiveCount = static_cast<int>(caps.MaxPrimitiveCount);
    g_device.maxVertexIndex = static_cast<int>(caps.MaxVertexIndex);
    // At most 16 simultaneous render targets are recorded.
    g_device.renderTargetCount = caps.NumSimultaneousRTs > 16 ? 16 : static_cast<int>(caps.NumSimultaneousRTs);
    g_device.textureStageTempRegister = (caps.PrimitiveMiscCaps & qzp::D3DPMISCCAPS_TSSARGTEMP) != 0 ? 1 : 0;
    g_device.nativeSubtractBlend = (caps.PrimitiveMiscCaps & qzp::D3DPMISCCAPS_BLENDOP) != 0 ? 1 : 0;
    g_device.nonPow2Conditional = (caps.TextureCaps & qzp::D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0 ? 1 : 0;
    g_device.pow2Required = (caps.TextureCaps & qzp::D3DPTEXTURECAPS_POW2) != 0 ? 1 : 0;
    // The low 16 bits hold the major and minor version, so version 2.0 reads as 0x200.
    g_device.deviceVertexShaderVersion = static_cast<int>(caps.VertexShaderVersion & 0xFFFF);
    g_device.devicePixelShaderVersion = static_cast<int>(caps.PixelShaderVersion & 0xFFFF);
    // The shader 2.0 flags need both hardware vertex processing allowed in the settings and a
    // device version of at least 0x200.
    const bool hardwareAllowed = g_deviceSettings.notHardwareVertexProcessing == 0;
    g_device.vertexShader20 = hardwareAllowed && g_device.deviceVertexShaderVersion >= 0x200 ? 1 : 0;
    g_device.pixelShader20 = hardwareAllowed && g_device.devicePixelShaderVersion >= 0x200 ? 1 : 0;
    MarkDrawStateChanged();

    qzp::D3DADAPTER_IDENTIFIER9 identifier{};
    // The driver and description logged are those of adapter ordinal 0.
    if (g_device.direct3D->GetAdapterIdentifier(0, 0, &identifier) == qzp::D3D_OK) {
        LogAddFormatted("Driver:%s  Description:%s", identifier.Driver, identifier.Description);
    }

    // Only these three formats log their name. Any other format, A8R8G8B8 included, logs its
    // numeric code.
    switch (g_device.backBufferFormat) {
    case qzp::D3DFMT_X8R8G8B8:
    case qzp::D3DFMT_R5G6B5:
    case qzp::D3DFMT_X1R5G5B5:
        LogAddFormatted("画面のフォーマットは %s です", D3DFormatName(g_device.backBufferFormat));
        break;
    default:
        LogAddFormatted("バックバッファが対応していないフォーマット %d です", static_cast<int>(g_device.backBufferFormat));
        break;
    }
    return 0;
}

// Logged after the format table: the limits.
static void LogDeviceLimits()
{
    LogAddFormatted("一度に描画できるプリミティブの最大数:%d", g_device.maxPrimitiveCount);
    LogAddFormatted("対応している最大頂点インデックス:%d", g_device.maxVertexIndex);
    LogAddFormatted("同時にレンダリングできるバッファの数:%d", g_device.renderTargetCount);
    LogAddFormatted("最大テクスチャサイズ　幅:%d 高さ:%d", g_device.maxTextureWidth, g_device.maxTextureHeight);
    LogAddFormatted("テクスチャステージテンポラリレジスタ：%s",
                    g_device.textureStageTempRegister != 0 ? "使用可" : "使用不可");
    LogAddFormatted("減算合成のハードウェア対応：%s", g_device.nativeSubtractBlend != 0 ? "ネイティブ" : "エミュレート");
    if (g_device.shaderModel2 != 0) {
        LogAddFormatted("ハードウェア頂点シェーダーバージョンコード：%x", g_device.deviceVertexShaderVersion);
        LogAdd("エミュレーション頂点シェーダーバージョンコード：エミュレーション無し\n");
    } else {
        LogAddFormatted("ハードウェア頂点シェーダーバージョンコード：%x", g_device.adapterVertexShaderVersion);
        LogAddFormatted("エミュレーション頂点シェーダーバージョンコード：%x", g_device.deviceVertexShaderVersion);
    }
    LogAddFormatted("ピクセルシェーダーバージョンコード：%x", g_device.devicePixelShaderVersion);
}

// preferBackBufferLock is reset to 0 first, so every early return leaves the render-target path
// chosen. Without a back buffer, both times are stored as -1.
int RunBackBufferReadTest()
{
    LogDeviceLimits();
    g_device.preferBackBufferLock = 0;
    if (g_device.backBuffer == nullptr) {
        g_device.backBufferLockMicros = g_device.backBufferTargetMicros = -1;
        LogAdd("バックバッファロックはロックできません\n");
        return 0;
    }
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);
    // n becomes the largest power of two up to 256 that fits both screen sides: 640x480 gives 256,
    // and 200x150 gives 128. A zero side halves n down to 0, and the clamp then makes it 1.
    int n = 256;
    while (n > width || n > height) n /= 2;
    if (n < 1) n = 1;
    int lockMicros = -1, targetMicros = -1;
    // Each pass resets both times to -1, so only the third pass's results are kept. A failed
    // surface creation in that pass leaves both at -1 even if earlier passes measured.
    for (int pass = 0; pass < 3; ++pass) {
        qzp::IDirect3DSurface9* system = nullptr;
        lockMicros = targetMicros = -1;
        if (g_device.device->CreateOffscreenPlainSurface(n, n, g_device.backBufferFormat, qzp::D3DPOOL_SYSTEMMEM,
                                                         &system, nullptr) == qzp::D3D_OK &&
            system != nullptr) {
            lockMicros = MeasureLockPath(system, n);
            targetMicros = MeasureTargetPath(system, n);
        }
        ReleaseObject(system);
    }
    g_device.backBufferLockMicros = lockMicros;
    g_device.backBufferTargetMicros = targetMicros;
    // If either path failed, the lock path is not preferred, and both stored values keep the -1
    // that marks the failure.
    if (lockMicros == -1 || targetMicros == -1) {
        LogAdd("バックバッファロックはロックできません\n");
        return 0;
    }
    LogAddFormatted("バックバッファロック時間:%d μs  一時レンダーターゲット経由時間:%d μs", lockMicros, targetMicros);
    // The lock path wins only when it is strictly faster; a tie keeps the render-target path.
    if (lockMicros < targetMicros) {
        g_device.preferBackBufferLock = 1;
        LogAdd("バックバッファロックを使用します\n");
    } else {
        LogAdd("バックバッファロックを使用しません\n");
    }
    return 0;
}
