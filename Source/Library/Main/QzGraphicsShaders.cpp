// The engine's shaders and the brightness lookup volume.
//
// The shader files travel inside the program as an archive image of the engine's own format
// (scrambled with the build's shader-archive key) stored as one compressed block; the build
// writes it with tools/qzshaderpack and embeds it with tools/qzembed. At device start-up the
// block is expanded, the archive opened in memory and every shader created by name. A
// device without vertex and pixel shader 2.0, or any shader that cannot be made, leaves the
// engine on the fixed-function path.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "QzArchive.h"
#include "QzArchiveCompress.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzMemory.h"

#ifndef QZ_SHADER_ARCHIVE_KEY
#error "QZ_SHADER_ARCHIVE_KEY comes from the build (the CMake cache variable of the same name)"
#endif

extern const unsigned char kShaderArchiveImage[];
extern const size_t kShaderArchiveImageSize;

namespace {

// The brightness volume is 128 texels on each side.
constexpr int kVolumeSize = 128;

// The expanded archive while shaders are being made.
struct ShaderArchive {
    ArchiveContext context;
    unsigned char* image;
};

int OpenShaderArchive(ShaderArchive* archive)
{
    // The context is zeroed first, so CloseShaderArchive does nothing after a failed open.
    std::memset(archive, 0, sizeof(*archive));
    // A null destination returns only the expanded size. The second decode must then produce
    // exactly that many bytes before the archive is opened in memory.
    const int64_t size = DecodeCompressedBlockChecked(kShaderArchiveImage, kShaderArchiveImageSize, nullptr, 0);
    if (size <= 0) return -1;
    archive->image = static_cast<unsigned char*>(QZ_ALLOC(static_cast<size_t>(size)));
    if (archive->image == nullptr) return LogAdd("シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
    if (DecodeCompressedBlockChecked(kShaderArchiveImage, kShaderArchiveImageSize, archive->image,
                                     static_cast<size_t>(size)) != size ||
        OpenArchiveFromMemory(&archive->context, archive->image, static_cast<size_t>(size),
                              QZ_SHADER_ARCHIVE_KEY) != 0) {
        // On any failure the image is freed and the pointer reset, so no half-open archive is
        // left.
        QZ_FREE(archive->image);
        archive->image = nullptr;
        return -1;
    }
    return 0;
}

void CloseShaderArchive(ShaderArchive* archive)
{
    if (archive->image == nullptr) return;
    CloseArchive(&archive->context);
    QZ_FREE(archive->image);
    archive->image = nullptr;
}

// Reads one shader file into `words` (at most `capacity` 32-bit words); its word count, or
// -1 when it is missing or does not fit.
int ReadShaderFile(ShaderArchive* archive, const char* name, qzp::DWORD* words, int capacity)
{
    ArchiveEntryStream stream;
    std::memset(&stream, 0, sizeof(stream));
    if (OpenArchiveEntry(&stream, &archive->context, name, 0) != 0) return -1;
    const size_t size = stream.entry.dataSize;
    int result = -1;
    // The entry must be a whole number of 32-bit words, must fit the capacity, and must be read in
    // full. Otherwise the result stays -1.
    if (size % 4 == 0 && size / 4 <= static_cast<size_t>(capacity) &&
        ReadArchiveEntry(&stream, words, size) == size) {
        result = static_cast<int>(size / 4);
    }
    // Every entry that was opened is ended, whether or not it was read.
    EndArchiveEntry(&stream);
    return result;
}

// A shader file may hold at most 64 words, that is 256 bytes.
constexpr int kShaderWords = 64;

qzp::IDirect3DPixelShader9* MakePixelShader(ShaderArchive* archive, const char* name)
{
    qzp::DWORD words[kShaderWords];
    if (ReadShaderFile(archive, name, words, kShaderWords) < 0) return nullptr;
    qzp::IDirect3DPixelShader9* shader = nullptr;
    if (g_device.device->CreatePixelShader(words, &shader) != qzp::D3D_OK) return nullptr;
    return shader;
}

qzp::IDirect3DVertexShader9* MakeVertexShader(ShaderArchive* archive, const char* name)
{
    qzp::DWORD words[kShaderWords];
    if (ReadShaderFile(archive, name, words, kShaderWords) < 0) return nullptr;
    qzp::IDirect3DVertexShader9* shader = nullptr;
    if (g_device.device->CreateVertexShader(words, &shader) != qzp::D3D_OK) return nullptr;
    return shader;
}

// The 2D pixel shaders; false at the first that cannot be made.
bool MakeDrawShaders(ShaderArchive* archive)
{
    char name[64];
    // This makes 4 untextured shaders, 4×4×2×2 = 64 blend shaders and one mask shader. For
    // example, blend 1, type 2, colour 0, alpha 1 loads "ps_blend1_type2_igcolor0_igtalpha1.pso".
    for (int type = 0; type < 4; ++type) {
        std::snprintf(name, sizeof(name), "ps_nonetex_type%d.pso", type);
        g_device.noneTexShaders[type] = MakePixelShader(archive, name);
        // Shaders made before a failure stay in g_device. SetupProgrammableShaders releases them
        // when this returns false.
        if (g_device.noneTexShaders[type] == nullptr) return false;
    }
    for (int blend = 0; blend < 4; ++blend) {
        for (int type = 0; type < 4; ++type) {
            for (int color = 0; color < 2; ++color) {
                for (int alpha = 0; alpha < 2; ++alpha) {
                    std::snprintf(name, sizeof(name), "ps_blend%d_type%d_igcolor%d_igtalpha%d.pso", blend, type,
                                  color, alpha);
                    qzp::IDirect3DPixelShader9*& slot = g_device.blendShaders[blend][type][color][alpha];
                    slot = MakePixelShader(archive, name);
                    if (slot == nullptr) return false;
                }
            }
        }
    }
    g_device.maskBlendShader = MakePixelShader(archive, "ps_mask_blend.pso");
    if (g_device.maskBlendShader == nullptr) {
        LogAdd("マスク処理用シェーダーオブジェクトの作成に失敗しました\n");
        return false;
    }
    return true;
}

bool MakeAllShaders()
{
    // The shaders are made in a fixed order: vs_base, then ps_base, then the draw shaders. Each
    // step runs only if the ones before it succeeded, and the archive is closed on every path
    // after it opened.
    ShaderArchive archive;
    if (OpenShaderArchive(&archive) < 0) return false;
    bool ok = true;
    g_device.baseVertexShader = MakeVertexShader(&archive, "vs_base.vso");
    if (g_device.baseVertexShader == nullptr) {
        LogAdd("頂点シェーダーオブジェクトの作成に失敗しました\n");
        ok = false;
    }
    if (ok) {
        g_device.basePixelShader = MakePixelShader(&archive, "ps_base.pso");
        if (g_device.basePixelShader == nullptr) {
            LogAdd("ピクセルシェーダーオブジェクトの作成に失敗しました\n");
            ok = false;
        }
    }
    if (ok && !MakeDrawShaders(&archive)) {
        LogAdd("基本シェーダーオブジェクトの作成に失敗しました\n");
        ok = false;
    }
    CloseShaderArchive(&archive);
    return ok;
}

}  // namespace

const char* ShaderArchiveKey() { return QZ_SHADER_ARCHIVE_KEY; }

// The size output is optional.
const unsigned char* ShaderArchiveBlock(size_t* size)
{
    if (size != nullptr) *size = kShaderArchiveImageSize;
    return kShaderArchiveImage;
}

// Releases every shader slot and marks the programmable path unused, which lets it serve both as
// teardown and as the reset before a rebuild.
int ReleaseProgrammableShaders()
{
    ReleaseObject(g_device.baseVertexShader);
    ReleaseObject(g_device.basePixelShader);
    for (auto& shader : g_device.noneTexShaders) ReleaseObject(shader);
    for (auto& byType : g_device.blendShaders) {
        for (auto& byColor : byType) {
            for (auto& byAlpha : byColor) {
                for (auto& shader : byAlpha) ReleaseObject(shader);
            }
        }
    }
    ReleaseObject(g_device.maskBlendShader);
    g_device.useProgrammableShaders = 0;
    return 0;
}

int SetupProgrammableShaders()
{
    // Releasing first means repeated calls start from empty slots.
    ReleaseProgrammableShaders();
    bool use = false;
    // Shaders are tried only when a device exists and both vertex and pixel shader 2.0 are
    // flagged.
    if (g_device.device != nullptr && g_device.vertexShader20 != 0 && g_device.pixelShader20 != 0) {
        use = MakeAllShaders();
        if (!use) ReleaseProgrammableShaders();
    }
    g_device.useProgrammableShaders = use ? 1 : 0;
    LogAdd(use ? "プログラマブルシェーダーを使用します\n" : "プログラマブルシェーダーを使用しません\n");
    if (use) {
        // The 3D path's constants: the unit values and the screen's half-pixel offset.
        static const float kUnit[4] = {0.0f, 1.0f, 0.5f, 2.0f};
        static const float kHalfPixel[4] = {-0.5f, -0.5f, 0.0f, 0.0f};
        // The unit values go into vertex constant register c0 and the half-pixel offset into c1.
        g_device.device->SetVertexShaderConstantF(0, kUnit, 1);
        g_device.device->SetVertexShaderConstantF(1, kHalfPixel, 1);
    }
    return 0;
}

uint32_t BrightnessLookupColor(int red, int green, int blue)
{
    // If all three channels are below 16, the colour is opaque white. This also keeps the divisor
    // below at 16 or more.
    if (red < 16 && green < 16 && blue < 16) return 0xFFFFFFFFu;
    int top = red > green ? red : green;
    if (blue > top) top = blue;
    // Each channel is scaled so the largest becomes 255. For example, (100, 50, 20) gives top 100,
    // so r = 255, g = 127 and b = 51, which is 0xFFFF7F33.
    const uint32_t r = static_cast<uint32_t>(red * 255 / top);
    const uint32_t g = static_cast<uint32_t>(green * 255 / top);
    const uint32_t b = static_cast<uint32_t>(blue * 255 / top);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

int BuildBrightnessLookupVolume()
{
    // The volume is filled in system memory and copied into the default pool with UpdateTexture.
    // Every failure releases whatever it had made, and the old volume is released before anything
    // new is made.
    ReleaseObject(g_device.brightnessVolume);
    qzp::IDirect3DVolumeTexture9* volume = nullptr;
    qzp::IDirect3DVolumeTexture9* source = nullptr;
    if (g_device.device->CreateVolumeTexture(kVolumeSize, kVolumeSize, kVolumeSize, 1, 0, qzp::D3DFMT_X8R8G8B8,
                                             qzp::D3DPOOL_DEFAULT, &volume, nullptr) != qzp::D3D_OK) {
        return LogAdd("RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
    }
    if (g_device.device->CreateVolumeTexture(kVolumeSize, kVolumeSize, kVolumeSize, 1, 0, qzp::D3DFMT_X8R8G8B8,
                                             qzp::D3DPOOL_SYSTEMMEM, &source, nullptr) != qzp::D3D_OK) {
        ReleaseObject(volume);
        return LogAdd(
            "RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n");
    }
    qzp::D3DLOCKED_BOX box{};
    if (source->LockBox(0, &box, nullptr, 0) != qzp::D3D_OK) {
        ReleaseObject(volume);
        ReleaseObject(source);
        return LogAdd(
            "RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n");
    }
    for (int z = 0; z < kVolumeSize; ++z) {
        for (int y = 0; y < kVolumeSize; ++y) {
            // Rows are addressed through SlicePitch and RowPitch, because the locked layout may be
            // wider than 128 × 4 bytes.
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(box.pBits) +
                                                        static_cast<ptrdiff_t>(z) * box.SlicePitch +
                                                        static_cast<ptrdiff_t>(y) * box.RowPitch);
            // Texel (x, y, z) stands for the colour (2x, 2y, 2z), so the volume covers channel
            // values 0 to 254 in steps of 2.
            for (int x = 0; x < kVolumeSize; ++x) row[x] = BrightnessLookupColor(x * 2, y * 2, z * 2);
        }
    }
    source->UnlockBox(0);
    const bool copied = g_device.device->UpdateTexture(source, volume) == qzp::D3D_OK;
    ReleaseObject(source);
    if (!copied) {
        ReleaseObject(volume);
        return LogAdd("RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
    }
    g_device.brightnessVolume = volume;
    return 0;
}
