// The progress bar; see QzaProgress.h.
#include "QzaProgress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The number of cells in the bar. Example: 35 percent fills 35 * 30 / 100 = 10 cells.
constexpr int kBarWidth = 30;

}  // namespace

void BeginProgress(QzaProgress* progress, const std::string& label)
{
    progress->label = label;
    // When standard error is not a terminal, UpdateProgress returns at once, so redirected output
    // gets no carriage returns.
    progress->terminal = isatty(STDERR_FILENO) == 1;
    progress->drawn = false;
    progress->lastPercent = -1;
    progress->start = std::chrono::steady_clock::now();
    progress->quietStart = std::chrono::milliseconds(250);
    // A value that is not a whole non-negative decimal, such as "10ms" or "-5", is ignored and the
    // 250 ms default stays.
    if (const char* after = std::getenv("QZAPACK_PROGRESS_AFTER_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(after, &end, 10);
        if (end != after && *end == '\0' && ms >= 0) progress->quietStart = std::chrono::milliseconds(ms);
    }
}

void UpdateProgress(QzaProgress* progress, uint64_t done, uint64_t total)
{
    if (!progress->terminal) return;
    // Before the first draw nothing is shown until quietStart has passed. Once drawn, the bar
    // keeps updating whatever the time.
    if (!progress->drawn && std::chrono::steady_clock::now() - progress->start < progress->quietStart) return;
    // An empty job counts as finished.
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    // Draws only when the whole percent changes, so many small updates cost one write.
    if (percent == progress->lastPercent) return;
    progress->lastPercent = percent;
    progress->drawn = true;
    char bar[kBarWidth + 1];
    const int filled = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : ' ';
    bar[kBarWidth] = '\0';
    // The leading carriage return puts each draw over the previous one on the same line.
    std::fprintf(stderr, "\r%s [%s] %3d%%", progress->label.c_str(), bar, percent);
    std::fflush(stderr);
}

void EndProgress(QzaProgress* progress)
{
    if (progress->drawn) std::fputc('\n', stderr);
    progress->drawn = false;
}

void WriterProgress(uint64_t done, uint64_t total, void* context)
{
    UpdateProgress(static_cast<QzaProgress*>(context), done, total);
}
