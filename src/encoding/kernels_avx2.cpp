// AVX2: the table lookups 32 bytes at a time where the loop allows; the
// UTF-8 reading loop stays at 16 bytes (kernels_x86_128.h), whose blocks
// line up with the sequences, and looks up both its tables at once.

#define TALVER_X86_128_AVX2
#include "kernels_x86_128.h"

#if defined(__x86_64__)

namespace talver::kernels {

namespace avx2 {

using namespace x86;

// A Table over 32 lanes, each piece in both halves of the register, or two
// tables of as many pieces side by side (Pair).
template <int Pieces>
struct TableX2 {
    __m256i piece[Pieces];
    __m256i sixteen;
};
using Table128x2 = TableX2<8>;

// a in the low half of each piece, b in the high.
template <int Pieces>
TALVER_TARGET_AVX2 inline TableX2<Pieces> Pair(const Table<Pieces>& a, const Table<Pieces>& b) {
    TableX2<Pieces> t;
    for (int g = 0; g < Pieces; ++g)
        t.piece[g] = _mm256_set_m128i(b.piece[g], a.piece[g]);
    t.sixteen = _mm256_set_m128i(a.sixteen, a.sixteen);
    return t;
}

TALVER_TARGET_AVX2 inline Table128x2 LoadTable128x2(const unsigned char* entries) {
    const Table128 t = LoadTable128(entries);
    return Pair(t, t);
}

template <int Pieces>
TALVER_TARGET_AVX2 inline __m256i Lookup(const TableX2<Pieces>& t, __m256i index) {
    __m256i r = _mm256_shuffle_epi8(t.piece[0], index);
#pragma GCC unroll 7
    for (int g = 1; g < Pieces; ++g) {
        index = _mm256_sub_epi8(index, t.sixteen);
        asm("" : "+x"(index));  // one constant, as in x86::Lookup
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(t.piece[g], index));
    }
    return r;
}

// The two tables of Utf8ToBytes16, the letters' in the low half of each
// piece and the punctuation's (its four pieces and two of zeros) in the
// high half: one lookup takes both.
// The box drawing's two likewise (BlockEntries), the blocks' three pieces
// and five of zeros beside the lines' eight.
struct LetterAndPunctuationTablesX2 {
    TableX2<6> both;
    TableX2<8> box;

    TALVER_TARGET_AVX2 static LetterAndPunctuationTablesX2 Load(const unsigned char* byteOf) {
        unsigned char entries[128], blockEntries[128];
        PunctuationEntries(byteOf, entries);
        BlockEntries(byteOf, blockEntries);
        return {Pair(LoadTable<6>(byteOf + 0x400), LoadTable<6>(entries)),
                Pair(LoadTable<8>(byteOf + 0x2500), LoadTable<8>(blockEntries))};
    }
    TALVER_TARGET_AVX2 void LookupBox(__m128i lineIndex, __m128i blockIndex, __m128i& line, __m128i& block) const {
        const __m256i r = avx2::Lookup(box, _mm256_set_m128i(blockIndex, lineIndex));
        line = _mm256_castsi256_si128(r);
        block = _mm256_extracti128_si256(r, 1);
    }
    TALVER_TARGET_AVX2 void Lookup(__m128i letterIndex, __m128i punctuationIndex, __m128i& letter,
                                   __m128i& sign) const {
        const __m256i r = avx2::Lookup(both, _mm256_set_m128i(punctuationIndex, letterIndex));
        letter = _mm256_castsi256_si128(r);
        sign = _mm256_extracti128_si256(r, 1);
    }
};

TALVER_TARGET_AVX2 std::size_t AsciiPrefix(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        if (const int mask = _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))))
            return i + std::countr_zero(unsigned(mask));
    return i + sse2::AsciiPrefix(s + i, n - i);
}

TALVER_TARGET_AVX2 std::size_t MapBytes(const unsigned char* map, const unsigned char* src, unsigned char* dst,
                                        std::size_t n) {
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
            return scalar::MapTail(map, src, dst, i, n);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), result);
    }
    return MapBytes16(map, src, dst, i, n);
}

TALVER_TARGET_AVX2 std::size_t Utf8ToBytes(const unsigned char* s, std::size_t n, const unsigned char* byteOf,
                                           unsigned char*& d) {
    return Utf8ToBytes16<LetterAndPunctuationTablesX2>(s, n, byteOf, d);
}

// 32 bytes a round while they last, then the 16-byte loop, as
// BytesToUtf8_16.  The in-lane unpacks leave the pairs of bytes 0-7 and
// 16-23 in `lo`, of 8-15 and 24-31 in `hi`.
TALVER_TARGET_AVX2 std::size_t BytesToUtf8(const unsigned char* s, std::size_t n, const unsigned char* lead,
                                           const unsigned char* trail, const std::uint32_t* form,
                                           unsigned char*& out) {
    unsigned char* d = out;
    std::size_t i = 0;
    const Table128 leadTable = LoadTable128(lead + 0x80), trailTable = LoadTable128(trail + 0x80);
    const __m128i threeSet = LoadThreeByteSet(form);
    {
        const __m256i threeSet2 = _mm256_broadcastsi128_si256(threeSet);
        const __m256i rowBit = _mm256_broadcastsi128_si256(
            _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, char(0x80)));
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const Table128x2 leadTable2 = Pair(leadTable, leadTable), trailTable2 = Pair(trailTable, trailTable);
        const __m256i low7 = _mm256_set1_epi8(0x7F), zero = _mm256_setzero_si256();
        for (; i + 32 <= n; i += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            const unsigned high = unsigned(_mm256_movemask_epi8(x));
            if (high == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), x);
                d += 32;
                continue;
            }
            const __m256i t = _mm256_and_si256(x, low7);
            const __m256i l = Lookup(leadTable2, t);
            // The bytes of three-byte forms, from a byte set as in BytesToUtf8_16.
            const __m256i row = _mm256_shuffle_epi8(rowBit, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
            const __m256i column = _mm256_shuffle_epi8(threeSet2, _mm256_and_si256(x, nibble));
            const unsigned three = ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(row, column), zero)));
            const __m256i first = _mm256_blendv_epi8(x, l, x), second = Lookup(trailTable2, t);
            const __m256i lo = _mm256_unpacklo_epi8(first, second), hi = _mm256_unpackhi_epi8(first, second);
            const __m128i pairs[4] = {_mm256_castsi256_si128(lo), _mm256_castsi256_si128(hi),
                                      _mm256_extracti128_si256(lo, 1), _mm256_extracti128_si256(hi, 1)};
            if (three != 0) {
                const ExpandEntries e = EntriesOf(high, three);
                for (int k = 0; k < 4; ++k) {
                    ExpandStore4<0>(pairs[k], e.even >> (8 * k), d);
                    ExpandStore4<1>(pairs[k], e.odd >> (8 * k), d);
                }
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                // Eight source bytes per 16 pair bytes, four per store.
                const unsigned keep = 0x5555u | SpreadToOddBits((high >> (8 * k)) & 0xFF);
                PackStore8(pairs[k], keep & 0xFF, d);
                PackStore8(_mm_srli_si128(pairs[k], 8), keep >> 8, d);
            }
        }
    }
    i = BytesToUtf8_16(s, i, n, leadTable, trailTable, threeSet, d);
    out = d;
    return i;
}

// The sum of extra[b] over the bytes b >= 0x80, 32 at a time.
TALVER_TARGET_AVX2 std::size_t SumHigh(const unsigned char* extra, const unsigned char* s, std::size_t n) {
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
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + SumHigh16(extra, s, i, n);
}

// As the SSE2 form, 32 bytes a round.
TALVER_TARGET_AVX2 LineEnds CountLineEnds(const unsigned char* s, std::size_t n) {
    if (n < 33)
        return sse2::CountLineEnds(s, n);
    const __m256i lfs = _mm256_set1_epi8('\n'), crs = _mm256_set1_epi8('\r'), zero = _mm256_setzero_si256();
    __m256i lfSum = zero, crSum = zero, crlfSum = zero;
    std::size_t i = 1;
    while (i + 32 <= n) {
        __m256i lf = zero, cr = zero, crlf = zero;
        for (int k = 0; k < 255 && i + 32 <= n; ++k, i += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 1));
            const __m256i isLf = _mm256_cmpeq_epi8(x, lfs);
            lf = _mm256_sub_epi8(lf, isLf);
            cr = _mm256_sub_epi8(cr, _mm256_cmpeq_epi8(x, crs));
            crlf = _mm256_sub_epi8(crlf, _mm256_and_si256(isLf, _mm256_cmpeq_epi8(before, crs)));
        }
        lfSum = _mm256_add_epi64(lfSum, _mm256_sad_epu8(lf, zero));
        crSum = _mm256_add_epi64(crSum, _mm256_sad_epu8(cr, zero));
        crlfSum = _mm256_add_epi64(crlfSum, _mm256_sad_epu8(crlf, zero));
    }
    const auto total = [](__m256i v) TALVER_TARGET_AVX2 {
        alignas(32) std::uint64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
        return std::size_t(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
    };
    LineEnds ends = scalar::CountLineEnds(s + i, n - i);
    ends.lf += total(lfSum) + (s[0] == '\n');
    ends.cr += total(crSum) + (s[0] == '\r');
    ends.crlf += total(crlfSum) + (i < n && s[i - 1] == '\r' && s[i] == '\n');
    return ends;
}

}  // namespace avx2

const KernelSet kAvx2Kernels = {avx2::AsciiPrefix, avx2::MapBytes, avx2::Utf8ToBytes, avx2::BytesToUtf8,
                                avx2::SumHigh, avx2::CountLineEnds};

}  // namespace talver::kernels

#endif
