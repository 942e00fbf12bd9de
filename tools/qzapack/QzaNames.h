// Names at the packer's edge: host names are UTF-8, archive names Shift-JIS (code page 932).
// Both directions go through the platform's conversion; a name without a form on the other
// side is refused, never changed.
#pragma once

#include <string>

// The archive name of one host name (one path component): false with `error` set when the
// name holds a backslash (a separator inside an archive), a control byte, one of < > : " | ? *,
// is "." or "..", or has no Shift-JIS form.
bool ArchiveNameFromHost(const std::string& hostName, std::string* archiveName, std::string* error);

// Why an archive name (one component, as stored) cannot become one file name inside the
// unpack folder, or empty when it can: empty, "." or "..", a separator ('/' or a '\\' that is
// not a Shift-JIS trail byte), a drive or stream colon, a control byte, a lead byte without
// its trail. Otherwise the name must convert to UTF-8; `hostName` gets the converted name.
// `shiftJis` false (an archive of another code page): only printable ASCII names pass.
std::string UnpackNameProblem(const std::string& archiveName, bool shiftJis, std::string* hostName);

// A name for messages: the host form when it converts, else printable ASCII with the other
// bytes as \xNN.
std::string PrintableArchiveName(const std::string& archiveName);
