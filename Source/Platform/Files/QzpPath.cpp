#include "QzpPath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "../System/QzpLastError.h"
#include "../System/QzpTextConvert.h"

namespace qzp {
namespace {

bool IsAscii(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Strict conversion: every byte must convert, and the result must convert back to the
// very same bytes, or nothing is given. The second condition refuses characters that the
// other side folds onto another one: U+00A5 (yen) becomes 0x5C in code page 932, which
// reads as a backslash, and the duplicate codes of code page 932 come back as their twins.
bool Convert(const char* to, const char* from, const std::string& text, std::string* out)
{
    if (IsAscii(text)) {
        *out = text;
        return true;
    }
    bool complete = false;
    std::string converted = ConvertText(to, from, text, &complete);
    if (!complete) return false;
    bool back = false;
    if (ConvertText(from, to, converted, &back) != text || !back) return false;
    *out = converted;
    return true;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` whose name equals `name` without regard to ASCII case, or `name`.
std::string MatchCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return name;
    std::string found = name;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// `written` (from HostPathAsWritten) with every component that does not exist as written
// replaced by the entry of its folder that matches it without regard to ASCII case.
std::string MatchComponents(const std::string& written)
{
    std::string result;
    size_t start = 0;
    if (written[0] == '/') {
        result = "/";
        start = 1;
    }
    while (start < written.size()) {
        size_t end = written.find('/', start);
        if (end == std::string::npos) end = written.size();
        const std::string component = written.substr(start, end - start);
        std::string candidate = result + component;
        if (!Exists(candidate)) candidate = result + MatchCase(result, component);
        result = candidate;
        if (end < written.size()) result += '/';
        start = end + 1;
    }
    return result;
}

}  // namespace

bool Utf8FromShiftJis(const std::string& text, std::string* out) { return Convert("UTF-8", "CP932", text, out); }

bool ShiftJisFromUtf8(const std::string& text, std::string* out) { return Convert("CP932", "UTF-8", text, out); }

std::string HostPathFromWindows(const char* path)
{
    // An empty result (not Shift-JIS) passes through: the last error says why.
    const std::string written = HostPathAsWritten(path);
    // Most names are given with the host's own spelling: one look at the whole path answers
    // them. Only a path that is not there as written is walked a component at a time.
    return HostPathMatchingCase(written);
}

std::string HostPathMatchingCase(const std::string& written)
{
    if (written.empty() || Exists(written)) return written;
    return MatchComponents(written);
}

std::string HostPathAsWritten(const char* path)
{
    // Converted first, the path is UTF-8, where no byte of a multibyte character can be
    // taken for a separator; so the Shift-JIS trail bytes equal to 0x5C are safe below.
    std::string text;
    if (!Utf8FromShiftJis(path != nullptr ? path : "", &text)) {
        SetLastError(ERROR_INVALID_NAME);
        return std::string();
    }
    size_t start = 0;
    std::string result;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        start = 2;
        result = "/";
    }
    // Both separators, runs of them taken as one; one at the end is kept.
    bool pending = false;  // a separator waits to be written before the next component
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '/') {
            if (result.empty()) result = "/";
            else if (result != "/") pending = true;
            continue;
        }
        if (pending) result += '/';
        pending = false;
        result += c;
    }
    if (pending) result += '/';
    if (result.empty()) return ".";
    return result;
}

std::string WindowsPathFromHost(const std::string& hostPath)
{
    // A backslash inside a host name would read as a separator in the Windows form, so the
    // path has no Windows form at all; an empty result says so rather than a wrong path.
    if (hostPath.find('\\') != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return std::string();
    }
    std::string converted;
    if (!ShiftJisFromUtf8(hostPath, &converted)) {
        SetLastError(ERROR_INVALID_NAME);
        return std::string();
    }
    // Shift-JIS trail bytes run from 0x40, so every '/' byte of the converted text is a
    // separator.
    std::string result;
    if (!converted.empty() && converted[0] == '/') result = "C:";
    for (char c : converted) result += c == '/' ? '\\' : c;
    if (result == "C:") result = "C:\\";
    return result;
}

}  // namespace qzp
