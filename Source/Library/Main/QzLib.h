// qz: the engine's programming interface. One line per call, grouped by area.
// Results: 0 success, -1 failure; creating calls return a handle (>= 0) or -1.
// Narrow text is Shift-JIS (code page 932).
//
// This is the only header a program includes. It needs nothing but the C++ standard
// library: the few system types and calls a program sees are declared below with the
// same names and types as in the platform layer, so both may meet in one unit.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- System types and calls a program uses ------------------------------------------------
namespace qzp {
using UINT = unsigned int;
using DWORD = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
struct ModuleObject;
using HMODULE = ModuleObject*;
using HINSTANCE = HMODULE;
struct WindowObject;
using HWND = WindowObject*;
using HICON = void*;

using WinMainProc = int (*)(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
int RunWinMain(WinMainProc winMain, int argc, char** argv);  // main's whole body: the GUI entry
void Sleep(DWORD milliseconds);                              // 0: give up the time slice
}  // namespace qzp

// ---- Lifetime ---------------------------------------------------------------------------
int EngineInit();                          // start every subsystem; 0 also when already running
int EngineEnd();                           // stop everything; 0 always
int IsEngineInitialised();
int SetWindowlessMode(int flag);           // no window, no messages; implies no graphics
int SetNoGraphicsMode(int flag);
int GetNoGraphicsMode();
int SetNoSoundMode(int flag);
int SetNoInputMode(int flag);
int SetFpuPreserve(int flag);              // -1 once the engine runs
[[noreturn]] void FatalErrorExit(const char* text);
[[noreturn]] void FatalErrorExitFormatted(const char* format, ...);

// ---- Main window ------------------------------------------------------------------------
// Options are set before EngineInit; those marked "now" also apply to a running window.
using MessageHook = qzp::LRESULT (*)(qzp::HWND, qzp::UINT, qzp::WPARAM, qzp::LPARAM);
int SetMainWindowTitle(const char* title);        // now
int SetWindowClassName(const char* className);    // -1 once the window exists
int SetMainWindowIconId(int iconId);              // program resource id; 0: system icon; now
int SetMainWindowIconHandle(qzp::HICON icon);     // now
int ChangeWindowMode(int windowed);               // 1 windowed, 0 full screen; now
int SetWindowStyleType(int styleType);            // 0..10, -1 otherwise; now
int SetWindowResizable(int enable, int keepAspect); // now
int SetWindowScale(double rateX, double rateY);   // client = screen x rate; <= 0 counts as 1; now
int SetWindowClientSize(int width, int height);   // now
int MoveMainWindowTo(int x, int y);               // outer top-left; default centred; now
int SetWindowModeToggle(int allowed, int (*callback)(int data), int data); // Alt+Enter
int SetWindowVisible(int flag);                   // now
int SetWindowMinimised(int flag);                 // now
int SetWindowCloseEnabled(int flag);              // 0: a close only records the request
int SetPostQuitOnDestroy(int flag);
int SetAllowDoubleStart(int flag);                // start although a window of the class exists
int SetLayeredWindow(int flag);
int AdoptUserWindow(qzp::HWND window);            // before EngineInit only
int SetUserChildWindow(qzp::HWND window);         // before EngineInit only
int SetMessageHook(MessageHook hook);             // sees every message first
int SetMessageHookConsumed(int flag);             // from inside the hook: its result is final
int SetSysKeyBlocking(int flag, const char* libraryPath);
int SetResourceInstance(qzp::HMODULE module);
int SetWindowBackgroundPicture(const char* fileName);   // shown while inactive; null: none
int SetWindowBackgroundPictureMem(const void* data, int size);
int SetCursorMayLeaveWindow(int flag);
int SetDialogWindow(qzp::HWND window);
int AddMessageWindow(qzp::HWND window);           // -1 when 100 are registered
int RemoveMessageWindow(qzp::HWND window);        // -1 when not found
int LoadResourceData(const char* name, const char* type, const void** data, int* size);
int AddResourceData(const char* name, const char* type, const void* data, int size); // program's
                                                  // resources; name/type: text or a number < 65536
int AddIconResource(int iconId, const void* iconFile, int size);  // an icon file image as icon iconId
qzp::HWND GetMainWindow();
qzp::HWND GetDrawWindow();                        // the user child window, else the main window
int GetDrawWindowClientSize(int* width, int* height);
int GetMainWindowPosition(int* x, int* y);        // outer top-left on the screen
int GetWindowModeFlag();                          // 1 windowed, 0 full screen
qzp::HINSTANCE GetProgramInstance();
int GetWindowScale(double* rateX, double* rateY); // 1.0 in full-screen mode
int GetWindowResizable(int* resizable, int* keepAspect);
int GetClipboardText(char* buffer);               // null buffer: size + 1; -1 no text
int SetClipboardText(const char* text);
int SetDragFileAccept(int flag);
int GetDroppedFileCount();
int TakeDroppedFileName(char* buffer);            // last in first out; null buffer: length + 1
int ClearDroppedFiles();

// ---- Message processing and activity ----------------------------------------------------
int PumpWindowMessages();                  // 0 go on, -1 the program must end
int GetQuitFlag();
int GetAppActive();
int GetStopFlag(int reset);
int GetCloseRequest(int reset);
int SetAlwaysRun(int flag);
int GetAlwaysRun();
int SetActivationCallback(int (*callback)(int active, int data), int data);
int ShouldWaitWhileInactive();
void WaitWhileInactive();

// ---- Log --------------------------------------------------------------------------------
int LogAdd(const char* text);              // always -1
int LogAddFormatted(const char* format, ...);
int LogAddFormattedNoNewline(const char* format, ...);
int LogAddWide(const wchar_t* text);
int LogAddWideFormatted(const wchar_t* format, ...);  // host printf rules: %ls for wide text
int LogIndentIncrease();
int LogIndentDecrease();
int SetLogOutput(int flag);
int SetLogTimeStamp(int flag);
int SetLogDateName(int flag);
int SetLogFolder(const char* path);
int ScreenLogPrint(const char* format, ...);   // printf to the on-screen log; shows it
int ScreenLogClear();                      // empty the on-screen log and hide it
int SetScreenLogVisible(int flag);
int GetScreenLogVisible();
int SetScreenLogFontSize(int size);        // negative (or 0): 16

// ---- Timers and system information ------------------------------------------------------
struct DateTimeRecord {
    int Year, Mon, Day, Hour, Min, Sec;
};
int GetTickMs(int reserved);               // ms with the top bit clear; -1 before start-up
int64_t GetHighResCount();                 // microseconds
int QueryLocalDateTime(DateTimeRecord* record);
int GetHighResCounterFlag();               // 1: GetHighResCount uses the performance counter
int GetSystemVersionInfo(int* engineVersion, int* directXVersion, int* osCode);  // nulls skipped
int GetSystemInfoText(char* osText, char* cpuName, int* cpuMHz, double* freeMemMB,
                      double* totalMemMB);  // texts: 256 bytes; nulls skipped
int GetProcessorFeatures(int* mmx, int* sse, int* sse2);  // nulls skipped
int GetMmxUsable();
int GetSseUsable();
int GetSse2Usable();

// ---- Files ------------------------------------------------------------------------------
// Paths are Windows paths in Shift-JIS ("data\img\bar.png", "C:\games"); "/" also separates.
using DateRecord = DateTimeRecord;         // local time
struct FileInfo {
    char name[260];
    int isDirectory;                       // 0 or 1
    uint64_t size;                         // bytes
    DateRecord creationTime;
    DateRecord lastWriteTime;
};
// A stream value is opaque: what Open gave, 0 for failure.
using StreamValue = uintptr_t;
// A search value is opaque: what FindFirst gave, -1 when nothing matched.
using SearchValue = intptr_t;
// Every file the engine reads goes through one replaceable set of twelve functions.
struct StreamFunctionTable {
    StreamValue (*Open)(const char* path, int cacheFlag, int blockFlag, int asyncFlag);
    int (*Close)(StreamValue stream);
    int (*Tell)(StreamValue stream);
    int (*Seek)(StreamValue stream, int offset, int origin);   // 0 start, 1 current, 2 end
    size_t (*Read)(void* buffer, size_t unitSize, size_t count, StreamValue stream);  // units
    int (*Eof)(StreamValue stream);        // -1 once a read hit the end, else 0
    int (*IdleCheck)(StreamValue stream);  // 1 nothing outstanding, 0 busy
    int (*ChangeDir)(const char* path);
    int (*GetDir)(char* buffer);           // 260 bytes
    SearchValue (*FindFirst)(const char* pattern, FileInfo* info);   // info may be null
    int (*FindNext)(SearchValue search, FileInfo* info);             // 0, -1 no more
    int (*FindClose)(SearchValue search);
};
int SetStreamFunctionTable(const StreamFunctionTable* table);  // null: the built-in set
const StreamFunctionTable* GetStreamFunctionTable();
int SetUseArchives(int flag);              // 1 (default): a folder may be an archive "folder.QZA"
int SetArchiveExtension(const char* extension);  // 1..63 characters; anything else: "QZA"
int SetArchivePreferPlainFiles(int flag);  // 1: a plain file wins over an archive's entry
int GetFileSizeByPath(const char* path);   // -1 when it cannot be opened
// File handles. Calls on a handle that is still loading are refused like invalid ones.
int OpenFileHandle(const char* path, int asyncRead);  // handle; 0 cannot open; -1 no handle free
int CloseFileHandle(int fileHandle);
int TellFileHandle(int fileHandle);
int SeekFileHandle(int fileHandle, int offset, int origin);  // 0 start, 1 current, 2 end
int ReadFileHandle(void* buffer, int size, int fileHandle);  // bytes; 0 when queued
int IsFileHandleIdle(int fileHandle);      // 1 idle, 0 busy or loading, -1 invalid
int IsFileHandleAtEnd(int fileHandle);     // 1 position = size, 0 not, -1 invalid
int ReadLineFileHandle(char* buffer, int bufferSize, int fileHandle);  // length; -1 at the end
int ReadCharFileHandle(int fileHandle);    // 0-255; -1 at the end; 0 invalid handle
int ScanFileHandle(int fileHandle, const char* format, ...);  // scanf rules; -1 invalid
// A list of the files matching a pattern with wildcards ("data\*.png").
using FileInfoList = intptr_t;
FileInfoList CreateFileInfoList(const char* pattern);  // -1 when nothing matches
int GetFileInfoCount(FileInfoList list);
int GetFileInfoAt(int index, FileInfo* info, FileInfoList list);  // -1 index out of range
int DeleteFileInfoList(FileInfoList list);

// ---- Archives ---------------------------------------------------------------------------
// An archive "data.QZA" stands in for a folder "data"; its key string is set before it opens.
int SetArchiveKeyString(const char* keyString);  // first 12 characters; null: no key
int PreloadArchive(const char* archivePath, int async);  // whole file into memory; 0, -1
int IsArchivePreloaded(const char* archivePath);  // 1 ready, 0 loading or not open
int ReleaseArchive(const char* archivePath);      // one reference less, then unused ones close
int IsFileInArchive(const char* archivePath, const char* innerPath);  // 1, 0; -1 no archive

// ---- Asynchronous loading ---------------------------------------------------------------
// With the setting on, loading calls return their handle at once and loader threads do the
// work; the handle is refused by other calls until its load has finished.
int SetUseAsyncLoad(int flag);             // 0 (default) or 1
int GetUseAsyncLoad();
int GetQueuedLoadJobCount();               // jobs waiting or running
int IsHandleLoading(int handle);           // 1 loading, 0 not, -1 invalid
int GetHandleLoadResult(int handle);       // result of the last queued seek or read

// ---- Base images ------------------------------------------------------------------------
// A pixel format: packed layouts of up to 32 bits by channel masks (a 1-byte format is a
// palette format: a pixel indexes `palette`, whose entries the masks describe as 32-bit
// values), DXT blocks, or per-channel layouts.
struct PaletteEntry {
    unsigned char blue, green, red, alpha;
};
struct PixelFormat {
    uint8_t blockFormat;                   // 0 plain pixels, 1..5 DXT1..DXT5
    uint8_t channelCount;                  // per-channel formats; 0 for packed ones
    uint8_t bitsPerChannel;
    uint8_t isFloat;
    uint8_t bytesPerPixel;                 // 1 (palette), 2, 3, 4
    uint8_t bitsPerPixel;
    uint8_t spareShift, spareBits;
    uint8_t redBits, greenBits, blueBits, alphaBits;      // 0: channel absent
    uint8_t redShift, greenShift, blueShift, alphaShift;
    uint32_t redMask, greenMask, blueMask, alphaMask;
    uint32_t spareMask;                    // bits no channel uses (set when encoding)
    PaletteEntry palette[256];
};
struct BASEIMAGE {
    PixelFormat format;
    int width, height;
    int pitch;                             // bytes per row; unused by DXT images
    void* pixels;                          // owned; rows top to bottom
    int mipLevels;                         // below 2: one level
};
struct ImageRect {
    int left, top, right, bottom;          // right and bottom exclusive
};
// ConvertPixels' options: all zero converts plainly.
struct ConvertPixelsOptions {
    int dither;                            // 1: 4x4 ordered dither where channels lose bits
    int colorKey;                          // 1: pixels of the key colour get alpha 0
    int keyRed, keyGreen, keyBlue;
    int maxPaletteIndex;                   // out: highest index written to a palette target
};
int SetupPixelFormat(PixelFormat* format, int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                     uint32_t blueMask, uint32_t alphaMask, int channelCount, int bitsPerChannel,
                     int isFloat);
int MakeRgb24Format(PixelFormat* format);
int MakeXrgb8Format(PixelFormat* format);
int MakeArgb8Format(PixelFormat* format);
int MakeArgb4Format(PixelFormat* format);
int MakePaletteFormat(PixelFormat* format);   // leaves the palette as it is
int MakeGrayFormat(PixelFormat* format);      // palette entry i = (i, i, i)
int MakeRgb332Format(PixelFormat* format);    // palette of the 3-3-2 colours
int RecomputeSpareMask(PixelFormat* format);
int SamePixelFormat(const PixelFormat* a, const PixelFormat* b);  // 1 same, 0 not
uint32_t EncodeColor(const PixelFormat* format, int r, int g, int b, int a);  // palette: nearest
int DecodeColor(const PixelFormat* format, uint32_t value, int* r, int* g, int* b, int* a);
uint32_t ConvertPixelValue(const PixelFormat* to, const PixelFormat* from, uint32_t value);
int CreateBaseImageArgb8(int width, int height, BASEIMAGE* image);
int CreateBaseImageXrgb8(int width, int height, BASEIMAGE* image);
int CreateBaseImageArgb4(int width, int height, BASEIMAGE* image);
int CreateBaseImageRgb24(int width, int height, BASEIMAGE* image);
int CreateBaseImageRgb332(int width, int height, BASEIMAGE* image);
int FreeBaseImage(BASEIMAGE* image);          // frees the pixels, clears the record
int GetBaseImageByteSize(const BASEIMAGE* image);   // all mip levels; -1 unknown block format
int DecompressBaseImage(BASEIMAGE* image);    // DXT1..5 to ARGB8 (top level); plain: 0
int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int r, int g, int b, int a);
int GetBaseImagePixel(BASEIMAGE* image, int x, int y, int* r, int* g, int* b, int* a);
int GetPaletteEntry(const BASEIMAGE* image, int index, int* r, int* g, int* b, int* a);
int SetPaletteEntry(BASEIMAGE* image, int index, int r, int g, int b, int a);
int SetPaletteIndexPixel(BASEIMAGE* image, int x, int y, int index);
int GetPaletteIndexPixel(const BASEIMAGE* image, int x, int y);  // the index, -1 not palette
int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height);  // unclipped
int FlipBaseImageHorizontal(BASEIMAGE* image);
int CopyBaseImageRect(int srcX, int srcY, int width, int height, int dstX, int dstY,
                      BASEIMAGE* source, BASEIMAGE* destination);  // clipped, converted
int CopyBaseImage(int dstX, int dstY, BASEIMAGE* source, BASEIMAGE* destination);
int ConvertPixels(void* dst, int dstPitch, const PixelFormat* dstFormat, const void* src, int srcPitch,
                  const PixelFormat* srcFormat, const void* alpha, int alphaPitch,
                  const PixelFormat* alphaFormat, int dstX, int dstY, const ImageRect* srcRect,
                  ConvertPixelsOptions* options);  // options may be null
// Image files: BMP, JPEG, PNG, raw BGRA, TGA, DDS, tried in that order whatever the name.
struct StreamData;
using ImageDecoder = int (*)(StreamData* stream, BASEIMAGE* image);  // 0: decoded
int AddImageDecoder(ImageDecoder decoder);    // tried before the built-in ones; 10 at most
int RemoveImageDecoder(ImageDecoder decoder);
int SetBmp32AlphaCheck(int flag);             // 1: a 32-bit BMP with no alpha is opaque
int LoadBaseImage(const char* path, BASEIMAGE* image);              // through the file layer
int LoadBaseImageMem(const void* data, int size, BASEIMAGE* image);
int LoadBaseImageWithAlpha(const char* path, BASEIMAGE* image, BASEIMAGE* alphaImage);
                                              // 0 both, 1 no "name_a.ext" beside it, -1
int MakeAlphaImagePath(char* out, const char* path);  // "a\b.png" -> "a\b_a.png"; 260 bytes
int SaveBaseImageToBmp(const char* path, BASEIMAGE* image);   // 24-bit, or 32 with alpha
int SaveBaseImageToPng(const char* path, BASEIMAGE* image, int compressionLevel);  // 0..9, -1
int SaveBaseImageToJpeg(const char* path, BASEIMAGE* image, int quality);  // 1..100

// ---- Screens and drawing ----------------------------------------------------------------
// Device options: those marked "before" refuse (-1) once the engine runs.
int SetUseDirect3D(int flag);              // 0: software drawing only; before
int SetAllowDirect3DEx(int flag);          // 0: no extended Direct3D interfaces; before
int SetHardwareVertexProcessing(int flag); // 0: software vertex processing only; before
int SetMultiThreadedDevice(int flag);      // next device creation
int SetGraphicsAdapter(int index);         // next device creation
int SetFullSceneMultiSample(int type, int quality);  // kept as it was once the engine runs
int SetDesktopCompositionOff(int flag);    // 1 off in both modes, 0 never off; before
int SetWaitVSync(int flag);                // 0: present without the vertical-blank wait
int SetFullScreenPresentRect(int left, int top, int right, int bottom);  // before
int SetEmulate320x240(int flag);           // draw 320x240, shown doubled in 640x480
int SetDepthBufferSize(int width, int height);  // rounded up to powers of two
int SetDialogBoxSupport(int flag);
int SetGraphicsRestoreFunction(int (*restore)());  // refills graphics after a lost device
int SetDeviceLostCallback(void (*callback)(void* data), void* data);
int SetDeviceRestoredCallback(void (*callback)(void* data), void* data);
int IsDirect3DActive();                    // 1 with a device, 0 in software drawing mode
int GetShaderLevel();                      // 0, 200 or 300
int GetDisplayAdapterCount();              // enumerated once; -1 without Direct3D
int GetDisplayAdapterInfo(int index, char* description, void* identifier);  // 512 bytes, 16 bytes
int SelectDisplayAdapterByIdentifier(const void* identifier);  // 16 bytes; -1 when none has it
int QueryVideoMemory(int* total, int* free);  // bytes; -1 without the timing object
int WaitVBlankCount(int count);            // 0: until a blank; n: n blank starts
int CountDisplayModes();
int GetDisplayModeEntry(int index, int* width, int* height, int* colorDepth, int* refreshRate);
                                           // outside the list: -1 and all four -1
// Screens.
int SetScreenMode(int width, int height, int colorDepth, int refreshRate);  // 0, -1, -2 (640x480)
int GetScreenSize(int* width, int* height);   // the draw size
int GetScreenColorDepth();                 // 16 or 32
int SetClearColor(int red, int green, int blue);
int SelectDrawTarget(int target);          // -2 back screen, -4 front screen
int GetDrawTargetSize(int target, int* width, int* height);
int SetClipArea(int x1, int y1, int x2, int y2);   // clamped to the target; x2, y2 exclusive
int ClearDrawTarget(const int* rect);      // x1, y1, x2, y2; null (or x1/y1 < 0): all
int PresentScreen();
int PresentRectToWindow(qzp::HWND window, const int* source, const int* dest);  // x1, y1, x2, y2
unsigned int MakeScreenColor(int red, int green, int blue);
int SplitScreenColor(unsigned int color, int* red, int* green, int* blue);

// ---- Graphics -----------------------------------------------------------------------------
// Creation settings: each applies to graphics made from now on (0).
int SetGraphTransparentColor(int red, int green, int blue);  // default black
int GetGraphTransparentColor(int* red, int* green, int* blue);  // -1 on an 8-bit screen
int SetGraphTransparencyUse(int flag);     // 1 (default): the transparent colour is see-through
int SetGraphTransparentFromCorner(int flag);  // 1: the top-left pixel's colour is transparent
int SetGraphAlphaFromTransparent(int flag);   // 1: build an alpha channel from the colour
int SetGraphAlphaTest(int flag);           // 1 (default): pictures without alpha use the alpha test
int SetGraphColorDepth(int bits);          // 0 automatic, 16 or 32
int SetGraphUnmanaged(int flag);           // 1: textures in the default pool
int SetGraphDrawable(int flag);            // 1: new graphics can be draw targets
int SetGraphDrawableAlpha(int flag);       // 1: drawable graphics keep an alpha channel
int SetGraphDrawableDepth(int flag);       // 1 (default): drawable graphics get a depth surface
int SetGraphChannelCount(int count);       // 0 RGB(A), 1 or 2 (drawable only)
int SetGraphChannelBits(int bits);         // 0 automatic, 8, 16, 32
int SetGraphFloatChannels(int flag);
int SetGraphMultiSample(int type, int quality);
int SetGraphMipmaps(int mode, int levels); // mode 1: levels (-1 the full chain); else 1 level
int SetGraphMaxTextureSize(int size);      // 0 the device's; else rounded up to a power of two
int SetGraphForce32BitAlpha(int flag);
// Making and deleting graphics: a handle, or -1.
int LoadImageGraph(const char* fileName, int notUse3D);  // with "name_a.ext" as alpha if present
int LoadImageGraphMem(const void* data, int size, const void* alphaData, int alphaSize);
int CreateGraphFromBaseImage(BASEIMAGE* image, BASEIMAGE* alphaImage);  // alphaImage may be null
int LoadDivImageGraph(const char* fileName, int count, int columns, int rows, int pieceWidth,
                      int pieceHeight, int* handles);   // 0 or -1; pieces row by row
int MakeDrawableGraph(int width, int height, int alpha);  // a graphic to draw into
int DeriveGraph(int x, int y, int width, int height, int sourceGraph);  // shares the textures
int DiscardGraph(int graph);               // 0 or -1
int QueryGraphSize(int graph, int* width, int* height);
int SetGraphReleasedFlag(int graph, int* flag);  // *flag = 0 now, 1 when the graphic is deleted
// Draw settings.
int SetBlendMode(int mode, int param);     // 0 none, 1 alpha, 2 add, 3 subtract, 4 multiply, ... 16
int SetBrightness(int red, int green, int blue);  // each 0..255, multiplies drawn colours
int SetFilterMode(int mode);               // 0 nearest, 1 bilinear, 2 anisotropic
int SetMaxAnisotropy(int level);
int SetAlphaTestMode(int mode, int reference);  // mode -1: the engine's own; else a comparison
int SetBlendParamAsAlpha(int flag);        // 1: the blend parameter is the alpha even in mode 0
// Drawing graphics: 0, or -1 for a bad handle. Angles in radians, clockwise on screen.
int DrawGraphRotated(int x, int y, double scale, double angle, int graph, int transparent,
                     int turned);           // (x, y) is the graphic's centre
int DrawGraphRotatedF(float x, float y, double scale, double angle, int graph, int transparent,
                      int turned);
int DrawGraphAt(int x, int y, int graph, int transparent);   // (x, y) is the top-left corner
int DrawGraphAtF(float x, float y, int graph, int transparent);
int DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int transparent);  // reversed: mirrored
int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int graph, int transparent);
int DrawGraphMirrored(int x, int y, int graph, int transparent);
int DrawGraphPart(int x, int y, int srcX, int srcY, int width, int height, int graph, int transparent,
                  int turned);
int DrawGraphPartStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int srcWidth,
                           int srcHeight, int graph, int transparent);
int DrawGraphFourCorners(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int graph,
                         int transparent);  // corners clockwise from the top-left
// Shapes: pixel corners (x2, y2 exclusive), screen colour values.
int DrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fill);
int DrawFilledBox(int x1, int y1, int x2, int y2, unsigned int color);
int DrawLine(int x1, int y1, int x2, int y2, unsigned int color);   // the end pixel is left out
int DrawPixel(int x, int y, unsigned int color);
int DrawCircle(int x, int y, int radius, unsigned int color, int fill);

// ---- Fonts and text ---------------------------------------------------------------------
// Font types: 0 plain, 1 plain with edge, 2 antialiased, 3 antialiased with edge, 18/19 4x4
// supersampled (with edge), 34/35 8x8 supersampled (with edge). Character sets: 0 default,
// 1 Shift-JIS, 2 Hangul, 3 Big5, 4 GB2312; -1 the engine's current one.
int CreateFontToHandle(const char* faceName, int size, int thickness, int fontType, int charsetIndex,
                       int edgeSize, int italic, int handle);   // handle: -1 new, else re-create it
// (With asynchronous loading on, the font is made by a loader job: the handle comes back at
// once and every font call refuses it until the job has ended; a failed job deletes it.)
int FreeFontHandle(int font);
int SetFontSpacingToHandle(int spacing, int font);     // extra pixels after every character
int SetFontDeletedNotify(int font, int* flag);         // *flag = 0 now, 1 when the font goes
int GetFontSizeToHandle(int font);
int GetFontCellSizeToHandle(int font);                 // side of a cache cell
int GetFontInfoToHandle(int font, char* faceName, int* size, int* thickness);  // face: 256 bytes
int GetFontUsesTextureToHandle(int font);              // 1 texture cache, 0 memory cache
int GetFontTypeToHandle(int font);
int GetFontHeightCorrectionToHandle(int font);         // how much taller the cell was made
int GetFontCacheCapacityToHandle(int font);            // glyphs the cache holds
int SetFontCacheUseTexture(int flag);      // fonts made later: 0 memory cache
int SetFontCacheTextureDepth(int depth);   // 16, else 32
int GetFontCacheTextureDepth();
int SetFontCacheCapacity(int count);       // 0 automatic
int ListFontFaces(char (*names)[64], int maxCount, int japaneseOnly);  // count; names null: count only
int ListFontFacesOfCharset(char (*names)[64], int maxCount, int charsetIndex);
// The default font (what the calls without a font argument use).
int SetDefaultFontType(int fontType);      // -1: 0
int SetDefaultFontThickness(int thickness); // -1: 6
int SetDefaultFontSize(int size);          // -1: 16
int SetDefaultFontFace(const char* faceName, int charsetIndex);
int SetDefaultFontParams(const char* faceName, int size, int thickness);
int SetDefaultFontEdgeSize(int edgeSize);
int SetDefaultFontSpacing(int spacing);
int UpdateStandardFont();                  // make the default font match its settings
int GetStandardFontHandle();
int GetDefaultFontSize();
int GetDefaultFontCellSize();
// Drawing: (x, y) the top-left of the text, screen colour values; 0, -1 for a bad font.
int DrawTextToHandle(int x, int y, const char* text, unsigned int color, int font, unsigned int edgeColor,
                     int vertical);
int DrawTextScaledToHandle(int x, int y, double scaleX, double scaleY, const char* text, unsigned int color,
                           int font, unsigned int edgeColor, int vertical);
int DrawTextVerticalToHandle(int x, int y, const char* text, unsigned int color, int font, unsigned int edgeColor);
int DrawTextWithEdge(int x, int y, const char* text, unsigned int color, unsigned int edgeColor);
int DrawTextVerticalWithEdge(int x, int y, const char* text, unsigned int color, unsigned int edgeColor);
int DrawTextScaledWithEdge(int x, int y, double scaleX, double scaleY, const char* text, unsigned int color,
                           unsigned int edgeColor);
int DrawTextFormatted(int x, int y, unsigned int color, const char* format, ...);
int DrawTextFormattedToHandle(int x, int y, unsigned int color, int font, const char* format, ...);
int DrawTextFormattedVertical(int x, int y, unsigned int color, const char* format, ...);
int DrawTextFormattedVerticalToHandle(int x, int y, unsigned int color, int font, const char* format, ...);
int DrawTextScaledFormatted(int x, int y, double scaleX, double scaleY, unsigned int color, const char* format, ...);
int DrawTextScaledFormattedToHandle(int x, int y, double scaleX, double scaleY, unsigned int color, int font,
                                    const char* format, ...);
int DrawIntegerToHandle(int x, int y, int value, int radix, unsigned int color, int font, unsigned int edgeColor);
int DrawInteger(int x, int y, int value, int radix, unsigned int color, unsigned int edgeColor);
int DrawFloatToHandle(int x, int y, double value, int digits, unsigned int color, int font, unsigned int edgeColor);
int DrawFloat(int x, int y, double value, int digits, unsigned int color, unsigned int edgeColor);
int DrawNamedIntegerToHandle(int x, int y, const char* name, int value, int radix, unsigned int color, int font,
                             unsigned int edgeColor);
int DrawNamedInteger(int x, int y, const char* name, int value, int radix, unsigned int color,
                     unsigned int edgeColor);
int DrawNamedFloatToHandle(int x, int y, const char* name, double value, int digits, unsigned int color, int font,
                           unsigned int edgeColor);
int DrawNamedFloat(int x, int y, const char* name, double value, int digits, unsigned int color,
                   unsigned int edgeColor);
// Measuring: the width in pixels; byteCount -1 for the whole text.
int MeasureTextToHandle(const char* text, int byteCount, int font, int vertical);
int MeasureTextScaledToHandle(double scale, const char* text, int byteCount, int font, int vertical);
int MeasureText(const char* text, int byteCount);
int MeasureTextScaled(double scale, const char* text, int byteCount);
int MeasureTextFormatted(const char* format, ...);
int MeasureTextFormattedToHandle(int font, const char* format, ...);
int GetGlyphMetricsToHandle(int font, const char* text, int* xOffset, int* yOffset, int* advance, int* width,
                            int* height);           // the first character's cached glyph
// Text into an image instead of the screen, with a memory-cache font (-1 for a texture-cache
// one): the pixels the software drawing mode writes, clipped to `clip` (null: the whole
// image); sizeX/sizeY (may be null) get the text's extent. A BASEIMAGE must be 32-bit
// X8R8G8B8 / A8R8G8B8 or 16-bit R5G6B5; a software image must hold colours.
struct MEMIMG;
int DrawTextToBaseImage(int x, int y, const char* text, unsigned int color, unsigned int edgeColor, BASEIMAGE* image,
                        const ImageRect* clip, int font, int vertical, int* sizeX, int* sizeY);
int DrawTextToSoftImage(int x, int y, const char* text, unsigned int color, unsigned int edgeColor, MEMIMG* image,
                        const ImageRect* clip, int font, int vertical, int* sizeX, int* sizeY);

// ---- Keyboard ---------------------------------------------------------------------------
// Key codes: 1 Esc, 28 Enter, 57 space, 200 up, 203 left, 205 right, 208 down, ...
int GetAllKeyStates(char* keyStates);      // 256 bytes, 1 pressed / 0 released; -1 for null
int IsKeyPressed(int keyCode);             // 1 pressed, 0 released (or a code outside 0-255)
int SetKeyboardExclusive(int mode);        // 1 exclusive foreground, else shared background
int FlushKeyboardBuffer();                 // drop the buffered DirectInput key events
int SetUseDirectInput(int flag);           // 0: no DirectInput at all; 1: also for the keyboard
int SetKeyboardViaWin32(int flag);         // read the keyboard through Win32 (after start-up)

// ---- Sound ------------------------------------------------------------------------------
int SetSoundMode(int mode);                // 0 DirectSound, 1 DirectMusic; running: restarts
int SetSoundSoftwareBuffers(int flag);     // 1: buffers mixed in software (else static ones)

// ---- Pads and mouse ---------------------------------------------------------------------
// Pads 1-16 (XInput pads first); add JOYPAD_WITH_KEYS to take the keyboard's key map too.
// Sticks -1000..1000 (up and left negative), hats in 1/100 degree clockwise from up or -1.
// Mask: bit 0 down, 1 left, 2 right, 3 up, 4 + k button k.
constexpr int JOYPAD_WITH_KEYS = 0x1000;
struct JoypadState {                       // the DirectInput joystick layout, 80 bytes
    int X, Y, Z, Rx, Ry, Rz;
    int Slider[2];
    unsigned int POV[4];                   // 0xFFFFFFFF: centred or no hat
    unsigned char Buttons[32];             // 0x80 pressed
};
int CountJoypads();
int ReadJoypadButtons(int pad);            // the mask; 0 for a bad pad
int ReadJoypadStick(int* x, int* y, int pad);        // left stick (keys: arrows, keypad)
int ReadJoypadRightStick(int* x, int* y, int pad);
int ReadJoypadFullState(int pad, JoypadState* state); // -1 and a cleared state for a bad pad
int ReadJoypadHat(int pad, int hat);       // hat 0-3; -1 centred or none
int ReadJoypadNames(int pad, char* instanceName, char* productName); // 260 bytes each
int ChangeJoypadDeadZone(int pad, double zone);       // 0..1 of the range (DirectInput pads)
int BeginJoypadRumble(int pad, int power, int timeMs); // power 0..1000 (-1 keep), time < 0: on
int EndJoypadRumble(int pad);
int MapKeysToJoypad(int pad, int mask, int key1, int key2, int key3, int key4); // pad 1-16
int EnableJoypadForceFeedback(int flag);   // 0: no effects for pads set up from now on
int AnyInputPressed(int which);            // 1 keys (a key code), 2 pads, 4 mouse (-1); 0 none
int ReadMouseButtons();                    // 1 left, 2 right, 4 middle, then buttons 4-8
int ReadMousePosition(int* x, int* y);     // in the program's screen coordinates
int MoveMouseCursor(int x, int y);
int TakeMouseWheel(int reset);             // whole notches; reset keeps only the remainder
int TakeMouseHWheel(int reset);
int PopMouseClick(int* button, int* x, int* y, int remove); // oldest click; -1 none

// ---- Random numbers ---------------------------------------------------------------------
int SeedRandom(int seed);                  // restart the sequence; 0
int RandomUpTo(int n);                     // 0..n inclusive (n < 0: n+1..0)
