#include "QzpPath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "../System/QzpLastError.h"

namespace qzp {
namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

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

std::string HostPathFromWindows(const char* path)
{
    std::string text(path != nullptr ? path : "");
    size_t start = 0;
    std::string result;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        start = 2;
        result = "/";
    }
    // Split on both separators, keeping double-byte characters whole.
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
        if (IsLeadByte(c) && i + 1 < text.size()) {
            component += text[i];
            component += text[++i];
            continue;
        }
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
    std::string result;
    if (!hostPath.empty() && hostPath[0] == '/') result = "C:";
    for (char c : hostPath) result += c == '/' ? '\\' : c;
    if (result == "C:") result = "C:\\";
    return result;
}

}  // namespace qzp
