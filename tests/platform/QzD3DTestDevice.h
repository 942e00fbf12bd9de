// Shared by the rendering device's tests: a headless window, a device on it, and small
// helpers to draw pre-transformed quads and to look at pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Control/QzpControlDevice.h"
#include "Direct3D/QzpD3D9.h"
#include "Direct3D/QzpD3DShaders.h"
#include "QzTestPlatform.h"
#include "Window/QzpWindow.h"

namespace d3dtest {

// Pre-transformed vertex with a diffuse colour (FVF XYZRHW | DIFFUSE).
struct ColorVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};
constexpr qzp::DWORD kColorFvf = qzp::D3DFVF_XYZRHW | qzp::D3DFVF_DIFFUSE;

inline ColorVertex V(float x, float y, uint32_t color, float z = 0.0f) { return ColorVertex{x, y, z, 1.0f, color}; }

class DeviceTest : public ::testing::Test {
protected:
    // A popup window whose client area is width x height, and a windowed device of that size.
    void Open(int width, int height, qzp::D3DFORMAT format = qzp::D3DFMT_X8R8G8B8, bool ex = false)
    {
        ASSERT_NE(platformtest::UseHeadlessWithClass("D3DTest", qzp::DefWindowProcA), 0);
        hwnd_ = qzp::CreateWindowExA(0, "D3DTest", "d3d", qzp::WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                     nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        if (ex) {
            qzp::IDirect3D9Ex* object = nullptr;
            ASSERT_EQ(qzp::Direct3DCreate9Ex(qzp::D3D_SDK_VERSION, &object), qzp::D3D_OK);
            d3d_ = object;
        } else {
            d3d_ = qzp::Direct3DCreate9(qzp::D3D_SDK_VERSION);
        }
        ASSERT_NE(d3d_, nullptr);
        ASSERT_EQ(CreateDevice(width, height, format, &device_), qzp::D3D_OK);
        ASSERT_EQ(device_->GetBackBuffer(0, 0, qzp::D3DBACKBUFFER_TYPE_MONO, &backBuffer_), qzp::D3D_OK);
        ASSERT_EQ(device_->SetFVF(kColorFvf), qzp::D3D_OK);
        ASSERT_EQ(device_->SetRenderState(qzp::D3DRS_CULLMODE, qzp::D3DCULL_NONE), qzp::D3D_OK);
        ASSERT_EQ(device_->SetRenderState(qzp::D3DRS_LIGHTING, 0), qzp::D3D_OK);
    }

    qzp::HRESULT CreateDevice(int width, int height, qzp::D3DFORMAT format, qzp::IDirect3DDevice9** device,
                              qzp::DWORD flags = qzp::D3DCREATE_SOFTWARE_VERTEXPROCESSING)
    {
        qzp::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = static_cast<qzp::UINT>(width);
        pp.BackBufferHeight = static_cast<qzp::UINT>(height);
        pp.BackBufferFormat = format;
        pp.BackBufferCount = 1;
        pp.SwapEffect = qzp::D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = hwnd_;
        pp.Windowed = qzp::TRUE;
        return d3d_->CreateDevice(0, qzp::D3DDEVTYPE_HAL, hwnd_, flags, &pp, device);
    }

    void TearDown() override
    {
        if (backBuffer_ != nullptr) backBuffer_->Release();
        if (device_ != nullptr) device_->Release();
        if (d3d_ != nullptr) d3d_->Release();
        qzp::control::ClearFaults();
        qzp::control::ResetDeviceCaps();
        qzp::control::AllowAllDeviceFormats();
        if (hwnd_ != nullptr) platformtest::DestroyWindowAndClass(hwnd_, "D3DTest");
    }

    // An A8R8G8B8 render target of width x height (so the destination alpha is kept) made the
    // device's target 0; the caller releases it.
    void UseTarget(int width, int height, qzp::IDirect3DSurface9** target)
    {
        ASSERT_EQ(device_->CreateRenderTarget(static_cast<qzp::UINT>(width), static_cast<qzp::UINT>(height),
                                              qzp::D3DFMT_A8R8G8B8, qzp::D3DMULTISAMPLE_NONE, 0, qzp::FALSE, target,
                                              nullptr),
                  qzp::D3D_OK);
        ASSERT_EQ(device_->SetRenderTarget(0, *target), qzp::D3D_OK);
    }

    // The registered pixel shader `name` created and bound; the caller releases it.
    void UsePixelShader(const std::string& name, qzp::IDirect3DPixelShader9** shader)
    {
        const std::vector<qzp::DWORD> blob = qzp::d3d::BuildShaderBlob(qzp::d3d::kPixelShaderKind, name);
        ASSERT_EQ(device_->CreatePixelShader(blob.data(), shader), qzp::D3D_OK);
        ASSERT_EQ(device_->SetPixelShader(*shader), qzp::D3D_OK);
    }

    // Draws vertices as the given primitive inside a scene.
    qzp::HRESULT Draw(qzp::D3DPRIMITIVETYPE type, const std::vector<ColorVertex>& vertices)
    {
        qzp::UINT primitives = 0;
        const qzp::UINT n = static_cast<qzp::UINT>(vertices.size());
        switch (type) {
        case qzp::D3DPT_POINTLIST: primitives = n; break;
        case qzp::D3DPT_LINELIST: primitives = n / 2; break;
        case qzp::D3DPT_LINESTRIP: primitives = n - 1; break;
        case qzp::D3DPT_TRIANGLELIST: primitives = n / 3; break;
        default: primitives = n - 2; break;
        }
        EXPECT_EQ(device_->BeginScene(), qzp::D3D_OK);
        const qzp::HRESULT hr = device_->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(ColorVertex));
        EXPECT_EQ(device_->EndScene(), qzp::D3D_OK);
        return hr;
    }

    // An axis-aligned quad from (x0, y0) to (x1, y1) as two triangles sharing the diagonal.
    static std::vector<ColorVertex> Quad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.0f)
    {
        return {V(x0, y0, color, z), V(x1, y0, color, z), V(x0, y1, color, z),
                V(x1, y1, color, z), V(x0, y1, color, z), V(x1, y0, color, z)};
    }

    void ClearTarget(uint32_t color)
    {
        ASSERT_EQ(device_->Clear(0, nullptr, qzp::D3DCLEAR_TARGET, color, 1.0f, 0), qzp::D3D_OK);
    }

    // The surface as text: `mark` for pixels equal to `color` (alpha ignored), '.' otherwise.
    static std::vector<std::string> Grid(qzp::IDirect3DSurface9* surface, uint32_t color, char mark = '#')
    {
        qzp::D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        std::vector<uint32_t> pixels = qzp::control::ReadSurfacePixels(surface);
        std::vector<std::string> rows;
        for (qzp::UINT y = 0; y < desc.Height; ++y) {
            std::string row;
            for (qzp::UINT x = 0; x < desc.Width; ++x) {
                row += ((pixels[y * desc.Width + x] ^ color) & 0x00FFFFFFu) == 0 ? mark : '.';
            }
            rows.push_back(row);
        }
        return rows;
    }

    uint32_t Pixel(qzp::IDirect3DSurface9* surface, int x, int y)
    {
        qzp::D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        return qzp::control::ReadSurfacePixels(surface)[static_cast<size_t>(y) * desc.Width + x];
    }

    qzp::HWND hwnd_ = nullptr;
    qzp::IDirect3D9* d3d_ = nullptr;
    qzp::IDirect3DDevice9* device_ = nullptr;
    qzp::IDirect3DSurface9* backBuffer_ = nullptr;
};

}  // namespace d3dtest
