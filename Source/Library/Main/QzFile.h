// The file access layer. Internal entry points.
//
// Every file the engine reads goes through the current StreamFunctionTable (QzLib.h): the
// native set (Windows/QzFileWin.h) reads plain files; the archive-aware set looks for an
// engine archive covering the path first and falls back to the native set.
#pragma once

#include "../../Platform/QzpTypes.h"
#include "QzLib.h"

constexpr int kStartDirectoryBytes = 256;
constexpr int kFilePathBytes = 260;        // every path buffer of the file layer

int InitFileSystem();
int TermFileSystem();
int RegisterFileHandleType();
int StopFileBackgroundWork();
// The current directory (kStartDirectoryBytes with the terminator), through the selected
// file functions. On failure `directory` is emptied, -1 is returned and `error` (when
// given) gets the reason as a last-error code (206 when the name does not fit).
int FileGetCurrentDirectory(char* directory, qzp::DWORD* error);
int FileChangeDirectory(const char* directory);

// ---- Table management -------------------------------------------------------------------
// Non-null: copies the caller's twelve entries. Null: installs the built-in set chosen by
// the archive setting (archive-aware when on, native when off).
int SetStreamFunctionTable(const StreamFunctionTable* table);
const StreamFunctionTable* GetStreamFunctionTable();

// ---- Streams for decoders ---------------------------------------------------------------
struct StreamOps {
    int (*Tell)(StreamValue handle);
    int (*Seek)(StreamValue handle, int offset, int origin);
    size_t (*Read)(void* buffer, size_t unitSize, size_t count, StreamValue handle);
    int (*Eof)(StreamValue handle);
    int (*IdleCheck)(StreamValue handle);
    int (*Close)(StreamValue handle);
};
struct StreamData {
    StreamOps ops;
    StreamValue handle;
};
// The file stream ops forward to the current table; the memory ops read a MemoryStream.
const StreamOps* GetFileStreamOps();
const StreamOps* GetMemoryStreamOps();

struct MemoryStream {
    const void* data;   // not owned
    int size;
    int position;
    int eof;
};
// A stream over caller memory (0 when the record cannot be allocated); its Close frees it.
StreamValue CreateMemoryStream(const void* data, int size);

// ---- Paths ------------------------------------------------------------------------------
// Text is in the engine's multibyte character set: a lead byte and its trail byte are
// always taken together, so a trail byte equal to a backslash never splits a path.
// `out` holds kFilePathBytes. An absolute path with backslashes; a null current directory
// is fetched through the table's GetDir. -1 (and an empty `out`) when the result does not
// fit, never a shortened path.
int MakeAbsolutePath(const char* path, char* out, const char* currentDirectory);
