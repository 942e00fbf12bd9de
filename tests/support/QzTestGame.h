// Running the game binary as a whole program: started headless in the current folder,
// waited for until it is in its frame loop, and waited for at its end. The suites that use
// it define ZORBLING_BINARY as the binary's path.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "QzTestSupport.h"

namespace gametest {

// The game's process, or -1 when it could not be started.
inline pid_t StartGame()
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QZP_BACKEND", "headless", 1);
        execl(ZORBLING_BINARY, ZORBLING_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits (up to 30 s) until the game's log in `folder` shows that start-up has got past the
// window, then a few frames more; false when the game ended first or never got there.
inline bool WaitForFrameLoop(pid_t pid, const std::string& folder)
{
    const std::string marker = qztest::Cp932FromUtf8(u8"ソフトの二重起動検査");
    for (int waited = 0; waited < 30000; waited += 50) {
        if (qztest::ReadFileBytes(folder + "/Log.txt").find(marker) != std::string::npos) {
            usleep(300 * 1000);  // a few frames
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        usleep(50 * 1000);
    }
    return false;
}

// Waits (up to 30 s) for the game to end: its exit code, 128 + the signal when a signal
// ended it, or -1 when it was still running and has been killed.
inline int WaitForExit(pid_t pid)
{
    int status = 0;
    for (int waited = 0; waited < 30000; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(20 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Ends a game that is not wanted any more and collects it.
inline void KillGame(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace gametest
