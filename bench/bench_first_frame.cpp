// Process start to the first presented frame, in a real X server (run it under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/bench_first_frame
// ). Each iteration starts one program and takes the time from just before the start to the
// moment the program's first present returned (the program prints that moment on the same
// monotonic clock):
//
//   FirstFrame/Engine   the engine started as the game starts it, on the SDL back-end, one
//                       ClearDrawTarget + PresentScreen
//   FirstFrame/Sdl      SDL's video start, a 640x480 window and one SDL_UpdateWindowSurface
//
// At the end it prints the ratio engine / SDL.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "QzBenchSupport.h"

extern char** environ;

namespace {

// Runs `program` in a fresh folder with `backend` in QZP_BACKEND; the seconds from the start
// to its first frame, or a negative value when it failed.
double SecondsToFirstFrame(const char* program, const char* backend, std::string* error)
{
    char folder[] = "/tmp/qzfirstframe.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        *error = "no temporary folder";
        return -1;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        *error = "no pipe";
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    setenv("QZP_BACKEND", backend, 1);
    // The engine writes its log into the current folder: start it in the fresh one.
    char previous[4096];
    const bool haveCwd = getcwd(previous, sizeof(previous)) != nullptr;
    if (chdir(folder) != 0) {
        *error = "cannot enter the temporary folder";
        return -1;
    }
    char* argv[] = {const_cast<char*>(program), nullptr};
    const double start = qzbench::MonotonicSeconds();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    if (haveCwd && chdir(previous) != 0) *error = "cannot go back to the working folder";
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    double seconds = -1;
    if (spawned == 0) {
        char line[128] = {};
        FILE* out = fdopen(pipeEnds[0], "r");
        long long at = 0;
        if (out != nullptr && std::fgets(line, sizeof(line), out) != nullptr && std::sscanf(line, "frame %lld", &at) == 1) {
            seconds = at / 1e9 - start;
        } else {
            *error = std::string(program) + " showed no frame";
        }
        if (out != nullptr) std::fclose(out);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            *error = std::string(program) + " did not end normally";
            seconds = -1;
        }
    } else {
        close(pipeEnds[0]);
        *error = std::string("cannot start ") + program;
    }
    const std::string remove = std::string("rm -rf '") + folder + "'";
    if (std::system(remove.c_str()) != 0) *error = "cannot remove the temporary folder";
    return seconds;
}

void Run(benchmark::State& state, const char* program, const char* backend)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X server: run under xvfb-run");
        return;
    }
    for (auto _ : state) {
        std::string error;
        const double seconds = SecondsToFirstFrame(program, backend, &error);
        if (seconds < 0 || !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void Engine(benchmark::State& state) { Run(state, QZ_FIRST_FRAME_ENGINE, "sdl"); }
void Sdl(benchmark::State& state) { Run(state, QZ_FIRST_FRAME_SDL, "sdl"); }

}  // namespace

BENCHMARK(Engine)->Name("FirstFrame/Engine")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Sdl)->Name("FirstFrame/Sdl")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    qzbench::RatioReporter reporter(qzbench::RatioReporter::Clock::Real, "ms");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio (start to first presented frame):\n");
    reporter.PrintRatio("engine / minimal SDL program", "FirstFrame/Engine", "FirstFrame/Sdl");
    benchmark::Shutdown();
    return 0;
}
