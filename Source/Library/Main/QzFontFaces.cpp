// Listing the installed font faces: every face name once (vertical-writing faces, whose
// names begin with an at sign, left out), over all charsets or for one charset index.
#include <cstring>

#include "QzFont.h"

namespace {

struct FaceList {
    char (*names)[64];
    int maxCount;
    int count;
};

int AddFace(const qzp::LOGFONTA* logFont, const qzp::TEXTMETRICA*, qzp::DWORD, qzp::LPARAM lParam)
{
    auto* list = reinterpret_cast<FaceList*>(lParam);
    if (logFont->lfFaceName[0] == '@') return 1;
    if (list->names != nullptr) {
        for (int i = 0; i < list->count; ++i) {
            if (std::strcmp(list->names[i], logFont->lfFaceName) == 0) return 1;
        }
        if (list->count >= list->maxCount) return 0;
        std::memset(list->names[list->count], 0, 64);
        CopyFaceName(list->names[list->count], 64, logFont->lfFaceName);
    }
    ++list->count;
    return 1;
}

int ListFaces(char (*names)[64], int maxCount, int charset)
{
    FaceList list{names, maxCount, 0};
    qzp::LOGFONTA logFont{};
    logFont.lfCharSet = static_cast<qzp::BYTE>(charset);
    qzp::EnumFontFamiliesExA(nullptr, &logFont, AddFace, reinterpret_cast<qzp::LPARAM>(&list), 0);
    return list.count;
}

}  // namespace

int ListFontFaces(char (*names)[64], int maxCount, int japaneseOnly)
{
    return ListFaces(names, maxCount, japaneseOnly != 0 ? qzp::SHIFTJIS_CHARSET : qzp::DEFAULT_CHARSET);
}

int ListFontFacesOfCharset(char (*names)[64], int maxCount, int charsetIndex)
{
    return ListFaces(names, maxCount, GdiCharsetOfIndex(charsetIndex));
}
