// Reading the engine's log file back in tests.
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace logtest {

struct LogLine {
    long stamp;        // -1 when the line has no time stamp
    int tabs;
    std::string text;  // without the tabs and the CR LF
};

// Splits a log file into lines of the form "<digits>:" + tabs + text + CR LF. Returns an
// empty string when every line has that form, else a description of the first that does
// not. With `stamped` false, lines are tabs + text + CR LF.
inline std::string ParseLog(const std::string& bytes, std::vector<LogLine>* lines, bool stamped = true)
{
    size_t at = 0;
    int number = 0;
    while (at < bytes.size()) {
        ++number;
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) return "line " + std::to_string(number) + " does not end in CR LF";
        std::string line = bytes.substr(at, end - at);
        at = end + 2;
        LogLine parsed{-1, 0, ""};
        size_t i = 0;
        if (stamped) {
            while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
            if (i == 0 || i >= line.size() || line[i] != ':') {
                return "line " + std::to_string(number) + " has no time stamp: " + line;
            }
            parsed.stamp = std::stol(line.substr(0, i));
            ++i;
        }
        while (i < line.size() && line[i] == '\t') {
            ++parsed.tabs;
            ++i;
        }
        parsed.text = line.substr(i);
        if (parsed.text.find('\r') != std::string::npos || parsed.text.find('\n') != std::string::npos) {
            return "line " + std::to_string(number) + " holds a bare line break";
        }
        lines->push_back(parsed);
    }
    return "";
}

// Index of the first line whose text contains `needle`, or -1.
inline int FindLine(const std::vector<LogLine>& lines, const std::string& needle, int from = 0)
{
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
        if (lines[i].text.find(needle) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace logtest
