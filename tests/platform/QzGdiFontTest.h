// What the font tests share: a memory context with a font made from a few arguments, and
// the identity matrix GetGlyphOutlineA takes.
#pragma once

#include <cstring>
#include <string>

#include "Gdi/QzpFont.h"

namespace fonttest {

inline const qzp::MAT2& Identity()
{
    static const qzp::MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    return identity;
}

// A memory context with a font selected; released at the end of the scope.
struct FontDc {
    qzp::HFONT font = nullptr;
    qzp::HDC dc = nullptr;

    FontDc(const char* face, int height, qzp::BYTE charset = qzp::DEFAULT_CHARSET, int weight = qzp::FW_NORMAL,
           int italic = 0)
    {
        font = qzp::CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, charset, 0, 0, qzp::NONANTIALIASED_QUALITY,
                                qzp::FIXED_PITCH, face);
        dc = qzp::CreateCompatibleDC(nullptr);
        if (font != nullptr && dc != nullptr) qzp::SelectObject(dc, font);
    }
    ~FontDc()
    {
        if (dc != nullptr) qzp::DeleteDC(dc);
        if (font != nullptr) qzp::DeleteFontObject(font);
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;

    bool ok() const { return font != nullptr && dc != nullptr; }

    std::string Face() const
    {
        char name[64] = {};
        qzp::GetTextFaceA(dc, sizeof(name), name);
        return name;
    }
};

}  // namespace fonttest
