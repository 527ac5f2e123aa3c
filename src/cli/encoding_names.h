#pragma once

#include <string_view>

namespace talver {
struct Codec;
}

namespace talver::cli {

// An encoding as the command line names it: the window's list names in any
// letter case, and the usual aliases (cp1251, 1251, ibm866, koi8r, utf8 ...).
// nullptr for anything else.
const Codec* CodecForCommandLineName(std::string_view name);

// "auto": the source is detected, file by file.
bool IsAutoName(std::string_view name);

struct ParsedArguments;

// The -f and -t of a command: false, with the usage message on standard
// error ("talver COMMAND --help" named for help), when one is missing or is
// none of the five; `source` is nullptr for "auto", which only -f takes.
bool EncodingOptions(const ParsedArguments& parsed, const char* command, const Codec*& source,
                     const Codec*& target);

}  // namespace talver::cli
