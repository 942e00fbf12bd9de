// Text on the memory-cache path: the two work images the text is rendered into before it is
// blended onto the software target, and the draw that uses them.
//
// Plain text under an opaque blend goes straight into the target. Everything else (an
// antialiased font, any other blend mode or parameter, a scaled draw) is rendered at (0, 0)
// of a screen-sized work image and then copied, or stretched, onto the target with the
// current blend mode and parameter, so the software image layer does the blending exactly as
// it does for pictures. Antialiased fonts use the work image with alpha (cleared to alpha 0);
// plain fonts the one without, cleared to a colour key that no text pixel can take.
#include "QzDrawState.h"
#include "QzFont.h"
#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzMemImgBlend.h"
#include "QzScreen.h"

namespace {

struct TextWorkImages {
    MEMIMG image[2];   // [0] with a colour key, [1] with alpha
};
TextWorkImages g_work;

// The work image of the kind, in the target's store type and `width` x `height`; made again
// when the screen changed. Null without memory.
MEMIMG* WorkImage(int withAlpha, int type, int width, int height)
{
    MEMIMG* image = &g_work.image[withAlpha != 0 ? 1 : 0];
    if (IsValidMemImg(image) != 0 && image->body->type == type && image->width == width &&
        image->height == height) {
        return image;
    }
    ReleaseMemImg(image);
    *image = MEMIMG{};
    if (SetupMemImg(image, width, height, -1, 0, type, 0, withAlpha != 0 ? 1 : 0, 0, nullptr) != 0) {
        *image = MEMIMG{};
        return nullptr;
    }
    return image;
}

// The store value a screen colour value is written as, with or without the brightness.
uint32_t StoreColor(unsigned int color, int type, uint32_t bright)
{
    int r = 0, g = 0, b = 0;
    SplitScreenColor(color, &r, &g, &b);
    r = r * static_cast<int>(bright >> 16 & 0xFF) / 255;
    g = g * static_cast<int>(bright >> 8 & 0xFF) / 255;
    b = b * static_cast<int>(bright & 0xFF) / 255;
    if (type == 0) return memimg::Pack565(r, g, b);
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// The key for a plain font's work image: the image's current key, stepped past the text and
// edge colours. Besides the colours as given, the colours the brightness turns them into are
// stepped past too, since those are what the text's pixels hold.
uint32_t ChooseWorkKey(const MEMIMG* work, unsigned int color, unsigned int edgeColor)
{
    const int type = work->body->type;
    const uint32_t mask = type == 0 ? 0xFFFFu : 0xFFFFFFu;
    const uint32_t bright = GetDrawBright();
    const uint32_t avoid[4] = {color & mask, edgeColor & mask, StoreColor(color, type, bright),
                               StoreColor(edgeColor, type, bright)};
    uint32_t key = work->body->colorKey & mask;
    for (bool clash = true; clash;) {
        clash = false;
        for (uint32_t value : avoid) {
            if (key == value) {
                key = (key + 1) & mask;
                clash = true;
            }
        }
    }
    return key;
}

// The intersection of two rectangles (x1, y1, x2, y2); false when it is empty.
bool Intersect(const int* a, const int* b, int* out)
{
    out[0] = a[0] > b[0] ? a[0] : b[0];
    out[1] = a[1] > b[1] ? a[1] : b[1];
    out[2] = a[2] < b[2] ? a[2] : b[2];
    out[3] = a[3] < b[3] ? a[3] : b[3];
    return out[0] < out[2] && out[1] < out[3];
}

}  // namespace

void ReleaseTextWorkImages()
{
    for (MEMIMG& image : g_work.image) {
        ReleaseMemImg(&image);
        image = MEMIMG{};
    }
}

int DrawTextMemoryPath(int x, int y, int scaled, double scaleX, double scaleY, const char* text, unsigned int color,
                       int handle, unsigned int edgeColor, int vertical)
{
    FontRecord* font = GetFontRecord(handle);
    MEMIMG* target = CurrentSoftwareTarget();
    if (font == nullptr || target == nullptr) return -1;
    int area[4];
    GetDrawArea(&area[0], &area[1], &area[2], &area[3]);
    int mode = 0, param = 0;
    GetDrawBlendMode(&mode, &param);
    const int antialiased = FontTypeIsAntialiased(font->type);

    if (scaled == 0 && antialiased == 0 && (mode == 0 || (mode == 1 && param == 255))) {
        const ImageRect clip{area[0], area[1], area[2], area[3]};
        return RenderTextCore(1, x, y, 0, 1.0, 1.0, text, color, target, &clip, 1, handle, edgeColor, -1, vertical,
                              nullptr, nullptr) < 0
                   ? -1
                   : 0;
    }

    // The text's extent, then the text at the work image's top-left corner.
    int width = 0, height = 0;
    if (RenderTextCore(0, 0, 0, 0, 1.0, 1.0, text, color, nullptr, nullptr, 1, handle, edgeColor, -1, vertical, &width,
                       &height) < 0) {
        return -1;
    }
    int screenWidth = 0, screenHeight = 0;
    if (g_draw.screenImageValid != 0) {
        screenWidth = g_draw.screenImage.width;
        screenHeight = g_draw.screenImage.height;
    } else {
        ScreenPixelSize(&screenWidth, &screenHeight);
    }
    const ImageRect rect{0, 0, width < screenWidth ? width : screenWidth, height < screenHeight ? height : screenHeight};
    if (rect.right <= 0 || rect.bottom <= 0) return 0;
    MEMIMG* work = WorkImage(antialiased, target->body->type, screenWidth, screenHeight);
    if (work == nullptr) return -1;
    uint32_t key = 0;
    if (antialiased == 0) {
        key = ChooseWorkKey(work, color, edgeColor);
        work->body->colorKey = key;
    }
    FillMemImg(work, &rect, key);
    if (RenderTextCore(1, 0, 0, 0, 1.0, 1.0, text, color, work, &rect, 1, handle, edgeColor, -1, vertical, nullptr,
                       nullptr) < 0) {
        return -1;
    }

    // The copy, limited to the text's rectangle within the program's draw area.
    const int outWidth = scaled != 0 ? static_cast<int>(rect.right * scaleX) : rect.right;
    const int outHeight = scaled != 0 ? static_cast<int>(rect.bottom * scaleY) : rect.bottom;
    const int margin = scaled != 0 ? 3 : 0;
    const int wanted[4] = {x, y, x + outWidth + margin, y + outHeight + margin};
    int narrowed[4];
    if (outWidth <= 0 || outHeight <= 0 || !Intersect(wanted, area, narrowed)) return 0;
    MEMIMG view{};
    if (DeriveMemImg(&view, work, 0, 0, rect.right, rect.bottom) != 0) return -1;
    const int saved[4] = {g_draw.requestedArea[0], g_draw.requestedArea[1], g_draw.requestedArea[2],
                          g_draw.requestedArea[3]};
    const uint32_t bright = GetDrawBright();
    SetClipArea(narrowed[0], narrowed[1], narrowed[2], narrowed[3]);
    SetDrawBright(0xFFFFFFu);
    int result = 0;
    if (scaled != 0) {
        const ImageRect stretched{x, y, x + outWidth, y + outHeight};
        result = DrawMemImgStretch(target, &view, &stretched, 1, nullptr);
    } else {
        result = DrawMemImg(target, &view, x, y, 1, nullptr);
    }
    SetClipArea(saved[0], saved[1], saved[2], saved[3]);
    SetDrawBright(bright);
    ReleaseMemImg(&view);
    return result == 0 ? 0 : -1;
}
