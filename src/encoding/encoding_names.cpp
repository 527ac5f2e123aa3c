/*
 * Resolves a name to its codec and lists a codec's other names. Both directions read one alias
 * table, where spellings are tied to a code page, the key that matches an alias to a codec. A name
 * the table lacks goes on to CodecForCharset.
 */
#include "encoding/encoding_names.h"

#include "encoding/codec.h"

#include <QString>

#include <algorithm>

namespace talver {

namespace {

struct Alias {
    std::string_view name;
    int codePage;
};

// iconv's names first (glibc's iconv -l), then the others.
constexpr Alias kAliases[] = {
    {"CP1251", 1251}, {"MS-CYRL", 1251}, {"WINDOWS-1251", 1251},
    {"WIN-1251", 1251}, {"WIN1251", 1251}, {"1251", 1251},
    {"866", 866}, {"CP866", 866}, {"CSIBM866", 866}, {"IBM866", 866},
    {"KOI8-R", 20866}, {"CSKOI8R", 20866}, {"KOI8R", 20866}, {"KOI8", 20866}, {"20866", 20866},
    {"ISO-8859-5", 28595}, {"CSISOLATINCYRILLIC", 28595}, {"CYRILLIC", 28595}, {"ISO-IR-144", 28595},
    {"ISO8859-5", 28595}, {"ISO88595", 28595}, {"ISO_8859-5", 28595}, {"ISO_8859-5:1988", 28595},
    {"28595", 28595},
    {"UTF-8", 65001}, {"ISO-10646/UTF-8", 65001}, {"ISO-10646/UTF8", 65001}, {"UTF8", 65001},
    {"65001", 65001},
};

// Folds only a to z, whatever the locale; other bytes must match exactly. The size test comes
// first because std::equal reads as many bytes of b as a has.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
               return up(x) == up(y);
           });
}

}  // namespace

const Codec* CodecForName(std::string_view name) {
    for (const Alias& alias : kAliases)
        if (SameIgnoringCase(alias.name, name))
            return CodecForCodePage(alias.codePage);
    return CodecForCharset(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

// The views point at string literals, so they outlive both the call and `codec`.
std::vector<std::string_view> AliasesOf(const Codec& codec) {
    std::vector<std::string_view> names;
    const QByteArray listName = codec.name.toUtf8();
    // For code page 65001, "UTF-8" is dropped as the list name, while "UTF8" and "65001" stay.
    for (const Alias& alias : kAliases)
        if (alias.codePage == codec.codePage && !SameIgnoringCase(alias.name, listName.toStdString()))
            names.push_back(alias.name);
    return names;
}

}  // namespace talver
