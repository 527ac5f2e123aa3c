// Byte-to-byte conversion between two of the five encodings.  Every pair
// goes without a UTF-16 detour, so a whole file is held only as its source
// and its target bytes.

#include "codec.h"

#include "single_byte.h"
#include "utf8.h"

#include <array>

namespace talver {

namespace {

constexpr unsigned char kReplacementByte = '?';

inline char32_t DecodeByte(const SingleByteTable& high, unsigned char b) {
    return b < 0x80 ? char32_t(b) : char32_t(high[b - 0x80]);
}

// Target byte of each source byte; kNoByte where the target has none.
constexpr std::uint16_t kNoByte = 0x100;

std::array<std::uint16_t, 256> ByteMap(const SingleByteTable& from, const SingleByteTable& to) {
    const single_byte::ReverseTable& reverse = single_byte::ReverseOf(to);
    std::array<std::uint16_t, 256> map{};
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t cp = DecodeByte(from, static_cast<unsigned char>(b));
        const unsigned char t = reverse.byteOf[cp];
        map[b] = (t != 0 || cp == 0) ? t : kNoByte;
    }
    return map;
}

ConversionResult SingleToSingle(const SingleByteTable& from, const SingleByteTable& to, std::string_view bytes,
                                QByteArray& out, ErrorPolicy policy) {
    const std::array<std::uint16_t, 256> map = ByteMap(from, to);
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (policy == ErrorPolicy::Strict) {
        for (std::size_t i = 0; i < n; ++i)
            if (map[src[i]] == kNoByte) {
                out.clear();
                return {ConversionStatus::Unmappable, i, DecodeByte(from, src[i])};
            }
    }
    out.resize(static_cast<qsizetype>(n));
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    std::array<unsigned char, 256> narrow;
    for (unsigned b = 0; b < 256; ++b)
        narrow[b] = map[b] == kNoByte ? kReplacementByte : static_cast<unsigned char>(map[b]);
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = narrow[src[i]];
    return {};
}

// UTF-8 form of each byte of a single-byte encoding: length, then up to 3 bytes.
std::array<std::array<unsigned char, 4>, 256> Utf8Forms(const SingleByteTable& from) {
    std::array<std::array<unsigned char, 4>, 256> forms{};
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t cp = DecodeByte(from, static_cast<unsigned char>(b));
        auto& f = forms[b];
        if (cp < 0x80) {
            f = {1, static_cast<unsigned char>(cp), 0, 0};
        } else if (cp < 0x800) {
            f = {2, static_cast<unsigned char>(0xC0 | (cp >> 6)), static_cast<unsigned char>(0x80 | (cp & 0x3F)), 0};
        } else {
            f = {3, static_cast<unsigned char>(0xE0 | (cp >> 12)),
                 static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)),
                 static_cast<unsigned char>(0x80 | (cp & 0x3F))};
        }
    }
    return forms;
}

ConversionResult SingleToUtf8(const SingleByteTable& from, std::string_view bytes, QByteArray& out) {
    const auto forms = Utf8Forms(from);
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i)
        length += forms[src[i]][0];
    out.resize(static_cast<qsizetype>(length));
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& f = forms[src[i]];
        dst[0] = f[1];
        dst[1] = f[2];
        dst[2] = f[3];
        dst += f[0];
    }
    return {};
}

ConversionResult Utf8ToSingle(const SingleByteTable& to, std::string_view bytes, QByteArray& out,
                              ErrorPolicy policy) {
    const single_byte::ReverseTable& reverse = single_byte::ReverseOf(to);
    out.resize(static_cast<qsizetype>(bytes.size()));  // every character takes at least one input byte
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    std::size_t w = 0;
    const ConversionResult result = utf8::ForEachCodePoint(bytes, policy, [&](char32_t cp, std::size_t) {
        const unsigned char b = cp < 0x10000 ? reverse.byteOf[cp] : 0;
        if (b == 0 && cp != 0) {
            if (policy == ErrorPolicy::Strict)
                return false;
            dst[w++] = kReplacementByte;
        } else {
            dst[w++] = b;
        }
        return true;
    });
    if (!result.ok()) {
        out.clear();
        return result;
    }
    out.truncate(static_cast<qsizetype>(w));
    return result;
}

ConversionResult Utf8ToUtf8(std::string_view bytes, QByteArray& out, ErrorPolicy policy) {
    const auto keep = [](char32_t, std::size_t) { return true; };
    const ConversionResult check = utf8::ForEachCodePoint(bytes, ErrorPolicy::Strict, keep);
    if (check.ok()) {
        out = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return {};
    }
    if (policy == ErrorPolicy::Strict) {
        out.clear();
        return check;
    }
    std::size_t length = 0;
    utf8::ForEachCodePoint(bytes, policy, [&](char32_t cp, std::size_t) {
        length += utf8::SequenceLength(cp);
        return true;
    });
    out.resize(static_cast<qsizetype>(length));
    char* d = out.data();
    utf8::ForEachCodePoint(bytes, policy, [&](char32_t cp, std::size_t) {
        d = utf8::PutSequence(d, cp);
        return true;
    });
    return {};
}

}  // namespace

ConversionResult Transcode(const Codec& from, const Codec& to, std::string_view bytes, QByteArray& out,
                           ErrorPolicy policy) {
    if (!from.isUtf8() && !to.isUtf8())
        return SingleToSingle(*from.high, *to.high, bytes, out, policy);
    if (!from.isUtf8())
        return SingleToUtf8(*from.high, bytes, out);
    if (!to.isUtf8())
        return Utf8ToSingle(*to.high, bytes, out, policy);
    return Utf8ToUtf8(bytes, out, policy);
}

}  // namespace talver
