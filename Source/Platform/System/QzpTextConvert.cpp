/*
 * ConvertText runs iconv over the input in 256-byte output chunks and appends each chunk to the
 * result. On an invalid or cut-off input sequence it writes '?', skips one byte and goes on.
 * complete records whether that ever happened or whether the converter could not be opened.
 */
#include "QzpTextConvert.h"

#include <iconv.h>

#include <cerrno>

namespace qzp {

std::string ConvertText(const char* to, const char* from, const std::string& text, bool* complete)
{
    if (complete != nullptr) *complete = true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (complete != nullptr) *complete = false;
        return text;
    }
    std::string out;
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
        char* dst = buffer;
        size_t outLeft = sizeof(buffer);
        size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        out.append(buffer, sizeof(buffer) - outLeft);
        // E2BIG only means the buffer filled up; the next pass empties it and continues.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: replace one byte and go on.
            if (complete != nullptr) *complete = false;
            out.push_back('?');
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace qzp
