// What a frame of the rendering device costs on the headless back-end, against the least any
// software device could do for the same picture.
//
//   Frame/ClearPresent        Clear of the 640x480 X8R8G8B8 back buffer + Present (the
//                             conversion to 0x00RRGGBB and the back-end's frame store)
//   Frame/MemsetPresent       memset of a 640x480 frame + the back-end's present of it
//   Fill/OpaqueQuad           one untextured 640x480 quad, no blending
//   Fill/BlendedQuad          the same quad with source-alpha blending
//   Fill/TexturedQuad         a 256x256 A8R8G8B8 texture stretched over 640x480, point
//                             sampled, texture x diffuse, source-alpha blending (the sprite
//                             case, drawn by the span functions of QzpRasterSpans.h)
//
// At the end the program prints the ratio Clear+Present / memset+present (1.000: the device
// adds nothing). On a busy machine ask for repetitions:
//   bench_d3d_frame --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Backend/QzpBackend.h"
#include "Control/QzpControl.h"
#include "Direct3D/QzpD3D9.h"
#include "Window/QzpWindow.h"
#include "QzBenchDevice.h"
#include "QzBenchSupport.h"

namespace {

// The frame size for the device, the memset frame and the throughput counts: one 32-bit frame is
// 640 * 480 * 4 = 1,228,800 bytes.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Matches the vertex format set in Scene: a pre-transformed position (x, y, z, rhw) and a 32-bit
// diffuse colour, 20 bytes, passed as the stride to DrawPrimitiveUP.
struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};

// One window and one device for the whole program.
struct Scene : qzbench::HeadlessDevice {
    // ClearPresent, FillQuad and TexturedQuad skip with an error when device is null after the
    // open, so the state set here is only applied to an opened device.
    Scene()
    {
        qzbench::OpenHeadlessDevice("BenchD3D", kWidth, kHeight, this);
        if (device != nullptr) {
            device->SetFVF(qzp::D3DFVF_XYZRHW | qzp::D3DFVF_DIFFUSE);
            // With culling off, both triangles of a quad are drawn whatever their winding.
            device->SetRenderState(qzp::D3DRS_CULLMODE, qzp::D3DCULL_NONE);
        }
    }
};

Scene& TheScene()
{
    // Built on the first call and shared by every benchmark, so render state left by one carries
    // into the next; FillQuad and TexturedQuad therefore restore what they change.
    static Scene scene;
    return scene;
}

void ClearPresent(benchmark::State& state)
{
    qzp::IDirect3DDevice9* device = TheScene().device;
    if (device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    uint32_t color = 0;
    for (auto _ : state) {
        // The clear colour steps through 256 values, from 0x00102030 to 0x0010212F, where the sum
        // carries into the next byte.
        device->Clear(0, nullptr, qzp::D3DCLEAR_TARGET, 0x00102030u + (color++ & 0xFF), 1.0f, 0);
        // A failed Present ends the timed loop with an error instead of timing further frames.
        if (device->Present(nullptr, nullptr, nullptr, nullptr) != qzp::D3D_OK) {
            state.SkipWithError("Present failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void MemsetPresent(benchmark::State& state)
{
    qzp::HWND hwnd = TheScene().hwnd;
    // Allocated once outside the loop, so only the memset and the present are timed.
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
    uint32_t color = 0;
    for (auto _ : state) {
        // The byte value fills all four bytes of every pixel: frame.size() * 4 bytes.
        std::memset(frame.data(), static_cast<int>(color++ & 0xFF), frame.size() * 4);
        // The pitch is 640 * 4 = 2560 bytes, rows packed with no gap.
        qzp::Backend().presentFrame(hwnd, frame.data(), kWidth, kHeight, kWidth * 4);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void FillQuad(benchmark::State& state, bool blend)
{
    qzp::IDirect3DDevice9* device = TheScene().device;
    if (device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    // The blend factors are set in both variants but only take effect when blending is enabled.
    device->SetRenderState(qzp::D3DRS_ALPHABLENDENABLE, blend ? qzp::TRUE : qzp::FALSE);
    device->SetRenderState(qzp::D3DRS_SRCBLEND, qzp::D3DBLEND_SRCALPHA);
    device->SetRenderState(qzp::D3DRS_DESTBLEND, qzp::D3DBLEND_INVSRCALPHA);
    // The half-pixel offset puts the quad's edges on pixel borders, so it covers exactly the
    // 640x480 frame.
    const float x0 = -0.5f, y0 = -0.5f, x1 = kWidth - 0.5f, y1 = kHeight - 0.5f;
    // Alpha 0x80 makes the blended variant mix the quad about half and half with the frame.
    const uint32_t c = 0x80FF8040u;
    // Two triangles sharing the diagonal from (x1, y0) to (x0, y1).
    const Vertex quad[6] = {{x0, y0, 0, 1, c}, {x1, y0, 0, 1, c}, {x0, y1, 0, 1, c},
                            {x1, y1, 0, 1, c}, {x0, y1, 0, 1, c}, {x1, y0, 0, 1, c}};
    for (auto _ : state) {
        device->BeginScene();
        device->DrawPrimitiveUP(qzp::D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
        device->EndScene();
    }
    // Blending is switched off again because the device is shared with the later benchmarks.
    device->SetRenderState(qzp::D3DRS_ALPHABLENDENABLE, qzp::FALSE);
    // Items are pixels: 307,200 per quad.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

struct TexVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

void TexturedQuad(benchmark::State& state)
{
    qzp::IDirect3DDevice9* device = TheScene().device;
    qzp::IDirect3DTexture9* texture = nullptr;
    if (device == nullptr ||
        device->CreateTexture(256, 256, 1, 0, qzp::D3DFMT_A8R8G8B8, qzp::D3DPOOL_MANAGED, &texture, nullptr) !=
            qzp::D3D_OK) {
        state.SkipWithError("no device or texture");
        return;
    }
    qzp::D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 256; ++y) {
        // Rows are addressed through Pitch, which may be larger than 256 * 4 bytes.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        // Alpha is x ^ y, red x, green y and blue 0x40, so alpha varies across the texture and
        // blending mixes unevenly.
        for (int x = 0; x < 256; ++x) row[x] = (static_cast<uint32_t>(x ^ y) << 24) | (x << 16) | (y << 8) | 0x40;
    }
    texture->UnlockRect(0);
    device->SetFVF(qzp::D3DFVF_XYZRHW | qzp::D3DFVF_DIFFUSE | qzp::D3DFVF_TEX1);
    device->SetTexture(0, texture);
    // Texture times diffuse; with diffuse 0xFFFFFFFF the product leaves each texel's colour and
    // alpha unchanged.
    device->SetTextureStageState(0, qzp::D3DTSS_COLOROP, qzp::D3DTOP_MODULATE);
    device->SetTextureStageState(0, qzp::D3DTSS_ALPHAOP, qzp::D3DTOP_MODULATE);
    device->SetTextureStageState(0, qzp::D3DTSS_ALPHAARG2, qzp::D3DTA_DIFFUSE);
    device->SetRenderState(qzp::D3DRS_ALPHABLENDENABLE, qzp::TRUE);
    device->SetRenderState(qzp::D3DRS_SRCBLEND, qzp::D3DBLEND_SRCALPHA);
    device->SetRenderState(qzp::D3DRS_DESTBLEND, qzp::D3DBLEND_INVSRCALPHA);
    const float x0 = -0.5f, y0 = -0.5f, x1 = kWidth - 0.5f, y1 = kHeight - 0.5f;
    const uint32_t c = 0xFFFFFFFFu;
    // u and v from 0 to 1 stretch the 256x256 texture over the whole 640x480 quad.
    const TexVertex quad[6] = {{x0, y0, 0, 1, c, 0, 0}, {x1, y0, 0, 1, c, 1, 0}, {x0, y1, 0, 1, c, 0, 1},
                               {x1, y1, 0, 1, c, 1, 1}, {x0, y1, 0, 1, c, 0, 1}, {x1, y0, 0, 1, c, 1, 0}};
    for (auto _ : state) {
        device->BeginScene();
        device->DrawPrimitiveUP(qzp::D3DPT_TRIANGLELIST, 2, quad, sizeof(TexVertex));
        device->EndScene();
    }
    // Texture, blending and vertex format go back to what Scene set, so later benchmarks start
    // from that state.
    device->SetTexture(0, nullptr);
    device->SetRenderState(qzp::D3DRS_ALPHABLENDENABLE, qzp::FALSE);
    device->SetFVF(qzp::D3DFVF_XYZRHW | qzp::D3DFVF_DIFFUSE);
    texture->Release();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

BENCHMARK(ClearPresent)->Name("Frame/ClearPresent")->Unit(benchmark::kMicrosecond);
BENCHMARK(MemsetPresent)->Name("Frame/MemsetPresent")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillQuad, opaque, false)->Name("Fill/OpaqueQuad")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillQuad, blended, true)->Name("Fill/BlendedQuad")->Unit(benchmark::kMicrosecond);
BENCHMARK(TexturedQuad)->Name("Fill/TexturedQuad")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // CPU time per iteration, in microseconds, is what PrintRatio divides below.
    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Cpu, "us");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (1.000 = the device adds nothing):\n");
    // Frame/ClearPresent's time over Frame/MemsetPresent's.
    reporter.PrintRatio("Clear+Present / memset+present (640x480)", "Frame/ClearPresent", "Frame/MemsetPresent");
    benchmark::Shutdown();
    return 0;
}
