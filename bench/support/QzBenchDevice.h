// A window and a windowed device on the headless back-end, for the benchmarks that time the
// device itself: the X8R8G8B8 back buffer of the given size, software vertex processing.
#pragma once

#include "Control/QzpControl.h"
#include "Direct3D/QzpD3D9.h"
#include "Window/QzpWindow.h"

namespace qzbench {

struct HeadlessDevice {
    qzp::HWND hwnd = nullptr;
    qzp::IDirect3D9* d3d = nullptr;
    qzp::IDirect3DDevice9* device = nullptr;
};

// Fills `out` as far as it gets; out->device stays null when the device could not be made.
inline void OpenHeadlessDevice(const char* className, int width, int height, HeadlessDevice* out)
{
    qzp::control::UseBackend("headless");
    qzp::WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = qzp::DefWindowProcA;
    windowClass.lpszClassName = className;
    qzp::RegisterClassExA(&windowClass);
    out->hwnd = qzp::CreateWindowExA(0, className, "bench", qzp::WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                     nullptr, nullptr);
    out->d3d = qzp::Direct3DCreate9(qzp::D3D_SDK_VERSION);
    qzp::D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = static_cast<qzp::UINT>(width);
    pp.BackBufferHeight = static_cast<qzp::UINT>(height);
    pp.BackBufferFormat = qzp::D3DFMT_X8R8G8B8;
    pp.SwapEffect = qzp::D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = out->hwnd;
    pp.Windowed = qzp::TRUE;
    if (out->d3d != nullptr) {
        out->d3d->CreateDevice(0, qzp::D3DDEVTYPE_HAL, out->hwnd, qzp::D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                               &out->device);
    }
}

}  // namespace qzbench
