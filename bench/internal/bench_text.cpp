// Text through the engine beside plain peers, in the same run:
//
//   Raster/Engine/<px>    first-time rasterising of the 94 printable ASCII glyphs through the
//                         engine (one batch: GDI calls, coverage levels, cache cells and the
//                         cache texture upload), antialiased type 2 with a 32-bit cache
//   Raster/FreeType/<px>  FreeType loading and rendering the same glyphs of the same face and
//                         size (the font's own FT_Face and FT_Size)
//   Line/Engine           a cached 100-character line drawn with DrawTextToHandle and the
//                         batch flushed to the device (640x480 back buffer)
//   Line/Sdl              the same glyph images drawn with SDL_RenderCopy (alpha blending)
//                         from one atlas texture by SDL2's software renderer into a 640x480
//                         ARGB8888 surface, at the same positions
//
// After the table: engine time / peer time for each pair (aim: raster 1.2 or less, line 1.0
// or less). On a busy machine ask for repetitions: bench_text --benchmark_repetitions=3
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Gdi/QzpFontObject.h"
#include "QzBenchSupport.h"
#include "QzFont.h"
#include "QzGraphics.h"
#include "QzLib.h"

namespace {

const int kSizes[] = {16, 40};
std::string PrintableAscii()
{
    std::string s;
    for (int c = 0x21; c < 0x7F; ++c) s += static_cast<char>(c);
    return s;
}

bool StartEngine()
{
    static bool started = false;
    if (started) return true;
    qzp::control::UseBackend("headless");
    SetNoSoundMode(1);
    SetLogOutput(0);
    ChangeWindowMode(1);
    started = EngineInit() == 0;
    return started;
}

void RasterEngine(benchmark::State& state)
{
    if (!StartEngine()) {
        state.SkipWithError("engine did not start");
        return;
    }
    const std::string text = PrintableAscii();
    for (auto _ : state) {
        state.PauseTiming();
        const int font = CreateFontToHandle(nullptr, static_cast<int>(state.range(0)), 1, 2, -1, -1, 0, -1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(MeasureTextToHandle(text.c_str(), -1, font, 0));
        state.PauseTiming();
        FreeFontHandle(font);
        state.ResumeTiming();
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * text.size(), benchmark::Counter::kIsRate);
}

void RasterFreeType(benchmark::State& state)
{
    if (!StartEngine()) {
        state.SkipWithError("engine did not start");
        return;
    }
    const std::string text = PrintableAscii();
    const int font = CreateFontToHandle(nullptr, static_cast<int>(state.range(0)), 1, 2, -1, -1, 0, -1);
    qzp::fontobj::FontObject* object = qzp::fontobj::AsFont(GetFontRecord(font)->gdiFont);
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(qzp::fontobj::FreeTypeLock());
        FT_Activate_Size(object->size);
        for (char c : text) {
            FT_Load_Char(object->face, static_cast<unsigned char>(c), qzp::fontobj::LoadFlags(false));
            FT_Render_Glyph(object->face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(object->face->glyph->bitmap.buffer);
        }
    }
    FreeFontHandle(font);
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * text.size(), benchmark::Counter::kIsRate);
}

std::string HundredCharacters()
{
    const std::string base = "The quick brown fox jumps over the lazy dog 0123456789 ";
    std::string s;
    while (s.size() < 100) s += base;
    return s.substr(0, 100);
}

void LineEngine(benchmark::State& state)
{
    if (!StartEngine()) {
        state.SkipWithError("engine did not start");
        return;
    }
    const std::string line = HundredCharacters();
    const int font = CreateFontToHandle(nullptr, 12, 1, 2, -1, -1, 0, -1);
    const unsigned int white = MakeScreenColor(255, 255, 255);
    DrawTextToHandle(0, 100, line.c_str(), white, font, 0, 0);
    FlushDrawBatch();
    for (auto _ : state) {
        DrawTextToHandle(0, 100, line.c_str(), white, font, 0, 0);
        FlushDrawBatch();
    }
    FreeFontHandle(font);
}

void LineSdl(benchmark::State& state)
{
    if (!StartEngine()) {
        state.SkipWithError("engine did not start");
        return;
    }
    const std::string line = HundredCharacters();
    const int font = CreateFontToHandle(nullptr, 12, 1, 2, -1, -1, 0, -1);
    MeasureTextToHandle(line.c_str(), -1, font, 0);
    FontRecord* record = GetFontRecord(font);
    // The atlas: the engine's cache image as ARGB8888.
    const BASEIMAGE& cache = record->cacheImage;
    SDL_Surface* atlas = SDL_CreateRGBSurfaceWithFormat(0, cache.width, cache.height, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < cache.height; ++y) {
        std::memcpy(static_cast<unsigned char*>(atlas->pixels) + y * atlas->pitch,
                    static_cast<const unsigned char*>(cache.pixels) + y * cache.pitch, static_cast<size_t>(cache.width) * 4);
    }
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, atlas);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    struct Quad {
        SDL_Rect src, dst;
    };
    std::vector<Quad> quads;
    int pen = 0;
    for (char c : line) {
        const GlyphSlot* slot = record->glyphIndex[static_cast<unsigned char>(c)].slot;
        int x0 = 0, y0 = 0;
        FontCellOrigin(record, slot->index, &x0, &y0);
        if (slot->width > 0) {
            quads.push_back(Quad{{x0 + 1, y0 + 1, slot->width, slot->height},
                                 {pen + slot->xOffset, 100 + slot->yOffset, slot->width, slot->height}});
        }
        pen += slot->advance;
    }
    for (auto _ : state) {
        for (const Quad& q : quads) SDL_RenderCopy(renderer, texture, &q.src, &q.dst);
        SDL_RenderFlush(renderer);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
    SDL_FreeSurface(atlas);
    FreeFontHandle(font);
}

}  // namespace

BENCHMARK(RasterEngine)->Name("Raster/Engine")->Arg(16)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(RasterFreeType)->Name("Raster/FreeType")->Arg(16)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(LineEngine)->Name("Line/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(LineSdl)->Name("Line/Sdl")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Cpu, "us");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios, engine / peer (aim: raster 1.2 or less, line 1.0 or less):\n");
    for (int px : kSizes) {
        reporter.PrintRatio("first-time glyphs at " + std::to_string(px) + " px",
                            "Raster/Engine/" + std::to_string(px), "Raster/FreeType/" + std::to_string(px));
    }
    reporter.PrintRatio("cached 100-character line", "Line/Engine", "Line/Sdl");
    EngineEnd();
    benchmark::Shutdown();
    return 0;
}
