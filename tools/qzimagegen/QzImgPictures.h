// The game's six pictures and the tool's mock screens.
#pragma once

#include <string>

#include "QzImgCanvas.h"

namespace qzimg {

struct GamePicture {
    const char* fileName;                 // as the game loads it from data/img/
    int width, height;
    void (*draw)(Canvas* canvas);
};

// The pictures in the order the game loads them.
const GamePicture* GetGamePictures(int* count);

// Draws one picture into a fresh canvas of its size.
Canvas DrawGamePicture(const GamePicture& picture);

// Writes every picture as PNG into `folder` (which must exist). 0 written, -1 failed.
int WriteGamePictures(const std::string& folder);

// Writes 640x480 screens built from the pictures at the game's positions into `folder`:
// the title, a paused game and a game over with the final score's area marked.
int WriteMockScreens(const std::string& folder);

}  // namespace qzimg
