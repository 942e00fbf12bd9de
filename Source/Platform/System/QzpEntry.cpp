#include "QzpEntry.h"

#include <signal.h>

#include <string>

#include "../Backend/QzpBackend.h"
#include "../Window/QzpMessages.h"
#include "../Window/QzpWindow.h"
#include "QzpModule.h"

namespace qzp {

int RunWinMain(WinMainProc winMain, int argc, char** argv)
{
    // A mistyped back-end name ends the run before the program writes anything.
    RefuseUnknownBackendRequest();
    RouteTerminationSignalsToQuit();
    // A closed terminal (SIGHUP) ends the program the way SIGTERM does: the quit message,
    // so the program shuts down in order.
    struct sigaction terminate {};
    if (sigaction(SIGTERM, nullptr, &terminate) == 0) sigaction(SIGHUP, &terminate, nullptr);
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return winMain(GetModuleHandleA(nullptr), nullptr, &commandLine[0], SW_SHOWNORMAL);
}

}  // namespace qzp
