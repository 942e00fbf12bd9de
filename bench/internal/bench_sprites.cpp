// N alpha-blended 64x64 sprites with soft alpha edges (random positions and angles from a fixed
// seed; N = 100, 1000, 10000) drawn to a 640x480 target, through our device and two software
// peers in the same run:
//
//   Ours/<Turned|Upright><Point|Linear>/N
//        the device: DrawPrimitiveUP of textured quads (389 per batch) with the states the 2D
//        pipeline sets for blend mode "alpha" (QzSpriteScene.h), into the X8R8G8B8 back buffer;
//        best implementation this processor has
//   OursPlain/... the same with the span functions forced to plain C++ (no SIMD)
//   OursGeneric/TurnedLinear/N  the same through the generic per-pixel path (before spans)
//   Engine/<Turned|Upright><Point|Linear>/N
//        the same scene through the engine's own API on the headless back-end: a graphic made
//        from the sprite picture, blend mode "alpha", DrawGraphRotated with the scene's angles
//        (turned) or DrawGraphAt (upright), the filter set with SetFilterMode; each iteration
//        ends with the batch flushed to the device (no clear, no present, like the device case)
//   Sdl/<Turned|Upright><Nearest|Linear>/N
//        SDL2's software renderer on a 640x480 ARGB8888 surface: SDL_RenderCopyEx (turned) or
//        SDL_RenderCopy (upright) with the scale quality hint at "nearest" or "linear"
//   Pixman/<Turned|Upright><Nearest|Bilinear>/N
//        pixman_image_composite32 OVER of the (premultiplied) sprite into a 640x480 a8r8g8b8
//        image, with a rotation transform for the turned cases, unrotated for the upright ones
//
// Each case reports sprite pixels per second (N x 4096 per iteration). After the table the
// program prints, for every peer case, peer time / our time (above 1: ours is faster), and
// the engine's time over the bare device's (its cost of building the batches).
// On a busy machine ask for repetitions: bench_sprites --benchmark_repetitions=3
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Direct3D/QzpD3D9.h"
#include "Direct3D/QzpRasterSpans.h"
#include "QzBenchDevice.h"
#include "QzBenchSupport.h"
#include "QzDrawState.h"
#include "QzLib.h"
#include "QzSpriteScene.h"
#include "Window/QzpWindow.h"

namespace {

using namespace spritebench;

const int kCounts[] = {100, 1000, 10000};

void CountPixels(benchmark::State& state, int sprites)
{
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * sprites * kSpriteSize *
                                                        kSpriteSize,
                                                    benchmark::Counter::kIsRate);
}

// ---- Our device -----------------------------------------------------------------------

struct Device : qzbench::HeadlessDevice {
    qzp::IDirect3DTexture9* texture = nullptr;

    Device()
    {
        qzbench::OpenHeadlessDevice("BenchSprites", kTargetWidth, kTargetHeight, this);
        if (device != nullptr) texture = MakeSpriteTexture(device);
    }
};

Device& TheDevice()
{
    static Device device;
    return device;
}

void Ours(benchmark::State& state, int count, bool turned, bool linear, qzp::d3d::RasterPath path)
{
    Device& d = TheDevice();
    if (d.device == nullptr || d.texture == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    qzp::d3d::SetRasterPath(path);
    const std::vector<SpriteVertex> vertices = SpriteQuads(MakeSprites(count, turned));
    d.device->SetTexture(0, d.texture);
    SetAlphaBlendStates(d.device, linear);
    d.device->Clear(0, nullptr, qzp::D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
    for (auto _ : state) DrawSpriteQuads(d.device, vertices);
    qzp::d3d::SetRasterPath(qzp::d3d::RasterPath::kAuto);
    CountPixels(state, count);
}

// ---- The engine's own API --------------------------------------------------------------

// The engine on the headless back-end in a 640x480 32-bit window, drawing to the back screen,
// with the sprite as a graphic. Started once, on first use; main() has already moved into a
// folder of its own, where the engine writes its log.
bool g_engineStarted = false;

struct Engine {
    int graph = -1;

    Engine()
    {
        qzp::control::UseBackend("headless");
        SetNoSoundMode(1);
        ChangeWindowMode(1);
        SetScreenMode(kTargetWidth, kTargetHeight, 32, 0);
        SetWaitVSync(0);
        if (EngineInit() != 0) return;
        g_engineStarted = true;
        if (IsDirect3DActive() != 1) return;
        SelectDrawTarget(-2);
        BASEIMAGE picture{};
        if (CreateBaseImageArgb8(kSpriteSize, kSpriteSize, &picture) != 0) return;
        const std::vector<uint32_t> texels = SpriteTexels();
        for (int y = 0; y < kSpriteSize; ++y) {
            for (int x = 0; x < kSpriteSize; ++x) {
                const uint32_t t = texels[y * kSpriteSize + x];
                SetBaseImagePixel(&picture, x, y, static_cast<int>((t >> 16) & 0xFF), static_cast<int>((t >> 8) & 0xFF),
                                  static_cast<int>(t & 0xFF), static_cast<int>(t >> 24));
            }
        }
        graph = CreateGraphFromBaseImage(&picture, nullptr);
        FreeBaseImage(&picture);
    }
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

void EngineApi(benchmark::State& state, int count, bool turned, bool linear)
{
    Engine& e = TheEngine();
    if (e.graph < 0) {
        state.SkipWithError("the engine did not start");
        return;
    }
    const std::vector<Sprite> sprites = MakeSprites(count, turned);
    SetClearColor(0x20, 0x40, 0x60);
    ClearDrawTarget(nullptr);
    SetBlendMode(1, 255);
    SetFilterMode(linear ? 1 : 0);
    for (auto _ : state) {
        for (const Sprite& s : sprites) {
            if (turned) {
                DrawGraphRotated(s.x, s.y, 1.0, s.angle, e.graph, 1, 0);
            } else {
                DrawGraphAt(s.x - kSpriteSize / 2, s.y - kSpriteSize / 2, e.graph, 1);
            }
        }
        FlushDrawBatch();
    }
    SetFilterMode(0);
    SetBlendMode(0, 0);
    CountPixels(state, count);
}

// ---- SDL2's software renderer ---------------------------------------------------------

void Sdl(benchmark::State& state, int count, bool turned, bool linear)
{
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kTargetWidth, kTargetHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = target != nullptr ? SDL_CreateSoftwareRenderer(target) : nullptr;
    std::vector<uint32_t> texels = SpriteTexels();
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(texels.data(), kSpriteSize, kSpriteSize, 32,
                                                              kSpriteSize * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear ? "linear" : "nearest");
    SDL_Texture* texture = renderer != nullptr && picture != nullptr ? SDL_CreateTextureFromSurface(renderer, picture)
                                                                     : nullptr;
    if (texture == nullptr) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_FillRect(target, nullptr, 0xFF204060u);
        const std::vector<Sprite> sprites = MakeSprites(count, turned);
        for (auto _ : state) {
            for (const Sprite& s : sprites) {
                const SDL_Rect rect{s.x - kSpriteSize / 2, s.y - kSpriteSize / 2, kSpriteSize, kSpriteSize};
                if (turned) {
                    SDL_RenderCopyEx(renderer, texture, nullptr, &rect, s.angle * 57.29577951308232, nullptr,
                                     SDL_FLIP_NONE);
                } else {
                    SDL_RenderCopy(renderer, texture, nullptr, &rect);
                }
            }
            SDL_RenderFlush(renderer);
        }
        CountPixels(state, count);
    }
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (picture != nullptr) SDL_FreeSurface(picture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (target != nullptr) SDL_FreeSurface(target);
}

// ---- pixman ---------------------------------------------------------------------------

void Pixman(benchmark::State& state, int count, bool turned, bool bilinear)
{
    std::vector<uint32_t> frame(static_cast<size_t>(kTargetWidth) * kTargetHeight, 0xFF204060u);
    std::vector<uint32_t> texels = SpriteTexels();
    for (uint32_t& t : texels) {  // pixman's a8r8g8b8 is premultiplied
        const uint32_t a = t >> 24;
        uint32_t out = a << 24;
        for (int shift = 0; shift <= 16; shift += 8) out |= ((((t >> shift) & 0xFF) * a + 127) / 255) << shift;
        t = out;
    }
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTargetWidth, kTargetHeight, frame.data(),
                                                   kTargetWidth * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize, texels.data(),
                                                   kSpriteSize * 4);
    pixman_image_set_filter(src, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    const std::vector<Sprite> sprites = MakeSprites(count, turned);
    // The transforms (destination to sprite space) and the destination boxes, worked out once.
    struct Placement {
        pixman_transform_t transform;
        int x, y, w, h;
    };
    std::vector<Placement> placements;
    const double half = kSpriteSize / 2.0;
    for (const Sprite& s : sprites) {
        Placement p{};
        const double c = std::cos(s.angle), sn = std::sin(s.angle);
        const double extent = half * (std::fabs(c) + std::fabs(sn));
        p.x = static_cast<int>(std::floor(s.x - extent));
        p.y = static_cast<int>(std::floor(s.y - extent));
        p.w = p.h = static_cast<int>(std::ceil(2 * extent)) + 1;
        // sprite = R(-angle) (dest - centre) + half, with the destination at (p.x, p.y) as the
        // source origin of the composite call.
        pixman_f_transform_t f;
        pixman_f_transform_init_identity(&f);
        pixman_f_transform_translate(&f, nullptr, -s.x, -s.y);
        pixman_f_transform_rotate(&f, nullptr, c, -sn);
        pixman_f_transform_translate(&f, nullptr, half, half);
        pixman_transform_from_pixman_f_transform(&p.transform, &f);
        placements.push_back(p);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < sprites.size(); ++i) {
            const Placement& p = placements[i];
            if (turned) {
                pixman_image_set_transform(src, &p.transform);
                pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, p.x, p.y, 0, 0, p.x, p.y, p.w, p.h);
            } else {
                pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, sprites[i].x - kSpriteSize / 2,
                                         sprites[i].y - kSpriteSize / 2, kSpriteSize, kSpriteSize);
            }
        }
    }
    CountPixels(state, count);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

std::string Name(const char* who, const char* what, int count) { return std::string(who) + "/" + what + "/" + std::to_string(count); }

void Register()
{
    using qzp::d3d::RasterPath;
    for (int n : kCounts) {
        struct OurCase {
            const char* what;
            bool turned, linear;
        } ours[] = {{"TurnedPoint", true, false}, {"TurnedLinear", true, true}, {"UprightPoint", false, false},
                    {"UprightLinear", false, true}};
        for (const OurCase& c : ours) {
            benchmark::RegisterBenchmark(Name("Ours", c.what, n).c_str(), Ours, n, c.turned, c.linear, RasterPath::kAuto);
            benchmark::RegisterBenchmark(Name("OursPlain", c.what, n).c_str(), Ours, n, c.turned, c.linear,
                                         RasterPath::kPlain);
        }
        for (const OurCase& c : ours) {
            benchmark::RegisterBenchmark(Name("Engine", c.what, n).c_str(), EngineApi, n, c.turned, c.linear);
        }
        if (n == 1000) {
            benchmark::RegisterBenchmark(Name("OursGeneric", "TurnedLinear", n).c_str(), Ours, n, true, true,
                                         RasterPath::kGeneric);
        }
        benchmark::RegisterBenchmark(Name("Sdl", "TurnedNearest", n).c_str(), Sdl, n, true, false);
        benchmark::RegisterBenchmark(Name("Sdl", "TurnedLinear", n).c_str(), Sdl, n, true, true);
        benchmark::RegisterBenchmark(Name("Sdl", "UprightNearest", n).c_str(), Sdl, n, false, false);
        benchmark::RegisterBenchmark(Name("Sdl", "UprightLinear", n).c_str(), Sdl, n, false, true);
        benchmark::RegisterBenchmark(Name("Pixman", "TurnedNearest", n).c_str(), Pixman, n, true, false);
        benchmark::RegisterBenchmark(Name("Pixman", "TurnedBilinear", n).c_str(), Pixman, n, true, true);
        benchmark::RegisterBenchmark(Name("Pixman", "Upright", n).c_str(), Pixman, n, false, false);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The engine writes its log into the current folder: give it a fresh one before the
    // platform first looks at the current folder.
    char folder[] = "/tmp/qzbench.XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        std::fprintf(stderr, "bench_sprites: no folder to run in\n");
        return 1;
    }
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Cpu, "us");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nPeer time / our time (above 1: ours is faster)\n");
    for (int n : kCounts) {
        const std::string count = std::to_string(n);
        struct Pair {
            const char* peer;
            const char* ours;
        } pairs[] = {
            {"Sdl/TurnedNearest", "Ours/TurnedPoint"},      {"Pixman/TurnedNearest", "Ours/TurnedPoint"},
            {"Sdl/TurnedLinear", "Ours/TurnedLinear"},      {"Pixman/TurnedBilinear", "Ours/TurnedLinear"},
            {"Sdl/UprightNearest", "Ours/UprightPoint"},    {"Pixman/Upright", "Ours/UprightPoint"},
            {"Sdl/UprightLinear", "Ours/UprightLinear"},    {"Pixman/Upright", "Ours/UprightLinear"},
            {"OursPlain/TurnedPoint", "Ours/TurnedPoint"},  {"OursPlain/TurnedLinear", "Ours/TurnedLinear"},
            {"OursGeneric/TurnedLinear", "Ours/TurnedLinear"},
            {"Sdl/TurnedNearest", "Engine/TurnedPoint"},    {"Pixman/TurnedNearest", "Engine/TurnedPoint"},
            {"Sdl/TurnedLinear", "Engine/TurnedLinear"},    {"Pixman/TurnedBilinear", "Engine/TurnedLinear"},
            {"Sdl/UprightNearest", "Engine/UprightPoint"},  {"Pixman/Upright", "Engine/UprightPoint"},
            {"Sdl/UprightLinear", "Engine/UprightLinear"},  {"Pixman/Upright", "Engine/UprightLinear"},
        };
        for (const Pair& p : pairs) {
            const std::string peer = std::string(p.peer) + "/" + count, ours = std::string(p.ours) + "/" + count;
            reporter.PrintRatio(peer + " vs " + p.ours, peer, ours);
        }
    }
    std::printf("\nThe engine's time / the bare device's (the cost of the API and its batches)\n");
    for (int n : kCounts) {
        for (const char* what : {"TurnedPoint", "TurnedLinear", "UprightPoint", "UprightLinear"}) {
            const std::string engine = Name("Engine", what, n), device = Name("Ours", what, n);
            reporter.PrintRatio(engine + " vs Ours", engine, device);
        }
    }
    if (g_engineStarted) EngineEnd();
    benchmark::Shutdown();
    return 0;
}
