/*
 * Scores text by summing a table cost for each character given the one before it. TextCost walks
 * the text, PairCost prices each pair from the classes SymbolOf assigns, and RussianScore turns
 * the total into a negative average, nearer zero for likelier text.
 */
#include "encoding/russian_model.h"

#include "russian_model_data.h"

#include <algorithm>
#include <string_view>

namespace talver::russian_model {

namespace {

constexpr std::u16string_view kTypographicMarks = u"«»—–…“”„‚‘’№•·°‹›";

// The letter case the case table reads: 0 lower-case Russian letter,
// 1 upper-case, 2 anything else.
int CaseOf(char32_t c) {
    if (c >= 0x430 && c < 0x450)
        return 0;
    if (c >= 0x410 && c < 0x430)
        return 1;
    if (c == 0x451)
        return 0;
    if (c == 0x401)
        return 1;
    return 2;
}

}  // namespace

std::uint8_t SymbolOf(char32_t c) {
    if (c >= 0x430 && c < 0x450)
        return std::uint8_t(c - 0x430);
    if (c >= 0x410 && c < 0x430)
        return std::uint8_t(c - 0x410);
    // Both lie outside the ranges above, so they share the index after 0 to 31.
    if (c == 0x451 || c == 0x401)
        return 32;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0)
        return kSpace;
    // Tabs and line breaks are below 0x20 too, so the space test has to come first.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return kControl;
    if (c < 0x80)
        return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? kLatin : kAsciiMark;
    if (c < 0x10000 && kTypographicMarks.find(char16_t(c)) != std::u16string_view::npos)
        return kTypographic;
    if (c >= 0x400 && c < 0x530)
        return kOtherCyrillic;
    if (c >= 0x2500 && c <= 0x25A0)
        return kBox;
    return kOtherSymbol;
}

std::uint8_t PairCost(char32_t prev, char32_t c) { return PairCost(prev, SymbolOf(prev), c, SymbolOf(c)); }

std::uint8_t PairCost(char32_t prev, std::uint8_t prevSymbol, char32_t c, std::uint8_t symbol) {
    unsigned cost = kPairCost[prevSymbol][symbol];
    if (symbol == kBox && c == prev)
        cost = kBoxRunCost;
    else if (symbol < kLetterCount)
        cost += kCaseCost[CaseOf(prev)][CaseOf(c)];
    // Held at 255, since a sum such as 260 would wrap to a cheap 4.
    return std::uint8_t(std::min(cost, 255u));
}

std::uint64_t TextCost(QStringView text) {
    std::uint64_t total = 0;
    // The first character is priced as if it followed a space, as at a word's start.
    char32_t prev = ' ';
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        total += PairCost(prev, c);
        prev = c;
    }
    return total;
}

}  // namespace talver::russian_model

namespace talver {

double RussianScore(QStringView text) {
    const qsizetype length = text.size();
    if (length == 0)
        return 0;
    // Costs are in quarter bits, hence the 4: a total of 80 over 4 UTF-16 units scores -5.
    return -double(russian_model::TextCost(text)) / (4.0 * double(length));
}

}  // namespace talver
