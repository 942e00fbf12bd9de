// The debugger output: text a program sends to an attached debugger.
//
// Nothing is attached here, so the platform keeps the text for the control surface
// (control::DebuggerOutput) and, when the environment variable QZP_DEBUG_OUTPUT is "1",
// also writes it to standard error (converted from code page 932 to UTF-8 for the
// terminal).
#pragma once

#include <string>

namespace qzp {

void OutputDebugStringA(const char* text);

// ---- For the control surface ----------------------------------------------------------
// The kept text (the most recent megabyte at most), and forgetting it.
std::string KeptDebugOutput();
void ClearKeptDebugOutput();

}  // namespace qzp
