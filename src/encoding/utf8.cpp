/*
 * Converts between UTF-8 and UTF-16 and computes the length of either result. The byte side walks
 * through ForEachCodePoint, the UTF-16 side through ForEachCharacter, so a conversion and its
 * length count split the text alike. Decode and Encode size the output for the worst case, write
 * through a raw pointer and cut off the rest; a strict failure leaves the output empty.
 */
#include "utf8.h"

#include <QChar>

namespace talver::utf8 {

namespace {

constexpr char kReplacementByte = '?';

inline std::size_t Utf16Units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

}  // namespace

// A malformed subpart counts as the one unit of U+FFFD: the bytes E2 82 41 give 2.
std::size_t DecodedLength(std::string_view bytes) {
    std::size_t length = 0;
    ForEachCodePoint(
        bytes, ErrorPolicy::Replace,
        [&](char32_t cp, std::size_t) {
            length += Utf16Units(cp);
            return true;
        },
        [&](const unsigned char*, std::size_t count, std::size_t) { length += count; });
    return length;
}

ConversionResult Decode(std::string_view bytes, QString& out, ErrorPolicy policy) {
    out.resize(static_cast<qsizetype>(bytes.size()));  // never more units than bytes
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = d;
    // The sink never refuses a character, so the only failure here is a malformed sequence under
    // the strict policy.
    const ConversionResult result = ForEachCodePoint(
        bytes, policy,
        [&](char32_t cp, std::size_t) {
            // U+1F600 becomes D83D DE00: two units from four bytes, well within the room reserved.
            if (cp >= 0x10000) {
                *d++ = QChar::highSurrogate(cp);
                *d++ = QChar::lowSurrogate(cp);
            } else {
                *d++ = char16_t(cp);
            }
            return true;
        },
        [&](const unsigned char* run, std::size_t count, std::size_t) {
            for (std::size_t k = 0; k < count; ++k)
                d[k] = run[k];
            d += count;
        });
    if (!result.ok()) {
        out.clear();
        return result;
    }
    out.truncate(d - begin);
    return result;
}

// Walks the UTF-16 text as characters; lone surrogates come as themselves
// with `lone` set.
template <typename Sink>
static void ForEachCharacter(QStringView text, Sink&& sink) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (!QChar::isSurrogate(u)) {
            if (!sink(i, char32_t(u), false))
                return;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            if (!sink(i, QChar::surrogateToUcs4(u, s[i + 1]), false))
                return;
            // Steps over the low half, which would otherwise come round again as a lone surrogate.
            ++i;
        } else if (!sink(i, char32_t(u), true)) {
            return;
        }
    }
}

std::size_t EncodedLength(QStringView text) {
    std::size_t length = 0;
    ForEachCharacter(text, [&](qsizetype, char32_t cp, bool lone) {
        // A lone surrogate counts as the single '?' that Encode writes for it.
        length += lone ? 1 : SequenceLength(cp);
        return true;
    });
    return length;
}

ConversionResult Encode(QStringView text, QByteArray& out, ErrorPolicy policy) {
    out.resize(text.size() * 3);  // a BMP unit takes at most 3 bytes, a pair 4
    char* d = out.data();
    char* const begin = d;
    ConversionResult result;
    ForEachCharacter(text, [&](qsizetype i, char32_t cp, bool lone) {
        if (!lone) {
            d = PutSequence(d, cp);
            return true;
        }
        if (policy == ErrorPolicy::Strict) {
            // The offset counts UTF-16 units of the input, not bytes.
            result = {ConversionStatus::Unmappable, static_cast<std::size_t>(i), cp};
            return false;
        }
        *d++ = kReplacementByte;
        return true;
    });
    if (!result.ok()) {
        out.clear();
        return result;
    }
    out.truncate(d - begin);
    return result;
}

}  // namespace talver::utf8
