// The window background picture: shown in the window while the program is inactive.
#include <cstring>

#include "../QzDrawState.h"
#include "../QzGraph.h"
#include "../QzGraphics.h"
#include "../QzLib.h"
#include "../QzScreen.h"
#include "../QzMemory.h"
#include "QzWindow.h"

int SetWindowBackgroundPicture(const char* fileName)
{
    ReleaseBackgroundPicture();
    if (fileName == nullptr || fileName[0] == '\0') return 0;
    if (std::strlen(fileName) >= sizeof(g_window.options.backgroundPictureFile)) return -1;
    std::strcpy(g_window.options.backgroundPictureFile, fileName);
    g_window.options.backgroundPictureSet = 1;
    return 0;
}

int SetWindowBackgroundPictureMem(const void* data, int size)
{
    ReleaseBackgroundPicture();
    if (data == nullptr || size <= 0) return data == nullptr ? 0 : -1;
    void* copy = QZ_ALLOC(static_cast<size_t>(size));
    if (copy == nullptr) return -1;
    std::memcpy(copy, data, static_cast<size_t>(size));
    g_window.options.backgroundPictureData = copy;
    g_window.options.backgroundPictureSize = size;
    g_window.options.backgroundPictureSet = 1;
    return 0;
}

int ReleaseBackgroundPicture()
{
    WindowOptions& o = g_window.options;
    if (o.backgroundPictureData != nullptr) QZ_FREE(o.backgroundPictureData);
    o.backgroundPictureData = nullptr;
    o.backgroundPictureSize = 0;
    o.backgroundPictureFile[0] = '\0';
    o.backgroundPictureSet = 0;
    o.backgroundPictureGraph = -1;
    return 0;
}

namespace {

// Shows `picture` over the whole back screen for one present, and leaves the back screen as
// it was: the screen is kept in a graphic of its size and drawn back afterwards. The draw
// target, the draw area and the draw settings are put back as well.
int ShowPictureOverTheScreen(int picture)
{
    const int target = g_draw.target[0];
    const int area[4] = {g_draw.requestedArea[0], g_draw.requestedArea[1], g_draw.requestedArea[2],
                         g_draw.requestedArea[3]};
    int mode = 0, param = 0;
    GetDrawBlendMode(&mode, &param);
    const uint32_t bright = GetDrawBright();
    if (SelectDrawTarget(-2) != 0) return -1;
    int width = 0, height = 0, pictureWidth = 0, pictureHeight = 0;
    GetDrawTargetSize(-2, &width, &height);
    QueryGraphSize(picture, &pictureWidth, &pictureHeight);
    // The picture covers the whole window, whatever draw area the program had set.
    SetClipArea(0, 0, width, height);
    SetDrawBlendMode(0, 255);
    SetDrawBright(0xFFFFFFu);
    const int kept = MakeDrawableGraph(width, height, 0);
    int result = kept >= 0 && CopyDrawTargetIntoGraph(kept) == 0 ? 0 : -1;
    if (result == 0) {
        const int drawn = pictureWidth == width && pictureHeight == height
                              ? DrawGraphAt(0, 0, picture, 0)
                              : DrawGraphStretched(0, 0, width, height, picture, 0);
        if (drawn != 0) result = -1;
        PresentScreen();
        DrawGraphAt(0, 0, kept, 0);
    }
    if (kept >= 0) DiscardGraph(kept);
    SelectDrawTarget(target);
    SetClipArea(area[0], area[1], area[2], area[3]);
    SetDrawBlendMode(mode, param);
    SetDrawBright(bright);
    return result;
}

}  // namespace

int PaintBackgroundPicture()
{
    if (g_window.closeState == kCloseEnding) return 0;
    WindowOptions& o = g_window.options;
    if (!o.backgroundPictureSet) return -1;
    // Drawing must not wait for the program to become active: it is inactive right now.
    const int alwaysRun = o.alwaysRun;
    o.alwaysRun = 1;
    if (GetGraphRecord(o.backgroundPictureGraph) == nullptr) {
        o.backgroundPictureGraph =
            o.backgroundPictureFile[0] != '\0'
                ? LoadImageGraph(o.backgroundPictureFile, 0)
                : LoadImageGraphMem(o.backgroundPictureData, o.backgroundPictureSize, nullptr, 0);
    }
    const int result = o.backgroundPictureGraph >= 0 ? ShowPictureOverTheScreen(o.backgroundPictureGraph) : -1;
    o.alwaysRun = alwaysRun;
    return result;
}
