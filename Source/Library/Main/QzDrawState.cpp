// The draw state and the vertex batch, as far as device start-up, target selection,
// clearing and presenting use them. The 2D pipeline adds its vertices and settings here;
// until it does, the batch is always empty, so flushing only keeps the scene bookkeeping.
#include "QzDrawState.h"

#include "QzGraphicsDevice.h"
#include "QzMemImg.h"

namespace {

struct DrawState {
    int blendMode, blendParam;
    uint32_t bright;              // 0xRRGGBB
    int changed;                  // the device must get the state again
    int sceneOpen;
    int deviceStateSet;           // the fixed 2D state has been sent to this device
    int textureBound;
    int suppressed;
    int batchVertices;            // vertices waiting in the batch
};
DrawState g_state{0, 255, 0xFFFFFFu, 1, 0, 0, 0, 0, 0};

}  // namespace

int ResetDrawState()
{
    g_state.blendMode = 0;
    g_state.blendParam = 255;
    g_state.bright = 0xFFFFFFu;
    g_state.textureBound = 0;
    g_state.changed = 1;
    return 0;
}

int ApplyDrawState()
{
    if (g_device.hardwareActive == 0) {
        SetMemImgBlendMode(g_state.blendMode, g_state.blendParam);
        SetMemImgDrawBright(g_state.bright);
        return 0;
    }
    qzp::IDirect3DDevice9* device = g_device.device;
    if (device == nullptr) return -1;
    device->SetRenderState(qzp::D3DRS_ALPHABLENDENABLE, g_state.blendMode != 0 ? 1u : 0u);
    g_state.changed = 0;
    return 0;
}

int SetupDeviceDrawState()
{
    qzp::IDirect3DDevice9* device = g_device.device;
    if (device == nullptr) return -1;
    // Pre-transformed 2D vertices: no lighting, no culling, depth test as the device was
    // made (on), colour from the vertices.
    device->SetRenderState(qzp::D3DRS_LIGHTING, 0);
    device->SetRenderState(qzp::D3DRS_CULLMODE, qzp::D3DCULL_NONE);
    device->SetRenderState(qzp::D3DRS_DIFFUSEMATERIALSOURCE, qzp::D3DMCS_COLOR1);
    device->SetRenderState(qzp::D3DRS_SPECULARMATERIALSOURCE, 2u);  // the second vertex colour
    g_state.deviceStateSet = 1;
    g_state.changed = 1;
    return 0;
}

int SetupSoftwareDrawState()
{
    g_state.deviceStateSet = 0;
    return 0;
}

int FlushDrawBatch()
{
    if (g_state.batchVertices == 0) return 0;
    // Vertices are appended only by the 2D pipeline, which draws them itself.
    g_state.batchVertices = 0;
    return 0;
}

int BeginSceneIfClosed()
{
    if (g_state.sceneOpen != 0 || g_device.device == nullptr) return 0;
    if (g_device.device->BeginScene() != qzp::D3D_OK) return -1;
    g_state.sceneOpen = 1;
    return 0;
}

int EndSceneIfOpen()
{
    if (g_state.sceneOpen == 0) return 0;
    g_state.sceneOpen = 0;
    if (g_device.device != nullptr) g_device.device->EndScene();
    return 0;
}

void MarkDrawStateChanged() { g_state.changed = 1; }
int IsDrawStateChanged() { return g_state.changed; }

void ForgetDeviceStateCache()
{
    g_state.deviceStateSet = 0;
    g_state.sceneOpen = 0;
    g_state.textureBound = 0;
    g_state.changed = 1;
}

void ForgetBoundTexture()
{
    if (g_state.textureBound == 0) return;
    g_state.textureBound = 0;
    g_state.changed = 1;
}

int IsDrawingSuppressed() { return g_state.suppressed; }

int GetDrawBlendMode(int* mode, int* param)
{
    if (mode != nullptr) *mode = g_state.blendMode;
    if (param != nullptr) *param = g_state.blendParam;
    return 0;
}

int SetDrawBlendMode(int mode, int param)
{
    if (mode != g_state.blendMode || param != g_state.blendParam) g_state.changed = 1;
    g_state.blendMode = mode;
    g_state.blendParam = param;
    if (g_device.hardwareActive == 0) SetMemImgBlendMode(mode, param);
    return 0;
}

uint32_t GetDrawBright() { return g_state.bright; }

int SetDrawBright(uint32_t rgb)
{
    rgb &= 0xFFFFFFu;
    if (rgb != g_state.bright) g_state.changed = 1;
    g_state.bright = rgb;
    SetMemImgDrawBright(rgb);
    return 0;
}
