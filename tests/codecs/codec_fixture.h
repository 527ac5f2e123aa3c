#pragma once

// What the codec suites share: the program's code pages, views of byte
// arrays, UTF-32 for iconv, and an alphabet of Russian text with characters
// only some of the encodings have.

#include "encoding/encodings.h"

#include <QByteArray>

#include <string>
#include <string_view>
#include <vector>

namespace codec_fixture {

using talver::Codec;
using talver::kEncodings;

// Code pages of the program's encodings: all of them, the single-byte ones.
inline std::vector<int> CodePages(bool singleByteOnly) {
    std::vector<int> pages;
    for (const Codec& codec : kEncodings)
        if (!singleByteOnly || !codec.isUtf8())
            pages.push_back(codec.codePage);
    return pages;
}
inline const std::vector<int> kCodePages = CodePages(false);
inline const std::vector<int> kSingleBytePages = CodePages(true);

inline std::string_view View(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }
inline QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

inline std::string Utf32(char32_t cp) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[k] = char((cp >> (8 * k)) & 0xFF);
    return s;
}

// Random texts of Cyrillic words, ASCII, punctuation and a few characters
// that only some of the encodings have.
inline std::vector<char32_t> MixedAlphabet() {
    std::vector<char32_t> a;
    for (char32_t c = 0x0410; c <= 0x044F; ++c)
        a.insert(a.end(), 3, c);
    a.insert(a.end(), {0x0401, 0x0451});
    for (char c : std::string("abcxyzABZ0123456789"))
        a.push_back(char32_t(c));
    for (char c : std::string(".,;:!?-()\"'\t\r\n"))
        a.push_back(char32_t(c));
    a.insert(a.end(), 12, U' ');
    a.insert(a.end(), {0x00AB, 0x00BB, 0x2014, 0x2013, 0x2026, 0x2116, 0x2018, 0x2019, 0x201C, 0x201E, 0x00B0,
                       0x20AC, 0x00A4, 0x00A7, 0x00A9, 0x00AD, 0x2122, 0x00B7, 0x2500, 0x2502, 0x256C, 0x2591,
                       0x0456, 0x0457, 0x0454, 0x0491, 0x0490, 0x040E, 0x045E, 0x00A0, 0x00F7, 0x2248, 0x0452,
                       0x1F600, 0x65E5, 0x0000});
    return a;
}

}  // namespace codec_fixture
