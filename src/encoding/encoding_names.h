#pragma once

// The names the five encodings go by: the list names of the encoding
// table, every name glibc's iconv knows them by, and a few more in common
// use (Python's, mail headers', the code page numbers), in any letter case.

#include <array>
#include <string_view>
#include <vector>

namespace talver {

struct Codec;

// nullptr for a name that is none of the five.
const Codec* CodecForName(std::string_view name);

// The other names of `codec`, as they are best written (upper case, as
// iconv -l lists them), without its list name.
std::vector<std::string_view> AliasesOf(const Codec& codec);

}  // namespace talver
