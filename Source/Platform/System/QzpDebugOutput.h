// The debugger output: text a program sends to an attached debugger.
//
// Nothing is attached here, so the platform keeps the text for the control surface
// (control::DebuggerOutput) and, when the environment variable QZP_DEBUG_OUTPUT is "1",
// also writes it to standard error (converted from code page 932 to UTF-8 for the
// terminal).
#pragma once

namespace qzp {

void OutputDebugStringA(const char* text);

}  // namespace qzp
