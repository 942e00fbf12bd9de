/*
 * Picks a font file for a family name and style through fontconfig, answers whether a family is
 * installed, and lists the installed family names. All three public calls take one mutex, which
 * guards every use of fontconfig and a memo of earlier choices. The memo is keyed by the
 * lower-cased name and the three flags, so a repeated request is answered without asking
 * fontconfig again. A choice records whether the chosen file really has the bold or italic style,
 * so the caller can tell when it must synthesise that style itself.
 */
#include "QzpFontFaces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <tuple>

namespace qzp {
namespace fontfaces {
namespace {

// Used only when the requested family is not installed; the japanese flag picks between the two.
constexpr const char* kJapaneseFallback = "IPAGothic";
constexpr const char* kLatinFallback = "DejaVu Sans";

// Every function whose name ends in Locked expects this mutex to be held already.
std::mutex g_mutex;  // fontconfig's configuration and the memo below
using ChoiceKey = std::tuple<std::string, bool, bool, bool>;
// Only successful choices are stored, and entries are never removed, so a failed match is retried
// on each request.
std::map<ChoiceKey, FaceChoice> g_choices;

// Initialised once, on first use, by the thread-safe static below; null when FcInit fails.
FcConfig* Config()
{
    // The library's current configuration, shared with any other user in the process.
    static FcConfig* config = FcInit() ? FcConfigGetCurrent() : nullptr;
    return config;
}

// Byte-by-byte case folding with std::tolower; the comparisons and memo keys that use it ignore
// ASCII case.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A font can carry several family names, so every index is compared until fontconfig reports no
// more.
bool FamilyMatches(FcPattern* font, const std::string& lowerName)
{
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (Lower(reinterpret_cast<const char*>(family)) == lowerName) return true;
    }
    return false;
}

// An empty name counts as not installed, so it leads to a fallback. Names from the listing are
// compared again exactly, ignoring case, so only a family with that very name counts as installed.
bool InstalledLocked(const std::string& name)
{
    if (name.empty()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(Config(), pattern, objects);
    bool found = false;
    const std::string lowerName = Lower(name);
    for (int i = 0; set != nullptr && i < set->nfont && !found; ++i) found = FamilyMatches(set->fonts[i], lowerName);
    if (set != nullptr) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// Asks for the family, the regular or bold weight and the roman or italic slant, adding the
// Japanese language when asked. The configuration's substitutions and the defaults are applied
// before the match. False when nothing matches or the match has no file.
bool MatchLocked(const std::string& family, bool japanese, bool bold, bool italic, FaceChoice* choice)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (japanese) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(Config(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(Config(), pattern, &result);
    FcPatternDestroy(pattern);
    if (font == nullptr) return false;
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    bool ok = FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    // fontconfig's own synthetic styles (a bold request on a regular face, an italic one on
    // an upright face) report the asked-for weight or slant with an embolden flag or a
    // shear matrix: the face itself does not have that style, and we synthesise it here.
    FcBool embolden = FcFalse;
    FcMatrix* matrix = nullptr;
    FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden);
    // A matrix with a non-zero xy term is the shear added for a synthetic oblique.
    const bool sheared = FcPatternGetMatrix(font, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix != nullptr &&
                         matrix->xy != 0;
    if (ok) {
        choice->file = reinterpret_cast<const char*>(file);
        choice->index = index;
        choice->family = family;
        // Bold counts only for a real demibold or heavier weight, not for one that fontconfig
        // would embolden.
        choice->bold = weight >= FC_WEIGHT_DEMIBOLD && embolden != FcTrue;
        choice->italic = slant != FC_SLANT_ROMAN && !sheared;
    }
    FcPatternDestroy(font);
    return ok;
}

}  // namespace

// Keys are case-insensitive: "ipagothic" and "IPAGothic" share one memo entry, but the japanese
// flag separates entries.
bool ChooseFace(const std::string& name, bool japanese, bool bold, bool italic, FaceChoice* choice)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const ChoiceKey key{Lower(name), japanese, bold, italic};
    auto it = g_choices.find(key);
    if (it != g_choices.end()) {
        *choice = it->second;
        return true;
    }
    // The requested family when it is installed; otherwise the fallback the name calls for,
    // so that fontconfig's own idea of a "best match" (any sans face) never decides.
    const std::string family = InstalledLocked(name) ? name : (japanese ? kJapaneseFallback : kLatinFallback);
    if (!MatchLocked(family, japanese, bold, italic, choice)) return false;
    g_choices.emplace(key, *choice);
    return true;
}

bool IsFamilyInstalled(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return InstalledLocked(name);
}

// When japaneseOnly is set, a language set holding "ja" limits the listing to faces covering
// Japanese. Every family name of every font is kept once, in the order first seen.
std::vector<std::string> ListFamilies(bool japaneseOnly)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    FcPattern* pattern = FcPatternCreate();
    if (japaneseOnly) {
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcLangSetDestroy(langs);
    }
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(Config(), pattern, objects);
    std::vector<std::string> names;
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k) {
            std::string n = reinterpret_cast<const char*>(family);
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        }
    }
    if (set != nullptr) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return names;
}

}  // namespace fontfaces
}  // namespace qzp
