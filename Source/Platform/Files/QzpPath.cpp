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

}  // namespace

bool Utf8FromShiftJis(const std::string& text, std::string* out) { return Convert("UTF-8", "CP932", text, out); }

bool ShiftJisFromUtf8(const std::string& text, std::string* out) { return Convert("CP932", "UTF-8", text, out); }

std::string HostPathFromWindows(const char* path)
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
    // Split on both separators.
    std::string component;
    bool absolute = !result.empty();
    auto flush = [&](bool last) {
        if (component.empty()) return;
        std::string folder = result;
        std::string candidate = folder + component;
        if (!Exists(candidate)) candidate = folder + MatchCase(folder, component);
        result = candidate;
        if (!last) result += '/';
        component.clear();
    };
    for (size_t i = start; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '/') {
            if (component.empty()) {
                if (result.empty()) {
                    result = "/";
                    absolute = true;
                }
                continue;
            }
            flush(false);
            continue;
        }
        component += static_cast<char>(c);
    }
    flush(true);
    if (result.empty() && !absolute) return ".";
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
