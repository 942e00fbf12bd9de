#include "QzpDebugOutput.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "QzpTextConvert.h"

namespace qzp {
namespace {

// The kept text is bounded: a long run keeps its most recent output.
constexpr size_t kKeptLimit = 1u << 20;

std::mutex g_lock;
std::string g_kept;

bool MirrorToStandardError()
{
    const char* setting = std::getenv("QZP_DEBUG_OUTPUT");
    return setting != nullptr && std::strcmp(setting, "1") == 0;
}

// The engine's text is Shift-JIS; the terminal expects UTF-8. Text that does not convert
// is written as it stands.
std::string ForTerminal(const char* text, size_t length)
{
    bool complete = false;
    std::string converted = ConvertText("UTF-8", "CP932", std::string(text, length), &complete);
    return complete ? converted : std::string(text, length);
}

void WriteAll(int descriptor, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(descriptor, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void OutputDebugStringA(const char* text)
{
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    std::lock_guard<std::mutex> hold(g_lock);
    g_kept.append(text, length);
    if (g_kept.size() > kKeptLimit) g_kept.erase(0, g_kept.size() - kKeptLimit / 2);
    if (MirrorToStandardError()) WriteAll(STDERR_FILENO, ForTerminal(text, length));
}

std::string KeptDebugOutput()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_kept;
}

void ClearKeptDebugOutput()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_kept.clear();
}
}  // namespace qzp
