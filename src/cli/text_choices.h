#pragma once

// What convert and recode are told to do beyond the two encodings: the
// substitutions of iconv's -c and --translit, line ends and the UTF-8
// byte-order mark.  Parsed from their options.

#include "encoding/line_ends.h"
#include "encoding/substituting_transcoder.h"

#include <QString>

namespace talver::cli {

struct ParsedArguments;

struct TextChoices {
    Substitutions substitutions;
    bool replace = false;  // --replace alone: the plain stream's Replace policy
    TextLayout layout;

    bool substitutes() const { return substitutions.transliterate || substitutions.omit; }
};

// --eol and --bom: false, with `error` in words, for a value neither knows.
bool ParseLayoutOptions(const ParsedArguments& parsed, TextChoices& choices, QString& error);

}  // namespace talver::cli
