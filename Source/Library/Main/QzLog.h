// Log output: the file log and the on-screen log. Internal entry points.
#pragma once

#include "QzLib.h"

int StartLog();            // create the log file, set the start time
int StartScreenLog();
int EndScreenLog();
// The folder the log is written to (260 bytes); EngineInit fills it with the start
// directory when it is still empty.
char* LogFolder();
