// The on-screen log: a scrolling text area of 80 lines drawn over the picture at each
// presentation, for printf-to-screen output.
//
// The text side lives here: lines, wrapping by byte count and by drawn width, scrolling,
// tabs and the characters that are dropped. The log has its own font (the log's size,
// thickness 4, plain with edge), made when needed and made again after it was lost.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "QzGraphics.h"
#include "QzLog.h"
#include "Windows/QzWindowAccess.h"

namespace {

constexpr int kDefaultFontSize = 16;
constexpr int kDefaultTabWidth = 4;

struct ScreenLogState {
    int started;
    int fontHandle;  // -1: none
    int fontLost;    // set when the font is deleted, so that it is made again
    int fontSize;
    int shown;
    int tabWidth;
    char lines[kScreenLogLines][kScreenLogLineBytes];
    int currentLine;
    int byteCount;   // bytes on the current line
    int pixelWidth;  // drawn width of the current line
};
ScreenLogState g_screenLog{0, -1, 1, kDefaultFontSize, 0, kDefaultTabWidth, {{0}}, 0, 0, 0};

// Whether `c` starts a two-byte character in the engine's current character set: Shift-JIS
// (and the default set) use 0x81-0x9F and 0xE0-0xFC, Hangul, Big5 and GB2312 any byte of
// 0x80 or more.
bool IsLeadByte(unsigned char c)
{
    int set = GetCharacterSet();
    if (set >= 2 && set <= 4) return c >= 0x80;
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

int ScreenWidth()
{
    int width = 0;
    GetScreenSize(&width, nullptr);
    return width;
}

void MakeFont()
{
    if (g_screenLog.fontHandle != -1 && g_screenLog.fontLost == 0) return;
    g_screenLog.fontHandle = CreateFontToHandle(nullptr, g_screenLog.fontSize, 4, 1, -1, -1, 0, -1);
    g_screenLog.fontLost = g_screenLog.fontHandle == -1 ? 1 : 0;
    if (g_screenLog.fontHandle != -1) SetFontDeletedNotify(g_screenLog.fontHandle, &g_screenLog.fontLost);
}

void DeleteFont()
{
    if (g_screenLog.fontHandle != -1 && g_screenLog.fontLost == 0) {
        SetFontDeletedNotify(g_screenLog.fontHandle, nullptr);
        FreeFontHandle(g_screenLog.fontHandle);
    }
    g_screenLog.fontHandle = -1;
    g_screenLog.fontLost = 1;
}

void ClearArea()
{
    std::memset(g_screenLog.lines, 0, sizeof(g_screenLog.lines));
    g_screenLog.currentLine = 0;
    g_screenLog.byteCount = 0;
    g_screenLog.pixelWidth = 0;
}

void NewLine()
{
    int visible = ScreenLogVisibleLines();
    if (g_screenLog.currentLine + 1 < visible) {
        ++g_screenLog.currentLine;
    } else {
        // Scroll up and stay on the last visible line: the lines before the new one that
        // still fit move to the top. (After the font grew, more than one line may go.)
        int last = visible > 0 ? visible - 1 : 0;
        if (last > 0) {
            std::memmove(g_screenLog.lines[0], g_screenLog.lines[g_screenLog.currentLine + 1 - last],
                         static_cast<size_t>(last) * kScreenLogLineBytes);
        }
        for (int line = last + 1; line <= g_screenLog.currentLine; ++line) {
            std::memset(g_screenLog.lines[line], 0, kScreenLogLineBytes);
        }
        g_screenLog.currentLine = last;
    }
    std::memset(g_screenLog.lines[g_screenLog.currentLine], 0, kScreenLogLineBytes);
    g_screenLog.byteCount = 0;
    g_screenLog.pixelWidth = 0;
}

void AddCharacter(const char* bytes, int count)
{
    int width = ScreenLogCharWidth(bytes, count);
    // A line holds at most 254 bytes and its terminator, and is never as wide as the screen
    // (unless one character alone is).
    if (g_screenLog.byteCount + count >= kScreenLogLineBytes ||
        (g_screenLog.pixelWidth + width >= ScreenWidth() && g_screenLog.byteCount > 0)) {
        NewLine();
    }
    // The character's width counts on the line it lands on.
    g_screenLog.pixelWidth += width;
    char* line = g_screenLog.lines[g_screenLog.currentLine];
    std::memcpy(line + g_screenLog.byteCount, bytes, static_cast<size_t>(count));
    g_screenLog.byteCount += count;
    line[g_screenLog.byteCount] = '\0';
}

void AddText(const char* text)
{
    for (size_t i = 0; text[i] != '\0';) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            for (int s = 0; s < g_screenLog.tabWidth; ++s) AddCharacter(" ", 1);
            ++i;
        } else if (c == '\n') {
            NewLine();
            ++i;
        } else if (c == 7 || c == 8 || c == 11 || c == 12 || c == 13 || c == '?') {
            ++i;
        } else if (IsLeadByte(c)) {
            // A lead byte whose trail byte is missing (the text's end) is no character.
            if (text[i + 1] == '\0') break;
            AddCharacter(text + i, 2);
            i += 2;
        } else {
            AddCharacter(text + i, 1);
            ++i;
        }
    }
}

}  // namespace

int ScreenLogCharWidth(const char* text, int byteCount)
{
    if (g_screenLog.started != 0) MakeFont();
    if (text != nullptr && g_screenLog.fontHandle != -1 && g_screenLog.fontLost == 0) {
        const int width = MeasureTextToHandle(text, byteCount, g_screenLog.fontHandle, 0);
        if (width >= 0) return width;
    }
    // Without a font: half the font size per byte, the width of a half-width glyph.
    int perByte = g_screenLog.fontSize / 2;
    return (perByte > 0 ? perByte : 1) * byteCount;
}

int ScreenLogVisibleLines()
{
    int height = 0;
    GetScreenSize(nullptr, &height);
    int lines = height / g_screenLog.fontSize;
    return lines < kScreenLogLines ? lines : kScreenLogLines;
}

const char* ScreenLogLineText(int line)
{
    if (line < 0 || line >= kScreenLogLines) return nullptr;
    return g_screenLog.lines[line];
}

int ScreenLogCurrentLine() { return g_screenLog.currentLine; }

int StartScreenLog()
{
    if (IsGraphicsDeviceCreated() == 0 || GetMainWindowHandle() == nullptr) return -1;
    g_screenLog.fontSize = kDefaultFontSize;
    DeleteFont();
    g_screenLog.tabWidth = kDefaultTabWidth;
    g_screenLog.shown = 0;
    ClearArea();
    MakeFont();
    g_screenLog.started = 1;
    return 0;
}

int EndScreenLog()
{
    DeleteFont();
    g_screenLog.started = 0;
    return 0;
}

int DrawScreenLog()
{
    if (g_screenLog.started == 0 || g_screenLog.shown == 0) return 0;
    MakeFont();
    if (g_screenLog.fontHandle == -1 || g_screenLog.fontLost != 0) return 0;
    const unsigned int white = MakeScreenColor(255, 255, 255), black = MakeScreenColor(0, 0, 0);
    const int lines = ScreenLogVisibleLines();
    for (int i = 0; i < lines; ++i) {
        if (g_screenLog.lines[i][0] == '\0') continue;
        DrawTextToHandle(0, i * g_screenLog.fontSize, g_screenLog.lines[i], white, g_screenLog.fontHandle, black, 0);
    }
    return 0;
}

int ScreenLogPrint(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    int n = std::vsnprintf(text, sizeof(text), format != nullptr ? format : "", arguments);
    va_end(arguments);
    if (n < 0) text[0] = '\0';
    g_screenLog.shown = 1;
    AddText(text);
    return 0;
}

int ScreenLogClear()
{
    ClearArea();
    g_screenLog.shown = 0;
    return 0;
}

int SetScreenLogVisible(int flag)
{
    g_screenLog.shown = flag;
    return 0;
}

int GetScreenLogVisible() { return g_screenLog.shown; }

int SetScreenLogFontSize(int size)
{
    // A size of 0 would leave no line on the screen (and divide by zero): it means the
    // default, as a negative size does.
    g_screenLog.fontSize = size > 0 ? size : kDefaultFontSize;
    DeleteFont();
    if (g_screenLog.started) MakeFont();
    return 0;
}
