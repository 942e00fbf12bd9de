// The game's own CPU use while it runs untouched on its title screen in a real window (run
// it under an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/bench_game_idle
// ). The game is started on the SDL back-end in a fresh folder with its pictures, left two
// seconds to start, and then measured over five seconds from /proc (user + system time of
// all its threads). The counter "core_percent" is the share of one core (goal under 5 %);
// the X server's own work is not counted.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "QzBenchSupport.h"

extern char** environ;

namespace {

// User + system time of process `pid` in seconds, or -1.
double ProcessCpu(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state (3), then fields 4..13, utime (14), stime (15).
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void GameIdle(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X server: run under xvfb-run");
        return;
    }
    char folder[] = "/tmp/qzbenchidle.XXXXXX";
    if (mkdtemp(folder) == nullptr || symlink(QZ_GAME_DATA, (std::string(folder) + "/data").c_str()) != 0) {
        state.SkipWithError("no game folder");
        return;
    }
    setenv("QZP_BACKEND", "sdl", 1);
    for (auto _ : state) {
        char previous[4096];
        if (getcwd(previous, sizeof(previous)) == nullptr || chdir(folder) != 0) {
            state.SkipWithError("cannot enter the game folder");
            break;
        }
        char* argv[] = {const_cast<char*>(QZ_GAME_BINARY), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, QZ_GAME_BINARY, nullptr, nullptr, argv, environ);
        if (chdir(previous) != 0 || spawned != 0) {
            state.SkipWithError("cannot start the game");
            break;
        }
        sleep(2);
        const double cpu0 = ProcessCpu(pid), wall0 = qzbench::MonotonicSeconds();
        sleep(5);
        const double cpu1 = ProcessCpu(pid), wall1 = qzbench::MonotonicSeconds();
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        if (cpu0 < 0 || cpu1 < 0) {
            state.SkipWithError("the game ended early");
            break;
        }
        state.SetIterationTime(wall1 - wall0);
        state.counters["core_percent"] = 100.0 * (cpu1 - cpu0) / (wall1 - wall0);
        std::printf("game CPU over %.2f s: %.3f s = %.2f %% of one core\n", wall1 - wall0, cpu1 - cpu0,
                    100.0 * (cpu1 - cpu0) / (wall1 - wall0));
    }
    const std::string remove = std::string("rm -rf '") + folder + "'";
    if (std::system(remove.c_str()) != 0) state.SkipWithError("cannot remove the game folder");
}

}  // namespace

BENCHMARK(GameIdle)->Name("Game/IdleOnTitleScreen")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
