// qzimagegen: draws the game's six pictures and writes them as PNG.
// Usage: qzimagegen FOLDER [--mock MOCK_FOLDER]
//   FOLDER       where bar.png, ball.png, star.png, Start.png, score.png, pause.png go
//   --mock       also writes 640x480 screens with the pictures at the game's positions
// The output is the same, byte for byte, on every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "QzImgPictures.h"

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--mock") == 0)) {
        std::fprintf(stderr, "usage: qzimagegen FOLDER [--mock MOCK_FOLDER]\n");
        return 2;
    }
    if (qzimg::WriteGamePictures(argv[1]) != 0) return 1;
    if (argc == 4 && qzimg::WriteMockScreens(argv[3]) != 0) {
        std::fprintf(stderr, "qzimagegen: cannot write the mock screens into %s\n", argv[3]);
        return 1;
    }
    return 0;
}
