#pragma once

// Characters a target encoding lacks, written with ones it has: «» as
// << >>, — as --, № as No, as glibc's iconv //TRANSLIT and GNU recode do.

#include <QByteArray>

namespace talver {

struct Codec;

// Appends to `out` the first rendering of `character` that `target` can
// carry whole; false, with `out` as it was, when the table has none.
bool AppendTransliteration(char32_t character, const Codec& target, QByteArray& out);

}  // namespace talver
