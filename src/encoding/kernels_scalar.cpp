// The portable kernels: 8 bytes at a time in a 64-bit word where that helps.
// The two UTF-8 runs have no scalar form; the callers' own loops do that work.

#include "kernel_set.h"

#include <bit>
#include <cstring>

namespace talver::kernels {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

inline std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bit 7 of each byte of the result is set where that byte of w is nonzero.
inline std::uint64_t NonzeroBytes(std::uint64_t w) { return (((w & kLowBits) + kLowBits) | w) & kHighBits; }

}  // namespace

namespace scalar {

std::size_t AsciiPrefix(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (const std::uint64_t high = Load64(s + i) & kHighBits)
            return i + std::countr_zero(high) / 8;  // little-endian: the lowest set byte comes first
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

std::size_t MapTail(const unsigned char* map, const unsigned char* src, unsigned char* dst, std::size_t i,
                    std::size_t n) {
    for (; i < n; ++i) {
        const unsigned char v = map[src[i]];
        if (v == 0 && src[i] >= 0x80)
            return i;
        dst[i] = v;
    }
    return n;
}

std::size_t MapBytes(const unsigned char* map, const unsigned char* src, unsigned char* dst, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = std::uint64_t(map[src[i]]) | std::uint64_t(map[src[i + 1]]) << 8 |
                                std::uint64_t(map[src[i + 2]]) << 16 | std::uint64_t(map[src[i + 3]]) << 24 |
                                std::uint64_t(map[src[i + 4]]) << 32 | std::uint64_t(map[src[i + 5]]) << 40 |
                                std::uint64_t(map[src[i + 6]]) << 48 | std::uint64_t(map[src[i + 7]]) << 56;
        if (Load64(src + i) & kHighBits & ~NonzeroBytes(w))
            return MapTail(map, src, dst, i, n);
        std::memcpy(dst + i, &w, 8);
    }
    return MapTail(map, src, dst, i, n);
}

std::size_t Utf8ToBytes(const unsigned char*, std::size_t, const unsigned char*, unsigned char*&) { return 0; }

std::size_t BytesToUtf8(const unsigned char*, std::size_t, const unsigned char*, const unsigned char*,
                        const std::uint32_t*, unsigned char*&) {
    return 0;
}

// GCC's vectorizer turns this loop of table lookups into byte shuffles
// through the stack, at a third of the speed of the plain loads.
TALVER_NO_VECTORIZE std::size_t SumHigh(const unsigned char* extra, const unsigned char* s, std::size_t n) {
    std::size_t part[4] = {};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            part[k] += extra[s[i + k]];  // no test for ASCII: a mispredicted branch costs more than the sum
    for (; i < n; ++i)
        part[0] += extra[s[i]];
    return part[0] + part[1] + part[2] + part[3];
}

// Eight bytes at a time: bit 7 of each byte that equals the pattern's.
// Exact, unlike the usual test for a zero byte: no borrow crosses bytes.
inline std::uint64_t EqualBytes(std::uint64_t w, std::uint64_t pattern) {
    const std::uint64_t t = w ^ pattern;
    return ~(((t & kLowBits) + kLowBits) | t) & kHighBits;
}

LineEnds CountLineEnds(const unsigned char* s, std::size_t n) {
    constexpr std::uint64_t kLf = 0x0A0A0A0A0A0A0A0Aull, kCr = 0x0D0D0D0D0D0D0D0Dull;
    LineEnds ends;
    std::uint64_t crBefore = 0;  // bit 7: the byte before the word was \r
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = Load64(s + i);
        const std::uint64_t lf = EqualBytes(w, kLf), cr = EqualBytes(w, kCr);
        ends.lf += std::size_t(std::popcount(lf));
        ends.cr += std::size_t(std::popcount(cr));
        ends.crlf += std::size_t(std::popcount(((cr << 8) | crBefore) & lf));
        crBefore = cr >> 56;
    }
    bool afterCr = crBefore != 0;
    for (; i < n; ++i) {
        ends.lf += s[i] == '\n';
        ends.cr += s[i] == '\r';
        ends.crlf += afterCr && s[i] == '\n';
        afterCr = s[i] == '\r';
    }
    return ends;
}

}  // namespace scalar

const KernelSet kScalarKernels = {scalar::AsciiPrefix, scalar::MapBytes, scalar::Utf8ToBytes,
                                  scalar::BytesToUtf8, 
                                  scalar::SumHigh, scalar::CountLineEnds};

}  // namespace talver::kernels
