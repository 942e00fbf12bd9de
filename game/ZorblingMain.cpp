// The program's entry: the game's icon goes into the program's resources, then the system
// calls the GUI entry point, which runs the game.
#include "QzLib.h"
#include "Zorbling.h"

// The program's GUI entry point; its arguments are not used.
static int WinMain(qzp::HINSTANCE, qzp::HINSTANCE, char*, int) { return ZorblingMain(); }

int main(int argc, char** argv)
{
    RegisterZorblingIcon();
    return qzp::RunWinMain(WinMain, argc, argv);
}
