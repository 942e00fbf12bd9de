// The host's file tree seen through Windows eyes: the root is drive C: and the separator a
// backslash ("/home/me/game" is "C:\home\me\game"). Both separators are accepted.
//
// Text: Windows paths are Shift-JIS (code page 932), the engine's narrow character set;
// host names are UTF-8. This is the edge where the two meet, in both directions. A name that
// has no form on the other side is refused (ERROR_INVALID_NAME), never passed on changed.
#pragma once

#include <string>

namespace qzp {

// "C:\a\b", "c:/a/b", "\a\b" and "/a/b" all name the host path "/a/b"; a relative path
// stays relative with forward slashes. Shift-JIS trail bytes are never taken for a
// separator. A component that does not exist as written is matched case-insensitively
// against what the folder holds. A path that is not valid Shift-JIS gives an empty result
// and the last error ERROR_INVALID_NAME.
std::string HostPathFromWindows(const char* path);
// The same host path with every component as written, the host not asked: for an open that
// tries the name as given first and resolves case only when that fails.
std::string HostPathAsWritten(const char* path);
// The second half of HostPathFromWindows: a path as written, or, when it does not exist,
// with each component that does not matched case-insensitively.
std::string HostPathMatchingCase(const std::string& written);
// "/a/b" becomes "C:\a\b". A host path with a backslash in a name ("/tmp/a\b"), or one that
// is not UTF-8 or holds a character Shift-JIS lacks, has no Windows form: the result is
// empty and the last error ERROR_INVALID_NAME.
std::string WindowsPathFromHost(const std::string& hostPath);

// The text edge alone: Shift-JIS to UTF-8 and back. False (and `out` untouched) when a
// byte sequence does not convert; plain ASCII passes through unchanged.
bool Utf8FromShiftJis(const std::string& text, std::string* out);
bool ShiftJisFromUtf8(const std::string& text, std::string* out);

}  // namespace qzp
