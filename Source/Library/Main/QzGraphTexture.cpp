// The textures of graphics: the kind key and the format it selects, cutting a picture into
// textures no larger than the device allows, making and releasing the device objects, the
// per-graphic tile list, and converting pictures into the texture format.
#include <cstring>

#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzMemory.h"
#include "QzScreen.h"

namespace {

// Size of the per-axis piece arrays in SetupGraphTextures, and the most pieces SplitTextureAxis
// may write.
constexpr int kMaxAxisPieces = 64;

// The compressed rows are contiguous in the format table, 1 to 5 in order, as
// ChooseGraphFormatRow's mapping relies on.
bool IsCompressedRow(int row) { return row >= kFormatCompressed1 && row <= kFormatCompressed5; }

qzp::D3DCAPS9 CurrentCaps()
{
    // Without a device the caps stay zeroed, so TextureCaps shows no square-only limit.
    qzp::D3DCAPS9 caps{};
    if (g_device.device != nullptr) g_device.device->GetDeviceCaps(&caps);
    return caps;
}

// The largest texture side a graphic may use.
int MaxTextureSide(const GraphCreateParams* params)
{
    // Falls back to 256 when the device size is unknown. A user limit is rounded by
    // PowerOfTwoAtLeast and can only lower the side, never raise it.
    int device = g_device.maxTextureSize > 0 ? g_device.maxTextureSize : 256;
    if (params != nullptr && params->maxTextureSize > 0) {
        const int user = PowerOfTwoAtLeast(params->maxTextureSize);
        if (user < device) device = user;
    }
    return device;
}

// Copies column `from` to column `to` (and rows likewise) inside a locked texture, so that
// filtering at the used area's edge reads the edge pixels again.
void CopyTexel(unsigned char* bits, int pitch, int bytes, int fromX, int fromY, int toX, int toY)
{
    // Copies one texel of `bytes` bytes; both positions must lie inside the locked area.
    std::memcpy(bits + toY * pitch + toX * bytes, bits + fromY * pitch + fromX * bytes, static_cast<size_t>(bytes));
}

// Fills `level` (width w, height h) from the level above it (2w x 2h, clamped) by averaging
// 2x2 blocks.
void MakeMipLevel(const unsigned char* upper, int upperPitch, int upperWidth, int upperHeight, unsigned char* lower,
                  int lowerPitch, int lowerWidth, int lowerHeight, const PixelFormat* format)
{
    // The read lambda clamps coordinates to the upper level, so an odd or one-texel-wide upper
    // level repeats its last row or column.
    const int bytes = format->bytesPerPixel;
    auto read = [&](int x, int y) {
        if (x >= upperWidth) x = upperWidth - 1;
        if (y >= upperHeight) y = upperHeight - 1;
        uint32_t value = 0;
        std::memcpy(&value, upper + y * upperPitch + x * bytes, static_cast<size_t>(bytes));
        return value;
    };
    for (int y = 0; y < lowerHeight; ++y) {
        for (int x = 0; x < lowerWidth; ++x) {
            int sum[4] = {0, 0, 0, 0};
            // k & 1 picks the right column and k >> 1 the lower row of the 2x2 block.
            for (int k = 0; k < 4; ++k) {
                int r = 0, g = 0, b = 0, a = 0;
                DecodeColor(format, read(x * 2 + (k & 1), y * 2 + (k >> 1)), &r, &g, &b, &a);
                sum[0] += r;
                sum[1] += g;
                sum[2] += b;
                sum[3] += a;
            }
            // Rounded average per channel. For example, sums 1+2+2+2 = 7 give (7 + 2) / 4 = 2.
            const uint32_t value = EncodeColor(format, (sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4,
                                               (sum[3] + 2) / 4);
            std::memcpy(lower + y * lowerPitch + x * bytes, &value, static_cast<size_t>(bytes));
        }
    }
}

// The rectangle `r` of a tile widened to whole blocks of its lowest level (2^(levels - 1)
// texels a side): every texel the lower levels average into the texels `r` touches. Kept
// inside the tile's used part and the part `limit` the picture covers.
ImageRect WidenToLevelBlocks(const ImageRect& r, int levels, int usedWidth, int usedHeight, const ImageRect& limit)
{
    // The step is 2^(levels - 1), capped at 2^15. With 3 levels the step is 4, so r {5,6,9,7}
    // widens to {4,4,12,8} before clipping to the used part and the picture.
    const int step = 1 << (levels - 1 < 15 ? levels - 1 : 15);
    ImageRect w{r.left / step * step, r.top / step * step, (r.right + step - 1) / step * step,
                (r.bottom + step - 1) / step * step};
    if (w.right > usedWidth) w.right = usedWidth;
    if (w.bottom > usedHeight) w.bottom = usedHeight;
    if (w.left < limit.left) w.left = limit.left;
    if (w.top < limit.top) w.top = limit.top;
    if (w.right > limit.right) w.right = limit.right;
    if (w.bottom > limit.bottom) w.bottom = limit.bottom;
    return w;
}

// Copies the rectangle `r` of level 0 from a system-memory texture into a device texture of
// the same size, and at each lower level the texels whose blocks `r` touches. 0 or -1.
int CopyLevelRects(qzp::IDirect3DDevice9* device, qzp::IDirect3DTexture9* from, qzp::IDirect3DTexture9* to,
                   const ImageRect& r, int levels, int width, int height)
{
    // Stops at the first failing level and returns -1; levels already copied stay copied.
    int result = 0;
    for (int level = 0; level < levels && result == 0; ++level) {
        // Each level is at least 1x1.
        const int lw = (width >> level) > 1 ? (width >> level) : 1, lh = (height >> level) > 1 ? (height >> level) : 1;
        const int span = (1 << level) - 1;
        // Left and top are shifted down, right and bottom rounded up. With r {5,0,9,3} at level 2
        // (span 3) the rect is {1,0,3,1}.
        qzp::RECT rect{r.left >> level, r.top >> level, (r.right + span) >> level, (r.bottom + span) >> level};
        if (rect.right > lw) rect.right = lw;
        if (rect.bottom > lh) rect.bottom = lh;
        qzp::IDirect3DSurface9* source = nullptr;
        qzp::IDirect3DSurface9* target = nullptr;
        const qzp::POINT point{rect.left, rect.top};
        // The calls short-circuit, so a failed GetSurfaceLevel skips the copy.
        if (from->GetSurfaceLevel(static_cast<qzp::UINT>(level), &source) != qzp::D3D_OK ||
            to->GetSurfaceLevel(static_cast<qzp::UINT>(level), &target) != qzp::D3D_OK ||
            device->UpdateSurface(source, &rect, target, &point) != qzp::D3D_OK) {
            result = -1;
        }
        // Both surface references are dropped every level, whether or not the copy succeeded.
        ReleaseObject(source);
        ReleaseObject(target);
    }
    return result;
}

}  // namespace

int SplitTextureAxis(int maximum, int length, int forcePow2, int* pieces, int maxPieces)
{
    // Returns how many pieces were written. It writes none when no room is given.
    if (maxPieces < 1) return 0;
    // When the device takes non-power-of-two sizes and nothing forces powers of two, a length that
    // fits is one exact piece.
    if (forcePow2 == 0 && (g_device.pow2Required == 0 || g_device.nonPow2Conditional != 0) && length <= maximum) {
        pieces[0] = length;
        return 1;
    }
    if (length <= 1) {
        pieces[0] = 1;
        return 1;
    }
    // Halves maximum until it is no larger than length.
    int e = maximum;
    while (e > 1 && e > length) e /= 2;
    // If one doubled piece still fits, a single piece covers the axis. With maximum 1024 and
    // length 300, e is 256 and the piece is 512.
    if (2 * e <= maximum) {
        pieces[0] = e == length ? e : 2 * e;
        return 1;
    }
    // Otherwise pieces of e are taken greedily, and e shrinks as the remainder drops below it. The
    // pieces may cover more than length, never less, unless maxPieces runs out.
    int count = 0;
    for (;;) {
        if (count >= maxPieces) break;
        pieces[count++] = e;
        length -= e;
        if (length <= 0) break;
        // A remainder above three quarters of e is covered by doubling the piece just written.
        // With e 64 and 113 left, the piece becomes 128.
        if (length > 3 * e / 4 && e < maximum) {
            pieces[count - 1] = 2 * e;
            break;
        }
        while (length < e && e > 1) e /= 2;
    }
    // Two equal trailing pieces become one of double size when that fits. With maximum 256, the
    // pieces 256,64,64 become 256,128.
    if (count >= 2 && pieces[count - 1] == pieces[count - 2] && pieces[count - 1] * 2 <= maximum) {
        pieces[count - 2] *= 2;
        --count;
    }
    return count;
}

int ChooseGraphFormatRow(const TextureKind& k)
{
    // Block formats 1 to 5 take the compressed rows in order.
    if (k.blockFormat >= 1 && k.blockFormat <= 5) return kFormatCompressed1 + k.blockFormat - 1;
    const int bits = k.channelBits;
    if (k.channelCount == 1) {
        // Per-channel bits decide, or total colorBits when channelBits is 0. For example, 0 bits
        // with colorBits 32 gives 32-bit float.
        if (k.floatChannels != 0) return (bits != 0 ? bits : k.colorBits) < 32 ? kFormatTarget1ch16f : kFormatTarget1ch32f;
        return (bits != 0 ? bits : k.colorBits) < 16 ? kFormatTarget1ch8i : kFormatTarget1ch16i;
    }
    if (k.channelCount == 2) {
        if (k.floatChannels != 0) {
            // For two channels, total colorBits is compared against twice the per-channel
            // threshold: 64 for float, 32 for integer.
            return (bits != 0 ? bits < 32 : k.colorBits < 64) ? kFormatTarget2ch16f : kFormatTarget2ch32f;
        }
        return (bits != 0 ? bits < 16 : k.colorBits < 32) ? kFormatTarget2ch8i : kFormatTarget2ch16i;
    }
    // Any other channel count, 0 included, takes the four-channel or ordinary colour rows.
    if (k.floatChannels != 0) {
        if (bits != 0) return bits < 32 ? kFormatTargetAbgr16f : kFormatTargetAbgr32f;
        return k.colorBits == 128 ? kFormatTargetAbgr32f : kFormatTargetAbgr16f;
    }
    if (bits > 8) return kFormatTargetAbgr16i;
    if (k.drawable != 0) {
        if (k.alpha != 0 || k.alphaTest != 0) return kFormatTargetAlpha32;
        // Drawable graphics without alpha choose between the 16-bit and 32-bit targets by
        // colorBits alone.
        return k.colorBits == 16 ? kFormatTarget16 : kFormatTarget32;
    }
    if (k.alpha != 0) return k.colorBits == 16 ? kFormatAlpha16 : kFormatAlpha32;
    if (k.alphaTest != 0) return k.colorBits == 16 ? kFormatAlphaTest16 : kFormatAlphaTest32;
    // Any colorBits other than 16 takes the 32-bit row.
    return k.colorBits == 16 ? kFormatColor16 : kFormatColor32;
}

int CreateGraphTextures(TextureSet* set)
{
    qzp::IDirect3DDevice9* device = g_device.device;
    if (device == nullptr) return -1;
    // A format entry of 0 means the device offered nothing for this row; the check below fails on
    // the first tile.
    const qzp::D3DFORMAT format = g_device.formats[set->formatRow];
    const bool drawable = set->kind.drawable != 0;
    // Managed pool only for non-drawable sets, and never when deviceEx is present.
    bool managed = set->kind.managed != 0 && !drawable;
    if (g_device.deviceEx != nullptr) managed = false;
    for (int i = 0; i < set->tileCount; ++i) {
        TextureTile& tile = set->tiles[i];
        if (format == 0) {
            return LogAdd("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
        }
        // Tiles that already hold a texture are kept. Shared sets and sets remade after a partial
        // failure are only completed.
        if (tile.texture != nullptr) continue;
        // Leftover surfaces from an earlier failed attempt are released before being made again.
        ReleaseObject(tile.depth);
        ReleaseObject(tile.multiSample);
        // A drawable graphic asked to multisample draws into a multisample surface of the
        // texture's size, resolved into the texture when drawing moves elsewhere; the device
        // may offer less than was asked, or nothing.
        int sampleType = 0, sampleQuality = 0;
        if (drawable && set->kind.multiSampleType > 0) {
            sampleType = set->kind.multiSampleType;
            sampleQuality = set->kind.multiSampleQuality;
            // May lower sampleType, or set it to 0, which skips the multisample surface.
            NegotiateMultiSample(format, GetWindowModeFlag(), &sampleType, &sampleQuality);
        }
        // The result is the LogAdd value of the first failure; tiles made before it stay made.
        if (sampleType > 0 &&
            device->CreateRenderTarget(static_cast<qzp::UINT>(tile.textureWidth),
                                       static_cast<qzp::UINT>(tile.textureHeight), format,
                                       static_cast<qzp::D3DMULTISAMPLE_TYPE>(sampleType),
                                       static_cast<qzp::DWORD>(sampleQuality), 0, &tile.multiSample,
                                       nullptr) != qzp::D3D_OK) {
            tile.multiSample = nullptr;
            return LogAdd("書き込み専用サーフェスの作成に失敗しました\n");
        }
        // The depth surface has the same sample type as the multisample surface, or none when not
        // multisampling.
        if (drawable && (sampleType > 0 || set->needsDepth != 0)) {
            if (device->CreateDepthStencilSurface(static_cast<qzp::UINT>(tile.textureWidth),
                                                  static_cast<qzp::UINT>(tile.textureHeight),
                                                  g_device.formats[kFormatDepth],
                                                  static_cast<qzp::D3DMULTISAMPLE_TYPE>(sampleType),
                                                  static_cast<qzp::DWORD>(sampleQuality), 0, &tile.depth,
                                                  nullptr) != qzp::D3D_OK) {
                tile.depth = nullptr;
                return LogAdd("書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
            }
        }
        const qzp::DWORD usage = drawable ? qzp::D3DUSAGE_RENDERTARGET : 0u;
        const qzp::D3DPOOL pool = managed ? qzp::D3DPOOL_MANAGED : qzp::D3DPOOL_DEFAULT;
        if (device->CreateTexture(static_cast<qzp::UINT>(tile.textureWidth), static_cast<qzp::UINT>(tile.textureHeight),
                                  static_cast<qzp::UINT>(set->mipLevels), usage, format, pool, &tile.texture,
                                  nullptr) != qzp::D3D_OK) {
            tile.texture = nullptr;
            return LogAdd("テクスチャの作成に失敗しました\n");
        }
        // Level 0's surface is kept per tile and released with the texture.
        if (tile.texture->GetSurfaceLevel(0, &tile.surface) != qzp::D3D_OK) {
            tile.surface = nullptr;
            return LogAdd("テクスチャのサーフェスアドレスの取得に失敗しました\n");
        }
        // New drawable textures and multisample surfaces start cleared to 0.
        if (drawable) device->ColorFill(tile.surface, nullptr, 0);
        if (tile.multiSample != nullptr) device->ColorFill(tile.multiSample, nullptr, 0);
    }
    return 0;
}

void ReleaseTextureSetObjects(TextureSet* set)
{
    // Surfaces are released before their textures. Tile geometry and any software image stay, so
    // CreateGraphTextures can remake the same tiles.
    for (int i = 0; i < set->tileCount; ++i) {
        TextureTile& tile = set->tiles[i];
        ReleaseObject(tile.multiSample);
        ReleaseObject(tile.depth);
        ReleaseObject(tile.surface);
        ReleaseObject(tile.texture);
    }
}

int SetupGraphTextures(GraphRecord* graph, const GraphCreateParams* params, int width, int height, int alpha,
                       int blockFormat)
{
    TextureKind k{};
    // With the hardware inactive, the graphic is a memory image instead of textures.
    const bool software = g_device.hardwareActive == 0;
    k.hardware = software ? 0 : 1;
    k.software = software ? 1 : 0;
    k.drawable = params->drawable != 0 ? 1 : 0;
    // Alpha comes from the picture, or from a drawable graphic that asks for it.
    k.alpha = alpha != 0 || (k.drawable != 0 && params->drawableAlpha != 0) ? 1 : 0;
    k.managed = params->unmanaged == 0 ? 1 : 0;
    k.blockFormat = static_cast<unsigned char>(blockFormat);
    k.alphaTest = params->alphaTest != 0 ? 1 : 0;
    k.floatChannels = params->floatChannels != 0 ? 1 : 0;
    // An explicit depth wins; otherwise alpha forces 32 bits and anything else follows the screen.
    int colorBits = params->colorDepth != 0 ? params->colorDepth : (k.alpha != 0 ? 32 : GetScreenColorDepth());
    k.channelCount = static_cast<unsigned char>(k.drawable != 0 ? params->channelCount : 0);
    k.channelBits = static_cast<unsigned char>(params->channelBits);
    k.useTransColor = params->useTransColor != 0 ? 1 : 0;
    // Non-drawable only: 32-bit alpha replaces alpha test.
    if (k.drawable == 0 && params->force32BitAlpha != 0) {
        k.force32Alpha = 1;
        colorBits = 32;
        k.alpha = 1;
        k.alphaTest = 0;
    }
    // Values over 255 cannot fit the byte and are stored as 128.
    k.colorBits = static_cast<unsigned char>(colorBits > 255 ? 128 : colorBits);
    // Real alpha makes alpha test unnecessary.
    if (k.alpha != 0) k.alphaTest = 0;
    int levels = params->mipLevels;
    // -1 asks for the full chain, one level per halving until both sides reach 1. For example,
    // 300x100 gives 9 levels.
    if (levels == -1) {
        levels = 1;
        for (int w = width, h = height; w > 1 || h > 1; ++levels) {
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    if (levels < 1) levels = 1;
    // Drawable graphics have one level, are never managed, and carry the multisample request.
    if (k.drawable != 0) {
        levels = 1;
        k.managed = 0;
        k.multiSampleType = static_cast<unsigned char>(params->multiSampleType);
        k.multiSampleQuality = static_cast<unsigned char>(params->multiSampleQuality);
    }
    k.mipLevels = static_cast<unsigned char>(levels > 255 ? 255 : levels);
    const int row = ChooseGraphFormatRow(k);
    // Compressed textures get one level in the set, while k.mipLevels keeps the computed count.
    if (IsCompressedRow(row)) levels = 1;

    // Tile sizes: software mode keeps one image, so one "tile" of the whole size.
    int columns[kMaxAxisPieces], rows[kMaxAxisPieces];
    // Software mode keeps one image, so one "tile" of the whole size.
    int columnCount = 1, rowCount = 1;
    columns[0] = width;
    rows[0] = height;
    int squareSplit = 0;
    if (!software) {
        const int maximum = MaxTextureSide(params);
        // Non-drawable textures are always cut into power-of-two pieces; drawable ones may be
        // exact when the device allows.
        const int forcePow2 = k.drawable == 0 ? 1 : 0;
        columnCount = SplitTextureAxis(maximum, width, forcePow2, columns, kMaxAxisPieces);
        rowCount = SplitTextureAxis(maximum, height, forcePow2, rows, kMaxAxisPieces);
        squareSplit = (CurrentCaps().TextureCaps & qzp::D3DPTEXTURECAPS_SQUAREONLY) != 0 ? 1 : 0;
    }
    // Tiles in row order; a square-only device cuts each tile into squares of its shorter side.
    int tileCount = 0;
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            const int shorter = columns[c] < rows[r] ? columns[c] : rows[r];
            // Each piece is cut into (columns / shorter) x (rows / shorter) squares. For example,
            // a 512x128 piece becomes 4 squares of 128.
            tileCount += squareSplit != 0 ? (columns[c] / shorter) * (rows[r] / shorter) : 1;
        }
    }
    // One allocation holds the set followed by its tiles; tiles points just past the set.
    const size_t bytes = sizeof(TextureSet) + sizeof(TextureTile) * static_cast<size_t>(tileCount);
    auto* set = static_cast<TextureSet*>(QZ_CALLOC(bytes));
    if (set == nullptr) return LogAdd("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    set->tiles = reinterpret_cast<TextureTile*>(set + 1);
    // The set starts with a single reference, its creating graphic.
    set->refCount = 1;
    set->formatRow = row;
    set->kind = k;
    // Only the low 24 bits, the RGB part, are kept.
    set->transColor = params->transColor & 0xFFFFFFu;
    set->width = width;
    set->height = height;
    set->mipLevels = levels;
    set->needsDepth = k.drawable != 0 && params->drawableDepth != 0 ? 1 : 0;
    set->tileCount = tileCount;
    int index = 0, y = 0;
    // x and y accumulate piece sizes, so each tile's position is in picture coordinates, in row
    // order.
    for (int r = 0; r < rowCount; ++r) {
        int x = 0;
        for (int c = 0; c < columnCount; ++c) {
            const int shorter = columns[c] < rows[r] ? columns[c] : rows[r];
            const int across = squareSplit != 0 ? columns[c] / shorter : 1;
            const int down = squareSplit != 0 ? rows[r] / shorter : 1;
            const int tw = squareSplit != 0 ? shorter : columns[c];
            const int th = squareSplit != 0 ? shorter : rows[r];
            for (int j = 0; j < down; ++j) {
                for (int i = 0; i < across; ++i) {
                    TextureTile& tile = set->tiles[index++];
                    tile.x = x + i * tw;
                    tile.y = y + j * th;
                    tile.textureWidth = tw;
                    tile.textureHeight = th;
                    // The used part is the tile clipped to the picture. With width 300 and one 512
                    // piece, usedWidth is 300 and textureWidth 512.
                    tile.usedWidth = tw < width - tile.x ? tw : width - tile.x;
                    tile.usedHeight = th < height - tile.y ? th : height - tile.y;
                }
            }
            x += columns[c];
        }
        y += rows[r];
    }
    // A new graphic covers the whole set from its origin.
    graph->set = set;
    graph->width = width;
    graph->height = height;
    graph->imageX = graph->imageY = 0;
    graph->sourceX = graph->sourceY = 0;

    if (software) {
        const int type = GetScreenColorDepth() == 32 ? 1 : 0;
        uint32_t key = set->transColor;
        // On a 16-bit screen the RGB key is packed to 5-6-5. For example, 0xFF00FF becomes 31<<11
        // | 31 = 0xF81F.
        if (type == 0) key = ((key >> 19) & 0x1F) << 11 | ((key >> 10) & 0x3F) << 5 | ((key >> 3) & 0x1F);
        if (SetupMemImg(&set->softImage, width, height, -1, key, type, 0, k.alpha, 1, nullptr) != 0) {
            return LogAdd("ブレンド画像用メモリイメージの作成に失敗しました\n");
        }
        set->softImageValid = 1;
        // The graphic's own image is a view over the set's whole image.
        if (DeriveMemImg(&graph->softImage, &set->softImage, 0, 0, width, height) != 0) return -1;
        graph->softImageValid = 1;
        return 0;
    }
    // On failure the set stays attached to the graph with whichever tiles were made.
    if (CreateGraphTextures(set) != 0) return -1;
    return 0;
}

GraphRecord* BuildGraphTileList(GraphRecord* graph)
{
    TextureSet* set = graph->set;
    if (set == nullptr) return nullptr;
    // Software graphics draw from their memory image and have no tiles.
    if (set->softImageValid != 0) {
        graph->tileCount = 0;
        return graph;
    }
    const int gx = graph->imageX, gy = graph->imageY, gw = graph->width, gh = graph->height;
    int covered = 0;
    for (int i = 0; i < set->tileCount; ++i) {
        const TextureTile& t = set->tiles[i];
        // Counts tiles whose used part overlaps the graphic's rectangle in set coordinates.
        if (t.x < gx + gw && t.x + t.usedWidth > gx && t.y < gy + gh && t.y + t.usedHeight > gy) ++covered;
    }
    if (covered == 0) {
        LogAdd("テクスチャ描画情報の作成に失敗しました\n");
        return nullptr;
    }
    // When the inline space is too small, the record is grown to hold `covered` DrawTiles after
    // tileSpace.
    if (covered > kGraphInlineTiles || graph->header.recordSize < kGraphRecordBytes) {
        const int need = static_cast<int>(offsetof(GraphRecord, tileSpace) + sizeof(DrawTile) * static_cast<size_t>(covered));
        if (need > graph->header.recordSize) {
            const int handle = graph->header.handle;
            if (ResizeHandleRecord(handle, need) != 0) {
                LogAdd("画像描画情報格納用メモリの確保に失敗しました\n");
                return nullptr;
            }
            // Resizing may move the record, so it is fetched again by handle. Callers must use the
            // returned pointer.
            graph = reinterpret_cast<GraphRecord*>(GetHandleRecord(handle));
            if (graph == nullptr) return nullptr;
        }
    }
    DrawTile* tiles = GraphTiles(graph);
    // Height over width, used for the diagonal test below.
    const float ratio = static_cast<float>(gh) / static_cast<float>(gw);
    int n = 0;
    for (int i = 0; i < set->tileCount; ++i) {
        TextureTile& t = set->tiles[i];
        const int left = t.x > gx ? t.x : gx;
        const int top = t.y > gy ? t.y : gy;
        const int right = t.x + t.usedWidth < gx + gw ? t.x + t.usedWidth : gx + gw;
        const int bottom = t.y + t.usedHeight < gy + gh ? t.y + t.usedHeight : gy + gh;
        if (left >= right || top >= bottom) continue;
        DrawTile& d = tiles[n++];
        // x and y are relative to the graphic; u and v are texel offsets inside the tile.
        d.x = left - gx;
        d.y = top - gy;
        d.u = left - t.x;
        d.v = top - t.y;
        d.width = right - left;
        d.height = bottom - top;
        d.tile = &t;
        const float xs[2] = {static_cast<float>(d.x), static_cast<float>(d.x + d.width)};
        const float ys[2] = {static_cast<float>(d.y), static_cast<float>(d.y + d.height)};
        // Divided by the full texture size, not the used size, so a tile's used part maps below
        // 1.0 when the texture has spare texels.
        const float us[2] = {static_cast<float>(d.u) / static_cast<float>(t.textureWidth),
                             static_cast<float>(d.u + d.width) / static_cast<float>(t.textureWidth)};
        const float vs[2] = {static_cast<float>(d.v) / static_cast<float>(t.textureHeight),
                             static_cast<float>(d.v + d.height) / static_cast<float>(t.textureHeight)};
        // c & 1 selects the right edge and c >> 1 the bottom: top-left, top-right, bottom-left,
        // bottom-right.
        for (int c = 0; c < 4; ++c) {
            d.corners[c] = DrawCorner{xs[c & 1], ys[c >> 1], us[c & 1], vs[c >> 1]};
            // 1 when the corner is on or above the line from (0, gh) to (gw, 0). In a 100x50
            // graphic, corner (40,20) gives 20 <= 50 - 20, so 1.
            d.diagonal[c] = ys[c >> 1] <= static_cast<float>(gh) - xs[c & 1] * ratio ? 1 : 0;
        }
    }
    graph->tileCount = n;
    return graph;
}

int TransferImageToGraph(GraphRecord* graph, BASEIMAGE* image, BASEIMAGE* alphaImage, int srcX, int srcY,
                         int useTransColor)
{
    // The whole graphic, in graphic coordinates.
    const ImageRect whole{0, 0, graph->width, graph->height};
    return TransferImageAreaToGraph(graph, image, alphaImage, srcX, srcY, useTransColor, whole);
}

int TransferImageAreaToGraph(GraphRecord* graph, BASEIMAGE* image, BASEIMAGE* alphaImage, int srcX, int srcY,
                             int useTransColor, const ImageRect& area)
{
    TextureSet* set = graph->set;
    if (set == nullptr || image == nullptr || image->pixels == nullptr) return -1;
    if (alphaImage != nullptr && alphaImage->pixels == nullptr) alphaImage = nullptr;
    // The area is clipped to the graphic. An empty result transfers nothing and still returns 0.
    const ImageRect part{area.left > 0 ? area.left : 0, area.top > 0 ? area.top : 0,
                         area.right < graph->width ? area.right : graph->width,
                         area.bottom < graph->height ? area.bottom : graph->height};
    if (part.left >= part.right || part.top >= part.bottom) return 0;
    // Software graphics copy straight into the graphic's memory image, offset by srcX and srcY.
    if (set->softImageValid != 0) {
        return TransferBaseImageToMemImg(image, alphaImage, &graph->softImage, srcX + part.left, srcY + part.top,
                                         part.right - part.left, part.bottom - part.top, part.left, part.top,
                                         useTransColor) == 0
                   ? 0
                   : -1;
    }
    qzp::IDirect3DDevice9* device = g_device.device;
    if (device == nullptr) return -1;
    const qzp::D3DFORMAT code = g_device.formats[set->formatRow];
    if (IsCompressedRow(set->formatRow)) {
        if (image->format.blockFormat != set->kind.blockFormat) {
            return LogAdd("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
        }
        // Blocks are copied as they are, and only when one texture holds the whole picture.
        if (set->tileCount != 1 || set->tiles[0].texture == nullptr || srcX != 0 || srcY != 0) return -1;
        qzp::D3DLOCKED_RECT locked{};
        if (set->tiles[0].texture->LockRect(0, &locked, nullptr, 0) != qzp::D3D_OK) {
            return LogAdd("テクスチャのロックに失敗しました\n");
        }
        // Block format 1 uses 8-byte 4x4 blocks, the others 16. A 100x60 picture has 25x15 blocks.
        const int blockBytes = image->format.blockFormat == 1 ? 8 : 16;
        const int blocksAcross = (image->width + 3) / 4, blocksDown = (image->height + 3) / 4;
        const int textureAcross = (set->tiles[0].textureWidth + 3) / 4;
        const int textureDown = (set->tiles[0].textureHeight + 3) / 4;
        auto* out = static_cast<unsigned char*>(locked.pBits);
        const auto* in = static_cast<const unsigned char*>(image->pixels);
        // Copies block rows from the top-left, limited in each direction to the smaller of picture
        // and texture.
        for (int by = 0; by < blocksDown && by < textureDown; ++by) {
            const int across = blocksAcross < textureAcross ? blocksAcross : textureAcross;
            std::memcpy(out + by * locked.Pitch, in + by * blocksAcross * blockBytes,
                        static_cast<size_t>(across * blockBytes));
        }
        set->tiles[0].texture->UnlockRect(0);
        return 0;
    }
    const PixelFormat* format = D3DPixelFormat(code);
    if (format == nullptr) return -1;
    // Block-compressed inputs are decompressed first, because the path below converts pixels one
    // by one.
    if (image->format.blockFormat != 0 && DecompressBaseImage(image) != 0) return -1;
    if (alphaImage != nullptr && alphaImage->format.blockFormat != 0 && DecompressBaseImage(alphaImage) != 0) {
        return -1;
    }
    ConvertPixelsOptions options{};
    // The colour key applies only when the target has alpha bits and the graphic uses no real
    // alpha; keyed pixels are handed to ConvertPixels through the options.
    if (useTransColor != 0 && format->alphaBits != 0 && set->kind.alpha == 0) {
        options.colorKey = 1;
        options.keyRed = static_cast<int>((set->transColor >> 16) & 0xFF);
        options.keyGreen = static_cast<int>((set->transColor >> 8) & 0xFF);
        options.keyBlue = static_cast<int>(set->transColor & 0xFF);
    }
    const int bytes = format->bytesPerPixel;
    // Managed textures are written in place. Default-pool textures take the transfer through
    // system memory and receive the transferred rectangle alone, so that graphics sharing the
    // texture (the pieces of a divided picture, refilled one by one after a lost device) keep
    // their pixels: with one level through a kept system-memory surface; with more levels
    // through a system-memory texture where the lower levels are averaged, copied level by
    // level, each level receiving only the texels whose blocks the rectangle touches.
    const bool inPlace = set->kind.drawable == 0 && set->kind.managed != 0 && g_device.deviceEx == nullptr;
    const bool viaSurface = set->kind.drawable != 0 || (!inPlace && set->mipLevels <= 1);
    const int gx = graph->imageX, gy = graph->imageY;
    int result = 0;
    for (int i = 0; i < set->tileCount; ++i) {
        TextureTile& t = set->tiles[i];
        // The transfer area is shifted by the graphic's position in the set and clipped to this
        // tile's used part.
        const int left = t.x > gx + part.left ? t.x : gx + part.left;
        const int top = t.y > gy + part.top ? t.y : gy + part.top;
        const int right = t.x + t.usedWidth < gx + part.right ? t.x + t.usedWidth : gx + part.right;
        const int bottom = t.y + t.usedHeight < gy + part.bottom ? t.y + t.usedHeight : gy + part.bottom;
        if (left >= right || top >= bottom || t.texture == nullptr) continue;
        // The picture's rectangle for this tile, clipped to the picture.
        ImageRect source{left - gx + srcX, top - gy + srcY, right - gx + srcX, bottom - gy + srcY};
        if (source.right > image->width) source.right = image->width;
        if (source.bottom > image->height) source.bottom = image->height;
        if (source.left >= source.right || source.top >= source.bottom) continue;
        const int dstX = left - t.x, dstY = top - t.y;
        const int copiedRight = dstX + source.right - source.left, copiedBottom = dstY + source.bottom - source.top;
        // When the copy reaches the used edge and the texture has spare texels, the edge is
        // duplicated once. With used 300 of 512, column 300 repeats column 299.
        const bool padRight = copiedRight == t.usedWidth && t.usedWidth < t.textureWidth;
        const bool padBottom = copiedBottom == t.usedHeight && t.usedHeight < t.textureHeight;

        // Where the pixels are written: the texture itself (managed), a system-memory texture
        // (default pool, several levels) or a kept system-memory surface (drawable, or default
        // pool with one level).
        qzp::IDirect3DTexture9* staging = nullptr;
        qzp::IDirect3DSurface9* stagingSurface = nullptr;
        qzp::D3DLOCKED_RECT locked{};
        qzp::HRESULT hr = qzp::D3D_OK;
        if (inPlace) {
            hr = t.texture->LockRect(0, &locked, nullptr, 0);
        } else if (!viaSurface) {
            // May wait for a texture to come back. Null means creation failed or the window pump
            // asked to stop.
            staging = TakeStagingTexture(code, t.textureWidth, t.textureHeight, set->mipLevels);
            if (staging == nullptr) {
                result = LogAdd("画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
                continue;
            }
            hr = staging->LockRect(0, &locked, nullptr, 0);
        } else {
            // A kept surface of the tile's size; only the transfer's rectangle is copied out.
            stagingSurface = TakeStagingSurface(code, t.textureWidth, t.textureHeight);
            if (stagingSurface == nullptr) {
                result = LogAdd("描画可能テクスチャへの画像の転送に失敗しました\n");
                continue;
            }
            hr = stagingSurface->LockRect(&locked, nullptr, 0);
        }
        if (hr != qzp::D3D_OK) {
            result = LogAdd("テクスチャのロックに失敗しました\n");
            // Both functions ignore null, so whichever staging object was taken goes back.
            GiveBackStagingTexture(staging);
            GiveBackStagingSurface(stagingSurface);
            continue;
        }
        // The levels the texture really has: a tile smaller than the picture has a shorter chain.
        qzp::IDirect3DTexture9* levels = inPlace ? t.texture : staging;
        int levelCount = 1;
        if (levels != nullptr) {
            levelCount = static_cast<int>(levels->GetLevelCount());
            // Kept between 1 and the set's level count.
            if (levelCount > set->mipLevels) levelCount = set->mipLevels;
            if (levelCount < 1) levelCount = 1;
        }
        // The texels converted: the transferred rectangle, and in a system-memory texture also
        // the rest of the picture under the lower-level texels that rectangle touches, so that
        // those are averaged from the picture as when the whole tile is written.
        ImageRect fill{dstX, dstY, copiedRight, copiedBottom};
        if (staging != nullptr) {
            // Where picture column 0 and row 0 fall in this tile. With gx, srcX 0 and tile x 256,
            // it is -256.
            const int pictureLeft = gx - srcX - t.x, pictureTop = gy - srcY - t.y;
            fill = WidenToLevelBlocks(fill, levelCount, t.usedWidth, t.usedHeight,
                                      ImageRect{pictureLeft, pictureTop, pictureLeft + image->width,
                                                pictureTop + image->height});
        }
        // Maps the widened fill back into picture coordinates for ConvertPixels.
        const ImageRect fillSource{fill.left + t.x - gx + srcX, fill.top + t.y - gy + srcY,
                                   fill.right + t.x - gx + srcX, fill.bottom + t.y - gy + srcY};
        auto* bits = static_cast<unsigned char*>(locked.pBits);
        ConvertPixels(bits, locked.Pitch, format, image->pixels, image->pitch, &image->format,
                      alphaImage != nullptr ? alphaImage->pixels : nullptr, alphaImage != nullptr ? alphaImage->pitch : 0,
                      alphaImage != nullptr ? &alphaImage->format : nullptr, fill.left, fill.top, &fillSource,
                      &options);
        // The padding is worked out again for the widened fill, since the lower levels average
        // over it.
        const bool fillPadRight = fill.right == t.usedWidth && t.usedWidth < t.textureWidth;
        const bool fillPadBottom = fill.bottom == t.usedHeight && t.usedHeight < t.textureHeight;
        const int lastX = fill.right - 1, lastY = fill.bottom - 1;
        if (fillPadRight) {
            for (int y = fill.top; y <= lastY; ++y) CopyTexel(bits, locked.Pitch, bytes, lastX, y, lastX + 1, y);
        }
        if (fillPadBottom) {
            for (int x = fill.left; x <= lastX; ++x) CopyTexel(bits, locked.Pitch, bytes, x, lastY, x, lastY + 1);
        }
        if (fillPadRight && fillPadBottom) CopyTexel(bits, locked.Pitch, bytes, lastX, lastY, lastX + 1, lastY + 1);
        // Lower mip levels are averaged from the level above.
        if (levels != nullptr) {
            int w = t.textureWidth, h = t.textureHeight;
            const unsigned char* upper = bits;
            int upperPitch = locked.Pitch;
            int lockedLevel = 0;  // the lowest level locked so far
            // Each level is averaged from the one above in full. The previous level stays locked
            // until its lower level is written, then it is unlocked.
            for (int level = 1; level < levelCount; ++level) {
                const int lw = w > 1 ? w / 2 : 1, lh = h > 1 ? h / 2 : 1;
                qzp::D3DLOCKED_RECT lower{};
                if (levels->LockRect(static_cast<qzp::UINT>(level), &lower, nullptr, 0) != qzp::D3D_OK) {
                    result = LogAdd("テクスチャのロックに失敗しました\n");
                    break;
                }
                MakeMipLevel(upper, upperPitch, w, h, static_cast<unsigned char*>(lower.pBits), lower.Pitch, lw, lh,
                             format);
                if (lockedLevel > 0) levels->UnlockRect(static_cast<qzp::UINT>(lockedLevel));
                lockedLevel = level;
                upper = static_cast<const unsigned char*>(lower.pBits);
                upperPitch = lower.Pitch;
                w = lw;
                h = lh;
            }
            if (lockedLevel > 0) levels->UnlockRect(static_cast<qzp::UINT>(lockedLevel));
            // Level 0 stays locked throughout, because level 1 reads from it.
            levels->UnlockRect(0);
        } else {
            stagingSurface->UnlockRect();
        }
        const int padW = padRight ? 1 : 0, padH = padBottom ? 1 : 0;
        // Includes the duplicated edge column or row when the copy reached the used edge.
        const ImageRect copied{dstX, dstY, copiedRight + padW, copiedBottom + padH};
        // Only the touched texels of each level go to the device texture, so other graphics'
        // pixels in it are kept.
        if (staging != nullptr &&
            CopyLevelRects(device, staging, t.texture, copied, levelCount, t.textureWidth, t.textureHeight) != 0) {
            result = LogAdd("描画可能テクスチャへの画像の転送に失敗しました\n");
        }
        if (stagingSurface != nullptr) {
            const qzp::RECT rect{copied.left, copied.top, copied.right, copied.bottom};
            const qzp::POINT point{dstX, dstY};
            qzp::IDirect3DSurface9* target = t.surface;
            // Non-drawable textures have their level-0 surface fetched here and released below.
            // Drawable ones use the tile's kept surface.
            if (set->kind.drawable == 0 && t.texture->GetSurfaceLevel(0, &target) != qzp::D3D_OK) target = nullptr;
            if (target == nullptr || device->UpdateSurface(stagingSurface, &rect, target, &point) != qzp::D3D_OK) {
                result = LogAdd("描画可能テクスチャへの画像の転送に失敗しました\n");
            }
            // Drawing into the graphic goes to its multisample surface, which gets the picture too.
            if (t.multiSample != nullptr &&
                device->UpdateSurface(stagingSurface, &rect, t.multiSample, &point) != qzp::D3D_OK) {
                result = LogAdd("描画可能テクスチャへの画像の転送に失敗しました\n");
            }
            if (set->kind.drawable == 0) ReleaseObject(target);
        }
        // Staging objects go back after every tile. A failure on one tile is logged, result keeps
        // LogAdd's value, and the remaining tiles are still transferred.
        GiveBackStagingTexture(staging);
        GiveBackStagingSurface(stagingSurface);
    }
    return result;
}
