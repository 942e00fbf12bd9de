// The graphics device layer: the options that shape device creation, the one device record
// (the Direct3D object and device, their surfaces, the chosen formats and capabilities, the
// vertical-blank timing) and the steps that make and release them. Internal to the
// graphics units; the rest of the engine goes through QzGraphics.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../../Platform/Direct3D/QzpD3D9.h"
#include "../../Platform/QzpTypes.h"

// Options of device creation. Several are stored inverted, so that the zero state is the
// default behaviour.
struct DeviceSettings {
    int notUseDirect3D;             // 1: Direct3D is never tried (software drawing)
    int notAllowEx;                 // 1: no Direct3DCreate9Ex / CreateDeviceEx
    int notHardwareVertexProcessing;  // 1: the first device attempt is software vertex processing
    int multiThreaded;              // D3DCREATE_MULTITHREADED
    int adapterIndex;
    int adapterChosen;              // 0: adapter 0 whatever adapterIndex says
    int multiSampleType;
    int multiSampleQuality;
    int compositionPolicy;          // 0 off in full screen, 1 never off, 2 off in both modes
    int notWaitVSync;               // 1: presentation does not wait for the vertical blank
    int presentRectSet;
    int presentRect[4];             // left, top, right, bottom
    int emulate320x240;             // explicit 320x240 emulation
    int depthSizeSet;
    int depthWidth, depthHeight;    // powers of two, from SetDepthBufferSize
    int dialogBoxSupport;
};
extern DeviceSettings g_deviceSettings;

// Rows of the format table.
enum FormatRow {
    kFormatColor16 = 0,
    kFormatColor32,
    kFormatAlpha16,
    kFormatAlpha32,
    kFormatAlphaTest16,
    kFormatAlphaTest32,
    kFormatCompressed1,
    kFormatCompressed2,
    kFormatCompressed3,
    kFormatCompressed4,
    kFormatCompressed5,
    kFormatTarget16,
    kFormatTarget32,
    kFormatTargetAlpha32,
    kFormatTargetAbgr16i,
    kFormatTargetAbgr16f,
    kFormatTargetAbgr32f,
    kFormatTarget1ch8i,
    kFormatTarget1ch16i,
    kFormatTarget1ch16f,
    kFormatTarget1ch32f,
    kFormatTarget2ch8i,
    kFormatTarget2ch16i,
    kFormatTarget2ch16f,
    kFormatTarget2ch32f,
    kFormatScreenTarget,
    kFormatScreenAlphaTest,
    kFormatDepth,
    kFormatRowCount
};

struct DisplayModeEntry {
    int width, height, colorDepth, refreshRate;
};

// The device record.
struct GraphicsDevice {
    qzp::HMODULE library;                 // "d3d9.dll"
    qzp::IDirect3D9* direct3D;
    qzp::IDirect3D9Ex* direct3DEx;        // the same object when made by Direct3DCreate9Ex
    qzp::IDirect3DDevice9* device;
    qzp::IDirect3DDevice9Ex* deviceEx;    // the same device when made by CreateDeviceEx
    qzp::IDirect3DSwapChain9* swapChain;
    void* directDraw;                     // the DirectDraw object (QzGraphicsVBlank.cpp)
    qzp::IDirect3DSurface9* backBuffer;
    qzp::IDirect3DSurface9* subBackBuffer;
    qzp::IDirect3DSurface9* depthSurface;
    qzp::IDirect3DVolumeTexture9* brightnessVolume;
    qzp::IDirect3DVertexShader9* baseVertexShader;
    qzp::IDirect3DPixelShader9* basePixelShader;
    qzp::IDirect3DPixelShader9* noneTexShaders[4];
    qzp::IDirect3DPixelShader9* blendShaders[4][4][2][2];  // blend, type, igcolor, igtalpha
    qzp::IDirect3DPixelShader9* maskBlendShader;
    qzp::D3DFORMAT backBufferFormat;
    qzp::D3DFORMAT formats[kFormatRowCount];
    int maxTextureWidth, maxTextureHeight, maxTextureSize;
    int maxPrimitiveCount, maxVertexIndex;
    int renderTargetCount;
    int textureStageTempRegister;
    int nativeSubtractBlend;
    int nonPow2Conditional;
    int pow2Required;
    int vertexShader20, pixelShader20;
    int adapterVertexShaderVersion;       // low 16 bits of the adapter caps' version word
    int deviceVertexShaderVersion, devicePixelShaderVersion;
    int shaderModel2;
    int useProgrammableShaders;
    int preferBackBufferLock;
    int backBufferLockMicros, backBufferTargetMicros;  // the last read test, -1 for a failed step
    int hardwareActive;
    int vistaFullScreen;                  // the full-screen device runs in a window on a switched desktop
    int64_t vblankPeriod;                 // microseconds, -1 until measured
    int64_t lastVBlankTime;
    DisplayModeEntry* displayModes;
    int displayModeCount;
    int displayModesBuilt;
};
extern GraphicsDevice g_device;

// Releases a device object and forgets it; nothing for a null pointer.
template <typename T>
void ReleaseObject(T*& object)
{
    if (object != nullptr) object->Release();
    object = nullptr;
}

// The smallest power of two that is at least `value` (at most 2^30); the depth buffer's sides.
inline int PowerOfTwoAtLeast(int value)
{
    int size = 1;
    while (size < value && size < (1 << 30)) size <<= 1;
    return size;
}

// ---- Device start and stop (QzGraphicsDevice.cpp) -------------------------------------
int StartGraphicsDevice();
int StopGraphicsDevice();
int LoadDirect3DLibrary();
int CreateDirect3DObject();
int CreateRenderDevice();
int CreateDepthBuffer();
int CreateSubBackBuffer();
// The adapter every Direct3D call uses.
qzp::UINT ChosenAdapter();
// 0, 200 or 300 from the adapter's shader versions; 0 while a device runs without the
// engine's shaders.
int ShaderLevel();

// ---- Device creation proper (QzGraphicsPresentDevice.cpp) ------------------------------
int CreatePresentDevice();   // 0, -1, or -2 (no extended device was made)
int NegotiateMultiSample(qzp::D3DFORMAT format, int windowed, int* type, int* quality);

// ---- Capabilities, formats and the read test (QzGraphicsFormats.cpp, QzGraphicsCaps.cpp) --
int ChooseFormatTable();      // 0, or -1 when a mandatory row has no format
const char* D3DFormatName(qzp::D3DFORMAT format);
int ReadDeviceCapabilities();
int RunBackBufferReadTest();

// ---- Shaders and the brightness volume (QzGraphicsShaders.cpp) -------------------------
// The shader archive as the program carries it (one compressed block) and its key.
const unsigned char* ShaderArchiveBlock(size_t* size);
const char* ShaderArchiveKey();
int SetupProgrammableShaders();
int ReleaseProgrammableShaders();
int BuildBrightnessLookupVolume();
// The colour the brightness volume holds for (r, g, b): the colour scaled to full
// brightness; the corner nearest black is white.
uint32_t BrightnessLookupColor(int red, int green, int blue);

// ---- Vertical blank and DirectDraw (QzGraphicsVBlank.cpp) -------------------------------
int CreateDirectDrawObject();
int ReleaseDirectDrawObject();
int MeasureVBlankPeriod();
int WaitVBlank();

// ---- Display modes and composition (QzGraphicsDisplayMode.cpp) --------------------------
int ChangeDisplayModeForScreen();
int RestoreDesktopDisplayMode();
int SetDesktopComposition(int enable);
int FreeDisplayModeList();

// ---- Lost devices and rebuilding (QzGraphicsRestore.cpp) --------------------------------
int RestoreGraphicsSystem(int colorDepth, int modeChange, int width, int height, int refreshRate);
