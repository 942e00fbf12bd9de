// The draw state, the device state cache and the vertex batch.
//
// The draw state is what the program set (blend mode and parameter, brightness, filtering,
// alpha test); it survives a lost device. The state cache remembers the last value sent to
// the device for every render state, sampler state, texture-stage state, texture, vertex
// format and shader, so an unchanged value is never sent again, and every value that does
// change first flushes the batch: the queued vertices are drawn with the state they were
// queued under. Draw calls write pre-transformed vertices into one of two CPU arrays and
// the batch reaches the device with one DrawPrimitiveUP when a state changes, the array is
// full, the target changes, or the frame is cleared or presented.
#pragma once

#include <cstdint>

#include "../../Platform/Direct3D/QzpD3D9.h"

// ---- Start-up, device set-up and re-applying -----------------------------------------------
// Puts every draw setting back to its default (blend off, brightness 255, nearest filter).
int ResetDrawState();
// Sends the whole draw state to the device (ignoring the cache, without flushing), or to
// the software surfaces.
int ApplyDrawState();
// The device's fixed state for 2D drawing and an empty batch, once per device.
int SetupDeviceDrawState();
int SetupSoftwareDrawState();
// The device was replaced: forget what the state cache knows of it.
void ForgetDeviceStateCache();
// Forget the bound texture (a new target may be that texture, or it is being released).
void ForgetBoundTexture();

// ---- Scene and batch --------------------------------------------------------------------------
// Draws what the batch holds; 0 also when it is empty, -1 without a device.
int FlushDrawBatch();
// Begins a scene when none is open (drawing needs one); ends an open scene.
int BeginSceneIfClosed();
int EndSceneIfOpen();

struct Vertex2D {
    float x, y, z, rhw;
    uint32_t diffuse;
};
struct VertexTex2D {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr int kUntexturedCapacity = 3225;
constexpr int kTexturedCapacity = 2340;
constexpr float kDepth2D = 0.2f;
// Room for `count` more vertices of the kind and primitive type (flushing first when the
// batch holds another kind, another primitive type or too much); returns where to write.
// CommitVertices then counts them in.
Vertex2D* ReserveUntexturedVertices(int count, qzp::D3DPRIMITIVETYPE type);
VertexTex2D* ReserveTexturedVertices(int count);
void CommitVertices(int count);
// Vertices queued now (for inspection).
int QueuedVertexCount();

// ---- Draw settings ---------------------------------------------------------------------------
// The state must be sent again before the next draw.
void MarkDrawStateChanged();
int IsDrawStateChanged();
// Drawing is suppressed (nothing reaches the screen); 0 normally.
int IsDrawingSuppressed();
// The draw brightness (0xRRGGBB) and blend mode, saved and restored around the screen log.
int GetDrawBlendMode(int* mode, int* param);
int SetDrawBlendMode(int mode, int param);
uint32_t GetDrawBright();
int SetDrawBright(uint32_t rgb);
int GetDrawFilterMode();
// The diffuse colour written into 2D vertices (alpha: the blend parameter when blending).
uint32_t GetDrawDiffuse();

// Flags of SetupDrawState.
constexpr int kDrawTransparent = 0x1;
constexpr int kDrawNoBilinearBlend = 0x2;
constexpr int kDrawGouraud = 0x8;
constexpr int kDrawColorFromDiffuse = 0x20;
constexpr int kDrawAlphaFromDiffuse = 0x40;
constexpr int kDrawProgramAddress = 0x1000;
constexpr int kDrawKeepShaders = 0x2000;
constexpr int kDrawProgramCull = 0x4000;
constexpr int kDrawTextureAlpha = 0x8000;
constexpr int kDrawTextureAlphaTest = 0x10000;
// Sends (through the cache) everything a 2D draw with this texture (null: untextured) and
// these flags needs: texture, stages or pixel shader, blending, alpha test, filtering.
int SetupDrawState(qzp::IDirect3DTexture9* texture, int flags);
// Rebuilds the state when it changed, the texture differs or the flags differ.
int PrepareDrawState(qzp::IDirect3DTexture9* texture, int flags);
