// The window background picture: shown in the window while the program is inactive.
#include <cstring>

#include "../QzGraphics.h"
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

int PaintBackgroundPicture()
{
    if (g_window.closeState == kCloseEnding) return 0;
    WindowOptions& o = g_window.options;
    if (!o.backgroundPictureSet) return -1;
    // Drawing must not wait for the program to become active: it is inactive right now.
    const int alwaysRun = o.alwaysRun;
    o.alwaysRun = 1;
    if (o.backgroundPictureGraph < 0 && o.backgroundPictureFile[0] != '\0') {
        o.backgroundPictureGraph = LoadImageGraph(o.backgroundPictureFile, 0);
    }
    // Showing it needs the graphics of a later step: a copy of the back screen in a
    // graphic, a stretched draw and drawing the copy back. Until they exist the picture is
    // loaded but not shown, and this reports failure.
    o.alwaysRun = alwaysRun;
    return -1;
}
