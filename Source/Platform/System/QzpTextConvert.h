// Conversion of text between the host's encodings, for the platform's own edges (window
// titles for SDL, debugger output for a terminal).
#pragma once

#include <string>

namespace qzp {

// Converts `text` from one iconv encoding to another. A byte that does not convert is
// replaced by '?' and the rest goes on; `complete` (when given) says whether every byte
// converted. Without a converter for the pair the text comes back as it is.
std::string ConvertText(const char* to, const char* from, const std::string& text,
                        bool* complete = nullptr);

}  // namespace qzp
