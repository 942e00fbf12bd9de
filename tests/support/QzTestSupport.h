// Small helpers shared by the test suites.
#pragma once

#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "Control/QzpControl.h"

namespace qztest {

// chdir, then tells the platform, which keeps the current directory, to read it again.
inline int ChangeHostDirectory(const char* path)
{
    const int result = chdir(path);
    qzp::control::HostDirectoryChanged();
    return result;
}

// A fresh folder that is the current directory for the life of the object.
class ScopedTempDir {
public:
    ScopedTempDir()
    {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)) != nullptr) previous_ = cwd;
        char pattern[] = "/tmp/qztest.XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
        if (!path_.empty() && ChangeHostDirectory(path_.c_str()) != 0) path_.clear();
    }
    ~ScopedTempDir()
    {
        if (!previous_.empty() && ChangeHostDirectory(previous_.c_str()) != 0) {
        }
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            if (system(command.c_str()) != 0) {
            }
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Makes `path` a file holding exactly `bytes`; false when it could not be written.
inline bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Converts `bytes` from one iconv encoding to another, with room for `growth` output bytes
// per input byte; `ok` reports whether every byte converted.
inline std::string ConvertText(const std::string& bytes, const char* to, const char* from, size_t growth,
                               bool* ok)
{
    iconv_t cd = iconv_open(to, from);
    std::string out(bytes.size() * growth + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dst = &out[0];
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (ok != nullptr) *ok = r != static_cast<size_t>(-1) && inLeft == 0;
    out.resize(out.size() - outLeft);
    return out;
}

// Converts Shift-JIS bytes to UTF-8; `ok` reports whether every byte decoded.
inline std::string Utf8FromCp932(const std::string& bytes, bool* ok = nullptr)
{
    return ConvertText(bytes, "UTF-8", "CP932", 3, ok);
}

// Converts UTF-8 text (as written in a test's source) to the engine's Shift-JIS bytes.
inline std::string Cp932FromUtf8(const std::string& text) { return ConvertText(text, "CP932", "UTF-8", 2, nullptr); }

// The host's clock value for a local calendar date and time (month 1-12), with the host
// deciding daylight saving; `weekday` (0 = Sunday) receives the day of the week when given.
inline time_t HostLocalTime(int year, int month, int day, int hour, int minute, int second,
                            int* weekday = nullptr)
{
    struct tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_sec = second;
    moment.tm_isdst = -1;
    time_t value = mktime(&moment);
    if (weekday != nullptr) *weekday = moment.tm_wday;
    return value;
}

}  // namespace qztest
