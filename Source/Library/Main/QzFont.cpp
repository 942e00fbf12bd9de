// Fonts and text. The glyph cache and text drawing come with the font subsystem; until
// then the default font settings are kept and text draws nothing.
#include "QzLib.h"

namespace {

struct DefaultFontSettings {
    int fontType;
    int thickness;
    int size;
};
DefaultFontSettings g_defaultFont{-1, -1, -1};

}  // namespace

int SetDefaultFontType(int fontType)
{
    g_defaultFont.fontType = fontType;
    return 0;
}

int SetDefaultFontThickness(int thickness)
{
    g_defaultFont.thickness = thickness;
    return 0;
}

int SetDefaultFontSize(int size)
{
    g_defaultFont.size = size;
    return 0;
}

int DrawTextFormatted(int, int, unsigned int, const char*, ...) { return 0; }
