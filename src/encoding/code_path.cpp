#include "codec_paths.h"

#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace talver {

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

std::size_t AsciiPrefixScalar(const unsigned char* s, std::size_t n) {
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

std::size_t MapBytesScalar(const unsigned char* map, const unsigned char* src, unsigned char* dst, std::size_t n) {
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

#if defined(__x86_64__)

std::size_t AsciiPrefixSse2(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))))
            return i + std::countr_zero(unsigned(mask));
    return i + AsciiPrefixScalar(s + i, n - i);
}

__attribute__((target("avx2"))) std::size_t AsciiPrefixAvx2(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        if (const int mask = _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))))
            return i + std::countr_zero(unsigned(mask));
    return i + AsciiPrefixSse2(s + i, n - i);
}

// A 128-entry byte table as eight 16-byte pieces; Lookup picks entry
// index (0 to 127) of every lane with one shuffle per piece, the lanes
// outside a piece's range pushed to bit 7 (which makes the shuffle give 0) by
// a saturating add.
struct Table128 {
    __m128i piece[8];
};

__attribute__((target("avx2"))) inline Table128 LoadTable128(const unsigned char* entries) {
    Table128 t;
    for (int g = 0; g < 8; ++g)
        t.piece[g] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 16 * g));
    return t;
}

__attribute__((target("avx2"))) inline __m128i Lookup(const Table128& t, __m128i index) {
    const __m128i push = _mm_set1_epi8(0x70);
    __m128i r = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g)
        r = _mm_or_si128(r, _mm_shuffle_epi8(t.piece[g], _mm_adds_epu8(_mm_sub_epi8(index, _mm_set1_epi8(char(16 * g))), push)));
    return r;
}

// The same over 32 lanes, each piece in both halves of the register.
struct Table128x2 {
    __m256i piece[8];
};

__attribute__((target("avx2"))) inline Table128x2 LoadTable128x2(const unsigned char* entries) {
    Table128x2 t;
    for (int g = 0; g < 8; ++g)
        t.piece[g] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 16 * g)));
    return t;
}

__attribute__((target("avx2"))) inline __m256i Lookup(const Table128x2& t, __m256i index) {
    const __m256i push = _mm256_set1_epi8(0x70);
    __m256i r = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g)
        r = _mm256_or_si256(
            r, _mm256_shuffle_epi8(t.piece[g], _mm256_adds_epu8(_mm256_sub_epi8(index, _mm256_set1_epi8(char(16 * g))), push)));
    return r;
}

// Bytes below 0x80 pass through; the others look up the upper half.
__attribute__((target("avx2"))) std::size_t MapBytesAvx2(const unsigned char* map, const unsigned char* src,
                                                         unsigned char* dst, std::size_t n) {
    const Table128x2 table = LoadTable128x2(map + 0x80);
    const __m256i low7 = _mm256_set1_epi8(0x7F);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_movemask_epi8(x) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), x);
            continue;
        }
        const __m256i result = _mm256_blendv_epi8(x, Lookup(table, _mm256_and_si256(x, low7)), x);
        if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(result, zero), x)))
            return MapTail(map, src, dst, i, n);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), result);
    }
    return MapBytesScalar(map, src + i, dst + i, n - i) + i;
}

// Byte positions of the set bits of each 8-bit mask, in order: a shuffle
// control that packs the kept bytes of 8 together.
struct PackTable {
    alignas(16) unsigned char index[256][16];
    PackTable() {
        for (unsigned m = 0; m < 256; ++m) {
            unsigned k = 0;
            for (unsigned b = 0; b < 8; ++b)
                if (m & (1u << b))
                    index[m][k++] = static_cast<unsigned char>(b);
            while (k < 16)
                index[m][k++] = 0x80;
        }
    }
};
const PackTable kPack;

// Stores the bytes of the low 8 lanes of v whose bit is set in keep, packed.
__attribute__((target("avx2"))) inline void PackStore8(__m128i v, unsigned keep, unsigned char*& d) {
    const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.index[keep]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(v, control));
    d += std::popcount(keep);
}

// 16 bytes at a time, from a character boundary; a two-byte sequence may run
// one byte past the block, so each block needs 17 readable bytes.  The
// sequences of U+0400 to U+047F (leads D0 and D1) index one 128-entry table.
__attribute__((target("avx2"))) std::size_t Utf8ToBytesAvx2(const unsigned char* s, std::size_t n,
                                                            const unsigned char* cyrillic, unsigned char*& out) {
    unsigned char* d = out;  // kept in a register, not written back per store
    const Table128 table = LoadTable128(cyrillic);
    const __m128i c0 = _mm_set1_epi8(char(0xC0)), c80 = _mm_set1_epi8(char(0x80));
    const __m128i fe = _mm_set1_epi8(char(0xFE)), d0 = _mm_set1_epi8(char(0xD0));
    const __m128i one = _mm_set1_epi8(1), low6 = _mm_set1_epi8(0x3F);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    while (i + 17 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned high = unsigned(_mm_movemask_epi8(x));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x);
            d += 16;
            i += 16;
            continue;
        }
        const unsigned cont = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, c0), c80)));
        const unsigned lead = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, fe), d0)));
        // Only ASCII, the leads D0 and D1 and their continuations, each
        // continuation right after its lead; a last lead's continuation is
        // the byte after the block.  Arithmetic, not branches: whether a
        // sequence spills over is as good as random.
        const unsigned spills = lead >> 15;
        const unsigned spillBad = spills & unsigned((s[i + 16] & 0xC0) != 0x80);
        if (((high & ~(cont | lead)) | (cont ^ ((lead << 1) & 0xFFFF)) | spillBad) != 0)
            break;
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        // Each byte holds 0 or 1 before the shift, so no bit crosses a byte.
        const __m128i index =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(x, one), 6), _mm_and_si128(next, low6));
        const __m128i mapped = Lookup(table, index);
        if (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(mapped, zero))) & lead)
            break;  // a character the target lacks: the caller reports or replaces it
        const __m128i v = _mm_blendv_epi8(x, mapped, x);
        const unsigned keep = ~cont & 0xFFFF;
        PackStore8(v, keep & 0xFF, d);
        PackStore8(_mm_srli_si128(v, 8), keep >> 8, d);
        i += 16 + spills;
    }
    out = d;
    return i;
}

// Bit k of m moved to bit 2k + 1.
inline unsigned SpreadToOddBits(unsigned m) {
    m = (m | (m << 4)) & 0x0F0Fu;
    m = (m | (m << 2)) & 0x3333u;
    m = (m | (m << 1)) & 0x5555u;
    return m << 1;
}

// 16 bytes at a time: both bytes of each form looked up, interleaved, and the unused second bytes of ASCII packed out.
__attribute__((target("avx2"))) std::size_t BytesToUtf8Avx2(const unsigned char* s, std::size_t n,
                                                            const unsigned char* lead, const unsigned char* trail,
                                                            unsigned char*& out) {
    unsigned char* d = out;
    std::size_t i = 0;
    {
        // 32 bytes a round while they last.  The in-lane unpacks leave the
        // pairs of bytes 0-7 and 16-23 in `lo`, of 8-15 and 24-31 in `hi`.
        const Table128x2 leadTable = LoadTable128x2(lead + 0x80), trailTable = LoadTable128x2(trail + 0x80);
        const __m256i low7 = _mm256_set1_epi8(0x7F), zero = _mm256_setzero_si256();
        while (i + 32 <= n) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            const unsigned high = unsigned(_mm256_movemask_epi8(x));
            if (high == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), x);
                d += 32;
                i += 32;
                continue;
            }
            const __m256i t = _mm256_and_si256(x, low7);
            const __m256i l = Lookup(leadTable, t);
            if (unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(l, zero))) & high)
                break;  // a three-byte form: the 16-byte loop or the caller's writes it
            const __m256i first = _mm256_blendv_epi8(x, l, x), second = Lookup(trailTable, t);
            const __m256i lo = _mm256_unpacklo_epi8(first, second), hi = _mm256_unpackhi_epi8(first, second);
            const __m128i pairs[4] = {_mm256_castsi256_si128(lo), _mm256_castsi256_si128(hi),
                                      _mm256_extracti128_si256(lo, 1), _mm256_extracti128_si256(hi, 1)};
            for (int k = 0; k < 4; ++k) {
                // Eight source bytes per 16 pair bytes, four per store.
                const unsigned keep = 0x5555u | SpreadToOddBits((high >> (8 * k)) & 0xFF);
                PackStore8(pairs[k], keep & 0xFF, d);
                PackStore8(_mm_srli_si128(pairs[k], 8), keep >> 8, d);
            }
            i += 32;
        }
    }
    const Table128 leadTable = LoadTable128(lead + 0x80), trailTable = LoadTable128(trail + 0x80);
    const __m128i low7 = _mm_set1_epi8(0x7F), zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned high = unsigned(_mm_movemask_epi8(x));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x);
            d += 16;
            i += 16;
            continue;
        }
        const __m128i t = _mm_and_si128(x, low7);
        __m128i l = Lookup(leadTable, t);
        const __m128i r = Lookup(trailTable, t);
        if (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(l, zero))) & high)
            break;  // a three-byte form: the caller's loop writes it
        l = _mm_blendv_epi8(x, l, x);
        const __m128i pairsLo = _mm_unpacklo_epi8(l, r), pairsHi = _mm_unpackhi_epi8(l, r);
        // Keep the first byte of every pair, the second where the byte is high.
        const unsigned keepLo = 0x5555u | SpreadToOddBits(high & 0xFF);
        const unsigned keepHi = 0x5555u | SpreadToOddBits(high >> 8);
        PackStore8(pairsLo, keepLo & 0xFF, d);
        PackStore8(_mm_srli_si128(pairsLo, 8), keepLo >> 8, d);
        PackStore8(pairsHi, keepHi & 0xFF, d);
        PackStore8(_mm_srli_si128(pairsHi, 8), keepHi >> 8, d);
        i += 16;
    }
    out = d;
    return i;
}

// The sum of extra[b] over the bytes b >= 0x80, 32 at a time.
__attribute__((target("avx2"))) std::size_t SumHighAvx2(const unsigned char* extra, const unsigned char* s,
                                                        std::size_t n) {
    const Table128x2 table = LoadTable128x2(extra + 0x80);
    const __m256i low7 = _mm256_set1_epi8(0x7F), zero = _mm256_setzero_si256();
    __m256i sums = zero;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i r = Lookup(table, _mm256_and_si256(x, low7));
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(_mm256_blendv_epi8(zero, r, x), zero));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    std::size_t total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i)
        total += extra[s[i]];
    return total;
}

#endif

std::size_t Utf8ToBytesScalar(const unsigned char*, std::size_t, const unsigned char*, unsigned char*&) { return 0; }
std::size_t BytesToUtf8Scalar(const unsigned char*, std::size_t, const unsigned char*, const unsigned char*,
                              unsigned char*&) {
    return 0;
}

std::size_t SumHighScalar(const unsigned char* extra, const unsigned char* s, std::size_t n) {
    std::size_t part[4] = {};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            part[k] += extra[s[i + k]];  // no test for ASCII: a mispredicted branch costs more than the sum
    for (; i < n; ++i)
        part[0] += extra[s[i]];
    return part[0] + part[1] + part[2] + part[3];
}

struct Kernels {
    std::size_t (*asciiPrefix)(const unsigned char*, std::size_t);
    std::size_t (*mapBytes)(const unsigned char*, const unsigned char*, unsigned char*, std::size_t);
    std::size_t (*utf8ToBytes)(const unsigned char*, std::size_t, const unsigned char*, unsigned char*&);
    std::size_t (*bytesToUtf8)(const unsigned char*, std::size_t, const unsigned char*, const unsigned char*,
                               unsigned char*&);
    std::size_t (*sumHigh)(const unsigned char*, const unsigned char*, std::size_t);
};

bool Available(CodePath path) {
#if defined(__x86_64__)
    __builtin_cpu_init();  // may run from a static initialiser, before libgcc's own
    switch (path) {
    case CodePath::Scalar:
    case CodePath::Sse2: return true;  // part of x86-64 itself
    case CodePath::Avx2: return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return path == CodePath::Scalar;
#endif
}

Kernels KernelsFor(CodePath path) {
#if defined(__x86_64__)
    if (path == CodePath::Avx2 && Available(path))
        return {AsciiPrefixAvx2, MapBytesAvx2, Utf8ToBytesAvx2, BytesToUtf8Avx2, SumHighAvx2};
    if (path == CodePath::Sse2)
        return {AsciiPrefixSse2, MapBytesScalar, Utf8ToBytesScalar, BytesToUtf8Scalar, SumHighScalar};
#endif
    (void)path;
    return {AsciiPrefixScalar, MapBytesScalar, Utf8ToBytesScalar, BytesToUtf8Scalar, SumHighScalar};
}

CodePath BestPath() { return AvailableCodePaths().back(); }

// Scalar until the initialiser below picks the best path: these are
// constant-initialised, so a conversion run from another file's static
// initialiser still finds working kernels.
std::atomic<CodePath> g_path{CodePath::Scalar};
std::atomic<decltype(Kernels::asciiPrefix)> g_asciiPrefix{AsciiPrefixScalar};
std::atomic<decltype(Kernels::mapBytes)> g_mapBytes{MapBytesScalar};
std::atomic<decltype(Kernels::utf8ToBytes)> g_utf8ToBytes{Utf8ToBytesScalar};
std::atomic<decltype(Kernels::bytesToUtf8)> g_bytesToUtf8{BytesToUtf8Scalar};
std::atomic<decltype(Kernels::sumHigh)> g_sumHigh{SumHighScalar};

}  // namespace

std::vector<CodePath> AvailableCodePaths() {
    std::vector<CodePath> paths;
    for (CodePath path : {CodePath::Scalar, CodePath::Sse2, CodePath::Avx2})
        if (Available(path))
            paths.push_back(path);
    return paths;
}

CodePath CurrentCodePath() { return g_path.load(std::memory_order_relaxed); }

void SetCodePath(CodePath path) {
    if (!Available(path))
        path = CodePath::Scalar;
    const Kernels k = KernelsFor(path);
    g_asciiPrefix.store(k.asciiPrefix, std::memory_order_relaxed);
    g_mapBytes.store(k.mapBytes, std::memory_order_relaxed);
    g_utf8ToBytes.store(k.utf8ToBytes, std::memory_order_relaxed);
    g_bytesToUtf8.store(k.bytesToUtf8, std::memory_order_relaxed);
    g_sumHigh.store(k.sumHigh, std::memory_order_relaxed);
    g_path.store(path, std::memory_order_relaxed);
}

namespace {
const bool g_bestChosen = (SetCodePath(BestPath()), true);
}  // namespace

const char* CodePathName(CodePath path) {
    switch (path) {
    case CodePath::Scalar: return "scalar";
    case CodePath::Sse2: return "SSE2";
    case CodePath::Avx2: return "AVX2";
    }
    return "?";
}

namespace kernels {

std::size_t AsciiPrefix(const unsigned char* s, std::size_t n) {
    return g_asciiPrefix.load(std::memory_order_relaxed)(s, n);
}

std::size_t MapBytes(const unsigned char* map, const unsigned char* src, unsigned char* dst, std::size_t n) {
    return g_mapBytes.load(std::memory_order_relaxed)(map, src, dst, n);
}

std::size_t Utf8ToBytes(const unsigned char* s, std::size_t n, const unsigned char* byteOf, unsigned char*& d) {
    return g_utf8ToBytes.load(std::memory_order_relaxed)(s, n, byteOf, d);
}

std::size_t BytesToUtf8(const unsigned char* s, std::size_t n, const unsigned char* lead, const unsigned char* trail,
                        unsigned char*& d) {
    return g_bytesToUtf8.load(std::memory_order_relaxed)(s, n, lead, trail, d);
}

std::size_t SumHigh(const unsigned char* extra, const unsigned char* s, std::size_t n) {
    return g_sumHigh.load(std::memory_order_relaxed)(extra, s, n);
}

}  // namespace kernels

}  // namespace talver
