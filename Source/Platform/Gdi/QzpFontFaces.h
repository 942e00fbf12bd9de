// Finding faces with fontconfig: the file behind a requested face name, the fallbacks for
// faces that are not installed, and the list of installed families.
#pragma once

#include <string>
#include <vector>

namespace qzp {
namespace fontfaces {

struct FaceChoice {
    std::string file;
    int index;  // face index within the file
    std::string family;  // UTF-8, the name the face is known by (the requested one when installed)
    bool bold;  // the face itself is bold (weight demibold or more)
    bool italic;  // the face itself is italic or oblique
};

// The face for a requested name (UTF-8, may be empty). `japanese` picks the CJK fallback
// (IPAGothic) over the Latin one (DejaVu Sans) when the name is not installed. False when
// fontconfig finds nothing at all.
bool ChooseFace(const std::string& name, bool japanese, bool bold, bool italic, FaceChoice* choice);

// Whether a family of that name (UTF-8, compared without case) is installed.
bool IsFamilyInstalled(const std::string& name);

// Installed family names (UTF-8), each once, in fontconfig's order; with `japaneseOnly`
// only the families that cover Japanese.
std::vector<std::string> ListFamilies(bool japaneseOnly);

}  // namespace fontfaces
}  // namespace qzp
