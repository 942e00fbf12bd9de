/*
 * Converts wide text to code page 932 or UTF-8 through iconv, one wchar_t per call. Working one
 * character at a time lets a character the target lacks become the default bytes, and keeps the
 * output ending on a whole-character boundary. IconvName maps the served code pages to iconv names
 * and returns null for the rest, which makes the conversion return 0. With outSize 0 the same loop
 * runs but only counts the bytes.
 */
#include "QzpWideChar.h"

#include <iconv.h>

#include <cstring>
#include <cwchar>

namespace qzp {
namespace {

const char* IconvName(UINT codePage)
{
    switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case 932:
        return "CP932";
    case CP_UTF8:
        return "UTF-8";
    default:
        return nullptr;
    }
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* wide, int wideLength, char* out,
                        int outSize, const char* defaultChar, BOOL* usedDefault)
{
    if (usedDefault != nullptr) *usedDefault = FALSE;
    const char* target = IconvName(codePage);
    if (target == nullptr || wide == nullptr || outSize < 0 || (outSize > 0 && out == nullptr)) return 0;
    // A negative length counts the terminator too: L"ab" with -1 gives three characters, so the
    // output ends in a 0 byte.
    size_t count = wideLength < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideLength);
    const char* fallback = defaultChar != nullptr ? defaultChar : "?";
    size_t fallbackLength = std::strlen(fallback);

    iconv_t converter = iconv_open(target, "WCHAR_T");
    if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
    size_t total = 0;
    bool fits = true;
    // One character at a time, so that a character the code page lacks is replaced and
    // a character that does not fit is never written in part.
    for (size_t i = 0; i < count; ++i) {
        char bytes[16];
        char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(wide + i));
        size_t inLeft = sizeof(wchar_t);
        char* to = bytes;
        size_t outLeft = sizeof(bytes);
        size_t length;
        if (iconv(converter, &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1)) {
            // Resets the converter's shift state so the failed character leaves nothing behind for
            // the next one.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            if (usedDefault != nullptr) *usedDefault = TRUE;
            length = fallbackLength < sizeof(bytes) ? fallbackLength : sizeof(bytes);
            std::memcpy(bytes, fallback, length);
        } else {
            length = sizeof(bytes) - outLeft;
        }
        if (outSize > 0) {
            // Stops before a character that would overflow; the whole characters before it stay
            // written.
            if (total + length > static_cast<size_t>(outSize)) {
                fits = false;
                break;
            }
            std::memcpy(out + total, bytes, length);
        }
        total += length;
    }
    iconv_close(converter);
    if (!fits || total > 0x7FFFFFFF) return 0;
    return static_cast<int>(total);
}

}  // namespace qzp
