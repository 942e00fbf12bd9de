// Names at the packer's edge; see QzaNames.h.
#include "QzaNames.h"

#include <cstdio>
#include <cstring>

#include "Files/QzpPath.h"
#include "System/QzpCodePage.h"

namespace {

// Characters no Windows file name may hold; ':' also stands for drive letters ("C:").
bool IsForbiddenAscii(unsigned char b) { return b < 0x20 || b == 0x7F || std::strchr("<>:\"|?*", b) != nullptr; }

}  // namespace

// The byte checks run on the UTF-8 name before conversion. Every byte of a multi-byte UTF-8
// character is 0x80 or above, so these ASCII checks never hit part of a character.
bool ArchiveNameFromHost(const std::string& hostName, std::string* archiveName, std::string* error)
{
    // Only whole names are compared here, so "a..b" is accepted.
    if (hostName.empty() || hostName == "." || hostName == "..") {
        *error = "the name \"" + hostName + "\" cannot be stored";
        return false;
    }
    for (unsigned char b : hostName) {
        if (b == '\\' || IsForbiddenAscii(b)) {
            char text[64];
            std::snprintf(text, sizeof(text), "the byte 0x%02X is not allowed in an archive name", b);
            *error = text;
            return false;
        }
    }
    if (!qzp::ShiftJisFromUtf8(hostName, archiveName)) {
        *error = "the name has no Shift-JIS form";
        return false;
    }
    return true;
}

std::string UnpackNameProblem(const std::string& archiveName, bool shiftJis, std::string* hostName)
{
    if (archiveName.empty()) return "empty name";
    if (archiveName == "." || archiveName == "..") return "the name \"" + archiveName + "\" leaves its folder";
    // In Shift-JIS mode a lead byte takes its trail byte with it, so a trail of 0x5C or '|' is
    // never checked as a separator. For example, "\x83\x5C" passes, while "a\x83" ends on a lead
    // byte and is refused.
    for (size_t i = 0; i < archiveName.size(); ++i) {
        const auto b = static_cast<unsigned char>(archiveName[i]);
        if (shiftJis && qzp::IsShiftJisLeadByte(b)) {
            if (i + 1 >= archiveName.size()) return "a lead byte without its trail byte";
            ++i;  // the trail byte may be 0x5C or '|': part of the character
            continue;
        }
        // In another code page every high byte is refused, so only ASCII reaches the checks below.
        // "\xB0\\" is refused at 0xB0.
        if (!shiftJis && b >= 0x80) return "a byte above 0x7F in an archive that is not Shift-JIS";
        if (b == '/' || b == '\\') return "a path separator in the name";
        if (b == ':') return "a drive letter or colon in the name";
        if (b < 0x20 || b == 0x7F) return "a control byte in the name";
        if (std::strchr("<>\"|?*", b) != nullptr) return std::string("the character '") + char(b) + "' in the name";
    }
    std::string converted;
    // Names from the non-Shift-JIS path are plain ASCII by now, so they go through this conversion
    // too.
    if (!qzp::Utf8FromShiftJis(archiveName, &converted)) return "the name does not convert from Shift-JIS";
    // The conversion is one character for one; still, what reaches the host must be one name.
    if (converted.empty() || converted.find('/') != std::string::npos || converted.find('\0') != std::string::npos ||
        converted == "." || converted == "..") {
        return "the converted name is not one plain file name";
    }
    // hostName is written only on success, so a refused name leaves it as the caller set it.
    if (hostName != nullptr) *hostName = converted;
    return std::string();
}

std::string PrintableArchiveName(const std::string& archiveName)
{
    std::string converted;
    // The host form is used only when it converts and holds no control bytes.
    if (qzp::Utf8FromShiftJis(archiveName, &converted)) {
        bool plain = true;
        for (unsigned char b : converted) plain = plain && b >= 0x20 && b != 0x7F;
        if (plain) return converted;
    }
    std::string out;
    for (unsigned char b : archiveName) {
        // A backslash is escaped too, so any "\x" in the output always marks an escaped byte.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char text[8];
            std::snprintf(text, sizeof(text), "\\x%02X", b);
            out += text;
        }
    }
    return out;
}
