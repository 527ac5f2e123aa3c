// SSE2, part of x86-64 itself: the ASCII scan 16 bytes at a time.  The
// table lookups need SSSE3's shuffle, so the rest is the scalar set.

#include "kernel_set.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <bit>

namespace talver::kernels {

namespace sse2 {

std::size_t AsciiPrefix(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))))
            return i + std::countr_zero(unsigned(mask));
    return i + scalar::AsciiPrefix(s + i, n - i);
}

// Byte counters in three registers, each matching byte subtracting -1,
// summed into 64-bit lanes before a counter can wrap.  Each block is read
// again one byte back for the \r before each \n; the first byte, which has
// none in range, is counted on its own.
LineEnds CountLineEnds(const unsigned char* s, std::size_t n) {
    if (n < 17)
        return scalar::CountLineEnds(s, n);
    const __m128i lfs = _mm_set1_epi8('\n'), crs = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    __m128i lfSum = zero, crSum = zero, crlfSum = zero;
    std::size_t i = 1;
    while (i + 16 <= n) {
        __m128i lf = zero, cr = zero, crlf = zero;
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1));
            const __m128i isLf = _mm_cmpeq_epi8(x, lfs);
            lf = _mm_sub_epi8(lf, isLf);
            cr = _mm_sub_epi8(cr, _mm_cmpeq_epi8(x, crs));
            crlf = _mm_sub_epi8(crlf, _mm_and_si128(isLf, _mm_cmpeq_epi8(before, crs)));
        }
        lfSum = _mm_add_epi64(lfSum, _mm_sad_epu8(lf, zero));
        crSum = _mm_add_epi64(crSum, _mm_sad_epu8(cr, zero));
        crlfSum = _mm_add_epi64(crlfSum, _mm_sad_epu8(crlf, zero));
    }
    const auto total = [](__m128i v) {
        return std::size_t(_mm_cvtsi128_si64(v)) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    };
    LineEnds ends = scalar::CountLineEnds(s + i, n - i);
    ends.lf += total(lfSum) + (s[0] == '\n');
    ends.cr += total(crSum) + (s[0] == '\r');
    ends.crlf += total(crlfSum) + (i < n && s[i - 1] == '\r' && s[i] == '\n');
    return ends;
}

}  // namespace sse2

const KernelSet kSse2Kernels = {sse2::AsciiPrefix, scalar::MapBytes, scalar::Utf8ToBytes, scalar::BytesToUtf8,
                                 scalar::SumHigh, sse2::CountLineEnds};

}  // namespace talver::kernels

#endif
