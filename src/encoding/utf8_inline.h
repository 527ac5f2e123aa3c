#pragma once

// The decoding loop behind utf8::ForEachCodePoint and the small encoding
// helpers, kept in a header so that they inline into each caller.

#include "encoding/conversion_result.h"
#include "kernels.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talver::utf8 {

// Bytes of the UTF-8 form of a scalar value.
inline std::size_t SequenceLength(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Writes the UTF-8 form of a scalar value and returns the end of it.
inline char* PutSequence(char* d, char32_t cp) {
    if (cp < 0x80) {
        *d++ = char(cp);
    } else if (cp < 0x800) {
        *d++ = char(0xC0 | (cp >> 6));
        *d++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *d++ = char(0xE0 | (cp >> 12));
        *d++ = char(0x80 | ((cp >> 6) & 0x3F));
        *d++ = char(0x80 | (cp & 0x3F));
    } else {
        *d++ = char(0xF0 | (cp >> 18));
        *d++ = char(0x80 | ((cp >> 12) & 0x3F));
        *d++ = char(0x80 | ((cp >> 6) & 0x3F));
        *d++ = char(0x80 | (cp & 0x3F));
    }
    return d;
}

// One character, or one maximal ill-formed subpart, starting at a byte
// s[i] >= 0x80 (Unicode Standard, table 3-7: the well-formed sequences).
struct Sequence {
    char32_t cp;          // U+FFFD when malformed
    std::uint32_t length; // bytes taken
    bool malformed;
};

inline Sequence SequenceAt(const unsigned char* s, std::size_t n, std::size_t i) {
    const unsigned char lead = s[i];
    // The common case of Cyrillic text first: a well-formed two-byte sequence.
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80)
        return {(char32_t(lead & 0x1F) << 6) | (s[i + 1] & 0x3F), 2, false};
    std::uint32_t need;
    unsigned char lower = 0x80, upper = 0xBF;
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lower = 0xA0;  // no overlong three-byte forms
        else if (lead == 0xED)
            upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lower = 0x90;  // no overlong four-byte forms
        else if (lead == 0xF4)
            upper = 0x8F;  // nothing past U+10FFFF
    } else {
        return {0xFFFD, 1, true};  // a stray continuation byte or a lead that never starts a sequence
    }
    std::size_t j = i + 1;
    for (std::uint32_t k = 0; k < need; ++k, ++j) {
        if (j >= n || s[j] < lower || s[j] > upper)
            return {0xFFFD, std::uint32_t(j - i), true};  // the bytes up to j: one maximal ill-formed subpart
        cp = (cp << 6) | (s[j] & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    return {cp, need + 1, false};
}

// As ForEachCodePoint, with runs of ASCII handed over whole: asciiRun(first,
// count, byteOffset).  ASCII is representable everywhere, so a run cannot
// fail.
template <typename Sink, typename AsciiRun>
ConversionResult ForEachCodePoint(std::string_view bytes, ErrorPolicy policy, Sink&& sink, AsciiRun&& asciiRun) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            // Short runs (a space between words) stay inline; long ones go
            // to the vector scan.
            std::size_t j = i + 1;
            while (j < n && j < i + 8 && s[j] < 0x80)
                ++j;
            if (j == i + 8)
                j += kernels::AsciiPrefix(s + j, n - j);
            asciiRun(s + i, j - i, i);
            i = j;
            continue;
        }
        const Sequence seq = SequenceAt(s, n, i);
        if (seq.malformed && policy == ErrorPolicy::Strict)
            return {ConversionStatus::Malformed, i, 0};
        if (!sink(seq.cp, i))
            return {ConversionStatus::Unmappable, i, seq.cp};
        i += seq.length;
    }
    return {};
}

template <typename Sink>
ConversionResult ForEachCodePoint(std::string_view bytes, ErrorPolicy policy, Sink&& sink) {
    return ForEachCodePoint(bytes, policy, sink, [&](const unsigned char* run, std::size_t count, std::size_t offset) {
        for (std::size_t k = 0; k < count; ++k)
            sink(char32_t(run[k]), offset + k);
    });
}

// Where the input first fails to be well-formed UTF-8, searching from `from`.
inline ConversionResult FirstMalformed(std::string_view bytes, std::size_t from) {
    ConversionResult r = ForEachCodePoint(
        bytes.substr(from), ErrorPolicy::Strict, [](char32_t, std::size_t) { return true; },
        [](const unsigned char*, std::size_t, std::size_t) {});
    if (!r.ok())
        r.errorOffset += from;
    return r;
}

}  // namespace talver::utf8
