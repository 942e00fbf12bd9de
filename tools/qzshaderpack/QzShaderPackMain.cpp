// qz_shaderpack OUTPUT.qza KEY: writes the engine's shaders as files of an archive scrambled
// with KEY. Each file holds the rendering device's shader blob for the shader's name:
//   vs_base.vso, ps_base.pso              the built-in vertex and pixel shader
//   ps_nonetex_type<t>.pso                untextured 2D drawing, t = 0..3
//   ps_blend<b>_type<t>_igcolor<c>_igtalpha<a>.pso   textured 2D drawing, b, t = 0..3, c, a = 0..1
//   ps_mask_blend.pso                     mask drawing
// Run by the build; not installed.
#include <cstdio>
#include <string>
#include <vector>

#include "Direct3D/QzpD3DShaders.h"
#include "QzaWriter.h"

namespace {

bool AddShader(std::vector<QzaEntry>* entries, qzp::DWORD kind, const std::string& name, const char* extension)
{
    const std::vector<qzp::DWORD> blob = qzp::d3d::BuildShaderBlob(kind, name);
    if (blob.empty()) return false;
    QzaEntry entry;
    entry.path = name + extension;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(blob.data());
    entry.data.assign(bytes, bytes + blob.size() * sizeof(qzp::DWORD));
    entries->push_back(entry);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qz_shaderpack OUTPUT.qza KEY\n");
        return 2;
    }
    std::vector<QzaEntry> entries;
    bool ok = AddShader(&entries, qzp::d3d::kVertexShaderKind, "vs_base", ".vso") &&
              AddShader(&entries, qzp::d3d::kPixelShaderKind, "ps_base", ".pso");
    for (int type = 0; ok && type < 4; ++type) {
        ok = AddShader(&entries, qzp::d3d::kPixelShaderKind, "ps_nonetex_type" + std::to_string(type), ".pso");
    }
    for (int blend = 0; blend < 4; ++blend) {
        for (int type = 0; type < 4; ++type) {
            for (int color = 0; color < 2; ++color) {
                for (int alpha = 0; ok && alpha < 2; ++alpha) {
                    const std::string name = "ps_blend" + std::to_string(blend) + "_type" + std::to_string(type) +
                                             "_igcolor" + std::to_string(color) + "_igtalpha" +
                                             std::to_string(alpha);
                    ok = AddShader(&entries, qzp::d3d::kPixelShaderKind, name, ".pso");
                }
            }
        }
    }
    ok = ok && AddShader(&entries, qzp::d3d::kPixelShaderKind, "ps_mask_blend", ".pso");
    if (!ok) {
        std::fprintf(stderr, "qz_shaderpack: a shader name does not fit a blob\n");
        return 1;
    }
    QzaWriteOptions options;
    options.keyString = argv[2];
    std::vector<unsigned char> archive;
    std::string error;
    if (!WriteQzaArchive(entries, options, &archive, &error)) {
        std::fprintf(stderr, "qz_shaderpack: %s\n", error.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "qz_shaderpack: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(archive.data(), 1, archive.size(), out) == archive.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "qz_shaderpack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
