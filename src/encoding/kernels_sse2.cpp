// SSE2, part of x86-64 itself: the ASCII scan 16 bytes at a time, and the
// reading of UTF-8 Cyrillic text.  Vector table lookups need SSSE3's
// shuffle, so the rest is the scalar set.

#include "kernel_set.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <bit>
#include <cstdint>

namespace talver::kernels {

namespace sse2 {

std::size_t AsciiPrefix(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))))
            return i + std::countr_zero(unsigned(mask));
    return i + scalar::AsciiPrefix(s + i, n - i);
}

// 16 bytes at a time, each block a whole number of characters of one to
// three bytes (ASCII, Cyrillic, « » — … №, box drawing).  Vector compares
// find where the characters start and assemble each one's code point in
// its lead's lane, which frees the loop from waiting on each character's
// length to find the next; then each lane is looked up and stored one at a
// time, the store kept where a character starts.  Blocks lie 16 bytes
// apart whatever they hold, so that none waits on the one before to find
// where it starts: a character that runs past its block is taken there,
// and its continuations are marked for the next (`carried`).  Any other
// block (a malformed sequence, four bytes, leads E0 and ED, whose limits
// are the caller's to check), or a byte 0 looked up (a character the
// target lacks, or NUL), ends the run there, for the caller's loop.
TALVER_NO_VECTORIZE std::size_t Utf8ToBytes(const unsigned char* s, std::size_t n, const unsigned char* byteOf,
                                            unsigned char*& out) {
    const __m128i c0 = _mm_set1_epi8(char(0xC0)), e0 = _mm_set1_epi8(char(0xE0)), f0 = _mm_set1_epi8(char(0xF0));
    const __m128i fe = _mm_set1_epi8(char(0xFE)), ed = _mm_set1_epi8(char(0xED));
    const __m128i low4 = _mm_set1_epi8(0x0F), low6 = _mm_set1_epi8(0x3F), seven = _mm_set1_epi8(0x07);
    const __m128i one = _mm_set1_epi8(1), space = _mm_set1_epi8(' ');
    unsigned char* d = out;
    std::size_t i = 0;
    unsigned carried = 0;  // bits 0 and 1: continuations of the last block's last character
    while (i + 18 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned high = unsigned(_mm_movemask_epi8(x));
        if (high == 0) {  // then nothing is carried either
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x);
            d += 16;
            i += 16;
            continue;
        }
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        const __m128i next2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 2));
        // Continuations 80-BF are the signed bytes below C0.
        const __m128i isCont = _mm_cmplt_epi8(x, c0);
        const __m128i nextCont = _mm_cmplt_epi8(next, c0), next2Cont = _mm_cmplt_epi8(next2, c0);
        // Leads C2-DF with one continuation; E1-EC and EE-EF with two.
        const __m128i lead2 = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(x, fe), c0),
                                               _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(x, e0), c0), nextCont));
        const __m128i lead3 = _mm_andnot_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, e0), _mm_cmpeq_epi8(x, ed)),
            _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(x, f0), e0), _mm_and_si128(nextCont, next2Cont)));
        const unsigned leads2 = unsigned(_mm_movemask_epi8(lead2)), leads3 = unsigned(_mm_movemask_epi8(lead3));
        const unsigned cont = unsigned(_mm_movemask_epi8(isCont));
        const unsigned taken = (leads2 | leads3) << 1 | leads3 << 2 | carried;
        if (cont != (taken & 0xFFFF) || high != (leads2 | leads3 | cont))
            break;
        // Each lane's code point, as its low and high bytes: ASCII itself,
        // a space at a continuation (looked up and not kept, and never 0).
        // The 16-bit shifts carry bits across bytes only where the masks
        // then clear them.
        const __m128i low2 = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(x, 6), c0), _mm_and_si128(next, low6));
        const __m128i low3 = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(next, 6), c0), _mm_and_si128(next2, low6));
        const __m128i high2 = _mm_and_si128(_mm_srli_epi16(x, 2), seven);
        const __m128i high3 = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(x, 4), f0),
                                           _mm_and_si128(_mm_srli_epi16(next, 2), low4));
        const __m128i ascii = _mm_cmpgt_epi8(x, _mm_set1_epi8(-1));
        const __m128i low = _mm_or_si128(_mm_or_si128(_mm_and_si128(ascii, x), _mm_and_si128(isCont, space)),
                                         _mm_or_si128(_mm_and_si128(lead2, low2), _mm_and_si128(lead3, low3)));
        const __m128i hi = _mm_or_si128(_mm_and_si128(lead2, high2), _mm_and_si128(lead3, high3));
        alignas(16) std::uint16_t character[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(character), _mm_unpacklo_epi8(low, hi));
        _mm_store_si128(reinterpret_cast<__m128i*>(character + 8), _mm_unpackhi_epi8(low, hi));
        alignas(16) unsigned char kept[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(kept), _mm_andnot_si128(isCont, one));
        // A byte 0 looked up sets bit 31 of its lane's t - 1, which the ORs
        // gather without a compare (two of them, for two short chains).
        std::uint32_t zeros[2] = {0, 0};
        unsigned char* p = d;
#pragma GCC unroll 16
        for (unsigned k = 0; k < 16; ++k) {
            const unsigned char t = byteOf[character[k]];
            *p = t;
            p += kept[k];
            zeros[k & 1] |= std::uint32_t(t) - 1;
        }
        if ((zeros[0] | zeros[1]) >> 31)
            break;
        d = p;
        carried = taken >> 16;
        i += 16;
    }
    out = d;
    return i + (carried & 1) + (carried >> 1);  // after the last character, not inside it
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

const KernelSet kSse2Kernels = {sse2::AsciiPrefix, scalar::MapBytes, sse2::Utf8ToBytes, scalar::BytesToUtf8,
                                 scalar::SumHigh, sse2::CountLineEnds};

}  // namespace talver::kernels

#endif
