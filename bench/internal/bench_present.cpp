// What showing a frame costs on the headless desktop, on the paths the engine takes:
//
//   Present/Whole640x480          a 640x480 picture into a 640x480 client area
//   Present/Emulated320x240       the top-left 320x240 of a 640x480 picture scaled 2x into
//                                 the whole client area (the 320x240 screen)
//   Present/CornerOnly            a 64x64 picture into a corner (the rest is kept)
//   Scale/Platform2x              the platform's scaler alone, 320x240 into 640x480 (maps
//                                 the columns once, copies repeated rows)
//   Scale/Naive2x                 the same written as one division per pixel (sizes known
//                                 only at run time, as in the platform), for comparison
//   Dib/Set32TopDown              SetDIBitsToDevice of a 640x480 0x00RRGGBB top-down screen
//   Dib/Set16From565              the same from a 5-6-5 screen (conversion included)
//   Dib/Stretch16To2x             StretchDIBits of a 320x240 5-6-5 part to 640x480
//
// Every path includes the headless desktop's own copy of the frame it keeps for tests,
// which the SDL back-end does not make. Frames per second are reported as items.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Control/QzpControl.h"
#include "Gdi/QzpDib.h"
#include "Window/QzpFrameScale.h"
#include "Window/QzpMessages.h"
#include "Window/QzpPaint.h"
#include "Window/QzpPresent.h"
#include "Window/QzpWindow.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

qzp::HWND Window()
{
    static qzp::HWND hwnd = [] {
        qzp::control::UseBackend("headless");
        qzp::WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = qzp::DefWindowProcA;
        windowClass.lpszClassName = "BenchPresent";
        qzp::RegisterClassExA(&windowClass);
        return qzp::CreateWindowExA(0, "BenchPresent", "b", qzp::WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                    nullptr, nullptr);
    }();
    return hwnd;
}

std::vector<uint32_t> Picture(int width, int height)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    return pixels;
}

void PresentWhole(benchmark::State& state)
{
    const std::vector<uint32_t> picture = Picture(kWidth, kHeight);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qzp::PresentToWindow(Window(), picture.data(), kWidth, kHeight, kWidth * 4, nullptr, nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}

void PresentEmulated(benchmark::State& state)
{
    const std::vector<uint32_t> picture = Picture(kWidth, kHeight);
    const qzp::RECT source{0, 0, 320, 240};
    for (auto _ : state) {
        benchmark::DoNotOptimize(qzp::PresentToWindow(Window(), picture.data(), kWidth, kHeight, kWidth * 4, &source, nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}

void PresentCorner(benchmark::State& state)
{
    const std::vector<uint32_t> picture = Picture(64, 64);
    const qzp::RECT dest{0, 0, 64, 64};
    for (auto _ : state) {
        benchmark::DoNotOptimize(qzp::PresentToWindow(Window(), picture.data(), 64, 64, 64 * 4, nullptr, &dest));
    }
    state.SetItemsProcessed(state.iterations());
}

void PlatformScale2x(benchmark::State& state)
{
    const std::vector<uint32_t> picture = Picture(kWidth, kHeight);
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
    const qzp::RECT source{0, 0, 320, 240}, dest{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        qzp::ScalePictureInto(qzp::FrameView{frame.data(), kWidth, kHeight, kWidth * 4},
                              qzp::PictureView{picture.data(), kWidth, kHeight, kWidth * 4}, source, dest);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// One 64-bit division per pixel, row and column alike.
void NaiveScale2x(benchmark::State& state)
{
    const std::vector<uint32_t> picture = Picture(kWidth, kHeight);
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
    int64_t sourceWidth = 320, sourceHeight = 240, destWidth = kWidth, destHeight = kHeight;
    benchmark::DoNotOptimize(sourceWidth);
    benchmark::DoNotOptimize(sourceHeight);
    benchmark::DoNotOptimize(destWidth);
    benchmark::DoNotOptimize(destHeight);
    for (auto _ : state) {
        for (int64_t y = 0; y < destHeight; ++y) {
            const int64_t sy = ((2 * y + 1) * sourceHeight) / (2 * destHeight);
            for (int64_t x = 0; x < destWidth; ++x) {
                const int64_t sx = ((2 * x + 1) * sourceWidth) / (2 * destWidth);
                frame[static_cast<size_t>(y * destWidth + x)] = picture[static_cast<size_t>(sy * kWidth + sx)];
            }
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

qzp::BITMAPINFO Info(int width, int height, int bits)
{
    qzp::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(qzp::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<qzp::WORD>(bits);
    info.bmiHeader.biCompression = qzp::BI_BITFIELDS;
    if (bits == 16) {
        info.bmiColors[0] = 0xF800, info.bmiColors[1] = 0x07E0, info.bmiColors[2] = 0x001F;
    } else {
        info.bmiColors[0] = 0xFF0000, info.bmiColors[1] = 0xFF00, info.bmiColors[2] = 0xFF;
    }
    return info;
}

// A 640x480 5-6-5 screen of varied pixels.
std::vector<uint16_t> Screen565()
{
    std::vector<uint16_t> screen(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint16_t>(i * 40503u);
    return screen;
}

void DibSet32(benchmark::State& state)
{
    const std::vector<uint32_t> screen = Picture(kWidth, kHeight);
    const qzp::BITMAPINFO info = Info(kWidth, kHeight, 32);
    qzp::HDC hdc = qzp::GetDC(Window());
    for (auto _ : state) {
        benchmark::DoNotOptimize(qzp::SetDIBitsToDevice(hdc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, screen.data(),
                                                        &info, qzp::DIB_RGB_COLORS));
    }
    qzp::ReleaseDC(Window(), hdc);
    state.SetItemsProcessed(state.iterations());
}

void DibSet16(benchmark::State& state)
{
    const std::vector<uint16_t> screen = Screen565();
    const qzp::BITMAPINFO info = Info(kWidth, kHeight, 16);
    qzp::HDC hdc = qzp::GetDC(Window());
    for (auto _ : state) {
        benchmark::DoNotOptimize(qzp::SetDIBitsToDevice(hdc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, screen.data(),
                                                        &info, qzp::DIB_RGB_COLORS));
    }
    qzp::ReleaseDC(Window(), hdc);
    state.SetItemsProcessed(state.iterations());
}

void DibStretch16(benchmark::State& state)
{
    const std::vector<uint16_t> screen = Screen565();
    const qzp::BITMAPINFO info = Info(kWidth, kHeight, 16);
    qzp::HDC hdc = qzp::GetDC(Window());
    for (auto _ : state) {
        benchmark::DoNotOptimize(qzp::StretchDIBits(hdc, 0, 0, kWidth, kHeight, 0, 0, 320, 240, screen.data(), &info,
                                                    qzp::DIB_RGB_COLORS, qzp::SRCCOPY));
    }
    qzp::ReleaseDC(Window(), hdc);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(PresentWhole)->Name("Present/Whole640x480");
BENCHMARK(PresentEmulated)->Name("Present/Emulated320x240");
BENCHMARK(PresentCorner)->Name("Present/CornerOnly");
BENCHMARK(PlatformScale2x)->Name("Scale/Platform2x");
BENCHMARK(NaiveScale2x)->Name("Scale/Naive2x");
BENCHMARK(DibSet32)->Name("Dib/Set32TopDown");
BENCHMARK(DibSet16)->Name("Dib/Set16From565");
BENCHMARK(DibStretch16)->Name("Dib/Stretch16To2x");

BENCHMARK_MAIN();
