// The text entry points that format, pick the default font or write numbers, each a thin
// layer over the central draw and measure calls.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "QzFont.h"

namespace {

constexpr int kFormatBytes = 2048;
constexpr int kScaledFormatBytes = 1024;
constexpr int kNumberTextBytes = 256;

// Every default-font entry point comes here, so the standard font is refreshed before its handle
// is read, and each call uses the handle current at that moment.
int DefaultFont()
{
    UpdateStandardFont();
    return GetStandardFontHandle();
}

// The value written in a radix of 2..36, lower-case digits, a minus sign for negatives.
void FormatInteger(char* out, int value, int radix)
{
    // A radix outside 2..36 quietly falls back to decimal: radix 1 or 40 prints 255 as "255".
    if (radix < 2 || radix > 36) radix = 10;
    char digits[40];
    int n = 0;
    // The value is widened before negating so that the most negative int has a positive magnitude:
    // -2147483648 becomes 2147483648, which a plain int negation would overflow.
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    // Digits are collected least significant first, and the do-while makes zero give "0". For
    // example, 255 in radix 16 stores 'f','f', and 10 in radix 2 stores '0','1','0','1'. Binary is
    // the longest case at 32 digits, which fits the 40-byte array.
    do {
        const int d = static_cast<int>(magnitude % radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= radix;
    } while (magnitude != 0);
    int k = 0;
    // The sign goes first, then the digits are copied back in reverse. The longest result is a
    // sign, 32 digits and a NUL, which fits well within the caller's kNumberTextBytes buffer.
    if (value < 0) out[k++] = '-';
    while (n > 0) out[k++] = digits[--n];
    out[k] = '\0';
}

void FormatFloat(char* out, double value, int digits)
{
    char format[32];
    // The precision is built into a format string: digits 3 gives "%.3f", so 1.23456 prints as
    // "1.235". The output is cut to kNumberTextBytes - 1 characters by snprintf, so out must hold
    // kNumberTextBytes.
    std::snprintf(format, sizeof(format), "%%.%df", digits);
    std::snprintf(out, kNumberTextBytes, format, value);
}

// name + "=" + number, cut to the buffer.
void ComposeNamed(char* out, const char* name, const char* number)
{
    int k = 0;
    // A null name counts as empty, so the text becomes "=number". Every copy stops at
    // kNumberTextBytes - 1, which leaves room for the NUL.
    for (const char* p = name != nullptr ? name : ""; *p != '\0' && k < kNumberTextBytes - 1; ++p) out[k++] = *p;
    // If the name alone fills 255 bytes, both the '=' and the number are dropped, and the text is
    // just the cut name.
    if (k < kNumberTextBytes - 1) out[k++] = '=';
    for (const char* p = number; *p != '\0' && k < kNumberTextBytes - 1; ++p) out[k++] = *p;
    out[k] = '\0';
}

}  // namespace

int DrawTextFormatted(int x, int y, unsigned int color, const char* format, ...)
{
    char text[kFormatBytes];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the expanded text to 2047 bytes plus a NUL, so longer output is drawn
    // truncated rather than overrunning the buffer.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Passes edge colour 0 and horizontal layout.
    return DrawTextToHandle(x, y, text, color, DefaultFont(), 0, 0);
}

int DrawTextFormattedToHandle(int x, int y, unsigned int color, int font, const char* format, ...)
{
    char text[kFormatBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return DrawTextToHandle(x, y, text, color, font, 0, 0);
}

int DrawTextFormattedVertical(int x, int y, unsigned int color, const char* format, ...)
{
    char text[kFormatBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // In the vertical formatted variants, the text colour is also passed as the edge colour.
    return DrawTextToHandle(x, y, text, color, DefaultFont(), color, 1);
}

int DrawTextFormattedVerticalToHandle(int x, int y, unsigned int color, int font, const char* format, ...)
{
    char text[kFormatBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return DrawTextToHandle(x, y, text, color, font, color, 1);
}

int DrawTextScaledFormatted(int x, int y, double scaleX, double scaleY, unsigned int color, const char* format, ...)
{
    // The scaled variants cut formatted text at 1023 bytes, half the plain limit.
    char text[kScaledFormatBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return DrawTextScaledToHandle(x, y, scaleX, scaleY, text, color, DefaultFont(), 0, 0);
}

int DrawTextScaledFormattedToHandle(int x, int y, double scaleX, double scaleY, unsigned int color, int font,
                                    const char* format, ...)
{
    char text[kScaledFormatBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return DrawTextScaledToHandle(x, y, scaleX, scaleY, text, color, font, 0, 0);
}

int DrawTextVerticalToHandle(int x, int y, const char* text, unsigned int color, int font, unsigned int edgeColor)
{
    return DrawTextToHandle(x, y, text, color, font, edgeColor, 1);
}

int DrawTextWithEdge(int x, int y, const char* text, unsigned int color, unsigned int edgeColor)
{
    return DrawTextToHandle(x, y, text, color, DefaultFont(), edgeColor, 0);
}

int DrawTextVerticalWithEdge(int x, int y, const char* text, unsigned int color, unsigned int edgeColor)
{
    return DrawTextToHandle(x, y, text, color, DefaultFont(), edgeColor, 1);
}

int DrawTextScaledWithEdge(int x, int y, double scaleX, double scaleY, const char* text, unsigned int color,
                           unsigned int edgeColor)
{
    return DrawTextScaledToHandle(x, y, scaleX, scaleY, text, color, DefaultFont(), edgeColor, 0);
}

int DrawIntegerToHandle(int x, int y, int value, int radix, unsigned int color, int font, unsigned int edgeColor)
{
    char text[kNumberTextBytes];
    // The number text is at most 34 bytes, so this 256-byte buffer is never cut.
    FormatInteger(text, value, radix);
    return DrawTextToHandle(x, y, text, color, font, edgeColor, 0);
}

int DrawInteger(int x, int y, int value, int radix, unsigned int color, unsigned int edgeColor)
{
    return DrawIntegerToHandle(x, y, value, radix, color, DefaultFont(), edgeColor);
}

int DrawFloatToHandle(int x, int y, double value, int digits, unsigned int color, int font, unsigned int edgeColor)
{
    char text[kNumberTextBytes];
    FormatFloat(text, value, digits);
    return DrawTextToHandle(x, y, text, color, font, edgeColor, 0);
}

int DrawFloat(int x, int y, double value, int digits, unsigned int color, unsigned int edgeColor)
{
    return DrawFloatToHandle(x, y, value, digits, color, DefaultFont(), edgeColor);
}

int DrawNamedIntegerToHandle(int x, int y, const char* name, int value, int radix, unsigned int color, int font,
                             unsigned int edgeColor)
{
    char number[kNumberTextBytes], text[kNumberTextBytes];
    // The number is formatted on its own first and then appended after "name=", so a long name
    // cuts off the end of the number.
    FormatInteger(number, value, radix);
    ComposeNamed(text, name, number);
    return DrawTextToHandle(x, y, text, color, font, edgeColor, 0);
}

int DrawNamedInteger(int x, int y, const char* name, int value, int radix, unsigned int color, unsigned int edgeColor)
{
    return DrawNamedIntegerToHandle(x, y, name, value, radix, color, DefaultFont(), edgeColor);
}

int DrawNamedFloatToHandle(int x, int y, const char* name, double value, int digits, unsigned int color, int font,
                           unsigned int edgeColor)
{
    char number[kNumberTextBytes], text[kNumberTextBytes];
    // FormatFloat can fill all 255 characters, so with a name the combined text is cut at 255
    // bytes.
    FormatFloat(number, value, digits);
    ComposeNamed(text, name, number);
    return DrawTextToHandle(x, y, text, color, font, edgeColor, 0);
}

int DrawNamedFloat(int x, int y, const char* name, double value, int digits, unsigned int color,
                   unsigned int edgeColor)
{
    return DrawNamedFloatToHandle(x, y, name, value, digits, color, DefaultFont(), edgeColor);
}

int MeasureText(const char* text, int byteCount)
{
    // The byte count goes to MeasureTextToHandle unchanged, along with the refreshed default font.
    return MeasureTextToHandle(text, byteCount, DefaultFont(), 0);
}

int MeasureTextScaled(double scale, const char* text, int byteCount)
{
    return MeasureTextScaledToHandle(scale, text, byteCount, DefaultFont(), 0);
}

int MeasureTextFormatted(const char* format, ...)
{
    char text[kFormatBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The formatted measures pass -1 as the byte count; MeasureText forwards the caller's count
    // instead.
    return MeasureTextToHandle(text, -1, DefaultFont(), 0);
}

int MeasureTextFormattedToHandle(int font, const char* format, ...)
{
    char text[kFormatBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return MeasureTextToHandle(text, -1, font, 0);
}

int GetDefaultFontSize()
{
    // Because DefaultFont refreshes the standard font first, the size reported is that of the font
    // a default-font draw would use now.
    return GetFontSizeToHandle(DefaultFont());
}

int GetDefaultFontCellSize()
{
    return GetFontCellSizeToHandle(DefaultFont());
}
