#pragma once

// The 16-byte loops of the kernels, shared by the SSSE3 and AVX2 paths.
// They need SSSE3 (pshufb) and SSE4.1 (pblendvb); inlined into an AVX2
// function they compile to the VEX forms of the same instructions.

#if defined(__x86_64__)

#include "kernel_set.h"
#include "utf8_inline.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#define TALVER_TARGET_SSSE3 __attribute__((target("ssse3,sse4.1")))
#define TALVER_TARGET_AVX2 __attribute__((target("avx2")))

namespace talver::kernels::x86 {

// A 128-entry byte table as eight 16-byte pieces, each stored as the XOR of
// itself and the piece before it.  For an index i of 0 to 127, the shuffle
// of piece g by i - 16g picks entry i & 15 of that piece where i >= 16g and
// gives 0 where i - 16g is negative (bit 7 set), so the XOR of all eight
// shuffles telescopes to entry i of the table.
struct Table128 {
    __m128i piece[8];
};

TALVER_TARGET_SSSE3 inline Table128 LoadTable128(const unsigned char* entries) {
    Table128 t;
    __m128i before = _mm_setzero_si128();
    for (int g = 0; g < 8; ++g) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 16 * g));
        t.piece[g] = _mm_xor_si128(piece, before);
        before = piece;
    }
    return t;
}

// Entry index (0 to 127) of every lane.
TALVER_TARGET_SSSE3 inline __m128i Lookup(const Table128& t, __m128i index) {
    const __m128i sixteen = _mm_set1_epi8(16);
    __m128i r = _mm_shuffle_epi8(t.piece[0], index);
#pragma GCC unroll 7
    for (int g = 1; g < 8; ++g) {
        index = _mm_sub_epi8(index, sixteen);
        r = _mm_xor_si128(r, _mm_shuffle_epi8(t.piece[g], index));
    }
    return r;
}

// Byte positions of the set bits of each 8-bit mask, in order: a shuffle
// control that packs the kept bytes of 8 together; and how many there are
// (the SSSE3 path cannot count on the POPCNT instruction).
struct PackTable {
    alignas(16) unsigned char index[256][16];
    unsigned char count[256];
};

constexpr PackTable BuildPackTable() {
    PackTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (m & (1u << b))
                t.index[m][k++] = static_cast<unsigned char>(b);
        t.count[m] = static_cast<unsigned char>(k);
        while (k < 16)
            t.index[m][k++] = 0x80;
    }
    return t;
}

// Constant-initialised, so that a kernel run from a static initialiser finds it.
inline constexpr PackTable kPack = BuildPackTable();

// Stores the bytes of the low 8 lanes of v whose bit is set in keep, packed;
// always writes 8 bytes.
TALVER_TARGET_SSSE3 inline void PackStore8(__m128i v, unsigned keep, unsigned char*& d) {
    const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.index[keep]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(v, control));
    d += kPack.count[keep];
}

// Set bits of a 16-bit mask.
inline unsigned Ones16(unsigned m) { return kPack.count[m & 0xFF] + kPack.count[(m >> 8) & 0xFF]; }

// Bit k of m moved to bit 2k + 1.
inline unsigned SpreadToOddBits(unsigned m) {
    m = (m | (m << 4)) & 0x0F0Fu;
    m = (m | (m << 2)) & 0x3333u;
    m = (m | (m << 1)) & 0x5555u;
    return m << 1;
}

inline unsigned LowBits(unsigned p) { return (1u << p) - 1; }  // p < 32

// Bytes below 0x80 pass through; the others look up the upper half.
TALVER_TARGET_SSSE3 inline std::size_t MapBytes16(const unsigned char* map, const unsigned char* src,
                                                  unsigned char* dst, std::size_t i, std::size_t n) {
    const Table128 table = LoadTable128(map + 0x80);
    const __m128i low7 = _mm_set1_epi8(0x7F), zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(x) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x);
            continue;
        }
        const __m128i result = _mm_blendv_epi8(x, Lookup(table, _mm_and_si128(x, low7)), x);
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(result, zero), x)))
            return scalar::MapTail(map, src, dst, i, n);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), result);
    }
    return scalar::MapTail(map, src, dst, i, n);
}

// The character of two or three bytes at s[0], read without branches (its
// lead C2-DF or E0-EF; table 3-7's limits): its target byte and length, or
// byte 0 where it is malformed, the target lacks it, or it is longer.
struct OddCharacter {
    unsigned char byte;
    unsigned length;
};

inline OddCharacter ReadOddCharacter(const unsigned char* s, const unsigned char* byteOf) {
    const unsigned b0 = s[0], b1 = s[1], b2 = s[2];
    const bool two = (b0 & 0xE0) == 0xC0, three = (b0 & 0xF0) == 0xE0;
    const bool c1 = (b1 & 0xC0) == 0x80, c2 = (b2 & 0xC0) == 0x80;
    const unsigned cp2 = (b0 & 0x1F) << 6 | (b1 & 0x3F);
    const unsigned cp3 = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
    const unsigned cp = two ? cp2 : cp3;
    // Not overlong (C0, C1; E0 below A0), no surrogates (ED above 9F).
    const bool valid = two ? (b0 >= 0xC2 && c1) : (three && c1 && c2 && cp3 >= 0x800 && cp3 - 0xD800 >= 0x800);
    return {valid ? byteOf[cp & 0xFFFF] : static_cast<unsigned char>(0), two ? 2u : 3u};
}

// The characters of a block of Utf8ToBytes16 other than ASCII and D0/D1
// letters (« » — “ № …), at the lanes odd marks: each is read on its own
// and its byte put into its lead's lane of v.  Returns the lane of the
// first character that stops the conversion (malformed, lacking in the
// target, or of four bytes; lacking marks the D0/D1 letters the target
// lacks), 16 where there is none.  Which lanes are kept (all but
// continuations) and how far the block runs on (from its last lead) the
// caller knows without it, so that the next blocks need not wait for it.
TALVER_TARGET_SSSE3 inline unsigned PutOddCharacters(const unsigned char* s,
                                                                               const unsigned char* byteOf,
                                                                               __m128i& v, unsigned odd,
                                                                               unsigned lacking) {
    alignas(16) unsigned char lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    unsigned stop = unsigned(std::countr_zero(lacking | 0x10000u));
    for (; odd != 0;) {
        const unsigned at = unsigned(std::countr_zero(odd));
        const OddCharacter c = ReadOddCharacter(s + at, byteOf);
        if (c.byte == 0 || at > stop) {
            stop = std::min(at, stop);
            break;
        }
        lanes[at] = c.byte;
        odd &= ~(((1u << c.length) - 1) << at);
    }
    v = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    return stop;
}

// 16 bytes at a time, from a character boundary.  The sequences of U+0400
// to U+047F (leads D0 and D1) index one 128-entry table; the other
// characters of a block go through PutOddCharacters, and the block still
// out in one store.  A sequence may run two bytes past the block, so each
// block needs 18 readable bytes.  Stops before a malformed sequence, a
// character the target lacks and one of four bytes.
TALVER_TARGET_SSSE3 inline std::size_t Utf8ToBytes16(const unsigned char* s, std::size_t n,
                                                     const unsigned char* byteOf, unsigned char*& out) {
    unsigned char* d = out;  // kept in a register, not written back per store
    const Table128 table = LoadTable128(byteOf + 0x400);
    const __m128i c0 = _mm_set1_epi8(char(0xC0)), c80 = _mm_set1_epi8(char(0x80));
    const __m128i fe = _mm_set1_epi8(char(0xFE)), d0 = _mm_set1_epi8(char(0xD0));
    const __m128i one = _mm_set1_epi8(1), low6 = _mm_set1_epi8(0x3F);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    while (i + 18 <= n) {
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
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        // Each byte holds 0 or 1 before the shift, so no bit crosses a byte.
        const __m128i index = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(x, one), 6), _mm_and_si128(next, low6));
        const __m128i mapped = Lookup(table, index);
        const unsigned unmapped = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(mapped, zero)));
        // Bit k: byte k + 1 is a continuation (the byte after the block for k = 15).
        const unsigned followed = (cont >> 1) | (unsigned((s[i + 16] & 0xC0) == 0x80) << 15);
        // Where the block stops being ASCII and D0/D1 sequences: a byte that
        // is neither, a lead without its continuation, a continuation
        // without its lead.  From the bytes alone, not from the lookups, so
        // that the branch on it is decided early.  A letter the target
        // lacks is the rare case, tested with it.
        const unsigned odd = (high & ~(cont | lead)) | (lead & ~followed) | (cont & ~(lead << 1));
        const unsigned lacking = lead & unmapped;
        __m128i v = _mm_blendv_epi8(x, mapped, x);
        const unsigned keep = ~cont & 0xFFFF;  // one byte out per character
        // Bytes the last character takes past the block, from its lead: one
        // after a two-byte lead in lane 15 or a three-byte lead in 14, two
        // after a three-byte lead in 15.  A block whose end is not whole
        // stops in PutOddCharacters, so a wrong count there is never used.
        const unsigned b14 = s[i + 14], b15 = s[i + 15];
        const unsigned spill = unsigned((b15 & 0xE0) == 0xC0) + unsigned((b14 & 0xF0) == 0xE0) +
                               2 * unsigned((b15 & 0xF0) == 0xE0);
        if ((odd | lacking) != 0) {
            const unsigned stop = PutOddCharacters(s + i, byteOf, v, odd, lacking);
            if (stop < 16) {
                // The caller reports or replaces it; what came before stands.
                unsigned char* const start = d;
                PackStore8(v, keep & 0xFF, d);
                PackStore8(_mm_srli_si128(v, 8), (keep >> 8) & 0xFF, d);
                out = start + Ones16(keep & LowBits(stop));
                return i + stop;
            }
        }
        PackStore8(v, keep & 0xFF, d);
        PackStore8(_mm_srli_si128(v, 8), (keep >> 8) & 0xFF, d);
        i += 16 + spill;
    }
    out = d;
    return i;
}

// A set of bytes 0x80-0xFF for a membership test of two shuffles: entry lo
// has bit hi - 8 set where byte hi * 16 + lo is in the set.
TALVER_TARGET_SSSE3 inline __m128i LoadByteSet(const unsigned char* lead) {
    alignas(16) unsigned char rows[16] = {};
    for (unsigned b = 0x80; b < 0x100; ++b)
        if (lead[b] == 0)
            rows[b & 15] = static_cast<unsigned char>(rows[b & 15] | (1u << ((b >> 4) - 8)));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(rows));
}

// The lanes whose byte is in the set, as a bit mask.  Bytes below 0x80 never are.
TALVER_TARGET_SSSE3 inline unsigned InByteSet(__m128i set, __m128i x) {
    const __m128i rowBit = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, char(0x80));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i row = _mm_shuffle_epi8(rowBit, _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
    const __m128i column = _mm_shuffle_epi8(set, _mm_and_si128(x, nibble));
    return ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(row, column), _mm_setzero_si128()))) & 0xFFFF;
}

// 16 bytes at a time from offset i: the first and second bytes of each form
// looked up, interleaved, and the unused second bytes of ASCII packed out.
// A byte with a three-byte form is written from form[] and the next block
// starts right after it.  Which bytes those are comes from a byte set, not
// from the lookups, so that the branch on them is decided early.
TALVER_TARGET_SSSE3 inline std::size_t BytesToUtf8_16(const unsigned char* s, std::size_t i, std::size_t n,
                                                      const Table128& leadTable, const Table128& trailTable,
                                                      __m128i threeSet, const std::uint32_t* form,
                                                      unsigned char*& out) {
    unsigned char* d = out;
    const __m128i low7 = _mm_set1_epi8(0x7F);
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
        const __m128i l = Lookup(leadTable, t);
        const __m128i r = Lookup(trailTable, t);
        const unsigned three = InByteSet(threeSet, x);
        const __m128i first = _mm_blendv_epi8(x, l, x);
        const __m128i pairsLo = _mm_unpacklo_epi8(first, r), pairsHi = _mm_unpackhi_epi8(first, r);
        // Keep the first byte of every pair, the second where the byte is high.
        const unsigned keepLo = 0x5555u | SpreadToOddBits(high & 0xFF);
        const unsigned keepHi = 0x5555u | SpreadToOddBits(high >> 8);
        unsigned char* const start = d;
        PackStore8(pairsLo, keepLo & 0xFF, d);
        PackStore8(_mm_srli_si128(pairsLo, 8), keepLo >> 8, d);
        PackStore8(pairsHi, keepHi & 0xFF, d);
        PackStore8(_mm_srli_si128(pairsHi, 8), keepHi >> 8, d);
        if (three == 0) {
            i += 16;
            continue;
        }
        const unsigned at = unsigned(std::countr_zero(three));
        d = start + at + Ones16(high & LowBits(at));
        std::memcpy(d, &form[s[i + at]], 4);
        d += 3;
        i += at + 1;
    }
    out = d;
    return i;
}

// The sum of extra[b] over the bytes b >= 0x80 from offset i, 16 at a time.
TALVER_TARGET_SSSE3 inline std::size_t SumHigh16(const unsigned char* extra, const unsigned char* s, std::size_t i,
                                                 std::size_t n) {
    const Table128 table = LoadTable128(extra + 0x80);
    const __m128i low7 = _mm_set1_epi8(0x7F), zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i r = Lookup(table, _mm_and_si128(x, low7));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_blendv_epi8(zero, r, x), zero));
    }
    alignas(16) std::uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    return lanes[0] + lanes[1] + scalar::SumHigh(extra, s + i, n - i);
}

}  // namespace talver::kernels::x86

#endif
