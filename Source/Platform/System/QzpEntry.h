// The program entry as the system would make it: the process's main calls RunWinMain with
// the program's GUI entry point.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

using WinMainProc = int (*)(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);

// Ends the process (status 2) when QZP_BACKEND names no back-end; routes SIGINT, SIGTERM
// and SIGHUP (a closed terminal) to the quit message; then calls the entry point with the
// program's instance, no previous instance, the command line after the program name and
// the normal show command. Returns the entry point's result as the process exit code.
int RunWinMain(WinMainProc winMain, int argc, char** argv);

}  // namespace qzp
