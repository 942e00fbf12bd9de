// The least a program can do to show a frame: SDL's video start, a 640x480 window, its
// window surface filled with one colour and shown once. Prints "frame <ns>" (CLOCK_MONOTONIC
// right after SDL_UpdateWindowSurface returned), like the engine's first-frame program.
#include <SDL.h>
#include <time.h>

#include <cstdio>

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
    SDL_Window* window = SDL_CreateWindow("FirstFrame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                          SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) {
        SDL_Quit();
        return 4;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 40, 80, 160));
    const int shown = SDL_UpdateWindowSurface(window);
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    if (shown != 0) {
        SDL_Quit();
        return 4;
    }
    std::printf("frame %lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    std::fflush(stdout);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
