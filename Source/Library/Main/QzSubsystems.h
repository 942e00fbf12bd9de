// Start and stop of the subsystems this program does not use (models, movies, networking,
// software images, character input, menus). Internal entry points.
#pragma once

int InitModelModule();
int EndModelModule();
int InitMovieHandleType();
int EndMovies();
int BuildMovieColorTables();
int PauseAllMovies();
int ResumeAllMovies();
int EndNetwork();
int ProcessNetworkMessages();
int InitSoftImageHandleType();
int ReleaseAllSoftImages();
int EndSoftImageManager();
int RunMenuAutoDisplay();
int InitInputString();
int RestartIme();
int RunImeStep();
