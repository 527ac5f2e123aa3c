#pragma once

#include <QStringView>

#include <cstdint>

// How much a text reads as Russian: a model of which character follows
// which, counted in Russian text by tools/gen_russian_model.py.  Costs are
// in quarter bits (-4 * log2 P); the lower, the more Russian.
namespace talver::russian_model {

// The model's symbol of a character (see russian_model_data.h): a Russian
// letter 0..32 with case folded, or a class 33..40.
std::uint8_t SymbolOf(char32_t c);

// The cost of character `c` right after `prev`: which symbol follows which,
// and for a Russian letter its case after the case of `prev` (a lower-case
// letter rarely follows an upper-case one inside a word, and the other way
// round, which is what text read in the wrong one of Windows-1251 and
// KOI8-R shows).  At most 255.
std::uint8_t PairCost(char32_t prev, char32_t c);
// The same for characters whose symbols are known, for a caller that
// tabulates many pairs of a few characters (SymbolOf is most of the cost).
std::uint8_t PairCost(char32_t prev, std::uint8_t prevSymbol, char32_t c, std::uint8_t symbol);

// The sum of PairCost over the text, the first character taken after a
// space; code points, a surrogate pair counted once.
std::uint64_t TextCost(QStringView text);

}  // namespace talver::russian_model

namespace talver {

// How much the text reads as Russian: minus the model's bits per character,
// so 0 at best, about -4 for ordinary Russian prose and below -6 for
// mojibake.  0 for an empty text.
double RussianScore(QStringView text);

}  // namespace talver
