#pragma once

// The table of --translit (generated from data/transliteration.tsv by
// tools/gen_transliteration.py).

#include <array>
#include <span>

namespace talver {

struct Transliteration {
    char32_t character;
    // UTF-8, in the order they are tried; unused ones are nullptr.
    std::array<const char*, 3> renderings;
};

// By character, ascending.
std::span<const Transliteration> TransliterationTable();

}  // namespace talver
