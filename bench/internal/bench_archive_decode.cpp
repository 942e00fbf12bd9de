// Decoding the archive's compressed files: our LZ decoder against zlib's inflate and memcpy.
//
//   ArchiveDecode/Ours/<kind>     DecodeCompressedBlockChecked on every file's block
//   ArchiveDecode/Inflate/<kind>  zlib (level 6) inflate on the same files, one stream each
//   ArchiveDecode/Memcpy/<kind>   copying the decoded bytes, the ceiling
//
// Kinds: 0 the whole 64 MiB mix, 1 pictures, 2 text, 3 binary. The mix is what an archive of
// a game holds, all made here by our own code: 32-bit pictures (gradients, flat areas,
// soft-edged shapes, sprite sheets on a transparent ground), text (generated words in lines,
// some of it key = value settings), and binary (structured records, and some random bytes
// standing for already-compressed sound). Every file is compressed on its own, as the packer
// does, once with our encoder and once with zlib at level 6, before the timings; the output
// goes to one buffer that is kept and reused, as the reader keeps its buffers.
//
// Throughputs are bytes of decoded output per second. At the end the program prints the
// compression ratios, the encode times, and each decoder's time against ours (inflate over
// ours above 1.000: ours is that many times faster). On a busy machine ask for repetitions:
//   bench_archive_decode --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <zlib.h>  // Required for: compress2, inflate (the peer)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QzArchiveCompress.h"
#include "QzBenchSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kMixBytes = 64u << 20;

enum Kind { KindAll = 0, KindPicture = 1, KindText = 2, KindBinary = 3 };
const char* const kKindNames[] = {"all", "pictures", "text", "binary"};

// xorshift64*, so every run makes the same files.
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
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
    double Unit() { return (Next() >> 8) / 16777216.0; }
};

// ---- The mix ----------------------------------------------------------------------------

struct File {
    Kind kind;
    Bytes data;
    Bytes ours;  // our compressed block
    Bytes zlib;  // zlib stream
};

unsigned char Clamp255(double v) { return static_cast<unsigned char>(std::max(0.0, std::min(255.0, v))); }

// A 32-bit picture (B, G, R, A bytes): a two-way gradient ground, flat panels, and circles
// with soft (anti-aliased) edges; sprite sheets have a transparent ground.
Bytes Picture(Random& random, int width, int height, bool sprites)
{
    Bytes px(static_cast<size_t>(width) * height * 4);
    const double g0[3] = {random.Unit() * 255, random.Unit() * 255, random.Unit() * 255};
    const double gx[3] = {random.Unit() * 2 - 1, random.Unit() * 2 - 1, random.Unit() * 2 - 1};
    const double gy[3] = {random.Unit() * 2 - 1, random.Unit() * 2 - 1, random.Unit() * 2 - 1};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &px[(static_cast<size_t>(y) * width + x) * 4];
            if (sprites) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            for (int c = 0; c < 3; ++c) p[c] = Clamp255(g0[c] + gx[c] * x * 0.5 + gy[c] * y * 0.5);
            p[3] = 255;
        }
    }
    const int panels = random.Range(1, 6);
    for (int i = 0; i < panels && !sprites; ++i) {
        const int x0 = random.Range(0, width - 1), y0 = random.Range(0, height - 1);
        const int x1 = std::min(width, x0 + random.Range(8, width / 2)), y1 = std::min(height, y0 + random.Range(8, height / 2));
        const unsigned char colour[4] = {static_cast<unsigned char>(random.Next()), static_cast<unsigned char>(random.Next()),
                                         static_cast<unsigned char>(random.Next()), 255};
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) std::memcpy(&px[(static_cast<size_t>(y) * width + x) * 4], colour, 4);
        }
    }
    const int shapes = sprites ? (width / 64) * (height / 64) : random.Range(2, 12);
    for (int i = 0; i < shapes; ++i) {
        double cx, cy, r;
        if (sprites) {  // one shape per 64 x 64 cell
            const int cells = width / 64;
            cx = (i % cells) * 64 + 32;
            cy = (i / cells) * 64 + 32;
            r = random.Range(12, 30);
        } else {
            cx = random.Range(0, width - 1);
            cy = random.Range(0, height - 1);
            r = random.Range(6, std::max(8, std::min(width, height) / 3));
        }
        const double colour[3] = {random.Unit() * 255, random.Unit() * 255, random.Unit() * 255};
        const double shade = random.Unit() * 0.5;
        const int x0 = std::max(0, static_cast<int>(cx - r - 2)), x1 = std::min(width, static_cast<int>(cx + r + 2));
        const int y0 = std::max(0, static_cast<int>(cy - r - 2)), y1 = std::min(height, static_cast<int>(cy + r + 2));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                const double cover = std::max(0.0, std::min(1.0, r - d + 0.5));  // a one-pixel soft edge
                if (cover <= 0) continue;
                unsigned char* p = &px[(static_cast<size_t>(y) * width + x) * 4];
                const double light = 1.0 - shade * (x - cx + y - cy) / (2 * r);  // a little shading
                for (int c = 0; c < 3; ++c) p[c] = Clamp255(p[c] * (1 - cover) + colour[c] * light * cover);
                p[3] = Clamp255(p[3] * (1 - cover) + 255 * cover);
            }
        }
    }
    return px;
}

std::string Word(Random& random)
{
    static const char* const kSyllables[] = {"ka", "zo", "rb", "li", "ng", "ta", "me", "so", "ri", "ba",
                                             "ll", "st", "ar", "on", "ex", "qu", "de", "pi", "ne", "ul"};
    std::string w;
    const int n = random.Range(1, 4);
    for (int i = 0; i < n; ++i) w += kSyllables[random.Next() % 20];
    return w;
}

// Generated words in lines; some files are key = value settings, some prose.
Bytes Text(Random& random, size_t size)
{
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 600; ++i) vocabulary.push_back(Word(random));
    const bool settings = random.Next() % 3 == 0;
    std::string s;
    while (s.size() < size) {
        if (settings) {
            s += vocabulary[random.Next() % 60] + "." + vocabulary[random.Next() % 200] + " = " +
                 std::to_string(random.Range(0, 5000)) + "\r\n";
        } else {
            const int words = random.Range(4, 16);
            for (int i = 0; i < words; ++i) {
                // Zipf-like: common words much more often.
                const size_t index = static_cast<size_t>(vocabulary.size() * std::pow(random.Unit(), 3.0));
                s += vocabulary[index];
                s += i + 1 < words ? " " : ".\r\n";
            }
        }
    }
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

// Structured records: an increasing id, positions, a few types, flags, a name.
Bytes Records(Random& random, size_t size)
{
    Bytes b;
    b.reserve(size + 32);
    uint32_t id = random.Next() % 1000;
    float x = 0, y = 0;
    while (b.size() < size) {
        unsigned char rec[32] = {};
        id += 1 + random.Next() % 3;
        x += static_cast<float>(random.Range(-8, 8));
        y += static_cast<float>(random.Range(-8, 8));
        const uint16_t type = static_cast<uint16_t>(random.Next() % 5);
        const unsigned char flags = static_cast<unsigned char>(random.Next() % 4 == 0 ? 1 : 0);
        std::memcpy(rec, &id, 4);
        std::memcpy(rec + 4, &x, 4);
        std::memcpy(rec + 8, &y, 4);
        std::memcpy(rec + 12, &type, 2);
        rec[14] = flags;
        std::snprintf(reinterpret_cast<char*>(rec + 16), 16, "obj_%u", static_cast<unsigned>(type * 100 + id % 7));
        b.insert(b.end(), rec, rec + 32);
    }
    b.resize(size);
    return b;
}

Bytes RandomBytes(Random& random, size_t size)
{
    Bytes b(size);
    for (auto& v : b) v = static_cast<unsigned char>(random.Next() >> 24);
    return b;
}

// About 60% pictures, 20% text, 20% binary (of it a quarter random), 64 MiB in all.
std::vector<File> MakeMix()
{
    Random random(2026);
    std::vector<File> files;
    size_t total = 0;
    size_t byKind[4] = {};
    while (total < kMixBytes) {
        File f;
        const size_t left = kMixBytes - total;
        const double share[4] = {0, byKind[1] / 0.6, byKind[2] / 0.2, byKind[3] / 0.2};
        f.kind = share[1] <= share[2] && share[1] <= share[3] ? KindPicture : share[2] <= share[3] ? KindText : KindBinary;
        if (f.kind == KindPicture) {
            static const int kSizes[][2] = {{64, 64}, {128, 128}, {256, 256}, {512, 256}, {640, 480}, {1024, 512}, {512, 512}};
            const int* wh = kSizes[random.Next() % 7];
            f.data = Picture(random, wh[0], wh[1], random.Next() % 4 == 0);
        } else if (f.kind == KindText) {
            f.data = Text(random, static_cast<size_t>(random.Range(2000, 400000)));
        } else {
            const size_t size = static_cast<size_t>(random.Range(4000, 1500000));
            f.data = random.Next() % 4 == 0 ? RandomBytes(random, size) : Records(random, size);
        }
        if (f.data.size() > left) f.data.resize(left);
        total += f.data.size();
        byKind[f.kind] += f.data.size();
        files.push_back(std::move(f));
    }
    return files;
}

struct Mix {
    std::vector<File> files;
    Bytes output;  // the reused decode target, large enough for the whole mix
    double oursEncodeSeconds = 0, zlibEncodeSeconds = 0;
    bool ok = false;
};

Mix& TheMix()
{
    static Mix mix = [] {
        Mix m;
        m.files = MakeMix();
        double t = qzbench::MonotonicSeconds();
        for (File& f : m.files) {
            f.ours.resize(CompressedBlockBound(f.data.size()));
            const int64_t n = EncodeCompressedBlock(f.data.data(), f.data.size(), f.ours.data());
            if (n < 0) return m;
            f.ours.resize(static_cast<size_t>(n));
        }
        m.oursEncodeSeconds = qzbench::MonotonicSeconds() - t;
        t = qzbench::MonotonicSeconds();
        for (File& f : m.files) {
            uLongf n = compressBound(static_cast<uLong>(f.data.size()));
            f.zlib.resize(n);
            if (compress2(f.zlib.data(), &n, f.data.data(), static_cast<uLong>(f.data.size()), 6) != Z_OK) return m;
            f.zlib.resize(n);
        }
        m.zlibEncodeSeconds = qzbench::MonotonicSeconds() - t;
        m.output.assign(kMixBytes, 0);  // touched once, so no run pays for fresh pages
        // Both decoders must give the files back before they are timed.
        for (const File& f : m.files) {
            if (DecodeCompressedBlockChecked(f.ours.data(), f.ours.size(), m.output.data(), m.output.size()) !=
                    static_cast<int64_t>(f.data.size()) ||
                std::memcmp(m.output.data(), f.data.data(), f.data.size()) != 0) {
                std::fprintf(stderr, "our block does not decode to its file\n");
                return m;
            }
            uLongf n = static_cast<uLongf>(m.output.size());
            if (uncompress(m.output.data(), &n, f.zlib.data(), static_cast<uLong>(f.zlib.size())) != Z_OK ||
                n != f.data.size() || std::memcmp(m.output.data(), f.data.data(), f.data.size()) != 0) {
                std::fprintf(stderr, "the zlib stream does not inflate to its file\n");
                return m;
            }
        }
        m.ok = true;
        return m;
    }();
    return mix;
}

bool Selected(const File& f, int kind) { return kind == KindAll || f.kind == kind; }

size_t DecodedBytes(int kind)
{
    size_t n = 0;
    for (const File& f : TheMix().files) n += Selected(f, kind) ? f.data.size() : 0;
    return n;
}

// Every selected file is decoded to its place in the output buffer, as if into the buffers
// of open entry streams.
void Ours(benchmark::State& state)
{
    Mix& mix = TheMix();
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        unsigned char* out = mix.output.data();
        for (const File& f : mix.files) {
            if (!Selected(f, kind)) continue;
            if (DecodeCompressedBlockChecked(f.ours.data(), f.ours.size(), out, f.data.size()) < 0) {
                state.SkipWithError("decode failed");
                return;
            }
            out += f.data.size();
        }
        benchmark::DoNotOptimize(mix.output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DecodedBytes(kind)));
}

void Inflate(benchmark::State& state)
{
    Mix& mix = TheMix();
    const int kind = static_cast<int>(state.range(0));
    z_stream z{};
    inflateInit(&z);
    for (auto _ : state) {
        unsigned char* out = mix.output.data();
        for (const File& f : mix.files) {
            if (!Selected(f, kind)) continue;
            inflateReset(&z);
            z.next_in = const_cast<Bytef*>(f.zlib.data());
            z.avail_in = static_cast<uInt>(f.zlib.size());
            z.next_out = out;
            z.avail_out = static_cast<uInt>(f.data.size());
            if (inflate(&z, Z_FINISH) != Z_STREAM_END) {
                state.SkipWithError("inflate failed");
                inflateEnd(&z);
                return;
            }
            out += f.data.size();
        }
        benchmark::DoNotOptimize(mix.output.data());
    }
    inflateEnd(&z);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DecodedBytes(kind)));
}

void Memcpy(benchmark::State& state)
{
    Mix& mix = TheMix();
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        unsigned char* out = mix.output.data();
        for (const File& f : mix.files) {
            if (!Selected(f, kind)) continue;
            std::memcpy(out, f.data.data(), f.data.size());
            out += f.data.size();
        }
        benchmark::DoNotOptimize(mix.output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DecodedBytes(kind)));
}

BENCHMARK(Ours)->Name("ArchiveDecode/Ours")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Inflate)->Name("ArchiveDecode/Inflate")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Name("ArchiveDecode/Memcpy")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Mix& mix = TheMix();
    if (!mix.ok) {
        std::fprintf(stderr, "could not make and encode the mix\n");
        return 1;
    }
    std::printf("Mix: %zu files, %zu bytes\n", mix.files.size(), DecodedBytes(KindAll));
    std::printf("%-10s %12s %12s %12s %8s %8s\n", "kind", "bytes", "ours", "zlib -6", "ours", "zlib");
    for (int kind = 0; kind < 4; ++kind) {
        size_t raw = 0, ours = 0, zlib = 0;
        for (const File& f : mix.files) {
            if (!Selected(f, kind)) continue;
            raw += f.data.size();
            ours += f.ours.size();
            zlib += f.zlib.size();
        }
        std::printf("%-10s %12zu %12zu %12zu %7.1f%% %7.1f%%\n", kKindNames[kind], raw, ours, zlib,
                    100.0 * ours / raw, 100.0 * zlib / raw);
    }
    std::printf("Encode of the whole mix: ours %.2f s (%.1f MB/s), zlib -6 %.2f s (%.1f MB/s)\n\n",
                mix.oursEncodeSeconds, kMixBytes / 1e6 / mix.oursEncodeSeconds, mix.zlibEncodeSeconds,
                kMixBytes / 1e6 / mix.zlibEncodeSeconds);

    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Cpu, "ms");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nInflate's time over ours (above 1.000: ours is that many times faster):\n");
    for (int kind = 0; kind < 4; ++kind) {
        const std::string arg = "/" + std::to_string(kind);
        reporter.PrintRatio(std::string("inflate / ours, ") + kKindNames[kind], "ArchiveDecode/Inflate" + arg,
                            "ArchiveDecode/Ours" + arg);
    }
    std::printf("\nOur time over memcpy's:\n");
    for (int kind = 0; kind < 4; ++kind) {
        const std::string arg = "/" + std::to_string(kind);
        reporter.PrintRatio(std::string("ours / memcpy, ") + kKindNames[kind], "ArchiveDecode/Ours" + arg,
                            "ArchiveDecode/Memcpy" + arg);
    }
    benchmark::Shutdown();
    return 0;
}
