// Byte-to-byte conversion between two of the five encodings.  Every pair
// goes without a UTF-16 detour, so a whole file is held only as its source
// and its target bytes.  Each path gives exactly what Decode followed by
// Encode gives, error offsets counted in input bytes.  Each appends to its
// output and, when it fails, cuts the output back to where it began, so
// that the streaming transcoder converts piece after piece into one buffer.

#include "encoding/codec.h"

#include "kernels.h"
#include "transcode.h"
#include "single_byte.h"
#include "utf8.h"

#include <array>
#include <cstring>

namespace talver {

namespace {

constexpr unsigned char kReplacementByte = '?';

inline char32_t DecodeByte(const SingleByteTable& high, unsigned char b) {
    return b < 0x80 ? char32_t(b) : char32_t(high[b - 0x80]);
}

// Target byte of each source byte.  A byte the target cannot carry maps to
// `missing`: 0 marks it for kernels::MapBytes, '?' replaces it outright.
// Bytes below 0x80 are ASCII on both sides.
std::array<unsigned char, 256> ByteMap(const SingleByteTable& from, const SingleByteTable& to,
                                       unsigned char missing) {
    const single_byte::ReverseTable& reverse = single_byte::ReverseOf(to);
    std::array<unsigned char, 256> map{};
    for (unsigned b = 0; b < 0x80; ++b)
        map[b] = static_cast<unsigned char>(b);
    for (unsigned b = 0x80; b < 256; ++b) {
        const unsigned char t = reverse.byteOf[from[b - 0x80]];
        map[b] = t != 0 ? t : missing;
    }
    return map;
}

ConversionResult SingleToSingle(const SingleByteTable& from, const SingleByteTable& to, std::string_view bytes,
                                QByteArray& out, ErrorPolicy policy) {
    const auto map = ByteMap(from, to, policy == ErrorPolicy::Strict ? 0 : kReplacementByte);
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const qsizetype base = out.size();
    out.resize(base + static_cast<qsizetype>(n));
    const std::size_t bad = kernels::MapBytes(map.data(), src, reinterpret_cast<unsigned char*>(out.data() + base), n);
    if (bad < n) {
        out.truncate(base);
        return {ConversionStatus::Unmappable, bad, DecodeByte(from, src[bad])};
    }
    return {};
}

// The UTF-8 form of each byte in the low three bytes of an entry, its length
// in the top byte.
std::array<std::uint32_t, 256> Utf8Forms(const SingleByteTable& from) {
    std::array<std::uint32_t, 256> forms{};
    for (unsigned b = 0; b < 256; ++b) {
        char form[4] = {};
        const char* end = utf8::PutSequence(form, DecodeByte(from, static_cast<unsigned char>(b)));
        const auto length = std::uint32_t(end - form);
        forms[b] = std::uint32_t(static_cast<unsigned char>(form[0])) |
                   std::uint32_t(static_cast<unsigned char>(form[1])) << 8 |
                   std::uint32_t(static_cast<unsigned char>(form[2])) << 16 | length << 24;
    }
    return forms;
}

ConversionResult SingleToUtf8(const SingleByteTable& from, std::string_view bytes, QByteArray& out) {
    const auto forms = Utf8Forms(from);
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // One byte for each, and what the forms of the upper half add to that.
    std::array<unsigned char, 256> extra{};
    for (unsigned b = 0x80; b < 256; ++b)
        extra[b] = static_cast<unsigned char>((forms[b] >> 24) - 1);
    const std::size_t length = n + kernels::SumHigh(extra.data(), src, n);
    // The vector kernel takes all but the last few bytes (all of them on the
    // scalar path); the loop below takes what it leaves, storing each form
    // as a whole 4-byte word whose spare bytes the next one overwrites.
    // Both write a little past the end, hence the room.
    std::array<unsigned char, 256> lead{}, trail{};
    for (unsigned b = 0x80; b < 256; ++b) {
        const std::uint32_t form = forms[b];
        // The last two bytes: a three-byte form's lead is the kernel's to add.
        const unsigned skip = (form >> 24) == 3 ? 8 : 0;
        lead[b] = static_cast<unsigned char>(form >> skip);
        trail[b] = static_cast<unsigned char>(form >> (skip + 8));
    }
    const qsizetype base = out.size();
    out.resize(base + static_cast<qsizetype>(length + 16));
    auto* dst = reinterpret_cast<unsigned char*>(out.data() + base);
    std::size_t i = 0;
    while (i < n) {
        {
            // A copy for the kernel: the address of dst itself never escapes,
            // so the stores below need not reload it.
            unsigned char* kernelDst = dst;
            i += kernels::BytesToUtf8(src + i, n - i, lead.data(), trail.data(), forms.data(), kernelDst);
            dst = kernelDst;
        }
        const std::size_t stop = std::min(n, i + 64);
        // Eight bytes at a time: an ASCII word whole, otherwise four forms
        // at once with their places summed ahead, so that the stores do not
        // wait on one another.
        for (; i + 8 <= stop; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, src + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                std::memcpy(dst, &word, 8);
                dst += 8;
                continue;
            }
            for (std::size_t k = i; k < i + 8; k += 4) {
                const std::uint32_t f0 = forms[src[k]], f1 = forms[src[k + 1]], f2 = forms[src[k + 2]],
                                    f3 = forms[src[k + 3]];
                const std::uint32_t at1 = f0 >> 24, at2 = at1 + (f1 >> 24), at3 = at2 + (f2 >> 24);
                std::memcpy(dst, &f0, 4);
                std::memcpy(dst + at1, &f1, 4);
                std::memcpy(dst + at2, &f2, 4);
                std::memcpy(dst + at3, &f3, 4);
                dst += at3 + (f3 >> 24);
            }
        }
        for (; i < stop; ++i) {
            const std::uint32_t form = forms[src[i]];
            std::memcpy(dst, &form, 4);
            dst += form >> 24;
        }
    }
    out.truncate(base + static_cast<qsizetype>(length));
    return {};
}

ConversionResult Utf8ToSingle(const SingleByteTable& to, std::string_view bytes, QByteArray& out,
                              ErrorPolicy policy) {
    const single_byte::ReverseTable& reverse = single_byte::ReverseOf(to);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // Every character takes at least one input byte; the kernel's stores past
    // what it wrote stay below the 16 bytes it leaves at the end.
    const qsizetype base = out.size();
    out.resize(base + static_cast<qsizetype>(n));
    auto* const begin = reinterpret_cast<unsigned char*>(out.data() + base);
    unsigned char* d = begin;
    std::size_t i = 0;
    while (i < n) {
        // The vector kernel stops at a malformed sequence, a character the
        // target lacks, one beyond the BMP and near the end; this loop takes
        // a few characters from there, then hands back.
        {
            unsigned char* kernelDst = d;  // as in SingleToUtf8: d's address stays private
            i += kernels::Utf8ToBytes(s + i, n - i, reverse.byteOf, kernelDst);
            d = kernelDst;
        }
        for (const std::size_t stop = std::min(n, i + 32); i < stop;) {
            // ASCII and two-byte sequences (all of Cyrillic) without a
            // branch between them, which mixed text would mispredict; then
            // three-byte ones (— “ №, the runs of box drawing).
            if (i + 1 < n) {
                const unsigned b0 = s[i], b1 = s[i + 1];
                const bool ascii = b0 < 0x80;
                const bool c1 = (b1 & 0xC0u) == 0x80u;
                const bool pair = (b0 - 0xC2u) < 30u && c1;
                const unsigned cp = ascii ? b0 : ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
                const unsigned char t = reverse.byteOf[cp];
                if ((ascii | pair) && (t != 0 || cp == 0)) {
                    *d++ = t;
                    i += ascii ? 1 : 2;
                    continue;
                }
                if (i + 2 < n) {
                    const unsigned b2 = s[i + 2];
                    const unsigned cp3 = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
                    // Not overlong (E0 below A0), no surrogates (ED above 9F).
                    const bool triple = (b0 & 0xF0u) == 0xE0u && c1 && (b2 & 0xC0u) == 0x80u && cp3 >= 0x800u &&
                                        cp3 - 0xD800u >= 0x800u;
                    const unsigned char t3 = reverse.byteOf[cp3];
                    if (triple && t3 != 0) {
                        *d++ = t3;
                        i += 3;
                        // A run of them (a rule of '─', a table's frame) goes
                        // on without the tests for the shorter forms; leads
                        // E1-EC and EE-EF have no overlong or surrogate forms.
                        while (i + 2 < stop) {
                            const unsigned r0 = s[i], r1 = s[i + 1], r2 = s[i + 2];
                            const unsigned char r = reverse.byteOf[(r0 & 0x0Fu) << 12 | (r1 & 0x3Fu) << 6 | (r2 & 0x3Fu)];
                            if (r0 - 0xE1u >= 15u || r0 == 0xEDu || ((r1 & 0xC0u) | (r2 & 0xC0u) >> 2) != 0xA0u || r == 0)
                                break;
                            *d++ = r;
                            i += 3;
                        }
                        continue;
                    }
                }
            }
            const utf8::Sequence seq = s[i] < 0x80 ? utf8::Sequence{s[i], 1, false} : utf8::SequenceAt(s, n, i);
            if (seq.malformed && policy == ErrorPolicy::Strict) {
                out.truncate(base);
                return {ConversionStatus::Malformed, i, 0};
            }
            const unsigned char b = seq.cp < 0x10000 ? reverse.byteOf[seq.cp] : 0;
            if (b == 0 && seq.cp != 0) {
                if (policy == ErrorPolicy::Strict) {
                    // Decoding fails on malformed input before encoding sees
                    // any character, so a malformed sequence further on
                    // comes first.
                    const ConversionResult malformed = utf8::FirstMalformed(bytes, i);
                    out.truncate(base);
                    return malformed.ok() ? ConversionResult{ConversionStatus::Unmappable, i, seq.cp} : malformed;
                }
                *d++ = kReplacementByte;
            } else {
                *d++ = b;
            }
            i += seq.length;
        }
    }
    out.truncate(base + static_cast<qsizetype>(d - begin));
    return {};
}

ConversionResult Utf8ToUtf8(std::string_view bytes, QByteArray& out, ErrorPolicy policy) {
    const ConversionResult check = utf8::FirstMalformed(bytes, 0);
    if (check.ok()) {
        out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return {};
    }
    if (policy == ErrorPolicy::Strict)
        return check;
    // Replacing only lengthens the text where a one-byte subpart becomes the
    // three bytes of U+FFFD.
    const qsizetype base = out.size();
    out.resize(base + static_cast<qsizetype>(bytes.size() * 3));
    char* const begin = out.data() + base;
    char* d = begin;
    utf8::ForEachCodePoint(
        bytes, policy,
        [&](char32_t cp, std::size_t) {
            d = utf8::PutSequence(d, cp);
            return true;
        },
        [&](const unsigned char* run, std::size_t count, std::size_t) {
            std::memcpy(d, run, count);
            d += count;
        });
    out.truncate(base + (d - begin));
    return {};
}

}  // namespace

ConversionResult TranscodeAppend(const Codec& from, const Codec& to, std::string_view bytes, QByteArray& out,
                                 ErrorPolicy policy) {
    if (!from.isUtf8() && !to.isUtf8())
        return SingleToSingle(*from.high, *to.high, bytes, out, policy);
    if (!from.isUtf8())
        return SingleToUtf8(*from.high, bytes, out);
    if (!to.isUtf8())
        return Utf8ToSingle(*to.high, bytes, out, policy);
    return Utf8ToUtf8(bytes, out, policy);
}

ConversionResult Transcode(const Codec& from, const Codec& to, std::string_view bytes, QByteArray& out,
                           ErrorPolicy policy) {
    out.truncate(0);  // keeps the buffer for the next call
    return TranscodeAppend(from, to, bytes, out, policy);
}

}  // namespace talver
