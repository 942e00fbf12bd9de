// Text drawn into images instead of the screen: into a software image, and into a BASEIMAGE
// whose pixel layout a software image can take over. Only fonts with the memory cache can do
// this; the layout and the pixels written are those of the software drawing mode's direct
// path (transparency on: pixels outside the glyphs are left alone).
#include "QzFont.h"
#include "QzLog.h"

namespace {

// The software image store a BASEIMAGE's pixels can be used as: 32-bit X8R8G8B8 or
// A8R8G8B8, or 16-bit R5G6B5. -1 for any other layout.
int StoreTypeOfFormat(const PixelFormat& f, int* type, int* alpha)
{
    if (f.blockFormat != 0 || f.isFloat != 0 || f.channelCount != 0) return -1;
    if (f.bytesPerPixel == 4 && f.redMask == 0xFF0000u && f.greenMask == 0xFF00u && f.blueMask == 0xFFu &&
        (f.alphaMask == 0 || f.alphaMask == 0xFF000000u)) {
        *type = 1;
        *alpha = f.alphaMask != 0 ? 1 : 0;
        return 0;
    }
    if (f.bytesPerPixel == 2 && f.redMask == 0xF800u && f.greenMask == 0x07E0u && f.blueMask == 0x001Fu &&
        f.alphaMask == 0) {
        *type = 0;
        *alpha = 0;
        return 0;
    }
    return -1;
}

// Clears the size outputs and checks the font: 0 for a memory-cache font, else -1 (an invalid
// handle is logged).
int CheckImageFont(int font, int* sizeX, int* sizeY)
{
    if (sizeX != nullptr) *sizeX = 0;
    if (sizeY != nullptr) *sizeY = 0;
    FontRecord* record = GetFontRecord(font);
    if (record == nullptr) return LogAdd("フォントハンドル値が異常です\n");
    return record->useTexture != 0 ? -1 : 0;
}

// The text into a software image of a colour layout, the font already checked.
int DrawTextIntoView(int x, int y, const char* text, unsigned int color, unsigned int edgeColor, MEMIMG* image,
                     const ImageRect* clip, int font, int vertical, int* sizeX, int* sizeY)
{
    if (IsValidMemImg(image) == 0 || image->body->type > 1 || image->body->paletteFlag != 0) return -1;
    if (text == nullptr || text[0] == '\0') return 0;
    ImageRect area{0, 0, image->width, image->height};
    if (clip != nullptr) {
        area.left = clip->left > 0 ? clip->left : 0;
        area.top = clip->top > 0 ? clip->top : 0;
        area.right = clip->right < image->width ? clip->right : image->width;
        area.bottom = clip->bottom < image->height ? clip->bottom : image->height;
    }
    const int result = RenderTextCoreLogging("テキストキャッシュの追加に失敗しました", 1, x, y, 0, 1.0, 1.0, text,
                                             color, image, &area, 1, font, edgeColor, -1, vertical, sizeX, sizeY);
    // The pixels changed under any tables a whole-image transfer built.
    image->body->runTableValid = 0;
    image->body->premultipliedValid = 0;
    return result < 0 ? -1 : 0;
}

}  // namespace

int DrawTextToSoftImage(int x, int y, const char* text, unsigned int color, unsigned int edgeColor, MEMIMG* image,
                        const ImageRect* clip, int font, int vertical, int* sizeX, int* sizeY)
{
    if (CheckImageFont(font, sizeX, sizeY) != 0) return -1;
    return DrawTextIntoView(x, y, text, color, edgeColor, image, clip, font, vertical, sizeX, sizeY);
}

int DrawTextToBaseImage(int x, int y, const char* text, unsigned int color, unsigned int edgeColor, BASEIMAGE* image,
                        const ImageRect* clip, int font, int vertical, int* sizeX, int* sizeY)
{
    if (CheckImageFont(font, sizeX, sizeY) != 0) return -1;
    int type = 0, alpha = 0;
    if (image == nullptr || image->pixels == nullptr || StoreTypeOfFormat(image->format, &type, &alpha) != 0) {
        return -1;
    }
    MEMIMG view{};
    if (SetupMemImg(&view, image->width, image->height, image->pitch, 0, type, 0, alpha, 0, image->pixels) != 0) {
        return -1;
    }
    const int result = DrawTextIntoView(x, y, text, color, edgeColor, &view, clip, font, vertical, sizeX, sizeY);
    ReleaseMemImg(&view);
    return result;
}
