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
constexpr int kMaxOpenFileEntries = 32768; // streams the archive-aware set keeps open at once
constexpr int kMaxFileHandles = 32768;
constexpr int kMaxArchiveExtension = 63;

// Start-up: the archive layer's lock and the built-in table. Shut-down: the archive
// layer's end (its lock; the archive cache is asked to close everything).
int InitFileSystem();
int TermFileSystem();
// The file handle type; also set up by the first OpenFileHandle.
int RegisterFileHandleType();
// The main window's teardown: every open file handle is closed and the type released.
int StopFileBackgroundWork();
// The current directory (kStartDirectoryBytes with the terminator) through the current
// table's GetDir. On failure `directory` is emptied, -1 is returned and `error` (when given)
// gets the reason as a last-error code (206 when the name does not fit).
int FileGetCurrentDirectory(char* directory, qzp::DWORD* error);
// Through the current table's ChangeDir; -1 for an empty name (nothing is changed).
int FileChangeDirectory(const char* directory);

// ---- Tables -----------------------------------------------------------------------------
const StreamFunctionTable* GetArchiveStreamFunctionTable();
// The native set (Windows/QzFileWin.cpp).
const StreamFunctionTable* GetNativeStreamFunctionTable();
int GetUseArchives();
int GetArchivePreferPlainFiles();
const char* GetArchiveExtension();
// Open entries of the archive-aware set.
int GetOpenFileEntryCount();

// ---- The archive layer's side -----------------------------------------------------------
// The lock the archive-aware Open and Close hold (asynchronous loader threads open files
// too); created on first use, recursive for its owner.
void EnterArchiveLock();
void LeaveArchiveLock();

// What the archive-aware set asks of the archive cache. Without a cache installed (or for
// an entry left null) no path is covered by an archive.
struct ArchiveCalls {
    // Opens the archive file at `archivePath` (absolute, letters in upper case), or finds it
    // in the cache, taking one reference: its index, or -1 when there is no such archive.
    int (*OpenArchive)(const char* archivePath);
    // Takes the cached archive again by index and name (cheap on a hit): 0, or -1.
    int (*ReopenArchive)(int archiveIndex, const char* archivePath);
    // Drops one reference (never below 0).
    void (*ReleaseArchive)(int archiveIndex);
    // A stream over the entry `innerPath` of the archive, or null when it has none.
    void* (*OpenEntry)(int archiveIndex, const char* innerPath, int asyncFlag);
    int (*CloseEntry)(void* entry);
    int (*TellEntry)(void* entry);
    int (*SeekEntry)(void* entry, int offset, int origin);
    size_t (*ReadEntry)(void* entry, void* buffer, size_t bytes);  // bytes read
    int (*EofEntry)(void* entry);
    int (*IdleCheckEntry)(void* entry);
    // A directory search inside the archive: a search value, or -1 when nothing matches.
    SearchValue (*FindFirstEntry)(int archiveIndex, const char* innerPattern, FileInfo* info);
    int (*FindNextEntry)(SearchValue search, FileInfo* info);
    int (*FindCloseEntry)(SearchValue search);
    // The archive layer's end (TermFileSystem).
    void (*CloseAllArchives)();
};
// Null: no archive cache. The calls are copied.
void SetArchiveCalls(const ArchiveCalls* calls);
const ArchiveCalls& CurrentArchiveCalls();

// The archive that covers a path, if any. On success `inner` (kFilePathBytes) gets the rest
// of the path inside the archive and the archive holds one more reference for the caller.
struct ArchiveMatch {
    int archiveIndex;
    char inner[kFilePathBytes];
};
// 0 with `match` filled, -1 when no archive covers the path.
int ArchiveLookup(const char* path, ArchiveMatch* match);
// Forgets the cached archive prefix (the archive cache calls it when it closes archives).
void ForgetArchivePrefix();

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

// ---- Times ------------------------------------------------------------------------------
// A UTC file time (FILETIME: 100 ns units since 1601) as a local DateRecord, as searches
// report it; zeros when it cannot be converted.
DateRecord LocalDateFromFileTime(uint64_t fileTime);

// ---- Paths ------------------------------------------------------------------------------
// Text is in the engine's multibyte character set: a lead byte and its trail byte are
// always taken together, so a trail byte equal to a backslash never splits a path.
// Every output holds kFilePathBytes; a result that does not fit gives -1 and an empty
// output, never a shortened path.
bool IsPathLeadByte(unsigned char c);
// An absolute path with backslashes; a null current directory is fetched through the
// table's GetDir.
int MakeAbsolutePath(const char* path, char* out, const char* currentDirectory);
// Split at the last "\", "/" or ":"; the directory has no trailing separator. Without a
// separator the directory is empty and the name is the whole path. Outputs may be null.
int SplitDirectoryAndFileName(const char* path, char* fileName, char* directory);
// The file name part split at its last "."; without a dot the extension is empty.
int SplitBaseNameAndExtension(const char* path, char* baseName, char* extension);
// All of the above at once; any output may be null.
int SplitPath(const char* path, char* fullPath, char* directory, char* fileName, char* baseName,
              char* extension, const char* currentDirectory);
// Directory, a backslash, base name, ".", extension.
int ReplaceExtension(const char* path, char* out, const char* extension);
