#pragma once

#include <QString>

#include <string_view>

namespace talver {
struct Codec;
}

namespace talver::cli {

// "auto": the source is detected, file by file.
bool IsAutoName(std::string_view name);

// The accepted names, for a message about one that is not: each of the
// five with its aliases.
QString AcceptedNames();

struct ParsedArguments;

// What -t asked beyond the encoding, iconv's way ("KOI8-R//TRANSLIT",
// "CP866//IGNORE").
struct TargetSuffixes {
    bool translit = false;
    bool omit = false;
};

// The -f and -t of a command: false, with the usage message on standard
// error ("talver COMMAND --help" named for help), when one is missing or is
// none of the five; `source` is nullptr for "auto", which only -f takes.
// Without `suffixes`, a "//" suffix is an unknown name.
bool EncodingOptions(const ParsedArguments& parsed, const char* command, const Codec*& source,
                     const Codec*& target, TargetSuffixes* suffixes = nullptr);

}  // namespace talver::cli
