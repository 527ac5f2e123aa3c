// The file-name mask against a plain recursive matcher on short masks and
// names, drawn from an alphabet that makes matches likely: the wildcards,
// letters whose case folding is not one-to-one in ASCII terms (Ё, the Kelvin
// sign, long s, Deseret letters beyond the BMP) and lone surrogates.
//
// Input: bytes up to the first 0xFF make the mask, the rest the name; each
// byte picks one character of the alphabet.

#include "files/search/wildcard.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace talver;

namespace {

const char32_t kAlphabet[] = {
    U'*', U'?', U'.', U'*', U'.', U'a', U'A', U'b', U's', U'S', U'k', U'K',
    0x017F,           // ſ, folds to s
    0x212A,           // Kelvin sign, folds to k
    0x0451, 0x0401,   // ё Ё
    0x044F, 0x042F,   // я Я
    0x00DF,           // ß: full folding would give "ss", simple folding keeps it
    0x1E9E,           // ẞ, folds simply to ß
    0x10400, 0x10428, // Deseret Long I, capital and small
    0xD801,           // a lone high surrogate
    0xDC00,           // a lone low surrogate
    U' ', U'-', U'\'',
};
constexpr std::size_t kAlphabetSize = sizeof kAlphabet / sizeof kAlphabet[0];

constexpr std::size_t kMaxMask = 12;
constexpr std::size_t kMaxName = 20;

// Code points, a lone surrogate standing for itself, each folded on its own
// (Unicode simple case folding, CaseFolding.txt statuses C and S).
std::vector<char32_t> Folded(const QString& text) {
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        out.push_back(QChar::toCaseFolded(c));
    }
    return out;
}

struct Reference {
    std::vector<char32_t> mask, name;
    bool dotStarTail;
    std::vector<signed char> memo;  // -1 unknown, else the answer at (m, n)

    // Does mask[m..] match name[n..]?  A trailing ".*" may also stand for
    // nothing at the end of the name.
    bool Match(std::size_t m, std::size_t n) {
        signed char& known = memo[m * (name.size() + 1) + n];
        if (known >= 0)
            return known;
        bool result;
        if (m == mask.size())
            result = n == name.size();
        else if (dotStarTail && m + 2 == mask.size() && n == name.size())
            result = true;
        else if (mask[m] == U'*')
            result = Match(m + 1, n) || (n < name.size() && Match(m, n + 1));
        else if (n == name.size())
            result = false;
        else
            result = (mask[m] == U'?' || mask[m] == name[n]) && Match(m + 1, n + 1);
        known = result ? 1 : 0;
        return result;
    }
};

bool ReferenceMatches(const QString& mask, const QString& name) {
    Reference ref{Folded(mask), Folded(name), false, {}};
    if (ref.mask.empty())
        return false;
    const std::size_t m = ref.mask.size();
    ref.dotStarTail = m >= 2 && ref.mask[m - 2] == U'.' && ref.mask[m - 1] == U'*';
    ref.memo.assign((ref.mask.size() + 1) * (ref.name.size() + 1), -1);
    return ref.Match(0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString mask, name;
    bool inName = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && !inName) {
            inName = true;
            continue;
        }
        QString& part = inName ? name : mask;
        if (std::size_t(part.size()) >= (inName ? kMaxName : kMaxMask))
            continue;
        part.append(QStringView(QChar::fromUcs4(kAlphabet[data[i] % kAlphabetSize])));
    }
    const bool expected = ReferenceMatches(mask, name);
    const bool once = MatchesWildcard(mask, name);
    const WildcardMask compiled(mask);
    if (once != expected || compiled.Matches(name) != expected) {
        std::fprintf(stderr, "fuzz_wildcard: mask '%s' name '%s': matcher says %d, reference %d\n",
                     qPrintable(mask), qPrintable(name), int(once), int(expected));
        std::abort();
    }
    return 0;
}
