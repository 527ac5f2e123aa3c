/*
 * Finds runs of ASCII and maps bytes through a 256-entry table, in scalar, SSE2 and AVX2 forms
 * reached through two atomic function pointers. The pointers start at the best form the processor
 * has, and SetCodePath swaps them along with the path it reports. The wider loops hand what is
 * left of the input to narrower ones. A byte that cannot be mapped is located by MapTail whichever
 * form met it, so the forms agree on the offset they return.
 */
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

// memcpy allows p to be unaligned; the caller must have at least 8 bytes left.
inline std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bit 7 of each byte of the result is set where that byte of w is nonzero.
inline std::uint64_t NonzeroBytes(std::uint64_t w) { return (((w & kLowBits) + kLowBits) | w) & kHighBits; }

// Tests bit 7 of eight bytes at once. If byte 3 of a word is the first at or above 0x80, the
// lowest set bit is bit 31, and 31 / 8 gives 3.
std::size_t AsciiPrefixScalar(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (const std::uint64_t high = Load64(s + i) & kHighBits)
            return i + std::countr_zero(high) / 8;  // little-endian: the lowest set byte comes first
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

// Goes on byte by byte from i, but returns an offset counted from the start of src. A mapped 0 is
// a failure only for a source byte at or above 0x80, because byte 0 itself maps to 0.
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
        // A bit survives only where the source byte is at or above 0x80 and its mapped byte is 0.
        // MapTail then redoes the block, storing the bytes ahead of the bad one and returning its
        // exact offset.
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
    // With n = 53 and all ASCII, the loop above takes 32 bytes, the SSE2 loop 16 of the remaining
    // 21, and the scalar code the last 5.
    return i + AsciiPrefixSse2(s + i, n - i);
}

// The upper half of the map is eight 16-byte tables; a byte picks its entry
// with one shuffle per table, the lanes outside a table's range pushed to
// bit 7 (which makes vpshufb give 0) by a saturating add.
__attribute__((target("avx2"))) std::size_t MapBytesAvx2(const unsigned char* map, const unsigned char* src,
                                                         unsigned char* dst, std::size_t n) {
    __m256i table[8];
    for (int g = 0; g < 8; ++g)
        table[g] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + 0x80 + 16 * g)));
    const __m256i low7 = _mm256_set1_epi8(0x7F);
    const __m256i push = _mm256_set1_epi8(0x70);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // An all-ASCII block maps to itself, so it is copied without any lookup.
        if (_mm256_movemask_epi8(x) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), x);
            continue;
        }
        const __m256i t = _mm256_and_si256(x, low7);
        __m256i r = zero;
        // For x = 0xC5, t is 0x45. Table 4 gets index 0x05 + 0x70 = 0x75, whose low four bits pick
        // entry 5, that is map[0xC5]. Table 3 gets 0x15 + 0x70 = 0x85 and table 5 gets 0xF5
        // saturated to 0xFF; both have bit 7 set and give 0, so the OR keeps the one real entry.
        for (int g = 0; g < 8; ++g) {
            const __m256i index = _mm256_adds_epu8(_mm256_sub_epi8(t, _mm256_set1_epi8(char(16 * g))), push);
            r = _mm256_or_si256(r, _mm256_shuffle_epi8(table[g], index));
        }
        // ASCII lanes must come from x, since dropping bit 7 made r hold an upper-half entry for
        // them.
        const __m256i result = _mm256_blendv_epi8(x, r, x);
        if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(result, zero), x)))
            return MapTail(map, src, dst, i, n);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), result);
    }
    // The scalar form counts from src + i, so i is added back; with no bad byte the sum is n.
    return MapBytesScalar(map, src + i, dst + i, n - i) + i;
}

#endif

struct Kernels {
    std::size_t (*asciiPrefix)(const unsigned char*, std::size_t);
    std::size_t (*mapBytes)(const unsigned char*, const unsigned char*, unsigned char*, std::size_t);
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

// SSE2 keeps the scalar mapping because it has no byte shuffle to serve as a table lookup.
Kernels KernelsFor(CodePath path) {
#if defined(__x86_64__)
    if (path == CodePath::Avx2 && Available(path))
        return {AsciiPrefixAvx2, MapBytesAvx2};
    if (path == CodePath::Sse2)
        return {AsciiPrefixSse2, MapBytesScalar};
#endif
    (void)path;
    return {AsciiPrefixScalar, MapBytesScalar};
}

// The list holds at least the scalar path, so back() has an element to return.
CodePath BestPath() { return AvailableCodePaths().back(); }

std::atomic<CodePath> g_path{BestPath()};
std::atomic<std::size_t (*)(const unsigned char*, std::size_t)> g_asciiPrefix{KernelsFor(BestPath()).asciiPrefix};
std::atomic<std::size_t (*)(const unsigned char*, const unsigned char*, unsigned char*, std::size_t)> g_mapBytes{
    KernelsFor(BestPath()).mapBytes};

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
    // The three stores are separate, so a conversion running meanwhile may pair an old kernel with
    // a new one; this relies on all forms giving the same results.
    const Kernels k = KernelsFor(path);
    g_asciiPrefix.store(k.asciiPrefix, std::memory_order_relaxed);
    g_mapBytes.store(k.mapBytes, std::memory_order_relaxed);
    g_path.store(path, std::memory_order_relaxed);
}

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

}  // namespace kernels

}  // namespace talver
