// Movie playback (not used by this program).
#include "QzSubsystems.h"

int InitMovieHandleType() { return 0; }
int EndMovies() { return 0; }
int BuildMovieColorTables() { return 0; }
int PauseAllMovies() { return 0; }
int ResumeAllMovies() { return 0; }
