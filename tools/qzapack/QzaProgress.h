// A progress bar on standard error: drawn only when standard error is a terminal and the
// work has already taken a moment (a quarter of a second), so quick runs and logs stay clean.
// QZAPACK_PROGRESS_AFTER_MS sets that moment in milliseconds (tests use 0).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct QzaProgress {
    std::string label;
    bool terminal = false;
    bool drawn = false;
    int lastPercent = -1;
    std::chrono::steady_clock::time_point start;
    std::chrono::milliseconds quietStart{250};
};

void BeginProgress(QzaProgress* progress, const std::string& label);
void UpdateProgress(QzaProgress* progress, uint64_t done, uint64_t total);
void EndProgress(QzaProgress* progress);  // ends the bar's line if one was drawn
// For QzaWriteOptions::progress, with the QzaProgress as context.
void WriterProgress(uint64_t done, uint64_t total, void* context);
