// The screen's settings: size, draw size, colour depth, refresh rate and background colour,
// and the queries that report them.
#include "QzScreen.h"

#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"

ScreenSettings g_screen;
DrawTargetState g_draw;

// Both parts are needed. With the flag set and an 800x600 screen the result is 0.
int Emulating320()
{
    const bool flag = g_deviceSettings.emulate320x240 != 0 || g_screen.autoEmulation320 != 0;
    return flag && g_screen.width == 640 && g_screen.height == 480 ? 1 : 0;
}

void ScreenPixelSize(int* width, int* height)
{
    // A size of 0 means unset, so 640x480 is reported.
    if (width != nullptr) *width = g_screen.width != 0 ? g_screen.width : 640;
    if (height != nullptr) *height = g_screen.height != 0 ? g_screen.height : 480;
}

void SetScreenSizeInternal(int width, int height)
{
    g_screen.width = width;
    g_screen.height = height;
    // Width and height must be stored first, because Emulating320 reads them from g_screen.
    if (Emulating320()) {
        g_screen.drawWidth = 320;
        g_screen.drawHeight = 240;
    } else {
        g_screen.drawWidth = width;
        g_screen.drawHeight = height;
    }
}

uint32_t ClearColorValue()
{
    // Each channel is cut to 8 bits and packed with red highest. Example: (255, 128, 0) gives
    // 0x00FF8000.
    return static_cast<uint32_t>(g_screen.clearRed & 0xFF) << 16 | static_cast<uint32_t>(g_screen.clearGreen & 0xFF)
                                                                        << 8 |
           static_cast<uint32_t>(g_screen.clearBlue & 0xFF);
}

int GetScreenSize(int* width, int* height)
{
    int w = g_screen.drawWidth, h = g_screen.drawHeight;
    // Emulation overrides the stored draw size. This covers a flag set after the size. A zero draw
    // size falls back to the screen size, then to 640x480.
    if (Emulating320()) {
        w = 320;
        h = 240;
    }
    if (width != nullptr) *width = w != 0 ? w : (g_screen.width != 0 ? g_screen.width : 640);
    if (height != nullptr) *height = h != 0 ? h : (g_screen.height != 0 ? g_screen.height : 480);
    return 0;
}

int SetScreenSize(int width, int height)
{
    SetScreenSizeInternal(width, height);
    return 0;
}

// 16 while unset.
int GetScreenColorDepth() { return g_screen.colorDepth != 0 ? g_screen.colorDepth : 16; }

// Unlike Emulating320, this reports the flags alone, with no 640x480 check.
int IsScreenEmulation320() { return g_screen.autoEmulation320 != 0 || g_deviceSettings.emulate320x240 != 0; }

int SetScreenEmulation320(int flag)
{
    // The stored draw size is not recomputed here; GetScreenSize still applies the flag at once.
    g_screen.autoEmulation320 = flag != 0 ? 1 : 0;
    return 0;
}

int SetClearColor(int red, int green, int blue)
{
    g_screen.clearRed = red & 0xFF;
    g_screen.clearGreen = green & 0xFF;
    g_screen.clearBlue = blue & 0xFF;
    g_screen.clearColorSet = 1;
    return 0;
}

int GetScreenBackgroundColor(int* red, int* green, int* blue)
{
    if (red != nullptr) *red = g_screen.clearRed;
    if (green != nullptr) *green = g_screen.clearGreen;
    if (blue != nullptr) *blue = g_screen.clearBlue;
    // g_screen has static storage, so this is 0 until SetClearColor has run and 1 afterwards.
    return g_screen.clearColorSet;
}

// -2 before graphics start.
int GetDrawTargetValue() { return g_draw.graphicsStarted != 0 ? g_draw.target[0] : -2; }

int IsPresenting() { return g_draw.inFlip; }
