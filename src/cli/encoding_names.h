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

}  // namespace talver::cli
