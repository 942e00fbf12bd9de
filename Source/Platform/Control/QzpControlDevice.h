// The control surface of the rendering device (Direct3D/), for tests and tools only: lower
// its capabilities, refuse formats, lose devices, and read any surface's pixels.
//
// Calls of the device are made to fail by name with control::FailCall (Control/QzpControl.h):
// "Direct3DCreate9", "Direct3DCreate9Ex", "CreateDevice", "CreateDeviceEx", "CreateTexture",
// "CreateVolumeTexture", "CreateVertexBuffer", "CreateIndexBuffer", "CreateRenderTarget",
// "CreateDepthStencilSurface", "CreateOffscreenPlainSurface", "Present", "LockRect",
// "LockBox", "VertexBuffer.Lock", "IndexBuffer.Lock", "GetSurfaceLevel", "GetBackBuffer",
// "GetSwapChain", "GetDeviceCaps", "GetAdapterIdentifier", "GetAdapterDisplayMode",
// "EnumAdapterModes", "CheckDeviceFormat", "CheckDeviceMultiSampleType",
// "CheckDepthStencilMatch", "TestCooperativeLevel" (answers lost), "GetAvailableTextureMem"
// (answers 0), "Clear", "ColorFill", "StretchRect", "UpdateSurface", "UpdateTexture",
// "GetRenderTargetData", "SetRenderTarget", "SetDepthStencilSurface", "BeginScene",
// "EndScene", "SetRenderState", "SetTexture", "SetTextureStageState", "SetSamplerState",
// "SetScissorRect", "SetViewport", "SetTransform", "SetMaterial", "GetMaterial", "SetLight",
// "LightEnable", "SetFVF", "SetVertexDeclaration", "CreateVertexDeclaration",
// "CreateVertexShader", "SetVertexShader", "CreatePixelShader", "SetPixelShader",
// "SetVertexShaderConstantF/I/B", "SetPixelShaderConstantF/I/B", "SetStreamSource",
// "SetIndices", "DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP",
// "DrawIndexedPrimitiveUP", "SetDialogBoxMode", "SetMaximumFrameLatency".
#pragma once

#include <cstdint>
#include <vector>

#include "../Direct3D/QzpD3D9.h"

namespace qzp {
namespace control {

// The capabilities the device reports by itself, and the ones it reports from now on
// (GetDeviceCaps of the object and of every device, texture size checks, shader creation,
// simultaneous render targets, hardware vertex processing). ResetDeviceCaps goes back.
D3DCAPS9 DefaultDeviceCaps();
void SetDeviceCaps(const D3DCAPS9& caps);
void ResetDeviceCaps();

// Multisample types up to `type` (2..16) are reported available, with one quality level, for
// every render-target and depth format; 0 (the default, restored by ResetDeviceCaps) reports
// none. Multisample surfaces are drawn one sample per pixel, so a resolve copies them.
void SetMultiSampleLimit(int type);

// A format the Check* calls answer D3DERR_NOTAVAILABLE for and the Create* calls refuse.
void RefuseDeviceFormat(D3DFORMAT format);
void AllowAllDeviceFormats();

// Every device that exists now is lost: TestCooperativeLevel answers D3DERR_DEVICELOST and
// Present fails with it until the device is released; devices created later work.
void LoseDevice();

// The pixels of a colour surface as 0xAARRGGBB, rows top-down without padding (empty for a
// depth or block-compressed surface). Works on surfaces that cannot be locked.
std::vector<uint32_t> ReadSurfacePixels(IDirect3DSurface9* surface);

}  // namespace control
}  // namespace qzp
