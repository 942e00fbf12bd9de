/*
 * Converts text between Shift-JIS (code page 932) and UTF-8 through ConvertText.
 */
#include "QzpSdl.h"

namespace qzp {
namespace sdl {

// ConvertText takes the target encoding first, then the source.
std::string Utf8FromShiftJis(const std::string& text) { return ConvertText("UTF-8", "CP932", text); }
std::string ShiftJisFromUtf8(const std::string& text) { return ConvertText("CP932", "UTF-8", text); }

}  // namespace sdl
}  // namespace qzp
