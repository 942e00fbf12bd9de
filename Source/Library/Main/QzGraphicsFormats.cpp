// The format table: one Direct3D format for every kind of texture, render target and depth
// buffer the engine makes, each the first candidate the device accepts, with the log lines
// that report the choice. Mandatory rows without a format fail the device creation.
#include <cstddef>

#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzScreen.h"

namespace {

using qzp::D3DFORMAT;

// Maps a format to the text the log prints; D3DFormatName searches it in order.
struct FormatName {
    D3DFORMAT format;
    const char* name;
};
// Formats absent from this list print as D3DFMT_UNKNOWN.
const FormatName kFormatNames[] = {
    {qzp::D3DFMT_R8G8B8, "D3DFMT_R8G8B8"},
    {qzp::D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"},
    {qzp::D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"},
    {qzp::D3DFMT_R5G6B5, "D3DFMT_R5G6B5"},
    {qzp::D3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5"},
    {qzp::D3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5"},
    {qzp::D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"},
    {qzp::D3DFMT_A16B16G16R16, "D3DFMT_A16B16G16R16"},
    {qzp::D3DFMT_A16B16G16R16F, "D3DFMT_A16B16G16R16F"},
    {qzp::D3DFMT_A32B32G32R32F, "D3DFMT_A32B32G32R32F"},
    {qzp::D3DFMT_L8, "D3DFMT_L8"},
    {qzp::D3DFMT_A8L8, "D3DFMT_A8L8"},
    {qzp::D3DFMT_L16, "D3DFMT_L16"},
    {qzp::D3DFMT_G16R16, "D3DFMT_G16R16"},
    {qzp::D3DFMT_R16F, "D3DFMT_R16F"},
    {qzp::D3DFMT_G16R16F, "D3DFMT_G16R16F"},
    {qzp::D3DFMT_R32F, "D3DFMT_R32F"},
    {qzp::D3DFMT_G32R32F, "D3DFMT_G32R32F"},
    {qzp::D3DFMT_V8U8, "D3DFMT_V8U8"},
    {qzp::D3DFMT_DXT1, "D3DFMT_DXT1"},
    {qzp::D3DFMT_DXT2, "D3DFMT_DXT2"},
    {qzp::D3DFMT_DXT3, "D3DFMT_DXT3"},
    {qzp::D3DFMT_DXT4, "D3DFMT_DXT4"},
    {qzp::D3DFMT_DXT5, "D3DFMT_DXT5"},
    {qzp::D3DFMT_D16, "D3DFMT_D16"},
    {qzp::D3DFMT_D24X8, "D3DFMT_D24X8"},
    {qzp::D3DFMT_D32, "D3DFMT_D32"},
};

// How a row ends when no candidate passes.
enum Missing { kFail, kCopyRow, kEmpty };

// One row of the table. Its candidates are tried in order, and missing decides what happens when
// none passes.
struct FormatRowRule {
    int row;
    int usage;                  // 0 texture, 1 render target
    D3DFORMAT candidates[4];    // 0 ends the list
    Missing missing;
    // Read only for kCopyRow rows. The copied row must come earlier in kRules, since its format is
    // read when this rule runs; kFormatColor32, for example, copies kFormatColor16, the first
    // rule.
    int copyRow;
    const char* missingText;    // logged when nothing passed (fail and empty rows)
    const char* chosenText;     // logged with the chosen format's name
};

// Processed in this order, after the depth row. The five kFail rows end the whole table when they
// find nothing. Copy rows borrow an earlier row's format, and render-target rows may stay 0.
// kFormatTarget16 lists no candidates here; ChooseFormatTable fills them from the back buffer
// format.
const FormatRowRule kRules[] = {
    {kFormatColor16, 0, {qzp::D3DFMT_R5G6B5, qzp::D3DFMT_X1R5G5B5}, kFail, 0,
     "使用できる 16bit カラーフォーマットが見つかりませんでした\n", "16bit カラーフォーマットは %s です"},
    {kFormatColor32, 0, {qzp::D3DFMT_X8R8G8B8}, kCopyRow, kFormatColor16, nullptr,
     "32bit カラーフォーマットは %s です"},
    {kFormatAlpha16, 0, {qzp::D3DFMT_A4R4G4B4, qzp::D3DFMT_A8R8G8B8}, kFail, 0,
     "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n",
     "アルファ付き 16bit カラーフォーマットは %s です"},
    {kFormatAlpha32, 0, {qzp::D3DFMT_A8R8G8B8, qzp::D3DFMT_A4R4G4B4}, kFail, 0,
     "使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n",
     "アルファ付き 32bit カラーフォーマットは %s です"},
    {kFormatAlphaTest16, 0, {qzp::D3DFMT_A1R5G5B5, qzp::D3DFMT_A8R8G8B8, qzp::D3DFMT_A4R4G4B4}, kFail, 0,
     "使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n",
     "アルファテスト用 16bit カラーフォーマットは %s です"},
    {kFormatAlphaTest32, 0, {qzp::D3DFMT_A8R8G8B8, qzp::D3DFMT_A1R5G5B5, qzp::D3DFMT_A4R4G4B4}, kFail, 0,
     "使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n",
     "アルファテスト用 32bit カラーフォーマットは %s です"},
    {kFormatCompressed1, 0, {qzp::D3DFMT_DXT1}, kCopyRow, kFormatAlphaTest16, nullptr, nullptr},
    {kFormatCompressed2, 0, {qzp::D3DFMT_DXT2}, kCopyRow, kFormatAlpha32, nullptr, nullptr},
    {kFormatCompressed3, 0, {qzp::D3DFMT_DXT3}, kCopyRow, kFormatAlpha32, nullptr, nullptr},
    {kFormatCompressed4, 0, {qzp::D3DFMT_DXT4}, kCopyRow, kFormatAlpha32, nullptr, nullptr},
    {kFormatCompressed5, 0, {qzp::D3DFMT_DXT5}, kCopyRow, kFormatAlpha32, nullptr, nullptr},
    {kFormatTarget16, 1, {0}, kEmpty, 0, "使用できる描画用 16bit カラーフォーマットがありませんでした\n",
     "描画用 16bit カラーフォーマットは %s です"},
    {kFormatTarget32, 1, {qzp::D3DFMT_X8R8G8B8, qzp::D3DFMT_R5G6B5, qzp::D3DFMT_X1R5G5B5}, kEmpty, 0,
     "使用できる描画用 32bit カラーフォーマットがありませんでした\n", "描画用 32bit カラーフォーマットは %s です"},
    {kFormatTargetAlpha32, 1, {qzp::D3DFMT_A8R8G8B8, qzp::D3DFMT_A4R4G4B4}, kEmpty, 0,
     "使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n",
     "描画用アルファ付き 32bit カラーフォーマットは %s です"},
    {kFormatTargetAbgr16i, 1, {qzp::D3DFMT_A16B16G16R16}, kEmpty, 0,
     "使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n",
     "描画用ABGR整数16ビット型カラーフォーマットは %s です"},
    {kFormatTargetAbgr16f, 1, {qzp::D3DFMT_A16B16G16R16F}, kEmpty, 0,
     "使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     "描画用ABGR浮動小数点16ビット型カラーフォーマットは %s です"},
    {kFormatTargetAbgr32f, 1, {qzp::D3DFMT_A32B32G32R32F, qzp::D3DFMT_A16B16G16R16F}, kEmpty, 0,
     "使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     "描画用ABGR浮動小数点32ビット型カラーフォーマットは %s です"},
    {kFormatTarget1ch8i, 1, {qzp::D3DFMT_L8, qzp::D3DFMT_A8L8, qzp::D3DFMT_A8R8G8B8}, kEmpty, 0,
     "使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
     "描画用１チャンネル整数8ビット型カラーフォーマットは %s です"},
    {kFormatTarget1ch16i, 1, {qzp::D3DFMT_L16, qzp::D3DFMT_G16R16, qzp::D3DFMT_A16B16G16R16}, kEmpty, 0,
     "使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
     "描画用１チャンネル整数16ビット型カラーフォーマットは %s です"},
    {kFormatTarget1ch16f, 1,
     {qzp::D3DFMT_R16F, qzp::D3DFMT_G16R16F, qzp::D3DFMT_A16B16G16R16F, qzp::D3DFMT_A32B32G32R32F}, kEmpty, 0,
     "使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     "描画用１チャンネル浮動小数点16ビット型カラーフォーマットは %s です"},
    {kFormatTarget1ch32f, 1,
     {qzp::D3DFMT_R32F, qzp::D3DFMT_G32R32F, qzp::D3DFMT_A32B32G32R32F, qzp::D3DFMT_A16B16G16R16F}, kEmpty, 0,
     "使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     "描画用１チャンネル浮動小数点32ビット型カラーフォーマットは %s です"},
    {kFormatTarget2ch8i, 1, {qzp::D3DFMT_V8U8, qzp::D3DFMT_A8R8G8B8}, kEmpty, 0,
     "使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
     "描画用２チャンネル整数8ビット型カラーフォーマットは %s です"},
    {kFormatTarget2ch16i, 1, {qzp::D3DFMT_G16R16, qzp::D3DFMT_A16B16G16R16}, kEmpty, 0,
     "使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
     "描画用２チャンネル整数16ビット型カラーフォーマットは %s です"},
    {kFormatTarget2ch16f, 1, {qzp::D3DFMT_G16R16F, qzp::D3DFMT_A16B16G16R16F, qzp::D3DFMT_A32B32G32R32F}, kEmpty,
     0, "使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
     "描画用２チャンネル浮動小数点16ビット型カラーフォーマットは %s です"},
    {kFormatTarget2ch32f, 1, {qzp::D3DFMT_G32R32F, qzp::D3DFMT_A32B32G32R32F, qzp::D3DFMT_A16B16G16R16F}, kEmpty,
     0, "使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
     "描画用２チャンネル浮動小数点32ビット型カラーフォーマットは %s です"},
};

bool Accepts(int usage, D3DFORMAT format)
{
    // Asks the chosen adapter's HAL device whether a texture of this format works with the back
    // buffer format as the display format. Usage 1 adds D3DUSAGE_RENDERTARGET. direct3D must be
    // set, which ChooseFormatTable checks.
    const qzp::DWORD usageBits = usage != 0 ? qzp::D3DUSAGE_RENDERTARGET : 0u;
    return g_device.direct3D->CheckDeviceFormat(ChosenAdapter(), qzp::D3DDEVTYPE_HAL, g_device.backBufferFormat,
                                                usageBits, qzp::D3DRTYPE_TEXTURE, format) == qzp::D3D_OK;
}

const char* CompressedName(int row)
{
    static const char* const kNames[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
    // Only for rows kFormatCompressed1 to kFormatCompressed5, which index 0 to 4 here.
    return kNames[row - kFormatCompressed1];
}

int ChooseDepthRow()
{
    // Tried smallest first. The first format the chosen adapter accepts, with the back buffer
    // format as both display and render-target format, wins.
    static const D3DFORMAT kDepth[] = {qzp::D3DFMT_D16, qzp::D3DFMT_D24X8, qzp::D3DFMT_D32};
    for (D3DFORMAT format : kDepth) {
        if (g_device.direct3D->CheckDepthStencilMatch(ChosenAdapter(), qzp::D3DDEVTYPE_HAL, g_device.backBufferFormat,
                                                      g_device.backBufferFormat, format) == qzp::D3D_OK) {
            g_device.formats[kFormatDepth] = format;
            LogAddFormatted("Ｚバッファのフォーマットは %s です", D3DFormatName(format));
            return 0;
        }
    }
    // With no match the row is 0 and ChooseFormatTable stops before any colour row.
    g_device.formats[kFormatDepth] = 0;
    return LogAdd("使用できる Zバッファフォーマットが見つかりませんでした\n");
}

}  // namespace

const char* D3DFormatName(D3DFORMAT format)
{
    for (const FormatName& entry : kFormatNames) {
        if (entry.format == format) return entry.name;
    }
    return "D3DFMT_UNKNOWN";
}

int ChooseFormatTable()
{
    if (g_device.direct3D == nullptr) return -1;
    // The depth row comes first, then each rule in kRules order. A kFail row returns at once and
    // leaves the rows after it untouched, so a negative result means the table is incomplete.
    if (ChooseDepthRow() < 0) return -1;
    for (const FormatRowRule& rule : kRules) {
        // Copied because the kFormatTarget16 rule gets its candidates rewritten below.
        D3DFORMAT candidates[4] = {rule.candidates[0], rule.candidates[1], rule.candidates[2], rule.candidates[3]};
        if (rule.row == kFormatTarget16) {
            // The back buffer's own 16-bit format first.
            const bool is565 = g_device.backBufferFormat == qzp::D3DFMT_R5G6B5;
            // The back buffer's own 16-bit layout comes first, then the other one, then X8R8G8B8.
            // An R5G6B5 back buffer tries R5G6B5, X1R5G5B5, X8R8G8B8; any other back buffer tries
            // X1R5G5B5 first.
            candidates[0] = is565 ? qzp::D3DFMT_R5G6B5 : qzp::D3DFMT_X1R5G5B5;
            candidates[1] = is565 ? qzp::D3DFMT_X1R5G5B5 : qzp::D3DFMT_R5G6B5;
            candidates[2] = qzp::D3DFMT_X8R8G8B8;
        }
        D3DFORMAT chosen = 0;
        // A 0 entry ends the list early; otherwise all four are tried.
        for (D3DFORMAT candidate : candidates) {
            if (candidate == 0) break;
            if (Accepts(rule.usage, candidate)) {
                chosen = candidate;
                break;
            }
        }
        const bool compressed = rule.row >= kFormatCompressed1 && rule.row <= kFormatCompressed5;
        if (chosen == 0) {
            switch (rule.missing) {
            case kFail:
                g_device.formats[rule.row] = 0;
                return LogAdd(rule.missingText);
            case kCopyRow:
                // The borrowed format stands in for the missing one; without DXT1, for example,
                // the first compressed row holds the 16-bit alpha-test format.
                g_device.formats[rule.row] = g_device.formats[rule.copyRow];
                break;
            case kEmpty:
                g_device.formats[rule.row] = 0;
                LogAdd(rule.missingText);
                break;
            }
        } else {
            g_device.formats[rule.row] = chosen;
        }
        // Compressed rows report whether the DXT format itself was accepted, even when a borrowed
        // format is stored.
        if (compressed) {
            if (chosen != 0) {
                LogAddFormatted("%s 圧縮テクスチャフォーマットは %s です", CompressedName(rule.row),
                                D3DFormatName(chosen));
            } else {
                LogAddFormatted("%s 圧縮テクスチャフォーマットは使えません", CompressedName(rule.row));
            }
        } else if (rule.chosenText != nullptr && g_device.formats[rule.row] != 0 &&
                   (chosen != 0 || rule.missing == kCopyRow)) {
            LogAddFormatted(rule.chosenText, D3DFormatName(g_device.formats[rule.row]));
        }
    }
    // The two screen rows are not in kRules. They repeat the 32-bit target and alpha-test rows
    // when the screen depth is 32, and the 16-bit ones for any other depth, including 0.
    // kFormatScreenTarget can therefore be 0 when that target row found nothing.
    const bool depth32 = g_screen.colorDepth == 32;
    g_device.formats[kFormatScreenTarget] = g_device.formats[depth32 ? kFormatTarget32 : kFormatTarget16];
    g_device.formats[kFormatScreenAlphaTest] = g_device.formats[depth32 ? kFormatAlphaTest32 : kFormatAlphaTest16];
    return 0;
}
