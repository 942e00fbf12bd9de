// The draw state, the device state cache and the vertex batch (see QzDrawState.h), with
// the program's draw settings (blend mode, brightness, filtering, alpha test) and the
// choice of texture stages or pixel shader that a 2D draw needs.
#include "QzDrawState.h"

#include <cstring>

#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzMemImg.h"
#include "QzSystem.h"

namespace {

// Cache arrays are sized by these counts; SendRenderState, SendSamplerState and SendStageState
// drop any state index at or above their count without sending it or touching the cache.
constexpr int kRenderStates = 256;
constexpr int kSamplers = 8;
constexpr int kSamplerStates = 14;
constexpr int kStages = 8;
constexpr int kStageStates = 33;
// SendFilter sets filters on only the first four samplers, while SetupDeviceDrawState writes all
// eight.
constexpr int kFilterStages = 4;

// Setters clamp blendParam and alphaTestRef to 0..255; alphaTestMode -1 means no program alpha
// test; diffuse is always derived by RecomputeDiffuse; lastTexture and lastFlags let
// PrepareDrawState skip rebuilding device state when nothing changed.
struct DrawSettings {
    int blendMode, blendParam;
    uint32_t bright;              // 0xRRGGBB
    int filterMode;
    int maxAnisotropy;
    int alphaTestMode, alphaTestRef;
    int paramAsAlpha;
    uint32_t diffuse;
    int changed;                  // the device state must be rebuilt before the next draw
    int suppressed;
    qzp::IDirect3DTexture9* lastTexture;
    int lastFlags;
};
// Matches the values ResetDrawState sets; diffuse starts at 0xFFFFFFFF because blend mode 0 with
// paramAsAlpha 0 gives alpha 255 on white brightness, and changed starts at 1 so the first draw
// builds the device state.
DrawSettings g_set{0, 0, 0xFFFFFFu, 0, 1, -1, 0, 0, 0xFFFFFFFFu, 1, 0, nullptr, -1};

// Each cached value is paired with a valid flag; a setter skips the device call only when the flag
// is set and the value matches, so zeroing the whole struct forces the next call of every setter
// to send.
struct StateCache {
    qzp::DWORD render[kRenderStates];
    bool renderValid[kRenderStates];
    qzp::DWORD sampler[kSamplers][kSamplerStates];
    bool samplerValid[kSamplers][kSamplerStates];
    qzp::DWORD stage[kStages][kStageStates];
    bool stageValid[kStages][kStageStates];
    qzp::IDirect3DBaseTexture9* texture[kStages];
    bool textureValid[kStages];
    qzp::DWORD fvf;
    bool fvfValid;
    qzp::IDirect3DPixelShader9* pixelShader;
    bool pixelShaderValid;
    bool vertexShaderValid;       // a null vertex shader was sent
    bool applying;                // re-applying: send everything, flush nothing
};
StateCache g_cache;

// count is the number of vertices queued in g_untextured or g_textured, chosen by vertexType; a
// batch holds one primitive type, and sceneOpen records whether BeginScene succeeded and EndScene
// has not yet run.
struct Batch {
    int vertexType;               // 0 untextured, 1 textured
    qzp::D3DPRIMITIVETYPE primitive;
    int count;
    int sceneOpen;
};
// Starts as a textured triangle list with nothing queued and no scene open.
Batch g_batch{1, qzp::D3DPT_TRIANGLELIST, 0, 0};

// The CPU arrays; z and rhw are filled once.
Vertex2D g_untextured[kUntexturedCapacity];
VertexTex2D g_textured[kTexturedCapacity];
// Set by FillArrays so the vertex arrays are initialised only once; it is not cleared by a device
// reset.
bool g_arraysFilled = false;

// FlushDrawBatch picks the vertex format by g_batch.vertexType: the first for g_untextured, the
// second for g_textured, and caches it in g_cache.fvf.
constexpr qzp::DWORD kFvfUntextured = 0x44;
constexpr qzp::DWORD kFvfTextured = 0x144;

// Returns null whenever hardware drawing is off, which turns every cached setter and
// FlushDrawBatch into a no-op in software mode even if a device pointer remains.
qzp::IDirect3DDevice9* Device() { return g_device.hardwareActive != 0 ? g_device.device : nullptr; }

// Called lazily by both Reserve functions and by SetupDeviceDrawState; sets z to 0 and rhw to 1 in
// every vertex of both arrays.
void FillArrays()
{
    if (g_arraysFilled) return;
    for (Vertex2D& v : g_untextured) v = Vertex2D{0.0f, 0.0f, 0.0f, 1.0f, 0u};
    for (VertexTex2D& v : g_textured) v = VertexTex2D{0.0f, 0.0f, 0.0f, 1.0f, 0u, 0.0f, 0.0f};
    g_arraysFilled = true;
}

// ---- Cached setters: each sends only a changed value and flushes before it does ------------
void SendRenderState(qzp::D3DRENDERSTATETYPE state, qzp::DWORD value)
{
    qzp::IDirect3DDevice9* device = Device();
    if (device == nullptr || state >= static_cast<qzp::DWORD>(kRenderStates)) return;
    // Queued vertices must be drawn with the state they were queued under, so the batch is flushed
    // before any real change; while applying, the comparison and the flush are both skipped and
    // the value is always sent.
    if (!g_cache.applying) {
        if (g_cache.renderValid[state] && g_cache.render[state] == value) return;
        FlushDrawBatch();
    }
    device->SetRenderState(state, value);
    g_cache.render[state] = value;
    g_cache.renderValid[state] = true;
}

// Same pattern as SendRenderState, with the cache indexed by sampler and state.
void SendSamplerState(int sampler, qzp::D3DSAMPLERSTATETYPE state, qzp::DWORD value)
{
    qzp::IDirect3DDevice9* device = Device();
    if (device == nullptr || state >= static_cast<qzp::DWORD>(kSamplerStates)) return;
    if (!g_cache.applying) {
        if (g_cache.samplerValid[sampler][state] && g_cache.sampler[sampler][state] == value) return;
        FlushDrawBatch();
    }
    device->SetSamplerState(static_cast<qzp::DWORD>(sampler), state, value);
    g_cache.sampler[sampler][state] = value;
    g_cache.samplerValid[sampler][state] = true;
}

// Same pattern, for texture-stage states of stage 0 and 1 as used by SendStages.
void SendStageState(int stage, qzp::D3DTEXTURESTAGESTATETYPE state, qzp::DWORD value)
{
    qzp::IDirect3DDevice9* device = Device();
    if (device == nullptr || state >= static_cast<qzp::DWORD>(kStageStates)) return;
    if (!g_cache.applying) {
        if (g_cache.stageValid[stage][state] && g_cache.stage[stage][state] == value) return;
        FlushDrawBatch();
    }
    device->SetTextureStageState(static_cast<qzp::DWORD>(stage), state, value);
    g_cache.stage[stage][state] = value;
    g_cache.stageValid[stage][state] = true;
}

// Compares texture pointers only; binding null is cached like any other pointer.
void SendTexture(int stage, qzp::IDirect3DBaseTexture9* texture)
{
    qzp::IDirect3DDevice9* device = Device();
    if (device == nullptr) return;
    if (!g_cache.applying) {
        if (g_cache.textureValid[stage] && g_cache.texture[stage] == texture) return;
        FlushDrawBatch();
    }
    device->SetTexture(static_cast<qzp::DWORD>(stage), texture);
    g_cache.texture[stage] = texture;
    g_cache.textureValid[stage] = true;
}

void SendPixelShader(qzp::IDirect3DPixelShader9* shader)
{
    qzp::IDirect3DDevice9* device = Device();
    if (device == nullptr) return;
    if (!g_cache.applying) {
        if (g_cache.pixelShaderValid && g_cache.pixelShader == shader) return;
        FlushDrawBatch();
    }
    device->SetPixelShader(shader);
    g_cache.pixelShader = shader;
    g_cache.pixelShaderValid = true;
}

// The valid flag alone records that a null vertex shader was sent; FlushDrawBatch clears it when
// it changes the vertex format, so the next call sends it again.
void SendNoVertexShader()
{
    qzp::IDirect3DDevice9* device = Device();
    if (device == nullptr) return;
    if (!g_cache.applying) {
        if (g_cache.vertexShaderValid) return;
        FlushDrawBatch();
    }
    device->SetVertexShader(nullptr);
    g_cache.vertexShaderValid = true;
}

// Modes outside 0..2 send nothing and leave the previous filters in place; each row gives
// magnification, minification and mip filters, and only mode 2 also sends the anisotropy level.
void SendFilter()
{
    const int mode = g_set.filterMode;
    if (mode < 0 || mode > 2) return;
    static const qzp::DWORD kFilters[3][3] = {
        {qzp::D3DTEXF_POINT, qzp::D3DTEXF_POINT, qzp::D3DTEXF_NONE},
        {qzp::D3DTEXF_LINEAR, qzp::D3DTEXF_LINEAR, qzp::D3DTEXF_NONE},
        {qzp::D3DTEXF_LINEAR, qzp::D3DTEXF_ANISOTROPIC, qzp::D3DTEXF_LINEAR},
    };
    for (int s = 0; s < kFilterStages; ++s) {
        SendSamplerState(s, qzp::D3DSAMP_MAGFILTER, kFilters[mode][0]);
        SendSamplerState(s, qzp::D3DSAMP_MINFILTER, kFilters[mode][1]);
        SendSamplerState(s, qzp::D3DSAMP_MIPFILTER, kFilters[mode][2]);
        if (mode == 2) SendSamplerState(s, qzp::D3DSAMP_MAXANISOTROPY, static_cast<qzp::DWORD>(g_set.maxAnisotropy));
    }
}

// Example: blendMode 1, blendParam 128, bright 0xFF8000 gives 0x80FF8000; blendMode 0 with
// paramAsAlpha 0 gives alpha 255 regardless of blendParam.
void RecomputeDiffuse()
{
    const uint32_t alpha =
        g_set.blendMode != 0 || g_set.paramAsAlpha != 0 ? static_cast<uint32_t>(g_set.blendParam) : 255u;
    g_set.diffuse = alpha << 24 | (g_set.bright & 0xFFFFFFu);
}

// Frame-buffer blending of a mode: on/off, source and destination factors, operation.
struct BlendRow {
    bool on;
    qzp::DWORD src, dest, op;
};
// Maps a blend mode to frame-buffer factors; several modes share a row and differ only in their
// texture-stage variant from StageVariantOf.
BlendRow BlendOf(int mode)
{
    using namespace qzp;
    switch (mode) {
    case 1: case 10: case 12: return {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD};
    case 2: case 5: case 13: return {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD};
    // Mode 3 uses reverse subtraction when the device supports it, otherwise it falls back to
    // inverting the destination colour.
    case 3:
        if (g_device.nativeSubtractBlend != 0) return {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT};
        return {true, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD};
    case 4: case 11: return {true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD};
    case 8: return {true, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD};
    case 9: return {true, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD};
    case 14: return {true, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD};
    case 15: return {true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD};
    case 16: return {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT};
    default: return {false, 0, 0, 0};  // 0, 6 and 7 (7 keeps the factors in force)
    }
}

// The texture-stage variant of a blend mode: 1 fades the colour towards white by the alpha
// (multiplicative), 2 premultiplies, 3 premultiplies and makes the alpha opaque.
int StageVariantOf(int mode)
{
    // Only modes 10 to 13 get a stage-1 variant; every other mode returns 0, which makes
    // SendStages disable stage 1.
    switch (mode) {
    case 10: return 2;
    case 11: return 1;
    case 12: case 13: return 3;
    default: return 0;
    }
}

// Stage 0 modulates texture by diffuse colour when colorFromDiffuse, and takes alpha from diffuse
// only when the texture alpha is unused; untextured draws take both colour and alpha from the
// diffuse vertex colour.
void SendStages(bool textured, bool colorFromDiffuse, bool textureAlphaUsed, bool alphaFromDiffuse, int variant)
{
    using namespace qzp;
    if (textured) {
        SendStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SendStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        SendStageState(0, D3DTSS_COLOROP, colorFromDiffuse ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        SendStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        SendStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        SendStageState(0, D3DTSS_ALPHAOP,
                       !textureAlphaUsed ? D3DTOP_SELECTARG2 : (alphaFromDiffuse ? D3DTOP_MODULATE : D3DTOP_SELECTARG1));
    } else {
        SendStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        SendStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        SendStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        SendStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    }
    SendStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    if (variant == 0) {
        SendStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        SendStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        return;
    }
    // Variants 1 to 3 read a white texture factor, which the colour fade and the opaque alpha of
    // variant 3 depend on.
    SendRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    SendStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    if (variant == 1) {
        // current x a + white x (255 - a)
        SendStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        SendStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        SendStageState(1, D3DTSS_COLOROP, 16u);  // blend by the current alpha
        SendStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        SendStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        return;
    }
    // Variants 2 and 3 multiply the colour by its own alpha; variant 3 then replaces the alpha
    // with the white factor, making it opaque.
    SendStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    SendStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
    SendStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SendStageState(1, D3DTSS_ALPHAARG1, variant == 3 ? D3DTA_TFACTOR : D3DTA_CURRENT);
    SendStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

// Sent after every cache reset: clamp addressing on all eight samplers, no culling, lighting,
// dithering or fog, and flat shading, which SetupDrawState later switches per its Gouraud flag.
void SendFixedDeviceState()
{
    using namespace qzp;
    for (int s = 0; s < kStages; ++s) {
        SendSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        SendSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        SendSamplerState(s, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    }
    SendRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SendRenderState(D3DRS_LIGHTING, 0);
    SendRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    SendRenderState(D3DRS_DITHERENABLE, 0);
    SendRenderState(D3DRS_FOGENABLE, 0);
}

}  // namespace

// ---- Start-up and device set-up --------------------------------------------------------------
int ResetDrawState()
{
    // Does not clear suppressed and sends nothing to the device; setting changed makes the next
    // PrepareDrawState rebuild device state.
    g_set.blendMode = 0;
    g_set.blendParam = 0;
    g_set.bright = 0xFFFFFFu;
    g_set.filterMode = 0;
    g_set.maxAnisotropy = 1;
    g_set.alphaTestMode = -1;
    g_set.alphaTestRef = 0;
    g_set.paramAsAlpha = 0;
    g_set.lastTexture = nullptr;
    g_set.lastFlags = -1;
    g_set.changed = 1;
    RecomputeDiffuse();
    return 0;
}

int ApplyDrawState()
{
    // The software renderer gets the blend mode and brightness even without a device; modes of 16
    // and above are passed to it as 0.
    SetMemImgBlendMode(g_set.blendMode < 16 ? g_set.blendMode : 0, g_set.blendParam);
    SetMemImgDrawBright(g_set.bright);
    // Without a device this returns -1 only when hardware drawing is on but has no device;
    // software mode returns 0.
    if (Device() == nullptr) return g_device.hardwareActive != 0 ? -1 : 0;
    // With applying set, the fixed state, filters and each texture already in the cache are resent
    // unconditionally and without flushing.
    g_cache.applying = true;
    SendFixedDeviceState();
    SendFilter();
    for (int s = 0; s < kStages; ++s) {
        if (g_cache.textureValid[s]) SendTexture(s, g_cache.texture[s]);
    }
    g_cache.applying = false;
    g_set.changed = 1;
    return 0;
}

// Order matters: the cache is wiped before the fixed state is sent, the batch is reset before
// ApplyDrawState, and a scene is opened before SetupDrawState builds the untextured state.
int SetupDeviceDrawState()
{
    qzp::IDirect3DDevice9* device = Device();
    if (device == nullptr) return -1;
    FillArrays();
    ForgetDeviceStateCache();
    g_cache.applying = true;
    SendFixedDeviceState();
    // Filters of all stages from the mode: nearest 1/1/1, bilinear 2/2/2, anisotropic 3/3/2.
    const qzp::DWORD f = g_set.filterMode >= 0 && g_set.filterMode <= 2 ? static_cast<qzp::DWORD>(g_set.filterMode + 1) : 1u;
    // Example: filterMode 2 gives f 3, sent for magnification and minification, with mip filter 2.
    for (int s = 0; s < kStages; ++s) {
        SendSamplerState(s, qzp::D3DSAMP_MAGFILTER, f);
        SendSamplerState(s, qzp::D3DSAMP_MINFILTER, f);
        SendSamplerState(s, qzp::D3DSAMP_MIPFILTER, f == 3 ? 2u : f);
    }
    // The filter cache does not match the mode's own mip setting: send the mode next time.
    for (int s = 0; s < kSamplers; ++s) g_cache.samplerValid[s][qzp::D3DSAMP_MIPFILTER] = false;
    // Sent straight to the device, so the render-state cache does not record these two values.
    device->SetRenderState(qzp::D3DRS_DIFFUSEMATERIALSOURCE, qzp::D3DMCS_COLOR1);
    device->SetRenderState(qzp::D3DRS_SPECULARMATERIALSOURCE, 2u);
    g_cache.applying = false;
    // Discards any queued vertices and restores the initial textured triangle-list batch.
    g_batch = Batch{1, qzp::D3DPT_TRIANGLELIST, 0, 0};
    ApplyDrawState();
    BeginSceneIfClosed();
    SetupDrawState(nullptr, 0);
    return 0;
}

// Drops queued vertices without drawing them; software drawing does not use the batch.
int SetupSoftwareDrawState()
{
    g_batch.count = 0;
    return 0;
}

// Sends nothing to the device: zeroing also clears applying, and sceneOpen is cleared without
// calling EndScene, so the next BeginSceneIfClosed will call BeginScene.
void ForgetDeviceStateCache()
{
    std::memset(&g_cache, 0, sizeof(g_cache));
    g_batch.count = 0;
    g_batch.sceneOpen = 0;
    g_set.lastTexture = nullptr;
    g_set.lastFlags = -1;
    g_set.changed = 1;
}

// Flushes first so queued vertices draw with the texture still bound; the device is told to unbind
// only stages cached with a non-null texture, and every stage's cache entry is invalidated.
void ForgetBoundTexture()
{
    FlushDrawBatch();
    qzp::IDirect3DDevice9* device = Device();
    for (int s = 0; s < kStages; ++s) {
        if (g_cache.textureValid[s] && g_cache.texture[s] != nullptr && device != nullptr) {
            device->SetTexture(static_cast<qzp::DWORD>(s), nullptr);
        }
        g_cache.textureValid[s] = false;
        g_cache.texture[s] = nullptr;
    }
    g_set.lastTexture = nullptr;
    g_set.changed = 1;
}

// ---- Scene and batch --------------------------------------------------------------------------
int FlushDrawBatch()
{
    // Without a device queued vertices are dropped; the result is -1 only when hardware drawing is
    // on but has no device.
    qzp::IDirect3DDevice9* device = Device();
    if (device == nullptr) {
        g_batch.count = 0;
        return g_device.hardwareActive != 0 ? -1 : 0;
    }
    if (g_batch.count == 0) return 0;
    const int count = g_batch.count;
    // The count is cleared before drawing, so vertices queued after an end request are dropped
    // rather than drawn.
    g_batch.count = 0;
    if (g_engine.endRequested != 0) return 0;
    BeginSceneIfClosed();
    const qzp::DWORD fvf = g_batch.vertexType == 0 ? kFvfUntextured : kFvfTextured;
    if (!g_cache.fvfValid || g_cache.fvf != fvf) {
        device->SetFVF(fvf);
        g_cache.fvf = fvf;
        g_cache.fvfValid = true;
        // A vertex format change clears the vertex shader flag so SendNoVertexShader sends null
        // again.
        g_cache.vertexShaderValid = false;
    }
    qzp::UINT primitives = 0;
    // Example: 6 triangle-list vertices give 2 triangles, 2 line-list vertices give 1 line; the
    // default case covers strips and fans as count - 2.
    switch (g_batch.primitive) {
    case qzp::D3DPT_POINTLIST: primitives = static_cast<qzp::UINT>(count); break;
    case qzp::D3DPT_LINELIST: primitives = static_cast<qzp::UINT>(count / 2); break;
    case qzp::D3DPT_LINESTRIP: primitives = static_cast<qzp::UINT>(count - 1); break;
    case qzp::D3DPT_TRIANGLELIST: primitives = static_cast<qzp::UINT>(count / 3); break;
    default: primitives = static_cast<qzp::UINT>(count - 2); break;
    }
    const void* vertices = g_batch.vertexType == 0 ? static_cast<const void*>(g_untextured)
                                                   : static_cast<const void*>(g_textured);
    const qzp::UINT stride = g_batch.vertexType == 0 ? sizeof(Vertex2D) : sizeof(VertexTex2D);
    // A batch too short for one primitive, such as a single triangle-list vertex, draws nothing.
    if (primitives > 0) device->DrawPrimitiveUP(g_batch.primitive, primitives, vertices, stride);
    return 0;
}

// On failure sceneOpen stays 0 and -1 is returned, so the next call tries BeginScene again.
int BeginSceneIfClosed()
{
    if (g_batch.sceneOpen != 0 || Device() == nullptr) return 0;
    if (g_device.device->BeginScene() != qzp::D3D_OK) return -1;
    g_batch.sceneOpen = 1;
    return 0;
}

// Clears the flag even when no device exists, so a later BeginSceneIfClosed is not skipped.
int EndSceneIfOpen()
{
    if (g_batch.sceneOpen == 0) return 0;
    g_batch.sceneOpen = 0;
    if (g_device.device != nullptr) g_device.device->EndScene();
    return 0;
}

// Flushes when the queued vertices differ in type or primitive, or when adding count would reach
// capacity; returns the next free slot, which the caller fills and then passes the same count to
// CommitVertices.
Vertex2D* ReserveUntexturedVertices(int count, qzp::D3DPRIMITIVETYPE type)
{
    FillArrays();
    if (g_batch.vertexType != 0 || g_batch.primitive != type || g_batch.count + count >= kUntexturedCapacity) {
        FlushDrawBatch();
        g_batch.vertexType = 0;
        g_batch.primitive = type;
    }
    return g_untextured + g_batch.count;
}

// Textured vertices are always queued as triangle lists, so any other primitive type in the batch
// forces a flush.
VertexTex2D* ReserveTexturedVertices(int count)
{
    FillArrays();
    if (g_batch.vertexType != 1 || g_batch.primitive != qzp::D3DPT_TRIANGLELIST ||
        g_batch.count + count >= kTexturedCapacity) {
        FlushDrawBatch();
        g_batch.vertexType = 1;
        g_batch.primitive = qzp::D3DPT_TRIANGLELIST;
    }
    return g_textured + g_batch.count;
}

// Adds to the queued count without any capacity check; it relies on a preceding Reserve call for
// at least this many vertices.
void CommitVertices(int count) { g_batch.count += count; }
int QueuedVertexCount() { return g_batch.count; }

// ---- Draw settings ---------------------------------------------------------------------------
void MarkDrawStateChanged() { g_set.changed = 1; }
int IsDrawStateChanged() { return g_set.changed; }
int IsDrawingSuppressed() { return g_set.suppressed; }
int GetDrawFilterMode() { return g_set.filterMode; }
// The top byte is the alpha ShapeColor in QzDrawShapes.cpp puts on every shape vertex.
uint32_t GetDrawDiffuse() { return g_set.diffuse; }

int GetDrawBlendMode(int* mode, int* param)
{
    if (mode != nullptr) *mode = g_set.blendMode;
    if (param != nullptr) *param = g_set.blendParam;
    return 0;
}

// Example: param 300 is stored as 255; changed is set only when mode or param differs, but the
// software renderer and diffuse are always updated.
int SetDrawBlendMode(int mode, int param)
{
    if (param < 0) param = 0;
    if (param > 255) param = 255;
    if (mode != g_set.blendMode || param != g_set.blendParam) g_set.changed = 1;
    g_set.blendMode = mode;
    g_set.blendParam = param;
    SetMemImgBlendMode(mode < 16 ? mode : 0, param);
    RecomputeDiffuse();
    return 0;
}

uint32_t GetDrawBright() { return g_set.bright; }

// Only a switch to or from full white marks the state changed, because SetupDrawState reads only
// whether brightness is white; other brightness values reach the draw through the diffuse vertex
// colour.
int SetDrawBright(uint32_t rgb)
{
    rgb &= 0xFFFFFFu;
    if ((rgb == 0xFFFFFFu) != (g_set.bright == 0xFFFFFFu)) g_set.changed = 1;
    g_set.bright = rgb;
    SetMemImgDrawBright(rgb);
    RecomputeDiffuse();
    return 0;
}

// Ignored while drawing is suppressed, and returns without waiting when nothing would change.
int SetBlendMode(int mode, int param)
{
    if (g_set.suppressed != 0) return 0;
    if (param < 0) param = 0;
    if (param > 255) param = 255;
    if (mode == g_set.blendMode && param == g_set.blendParam) return 0;
    if (GetAppActive() == 0) WaitWhileInactive();
    return SetDrawBlendMode(mode, param);
}

// Each channel is clamped first: (300, -5, 128) becomes 0xFF0080.
int SetBrightness(int red, int green, int blue)
{
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    const uint32_t rgb = static_cast<uint32_t>(clamp(red) << 16 | clamp(green) << 8 | clamp(blue));
    if (rgb == g_set.bright) return 0;
    return SetDrawBright(rgb);
}

// Out-of-range modes are stored but SendFilter sends nothing for them.
int SetFilterMode(int mode)
{
    if (g_set.suppressed != 0 || mode == g_set.filterMode) return 0;
    g_set.filterMode = mode;
    g_set.changed = 1;
    SendFilter();
    return 0;
}

// Levels below 1 become 1; the device gets the new level at once only in anisotropic mode.
int SetMaxAnisotropy(int level)
{
    g_set.maxAnisotropy = level < 1 ? 1 : level;
    if (g_set.filterMode == 2) SendFilter();
    return 0;
}

// The mode is later sent unchanged as the alpha comparison function; -1 turns the program's alpha
// test off.
int SetAlphaTestMode(int mode, int reference)
{
    if (reference < 0) reference = 0;
    if (reference > 255) reference = 255;
    if (mode == g_set.alphaTestMode && reference == g_set.alphaTestRef) return 0;
    g_set.alphaTestMode = mode;
    g_set.alphaTestRef = reference;
    g_set.changed = 1;
    return 0;
}

int SetBlendParamAsAlpha(int flag)
{
    const int value = flag != 0 ? 1 : 0;
    if (value == g_set.paramAsAlpha) return 0;
    g_set.paramAsAlpha = value;
    g_set.changed = 1;
    RecomputeDiffuse();
    return 0;
}

int SetupDrawState(qzp::IDirect3DTexture9* texture, int flags)
{
    using namespace qzp;
    // Recorded before the device check, so with no device PrepareDrawState will not retry until
    // settings, texture or flags change.
    g_set.changed = 0;
    g_set.lastTexture = texture;
    g_set.lastFlags = flags;
    if (Device() == nullptr) return -1;
    const int mode = g_set.blendMode;
    const bool textured = texture != nullptr;
    const bool texAlpha = (flags & kDrawTextureAlpha) != 0;
    const bool texAlphaTest = (flags & kDrawTextureAlphaTest) != 0;

    // Transparency by the texture's alpha: blending, or the alpha test.
    bool alphaBlendByTexture = false, alphaTestByTexture = false;
    // Needs a texture, the transparent flag and at least one texture-alpha flag; example: mode 0,
    // filter 0 and only kDrawTextureAlphaTest gives an alpha test and no blending.
    if (textured && (flags & kDrawTransparent) != 0 && (texAlpha || texAlphaTest)) {
        // Blending modes other than 0 and 8, or bilinear filtering without kDrawNoBilinearBlend,
        // always blend by the texture alpha instead of testing it.
        if ((mode != 0 && mode != 8) || ((flags & kDrawNoBilinearBlend) == 0 && g_set.filterMode == 1)) {
            alphaBlendByTexture = true;
        } else {
            alphaBlendByTexture = texAlpha;
            alphaTestByTexture = texAlphaTest && !texAlpha;
        }
    }
    const bool textureAlphaUsed = alphaBlendByTexture || alphaTestByTexture;
    // A brightness other than white also forces colour modulation by the diffuse colour.
    const bool colorFromDiffuse = (flags & kDrawColorFromDiffuse) != 0 || g_set.bright != 0xFFFFFFu;
    const bool alphaFromDiffuse = (flags & kDrawAlphaFromDiffuse) != 0 || mode != 0 || g_set.paramAsAlpha != 0;

    SendTexture(0, texture);
    SendRenderState(D3DRS_SHADEMODE, (flags & kDrawGouraud) != 0 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    SendFilter();

    // The program's own shaders stay with flag 0x2000; otherwise the engine's 2D pixel
    // shader for these choices, or none and the fixed-function stages.
    const int variant = StageVariantOf(mode);
    const bool keepShaders = (flags & kDrawKeepShaders) != 0;
    if (!keepShaders) SendNoVertexShader();
    // With programmable shaders the pixel shader is picked by texture use, stage variant and
    // whether texture alpha is used; otherwise the fixed-function stages do the same work.
    if (g_device.useProgrammableShaders != 0) {
        IDirect3DPixelShader9* shader =
            textured ? g_device.blendShaders[0][variant][0][textureAlphaUsed ? 0 : 1] : g_device.noneTexShaders[variant];
        if (!keepShaders) SendPixelShader(shader);
    } else {
        if (!keepShaders) SendPixelShader(nullptr);
        SendStages(textured, colorFromDiffuse, textureAlphaUsed, alphaFromDiffuse, variant);
    }

    // Alpha test.
    const bool modeBlends = mode != 0 && mode != 6;
    // The program's own alpha test wins, then the texture alpha test rejecting alpha 16 or less,
    // then any blending discards fully transparent pixels; otherwise the test is off.
    if (g_set.alphaTestMode != -1) {
        SendRenderState(D3DRS_ALPHATESTENABLE, 1);
        SendRenderState(D3DRS_ALPHAFUNC, static_cast<DWORD>(g_set.alphaTestMode));
        SendRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(g_set.alphaTestRef));
    } else if (alphaTestByTexture) {
        SendRenderState(D3DRS_ALPHATESTENABLE, 1);
        SendRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        SendRenderState(D3DRS_ALPHAREF, 16);
    } else if (modeBlends || alphaBlendByTexture) {
        SendRenderState(D3DRS_ALPHATESTENABLE, 1);
        SendRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        SendRenderState(D3DRS_ALPHAREF, 0);
    } else {
        SendRenderState(D3DRS_ALPHATESTENABLE, 0);
    }

    // Frame-buffer blending.
    const BlendRow row = BlendOf(mode);
    // Blending rows set all four states, so earlier factors never leak into these modes.
    if (row.on) {
        SendRenderState(D3DRS_ALPHABLENDENABLE, 1);
        SendRenderState(D3DRS_SRCBLEND, row.src);
        SendRenderState(D3DRS_DESTBLEND, row.dest);
        SendRenderState(D3DRS_BLENDOP, row.op);
    } else if (mode == 7) {
        // Mode 7 only turns blending on and keeps whatever factors and operation the device
        // already has.
        SendRenderState(D3DRS_ALPHABLENDENABLE, 1);
    } else if ((mode == 0 || mode == 6) && alphaBlendByTexture) {
        // Blending is off in these modes, but a texture's alpha still blends.
        SendRenderState(D3DRS_ALPHABLENDENABLE, 1);
        SendRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        SendRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        SendRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    } else {
        SendRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    return 0;
}

// Rebuilds only when a setting changed or the texture pointer or flags differ from the last setup.
int PrepareDrawState(qzp::IDirect3DTexture9* texture, int flags)
{
    if (g_set.changed != 0 || texture != g_set.lastTexture || flags != g_set.lastFlags) {
        return SetupDrawState(texture, flags);
    }
    return 0;
}
