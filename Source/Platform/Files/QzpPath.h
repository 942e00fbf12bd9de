// The host's file tree seen through Windows eyes: the root is drive C: and the separator a
// backslash ("/home/me/game" is "C:\home\me\game"). Both separators are accepted.
#pragma once

#include <string>

namespace qzp {

// "C:\a\b", "c:/a/b", "\a\b" and "/a/b" all name the host path "/a/b"; a relative path
// stays relative with forward slashes. Shift-JIS trail bytes are never taken for a
// separator. A component that does not exist as written is matched case-insensitively
// against what the folder holds.
std::string HostPathFromWindows(const char* path);
// "/a/b" becomes "C:\a\b". A host path with a backslash in a name ("/tmp/a\b") has no
// Windows form: the result is empty and the last error ERROR_INVALID_NAME.
std::string WindowsPathFromHost(const std::string& hostPath);

}  // namespace qzp
