#include "files/search/wildcard.h"

#include <QChar>

namespace talver {
namespace {

// The code point at `at`, case-folded; `at` moves past it.  A lone surrogate
// stands for itself.
char32_t FoldedAt(QStringView text, qsizetype& at) {
    char32_t unit = text[at++].unicode();
    if (QChar::isHighSurrogate(unit) && at < text.size() && text[at].isLowSurrogate())
        unit = QChar::surrogateToUcs4(static_cast<char16_t>(unit), text[at++].unicode());
    return QChar::toCaseFolded(unit);
}

// Glob match of folded mask[0, maskEnd) against the whole name.  Greedy with
// one backtrack point at the last '*' seen, which is enough because a later
// '*' can absorb whatever an earlier one would have: O(mask × name) at worst.
bool Glob(const std::u32string& mask, std::size_t maskEnd, QStringView name) {
    std::size_t m = 0;
    qsizetype n = 0;
    std::size_t starMask = std::u32string::npos;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (m < maskEnd && mask[m] == U'*') {
            starMask = m++;
            starName = n;
            continue;
        }
        qsizetype next = n;
        const char32_t c = FoldedAt(name, next);
        if (m < maskEnd && (mask[m] == U'?' || mask[m] == c)) {
            ++m;
            n = next;
            continue;
        }
        if (starMask == std::u32string::npos)
            return false;
        // Let the last '*' take one more character and try again after it.
        m = starMask + 1;
        FoldedAt(name, starName);
        n = starName;
    }
    while (m < maskEnd && mask[m] == U'*')
        ++m;
    return m == maskEnd;
}

}  // namespace

WildcardMask::WildcardMask(QStringView mask) {
    for (qsizetype at = 0; at < mask.size();)
        folded_.push_back(FoldedAt(mask, at));
    const std::size_t size = folded_.size();
    dotStarTail_ = size >= 2 && folded_[size - 2] == U'.' && folded_[size - 1] == U'*';
}

bool WildcardMask::Matches(QStringView name) const {
    if (folded_.empty())
        return false;
    if (Glob(folded_, folded_.size(), name))
        return true;
    return dotStarTail_ && Glob(folded_, folded_.size() - 2, name);
}

bool MatchesWildcard(QStringView mask, QStringView name) { return WildcardMask(mask).Matches(name); }

}  // namespace talver
