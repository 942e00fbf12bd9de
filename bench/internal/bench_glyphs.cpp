// First-time glyph rasterising: the platform's GetGlyphOutlineA against FreeType itself.
//
//   Glyphs/Gdi/<set>/<px>        a fresh font each iteration (CreateFontA, a memory context,
//                                SelectObject), then for every glyph of the set the size
//                                query and the GGO_GRAY8_BITMAP fetch, as the engine's glyph
//                                cache asks for them; the context and the font are released
//   Glyphs/FreeType/<set>/<px>   the same face opened once, a fresh FT_Size each iteration,
//                                FT_Load_Char + FT_Render_Glyph of the same glyphs
//
// Sets: 0 = 62 Latin letters and digits (DejaVu Sans), 1 = 94 kanji (IPAGothic, the first
// row of the level-1 kanji, Shift-JIS 0x889F..0x88FC). Sizes 20 and 40 px (em height).
// At the end the program prints Gdi / FreeType per set and size (CPU time). On a busy
// machine ask for repetitions:
//   bench_glyphs --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <cstdio>
#include <string>
#include <vector>

#include "Gdi/QzpFont.h"
#include "Gdi/QzpFontFaces.h"
#include "QzBenchSupport.h"
#include "System/QzpTextConvert.h"

namespace {

struct GlyphSet {
    const char* face;  // Shift-JIS face name for CreateFontA, UTF-8 family for fontconfig
    qzp::BYTE charset;
    std::vector<qzp::UINT> codes;  // Shift-JIS codes as GetGlyphOutlineA takes them
    std::vector<FT_ULong> unicode;  // the same characters for FT_Load_Char
};

std::vector<GlyphSet> MakeSets()
{
    std::vector<GlyphSet> sets(2);
    sets[0].face = "DejaVu Sans";
    sets[0].charset = qzp::ANSI_CHARSET;
    const std::string latin = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (char c : latin) {
        sets[0].codes.push_back(static_cast<unsigned char>(c));
        sets[0].unicode.push_back(static_cast<unsigned char>(c));
    }
    sets[1].face = "IPAGothic";
    sets[1].charset = qzp::SHIFTJIS_CHARSET;
    for (qzp::UINT trail = 0x9F; trail <= 0xFC; ++trail) {
        const qzp::UINT code = 0x8800 | trail;
        const std::string bytes{static_cast<char>(0x88), static_cast<char>(trail)};
        const std::string wide = qzp::ConvertText("UTF-32LE", "CP932", bytes);
        FT_ULong cp = 0;
        for (int i = 3; i >= 0 && wide.size() == 4; --i) cp = cp << 8 | static_cast<unsigned char>(wide[i]);
        sets[1].codes.push_back(code);
        sets[1].unicode.push_back(cp);
    }
    return sets;
}

const std::vector<GlyphSet>& Sets()
{
    static const std::vector<GlyphSet> sets = MakeSets();
    return sets;
}

void GdiGlyphs(benchmark::State& state)
{
    const GlyphSet& set = Sets()[state.range(0)];
    const int px = static_cast<int>(state.range(1));
    const qzp::MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    std::vector<qzp::BYTE> buffer;
    for (auto _ : state) {
        qzp::HFONT font = qzp::CreateFontA(-px, 0, 0, 0, qzp::FW_NORMAL, 0, 0, 0, set.charset, 0, 0,
                                           qzp::NONANTIALIASED_QUALITY, qzp::FIXED_PITCH, set.face);
        qzp::HDC dc = qzp::CreateCompatibleDC(nullptr);
        if (font == nullptr || dc == nullptr || qzp::SelectObject(dc, font) == nullptr) {
            state.SkipWithError("no font");
            break;
        }
        for (qzp::UINT code : set.codes) {
            qzp::GLYPHMETRICS gm;
            const qzp::DWORD bytes = qzp::GetGlyphOutlineA(dc, code, qzp::GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
            if (bytes == qzp::GDI_ERROR) continue;
            if (buffer.size() < bytes) buffer.resize(bytes);
            if (bytes > 0) qzp::GetGlyphOutlineA(dc, code, qzp::GGO_GRAY8_BITMAP, &gm, bytes, buffer.data(), &identity);
            benchmark::DoNotOptimize(buffer.data());
        }
        qzp::DeleteDC(dc);
        qzp::DeleteFontObject(font);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * set.codes.size());
}

void FreeTypeGlyphs(benchmark::State& state)
{
    const GlyphSet& set = Sets()[state.range(0)];
    const int px = static_cast<int>(state.range(1));
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face the font layer picks for the name, read by FreeType directly.
    qzp::fontfaces::FaceChoice choice;
    if (FT_Init_FreeType(&library) != 0 || !qzp::fontfaces::ChooseFace(set.face, false, false, false, &choice) ||
        FT_New_Face(library, choice.file.c_str(), choice.index, &face) != 0) {
        state.SkipWithError("no face");
        return;
    }
    for (auto _ : state) {
        FT_Size size = nullptr;
        FT_New_Size(face, &size);
        FT_Activate_Size(size);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
        for (FT_ULong cp : set.unicode) {
            if (FT_Load_Char(face, cp, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) continue;
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
        FT_Done_Size(size);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * set.codes.size());
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int set : {0, 1}) {
        for (int px : {20, 40}) b->Args({set, px});
    }
}

BENCHMARK(GdiGlyphs)->Name("Glyphs/Gdi")->Apply(Args);
BENCHMARK(FreeTypeGlyphs)->Name("Glyphs/FreeType")->Apply(Args);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Cpu, "us");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios, GetGlyphOutlineA GGO_GRAY8 / FreeType load+render (aim: 1.2 or less):\n");
    const char* names[] = {"Latin", "kanji"};
    for (int set : {0, 1}) {
        for (int px : {20, 40}) {
            const std::string args = std::to_string(set) + "/" + std::to_string(px);
            reporter.PrintRatio(std::string(names[set]) + " at " + std::to_string(px) + " px",
                                "Glyphs/Gdi/" + args, "Glyphs/FreeType/" + args);
        }
    }
    benchmark::Shutdown();
    return 0;
}
