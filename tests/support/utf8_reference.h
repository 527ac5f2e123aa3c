#pragma once

// UTF-8 read plainly, one sequence at a time, from RFC 3629 and the Unicode
// Standard's table 3-7 (well-formed byte sequences): a slow reference that
// shares nothing with the codecs, for the codec tests and the fuzz targets.

#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

namespace reference {

struct RefUnit {
    char32_t cp;          // U+FFFD for an ill-formed subpart
    std::size_t offset;   // where it starts in the bytes
    bool malformed;
};

// The allowed range of the second byte after each lead, table 3-7; every
// later byte is 80..BF.  need = 0 marks a byte that never leads.
struct Lead {
    int need;
    unsigned char low, high;
};

inline Lead LeadOf(unsigned char b) {
    if (b <= 0x7F) return {0, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b >= 0xE1 && b <= 0xEC) return {2, 0x80, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xEE && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {-1, 0, 0};
}

// The unit that starts at i, and how many bytes it takes: a character, or
// one U+FFFD for a maximal ill-formed subpart (the longest start of a
// well-formed sequence, or a single byte when there is none).
inline RefUnit RefUnitAt(const unsigned char* s, std::size_t n, std::size_t i, std::size_t& taken) {
    const Lead lead = LeadOf(s[i]);
    taken = 1;
    if (lead.need == 0)
        return {s[i], i, false};
    if (lead.need < 0)
        return {0xFFFD, i, true};
    for (int k = 0; k < lead.need; ++k) {
        const std::size_t j = i + 1 + std::size_t(k);
        const unsigned char low = k == 0 ? lead.low : 0x80;
        const unsigned char high = k == 0 ? lead.high : 0xBF;
        if (j >= n || s[j] < low || s[j] > high)
            return {0xFFFD, i, true};
        ++taken;
    }
    char32_t cp = s[i] & (lead.need == 1 ? 0x1F : lead.need == 2 ? 0x0F : 0x07);
    for (int k = 1; k <= lead.need; ++k)
        cp = (cp << 6) | (s[i + std::size_t(k)] & 0x3F);
    return {cp, i, false};
}

// Characters, and one U+FFFD per maximal ill-formed subpart.
inline std::vector<RefUnit> RefDecode(std::string_view bytes) {
    std::vector<RefUnit> units;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0, taken = 0; i < bytes.size(); i += taken)
        units.push_back(RefUnitAt(s, bytes.size(), i, taken));
    return units;
}

// Whether the bytes are well-formed UTF-8: the same walk, stopping at the
// first ill-formed subpart, without keeping the units (the fuzz targets ask
// this of 64 KiB at a time).
inline bool RefValid(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0, taken = 0; i < bytes.size(); i += taken)
        if (RefUnitAt(s, bytes.size(), i, taken).malformed)
            return false;
    return true;
}

// The UTF-16 text of the reference units, and the byte offset each UTF-16
// unit came from.
inline QString RefText(const std::vector<RefUnit>& units, std::vector<std::size_t>* byteOfUnit) {
    QString text;
    for (const RefUnit& u : units) {
        text.append(QStringView(QChar::fromUcs4(u.cp)));
        if (byteOfUnit)
            byteOfUnit->resize(std::size_t(text.size()), u.offset);
    }
    return text;
}

}  // namespace reference
