// Loading pictures as a game does, set against plain libpng and libjpeg-turbo:
//
//   ImageLoad/EnginePng      LoadBaseImage through the file layer (native files), then the
//                            pixels converted into a kept ARGB8 texture buffer, the image freed
//   ImageLoad/PlainPng       libpng from the same file with stdio: png_read_image straight into
//                            a kept 32-bit BGRA buffer (expand, strip 16, filler, BGR order)
//   ImageLoad/EngineJpeg     as EnginePng, for the JPEG
//   ImageLoad/PlainJpeg      libjpeg-turbo from stdio, jpeg_read_scanlines into a kept BGRA
//                            buffer (JCS_EXT_BGRA output)
//   ImageLoad/EngineGame/<i> and ImageLoad/PlainGame/<i>: the game's pictures,
//                            game/data/img/*.png, when they are there
//
// The 2048 x 2048 pictures are made at start by our own code: a photo-like picture of smooth
// gradients, soft-edged shapes and a little grain, RGBA with a few translucent shapes, saved
// as PNG by the engine's encoder at libpng's default level, and as a JPEG (quality 90) of
// the same picture by the engine's JPEG encoder. Before any timing both paths decode each
// file and their BGRA results must agree (exactly for PNG; JPEG within a few levels, since the
// engine's path may take another colour conversion route than the peer).
//
// Throughputs are decoded pixels per second (4 bytes a pixel). At the end the program prints
// the engine's time over the plain library's for each picture: the aim is 1.1 or less. On a
// busy machine ask for repetitions:
//   bench_image_load --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/QzpPath.h"
#include "QzBaseImage.h"
#include "QzBenchSupport.h"
#include "QzMemory.h"
// After the engine's headers: libjpeg defines TRUE and FALSE as macros.
// clang-format off
#include <jpeglib.h>
// clang-format on

#ifndef QZ_SOURCE_DIR
#define QZ_SOURCE_DIR "."
#endif

namespace {

constexpr int kSide = 2048;

// ---- The pictures -----------------------------------------------------------------------

struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 7) {}
    uint32_t Next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    double Unit() { return (Next() >> 8) / 16777216.0; }
};

int Clamp255(double v) { return static_cast<int>(std::max(0.0, std::min(255.0, v))); }

// Blue, green, red, alpha bytes: a sky-to-ground gradient with slow waves, soft shapes (some
// translucent) with shading, and grain of a couple of levels, as a photograph has.
std::vector<unsigned char> PhotoLike(int side)
{
    Random random(2048);
    std::vector<double> rgb(static_cast<size_t>(side) * side * 3);
    std::vector<double> alpha(static_cast<size_t>(side) * side, 255.0);
    for (int y = 0; y < side; ++y) {
        const double t = static_cast<double>(y) / side;
        for (int x = 0; x < side; ++x) {
            const double u = static_cast<double>(x) / side;
            double* p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            const double wave = 20 * std::sin(u * 9.0 + t * 4.0) + 12 * std::cos(t * 13.0 - u * 5.0);
            p[0] = 70 + 120 * (1 - t) + wave;
            p[1] = 110 + 80 * u - 40 * t + wave * 0.5;
            p[2] = 200 - 150 * t + 30 * u;
        }
    }
    for (int i = 0; i < 90; ++i) {
        const double cx = random.Unit() * side, cy = random.Unit() * side;
        const double r = 20 + random.Unit() * side / 6;
        const double colour[3] = {random.Unit() * 255, random.Unit() * 255, random.Unit() * 255};
        const double opacity = i % 5 == 0 ? 0.35 + random.Unit() * 0.4 : 1.0;
        const bool hole = i % 11 == 0;  // a few shapes cut translucent holes into the picture
        const int x0 = std::max(0, static_cast<int>(cx - r - 2)), x1 = std::min(side, static_cast<int>(cx + r + 2));
        const int y0 = std::max(0, static_cast<int>(cy - r - 2)), y1 = std::min(side, static_cast<int>(cy + r + 2));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                const double cover = std::max(0.0, std::min(1.0, r - d + 0.5)) * opacity;
                if (cover <= 0) continue;
                const size_t at = static_cast<size_t>(y) * side + x;
                if (hole) {
                    alpha[at] = alpha[at] * (1 - cover) + 90 * cover;
                    continue;
                }
                const double light = 1.0 - 0.4 * (x - cx + y - cy) / (2 * r);
                for (int c = 0; c < 3; ++c) rgb[at * 3 + c] = rgb[at * 3 + c] * (1 - cover) + colour[c] * light * cover;
            }
        }
    }
    std::vector<unsigned char> bgra(static_cast<size_t>(side) * side * 4);
    for (size_t i = 0; i < static_cast<size_t>(side) * side; ++i) {
        const double grain = static_cast<double>(random.Next() % 5) - 2;
        bgra[i * 4 + 0] = static_cast<unsigned char>(Clamp255(rgb[i * 3 + 2] + grain));
        bgra[i * 4 + 1] = static_cast<unsigned char>(Clamp255(rgb[i * 3 + 1] + grain));
        bgra[i * 4 + 2] = static_cast<unsigned char>(Clamp255(rgb[i * 3 + 0] + grain));
        bgra[i * 4 + 3] = static_cast<unsigned char>(Clamp255(alpha[i]));
    }
    return bgra;
}

bool WriteHostFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// ---- The two paths ----------------------------------------------------------------------

// What a loader keeps between loads: the ARGB8 texture the pixels go into.
struct Texture {
    PixelFormat format{};
    std::vector<unsigned char> pixels;
    int pitch = 0;
    void Fit(int width, int height)
    {
        MakeArgb8Format(&format);
        pitch = width * 4;
        if (pixels.size() < static_cast<size_t>(pitch) * height) pixels.assign(static_cast<size_t>(pitch) * height, 0);
    }
};

// The engine: the file through the file layer and the decoders, then the conversion.
bool EngineLoad(const std::string& windowsPath, Texture* texture, int* width, int* height)
{
    BASEIMAGE image{};
    if (LoadBaseImage(windowsPath.c_str(), &image) != 0) return false;
    bool ok = image.format.blockFormat == 0 || DecompressBaseImage(&image) == 0;
    if (ok) {
        texture->Fit(image.width, image.height);
        const ImageRect rect = {0, 0, image.width, image.height};
        ok = ConvertPixels(texture->pixels.data(), texture->pitch, &texture->format, image.pixels, image.pitch,
                           &image.format, nullptr, 0, nullptr, 0, 0, &rect, nullptr) == 0;
        *width = image.width;
        *height = image.height;
    }
    FreeBaseImage(&image);
    return ok;
}

// Plain libpng: the rows of a kept buffer, 32-bit blue, green, red, alpha.
struct PlainPng {
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
};

bool PlainPngLoad(const std::string& hostPath, PlainPng* out, int* width, int* height)
{
    FILE* f = std::fopen(hostPath.c_str(), "rb");
    if (f == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // only where there is no alpha
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t pitch = static_cast<size_t>(w) * 4;
    if (out->pixels.size() < pitch * h) out->pixels.resize(pitch * h);
    if (out->rows.size() != h) {
        out->rows.resize(h);
    }
    for (png_uint_32 y = 0; y < h; ++y) out->rows[y] = out->pixels.data() + y * pitch;
    png_read_image(png, out->rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Plain libjpeg-turbo: scanlines straight into a kept 32-bit blue, green, red, alpha buffer.
struct PlainJpeg {
    std::vector<unsigned char> pixels;
};

bool PlainJpegLoad(const std::string& hostPath, PlainJpeg* out, int* width, int* height)
{
    FILE* f = std::fopen(hostPath.c_str(), "rb");
    if (f == nullptr) return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);  // our own files: an error here ends the program
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const size_t pitch = static_cast<size_t>(info.output_width) * 4;
    if (out->pixels.size() < pitch * info.output_height) out->pixels.resize(pitch * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->pixels.data() + info.output_scanline * pitch;
        jpeg_read_scanlines(&info, &row, 1);
    }
    *width = static_cast<int>(info.output_width);
    *height = static_cast<int>(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return true;
}

// ---- The files --------------------------------------------------------------------------

struct Picture {
    std::string name;
    std::string hostPath;
    std::string windowsPath;
    bool jpeg = false;
    int width = 0, height = 0;
    size_t fileBytes = 0;
};

struct Files {
    std::string folder;
    std::vector<Picture> made;   // the PNG, then the JPEG
    std::vector<Picture> game;   // game/data/img/*.png
    bool ok = false;
    double maxJpegDifference = 0;

    ~Files()
    {
        for (const Picture& p : made) unlink(p.hostPath.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }
};

size_t FileSize(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

// Both paths on one file: the same size, and BGRA bytes that agree within `tolerance`.
bool PathsAgree(const Picture& p, int tolerance, int* worst)
{
    Texture texture;
    int ew = 0, eh = 0, pw = 0, ph = 0;
    if (!EngineLoad(p.windowsPath, &texture, &ew, &eh)) return false;
    const unsigned char* plain = nullptr;
    PlainPng png;
    PlainJpeg jpeg;
    if (p.jpeg) {
        if (!PlainJpegLoad(p.hostPath, &jpeg, &pw, &ph)) return false;
        plain = jpeg.pixels.data();
    } else {
        if (!PlainPngLoad(p.hostPath, &png, &pw, &ph)) return false;
        plain = png.pixels.data();
    }
    if (ew != pw || eh != ph) return false;
    *worst = 0;
    for (size_t i = 0; i < static_cast<size_t>(ew) * eh * 4; ++i) {
        *worst = std::max(*worst, std::abs(texture.pixels[i] - plain[i]));
    }
    return *worst <= tolerance;
}

Files& TheFiles()
{
    static Files files = [] {
        Files f;
        char pattern[] = "/tmp/qzbench-img.XXXXXX";
        if (mkdtemp(pattern) == nullptr) return f;
        f.folder = pattern;
        const std::vector<unsigned char> bgra = PhotoLike(kSide);
        BASEIMAGE image{};
        if (CreateBaseImageArgb8(kSide, kSide, &image) != 0) return f;
        for (int y = 0; y < kSide; ++y) {
            std::memcpy(static_cast<unsigned char*>(image.pixels) + static_cast<size_t>(y) * image.pitch,
                        bgra.data() + static_cast<size_t>(y) * kSide * 4, static_cast<size_t>(kSide) * 4);
        }
        const struct {
            const char* name;
            bool jpeg;
        } kinds[] = {{"photo.png", false}, {"photo.jpg", true}};
        for (const auto& k : kinds) {
            void* data = nullptr;
            int size = 0;
            const int encoded = k.jpeg ? EncodeJpegToMemory(&image, 90, &data, &size)
                                       : EncodePngToMemory(&image, -1, &data, &size);  // libpng's default level
            if (encoded != 0) return f;
            Picture p;
            p.name = k.name;
            p.jpeg = k.jpeg;
            p.hostPath = f.folder + "/" + k.name;
            p.windowsPath = qzp::WindowsPathFromHost(p.hostPath);
            const bool written = WriteHostFile(p.hostPath, data, static_cast<size_t>(size));
            MemFree(data);
            if (!written) return f;
            p.fileBytes = static_cast<size_t>(size);
            p.width = p.height = kSide;
            f.made.push_back(p);
        }
        FreeBaseImage(&image);

        const std::string gameFolder = std::string(QZ_SOURCE_DIR) + "/game/data/img";
        if (DIR* dir = opendir(gameFolder.c_str())) {
            std::vector<std::string> names;
            while (dirent* e = readdir(dir)) {
                const std::string n = e->d_name;
                if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) names.push_back(n);
            }
            closedir(dir);
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) {
                Picture p;
                p.name = n;
                p.hostPath = gameFolder + "/" + n;
                p.windowsPath = qzp::WindowsPathFromHost(p.hostPath);
                p.fileBytes = FileSize(p.hostPath);
                f.game.push_back(p);
            }
        }

        // Both paths must give the same pictures before anything is timed.
        std::vector<Picture*> all;
        for (Picture& p : f.made) all.push_back(&p);
        for (Picture& p : f.game) all.push_back(&p);
        for (Picture* p : all) {
            int worst = 0;
            if (!PathsAgree(*p, p->jpeg ? 3 : 0, &worst)) {
                std::fprintf(stderr, "%s: the engine and the plain library disagree (largest difference %d)\n",
                             p->name.c_str(), worst);
                return f;
            }
            if (p->jpeg) f.maxJpegDifference = worst;
            Texture texture;
            EngineLoad(p->windowsPath, &texture, &p->width, &p->height);
        }
        f.ok = true;
        return f;
    }();
    return files;
}

const Picture& PictureFor(bool jpeg, int gameIndex)
{
    Files& f = TheFiles();
    return gameIndex >= 0 ? f.game[static_cast<size_t>(gameIndex)] : f.made[jpeg ? 1 : 0];
}

void Count(benchmark::State& state, const Picture& p)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * p.width * p.height);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.width * p.height * 4);
}

void Engine(benchmark::State& state, const Picture& p)
{
    Texture texture;
    int w = 0, h = 0;
    for (auto _ : state) {
        if (!EngineLoad(p.windowsPath, &texture, &w, &h)) {
            state.SkipWithError("engine load failed");
            return;
        }
        benchmark::DoNotOptimize(texture.pixels.data());
    }
    Count(state, p);
}

void EnginePng(benchmark::State& state) { Engine(state, PictureFor(false, -1)); }
void EngineJpeg(benchmark::State& state) { Engine(state, PictureFor(true, -1)); }
void EngineGame(benchmark::State& state) { Engine(state, PictureFor(false, static_cast<int>(state.range(0)))); }

void PlainPngOf(benchmark::State& state, const Picture& p)
{
    PlainPng buffers;
    int w = 0, h = 0;
    for (auto _ : state) {
        if (!PlainPngLoad(p.hostPath, &buffers, &w, &h)) {
            state.SkipWithError("libpng load failed");
            return;
        }
        benchmark::DoNotOptimize(buffers.pixels.data());
    }
    Count(state, p);
}

void PlainPngBench(benchmark::State& state) { PlainPngOf(state, PictureFor(false, -1)); }
void PlainGame(benchmark::State& state) { PlainPngOf(state, PictureFor(false, static_cast<int>(state.range(0)))); }

void PlainJpegBench(benchmark::State& state)
{
    const Picture& p = PictureFor(true, -1);
    PlainJpeg buffers;
    int w = 0, h = 0;
    for (auto _ : state) {
        if (!PlainJpegLoad(p.hostPath, &buffers, &w, &h)) {
            state.SkipWithError("libjpeg load failed");
            return;
        }
        benchmark::DoNotOptimize(buffers.pixels.data());
    }
    Count(state, p);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Files& files = TheFiles();
    if (!files.ok) {
        std::fprintf(stderr, "could not make the pictures, or the two paths disagree on them\n");
        return 1;
    }
    for (const Picture& p : files.made) {
        std::printf("%-12s %d x %d, %zu bytes\n", p.name.c_str(), p.width, p.height, p.fileBytes);
    }
    std::printf("JPEG: largest difference between the engine's and libjpeg's BGRA bytes: %.0f\n",
                files.maxJpegDifference);
    benchmark::RegisterBenchmark("ImageLoad/EnginePng", EnginePng)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ImageLoad/PlainPng", PlainPngBench)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ImageLoad/EngineJpeg", EngineJpeg)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ImageLoad/PlainJpeg", PlainJpegBench)->Unit(benchmark::kMillisecond);
    if (files.game.empty()) {
        std::printf("game/data/img/*.png: none found, the game's pictures are skipped\n");
    } else {
        for (size_t i = 0; i < files.game.size(); ++i) {
            const Picture& p = files.game[i];
            std::printf("game %zu: %-16s %d x %d, %zu bytes\n", i, p.name.c_str(), p.width, p.height, p.fileBytes);
        }
        const int last = static_cast<int>(files.game.size()) - 1;
        benchmark::RegisterBenchmark("ImageLoad/EngineGame", EngineGame)->DenseRange(0, last)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("ImageLoad/PlainGame", PlainGame)->DenseRange(0, last)->Unit(benchmark::kMicrosecond);
    }
    std::printf("\n");

    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Cpu, "ms");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThe engine's time over the plain library's (aim: 1.1 or less):\n");
    reporter.PrintRatio("PNG 2048 x 2048: engine / libpng", "ImageLoad/EnginePng", "ImageLoad/PlainPng");
    reporter.PrintRatio("JPEG 2048 x 2048: engine / libjpeg", "ImageLoad/EngineJpeg", "ImageLoad/PlainJpeg");
    for (size_t i = 0; i < files.game.size(); ++i) {
        const std::string arg = "/" + std::to_string(i);
        reporter.PrintRatio("game " + files.game[i].name + ": engine / libpng", "ImageLoad/EngineGame" + arg,
                            "ImageLoad/PlainGame" + arg);
    }
    benchmark::Shutdown();
    return 0;
}
