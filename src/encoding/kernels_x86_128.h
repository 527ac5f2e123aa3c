#pragma once

// The 16-byte loops of the kernels, shared by the SSSE3 and AVX2 paths.
// They need SSSE3 (pshufb) and SSE4.1 (pblendvb).  Each path compiles its
// own copy, private to its file: kernels_avx2.cpp defines
// TALVER_X86_128_AVX2 before it includes this, and gets the VEX forms of
// the same instructions (three operands, no register copies).

#if defined(__x86_64__)

#include "kernel_set.h"
#include "utf8_inline.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#define TALVER_TARGET_SSSE3 __attribute__((target("ssse3,sse4.1")))
#define TALVER_TARGET_AVX2 __attribute__((target("avx2")))
#if defined(TALVER_X86_128_AVX2)
#define TALVER_TARGET_X86_128 TALVER_TARGET_AVX2
#else
#define TALVER_TARGET_X86_128 TALVER_TARGET_SSSE3
#endif

namespace talver::kernels::x86 {
namespace {

// v, as a value the compiler cannot see into.  A constant it can see, it
// builds anew inside a loop whenever registers run short (three
// instructions on the AVX2 path, from a general register) rather than read
// a copy from the stack; the loops' constants go through this once.
TALVER_TARGET_X86_128 inline __m128i Opaque(__m128i v) {
    asm("" : "+x"(v));
    return v;
}

// A byte table of 16 * Pieces entries as 16-byte pieces, each stored as the
// XOR of itself and the piece before it.  For an index i of 0 to
// 16 * Pieces - 1, the shuffle of piece g by i - 16g picks entry i & 15 of
// that piece where i >= 16g and gives 0 where i - 16g is negative (bit 7
// set), so the XOR of all the shuffles telescopes to entry i of the table.
// A larger index (below 128) gives entry i & 15 of the last piece.
template <int Pieces>
struct Table {
    __m128i piece[Pieces];
    __m128i sixteen;  // the step between pieces, held as a value (Opaque)
};
using Table128 = Table<8>;

template <int Pieces = 8>
TALVER_TARGET_X86_128 inline Table<Pieces> LoadTable(const unsigned char* entries) {
    Table<Pieces> t;
    __m128i before = _mm_setzero_si128();
    for (int g = 0; g < Pieces; ++g) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 16 * g));
        t.piece[g] = _mm_xor_si128(piece, before);
        before = piece;
    }
    t.sixteen = Opaque(_mm_set1_epi8(16));
    return t;
}

TALVER_TARGET_X86_128 inline Table128 LoadTable128(const unsigned char* entries) { return LoadTable<8>(entries); }

// Entry index (0 to 16 * Pieces - 1) of every lane.
template <int Pieces>
TALVER_TARGET_X86_128 inline __m128i Lookup(const Table<Pieces>& t, __m128i index) {
    __m128i r = _mm_shuffle_epi8(t.piece[0], index);
#pragma GCC unroll 7
    for (int g = 1; g < Pieces; ++g) {
        // One constant, taken again and again: left to itself the compiler
        // makes a constant of each offset, which crowd the registers.
        index = Opaque(_mm_sub_epi8(index, t.sixteen));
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
TALVER_TARGET_X86_128 inline void PackStore8(__m128i v, unsigned keep, unsigned char*& d) {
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

// Bytes below 0x80 pass through; the others look up the upper half.  Two
// blocks a round, with one test for ASCII and one for a byte without
// counterpart: on the SSSE3 path, where the loop is bound by the number of
// instructions, the tests of each block cost a fifth of its time.
TALVER_TARGET_X86_128 inline std::size_t MapBytes16(const unsigned char* map, const unsigned char* src,
                                                    unsigned char* dst, std::size_t i, std::size_t n) {
    const Table128 table = LoadTable128(map + 0x80);
    const __m128i low7 = Opaque(_mm_set1_epi8(0x7F)), zero = _mm_setzero_si128();
    const auto block = [&](__m128i x, __m128i& unmapped) TALVER_TARGET_X86_128 {
        const __m128i result = _mm_blendv_epi8(x, Lookup(table, _mm_and_si128(x, low7)), x);
        unmapped = _mm_or_si128(unmapped, _mm_and_si128(_mm_cmpeq_epi8(result, zero), x));
        return result;
    };
    for (; i + 32 <= n; i += 32) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(x0, x1)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), x1);
            continue;
        }
        __m128i unmapped = zero;
        const __m128i r0 = block(x0, unmapped), r1 = block(x1, unmapped);
        if (_mm_movemask_epi8(unmapped))
            return scalar::MapTail(map, src, dst, i, n);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), r1);
    }
    if (i + 16 <= n) {
        __m128i unmapped = zero;
        const __m128i r = block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), unmapped);
        if (_mm_movemask_epi8(unmapped))
            return scalar::MapTail(map, src, dst, i, n);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
        i += 16;
    }
    return scalar::MapTail(map, src, dst, i, n);
}

// The character of two or three bytes at s[0] (its lead C2-DF or E0-EF;
// table 3-7's limits): its target byte and length, or byte 0 where it is
// malformed, the target lacks it, or it is longer.  Bitwise, not logical,
// tests: whether a character is of two bytes or three is as good as random
// in typography (« » beside — …), so a branch on it would be mispredicted.
struct OddCharacter {
    unsigned char byte;
    unsigned length;
};

inline OddCharacter ReadOddCharacter(const unsigned char* s, const unsigned char* byteOf) {
    const unsigned b0 = s[0], b1 = s[1], b2 = s[2];
    const unsigned two = (b0 & 0xE0) == 0xC0, three = (b0 & 0xF0) == 0xE0;
    const unsigned c1 = (b1 & 0xC0) == 0x80, c2 = (b2 & 0xC0) == 0x80;
    const unsigned cp2 = (b0 & 0x1F) << 6 | (b1 & 0x3F);
    const unsigned cp3 = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
    const unsigned cp = cp3 ^ ((cp3 ^ cp2) & -two);
    // Not overlong (C0, C1; E0 below A0), no surrogates (ED above 9F).
    const unsigned valid = (two & unsigned(b0 >= 0xC2) & c1) |
                           (three & c1 & c2 & unsigned(cp3 >= 0x800) & unsigned(cp3 - 0xD800 >= 0x800));
    return {static_cast<unsigned char>(byteOf[cp] & -valid), 3 - two};
}

// The characters of a block of Utf8ToBytes16 that its tables do not take
// (№ € Ґ), at the lanes odd marks: each is read on its own and its byte put
// into its lead's lane of v; `taken` gains the lanes of its bytes, up to
// two past the block.  Returns the lane of the first character that stops
// the conversion (malformed, lacking in the target, or of four bytes), 16
// where there is none.  The first two go without a branch; a lane of 16
// stands for none and writes to a spare lane.  Reads up to 19 bytes of s.
// Out of line: it is rare, and inline it would take the main loop's
// registers.
inline void PutOddCharacter(const unsigned char* s, const unsigned char* byteOf, unsigned char* lanes,
                            unsigned& odd, unsigned& taken, unsigned& stop) {
    const unsigned at = unsigned(std::countr_zero(odd | 0x10000u));
    const OddCharacter c = ReadOddCharacter(s + at, byteOf);
    lanes[at] = c.byte;
    stop = c.byte == 0 && at < stop ? at : stop;
    const unsigned bytes = (((1u << c.length) - 1) << at) & -unsigned(at < 16);
    odd &= ~bytes;
    taken |= bytes;
}

TALVER_TARGET_X86_128 __attribute__((noinline)) unsigned PutOddCharacters(const unsigned char* s,
                                                                           const unsigned char* byteOf, __m128i& v,
                                                                           unsigned odd, unsigned& taken) {
    alignas(16) unsigned char lanes[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    unsigned stop = 16;
    PutOddCharacter(s, byteOf, lanes, odd, taken, stop);
    PutOddCharacter(s, byteOf, lanes, odd, taken, stop);
    while (odd != 0 && stop == 16)
        PutOddCharacter(s, byteOf, lanes, odd, taken, stop);
    v = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    return stop;
}

// The second table of Utf8ToBytes16, the punctuation and signs of the
// targets that Russian typography sets: U+00A0 to U+00BF (lead C2: the
// no-break space, « » §) in entries 0-31, U+2010 to U+202F (E2 80: the
// dashes, quotes, † • and the ellipsis) in 32-63, 0 in the rest.
inline void PunctuationEntries(const unsigned char* byteOf, unsigned char* entries) {
    std::memcpy(entries, byteOf + 0xA0, 32);
    std::memcpy(entries + 32, byteOf + 0x2010, 32);
    std::memset(entries + 64, 0, 64);
}

// The box drawing of CP866 and KOI8-R, the pseudographics of DOS text, in
// two more tables of Utf8ToBytes16, looked up only in blocks that hold
// some: U+2500 to U+257F (E2 94 and E2 95, any continuation: the lines,
// corners and crossings, single and double) in `lines`, indexed as the
// letters are; U+2580 to U+25AF (E2 96 80-AF: the blocks ▀ ▄ █ ▌ ▐, the
// shades ░ ▒ ▓ and ■) in `blocks`, by the third byte.
inline void BlockEntries(const unsigned char* byteOf, unsigned char* entries) {
    std::memcpy(entries, byteOf + 0x2580, 48);
    std::memset(entries + 48, 0, 80);
}

// Both tables of Utf8ToBytes16 side by side, one lookup each, and the box
// drawing's two.  The AVX2 path has its own, each pair in one register
// (kernels_avx2.cpp).
struct LetterAndPunctuationTables {
    Table<6> letters;
    Table<4> punctuation;
    Table<8> lines;
    Table<3> blocks;

    TALVER_TARGET_X86_128 static LetterAndPunctuationTables Load(const unsigned char* byteOf) {
        unsigned char entries[128], blockEntries[128];
        PunctuationEntries(byteOf, entries);
        BlockEntries(byteOf, blockEntries);
        return {LoadTable<6>(byteOf + 0x400), LoadTable<4>(entries), LoadTable<8>(byteOf + 0x2500),
                LoadTable<3>(blockEntries)};
    }
    TALVER_TARGET_X86_128 void Lookup(__m128i letterIndex, __m128i punctuationIndex, __m128i& letter,
                                      __m128i& sign) const {
        letter = x86::Lookup(letters, letterIndex);
        sign = x86::Lookup(punctuation, punctuationIndex);
    }
    TALVER_TARGET_X86_128 void LookupBox(__m128i lineIndex, __m128i blockIndex, __m128i& line,
                                         __m128i& block) const {
        line = x86::Lookup(lines, lineIndex);
        block = x86::Lookup(blocks, blockIndex);
    }
};

// The box drawing of a block of Utf8ToBytes16 (BlockEntries): each
// character's byte put into its lead's lane of v, its lead and
// continuations taken out of `odd` and into `taken`; returns the lanes of
// the leads, whose byte 0 stops the conversion as any table's does.
template <typename Tables>
TALVER_TARGET_X86_128 inline unsigned PutBoxDrawing(const Tables& tables, __m128i isE2, __m128i next, __m128i next2,
                                                    __m128i& v, unsigned& odd, unsigned& taken) {
    // Signed compares: continuations 80-BF are the bytes below C0, 80-AF those below B0.
    const __m128i next2Cont = _mm_cmplt_epi8(next2, _mm_set1_epi8(char(0xC0)));
    const __m128i lineRow = _mm_cmpeq_epi8(_mm_or_si128(next, _mm_set1_epi8(1)), _mm_set1_epi8(char(0x95)));
    const __m128i blockRow = _mm_and_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(char(0x96))),
                                           _mm_cmplt_epi8(next2, _mm_set1_epi8(char(0xB0))));
    const __m128i lead = _mm_and_si128(isE2, _mm_or_si128(_mm_and_si128(lineRow, next2Cont), blockRow));
    const unsigned boxes = unsigned(_mm_movemask_epi8(lead)) & odd;
    if (boxes == 0)
        return 0;
    const __m128i low6 = _mm_set1_epi8(0x3F);
    const __m128i lineIndex = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(next, _mm_set1_epi8(1)), 6),
                                           _mm_and_si128(next2, low6));
    __m128i line, block;
    tables.LookupBox(lineIndex, _mm_and_si128(next2, low6), line, block);
    v = _mm_blendv_epi8(v, _mm_blendv_epi8(line, block, blockRow), lead);
    const unsigned continuations = (boxes << 1) | (boxes << 2);
    odd &= ~(boxes | continuations);
    taken |= continuations;
    return boxes;
}

// 16 bytes at a time, from a character boundary.  Two table lookups take
// every character the targets share with the typography of Russian text,
// without a branch between them: the sequences of U+0400 to U+045F (leads
// D0 and D1) index the letters' table, those of U+00A0 to U+00BF and
// U+2010 to U+202F the punctuation table (PunctuationEntries).  Any other
// character of two or three bytes (№ € ‰ Ґ) goes through PutOddCharacters,
// and the block still goes out in one store.  Blocks lie 16 bytes apart whatever they hold, so
// that none waits for the one before: the continuations a character takes
// past its block are marked for the next one (`carried`), which leaves
// them out.  The odd characters' reads may run three bytes past a block,
// so each needs 19 readable bytes.  Stops before a malformed sequence, a
// character the target lacks and one of four bytes.
template <typename Tables>
TALVER_TARGET_X86_128 inline std::size_t Utf8ToBytes16(const unsigned char* s, std::size_t n,
                                                       const unsigned char* byteOf, unsigned char*& out) {
    unsigned char* d = out;  // kept in a register, not written back per store
    const Tables tables = Tables::Load(byteOf);
    const __m128i c0 = Opaque(_mm_set1_epi8(char(0xC0))), c2 = Opaque(_mm_set1_epi8(char(0xC2)));
    const __m128i d1 = Opaque(_mm_set1_epi8(char(0xD1))), e2 = Opaque(_mm_set1_epi8(char(0xE2)));
    const __m128i one = Opaque(_mm_set1_epi8(1)), low6 = Opaque(_mm_set1_epi8(0x3F));
    const __m128i a0 = Opaque(_mm_set1_epi8(char(0xA0))), x70 = Opaque(_mm_set1_epi8(0x70));
    const __m128i x20 = Opaque(_mm_set1_epi8(0x20)), e0 = Opaque(_mm_set1_epi8(char(0xE0)));
    const __m128i x80 = Opaque(_mm_set1_epi8(char(0x80))), x5f = Opaque(_mm_set1_epi8(0x5F));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    unsigned carried = 0;  // bits 0 and 1: continuations of the last block's last character
    while (i + 19 <= n) {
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
        const __m128i nextCont = _mm_cmplt_epi8(next, c0);
        const unsigned cont = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(x, c0)));
        // Each byte holds 0 or 1 before the shift, so no bit crosses a byte.
        const __m128i letterIndex =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(x, one), 6), _mm_and_si128(next, low6));
        // The punctuation's entry: C2 A0-BF at 0-31, E2 80 90-AF at 32-63.
        const __m128i isE2 = _mm_cmpeq_epi8(x, e2);
        const __m128i punctuationIndex = _mm_blendv_epi8(_mm_sub_epi8(next, a0), _mm_sub_epi8(next2, x70), isE2);
        const __m128i inRange =
            _mm_cmpeq_epi8(_mm_and_si128(_mm_xor_si128(punctuationIndex, _mm_and_si128(isE2, x20)), e0), zero);
        __m128i letter, sign;
        tables.Lookup(letterIndex, punctuationIndex, letter, sign);
        // The leads the tables take, each with its continuations: D0/D1 and
        // one, C2 and one, E2 80 and one, the last two in range.  Letters
        // past U+045F (D1 A0-BF: Ѣ Ѳ Ѵ) are in no target and beyond the six
        // pieces of the letters' table: PutOddCharacters reads them.
        const __m128i letterLead = _mm_andnot_si128(
            _mm_cmpgt_epi8(letterIndex, x5f), _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(x, one), d1), nextCont));
        const __m128i three = _mm_and_si128(_mm_and_si128(isE2, _mm_cmpeq_epi8(next, x80)), inRange);
        const __m128i signLead = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(x, c2), inRange), three);
        const unsigned leads = unsigned(_mm_movemask_epi8(_mm_or_si128(letterLead, signLead)));
        // The continuations taken: by those leads, up to two past the
        // block, and by the last block's last character.
        unsigned taken = (leads << 1) | (unsigned(_mm_movemask_epi8(three)) << 2) | carried;
        // What is left for PutOddCharacters: any other lead or byte, and a
        // continuation nothing takes.  From the bytes alone, not from the
        // lookups, so that the branch on it is decided early.
        unsigned odd = (high & ~cont & ~leads) | (cont & ~taken);
        __m128i v = _mm_blendv_epi8(_mm_blendv_epi8(x, letter, x), sign, signLead);
        const unsigned keep = ~cont & 0xFFFF;  // one byte out per character
        unsigned tableLeads = leads, stopOdd = 16;
        if (odd != 0) {
            tableLeads |= PutBoxDrawing(tables, isE2, next, next2, v, odd, taken);
            if (odd != 0)
                stopOdd = PutOddCharacters(s + i, byteOf, v, odd, taken);
        }
        // A character the target lacks (a lookup gave 0 for its lead):
        // rare, so its late-decided branch is predicted.
        const unsigned lacking = tableLeads & unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        const unsigned stop = std::min(stopOdd, unsigned(std::countr_zero(lacking | 0x10000u)));
        unsigned char* const start = d;
        PackStore8(v, keep & 0xFF, d);
        PackStore8(_mm_srli_si128(v, 8), (keep >> 8) & 0xFF, d);
        if (stop < 16) {
            // The caller reports or replaces it; what came before stands.
            out = start + Ones16(keep & LowBits(stop));
            return i + stop;
        }
        carried = taken >> 16;
        i += 16;
    }
    out = d;
    return i + (carried & 1) + (carried >> 1);  // after the last character, not inside it
}

// The lead of every three-byte form in the five encodings (U+2000 to
// U+2FFF: — “ № € ‰, the box drawing of CP866 and KOI8-R).  The loops
// below put it in from a constant; the codec tests run every byte of every
// table through them against iconv.
inline constexpr unsigned char kThreeByteLead = 0xE2;

// Shuffle controls that pack the forms of four bytes from a register of
// eight (first, second) pairs, the first four (half 0) or the last four
// (half 1): where bit j of the entry is set (two bytes or three), lane j
// gives both bytes of its pair, otherwise the first; where bit j + 4 is
// (three), its form's lead comes before them, as 0 from the shuffle and
// kThreeByteLead in `lead` to be ORed in.  And how many bytes that makes.
struct ExpandTable {
    alignas(16) unsigned char index[2][256][16];
    alignas(16) unsigned char lead[256][16];
    unsigned char count[256];
};

constexpr ExpandTable BuildExpandTable() {
    ExpandTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned j = 0; j < 4; ++j) {
            if (m & (0x10u << j)) {
                t.index[0][m][k] = t.index[1][m][k] = 0x80;
                t.lead[m][k++] = kThreeByteLead;
            }
            for (unsigned h = 0; h < 2; ++h)
                t.index[h][m][k] = static_cast<unsigned char>(8 * h + 2 * j);
            ++k;
            if (m & (0x11u << j)) {
                for (unsigned h = 0; h < 2; ++h)
                    t.index[h][m][k] = static_cast<unsigned char>(8 * h + 2 * j + 1);
                ++k;
            }
        }
        t.count[m] = static_cast<unsigned char>(k);
        for (; k < 16; ++k)
            t.index[0][m][k] = t.index[1][m][k] = 0x80;
    }
    return t;
}

inline constexpr ExpandTable kExpand = BuildExpandTable();

// Stores the forms of half Half of `pairs` packed, as the low byte of entry
// says; always writes 16 bytes.
template <int Half>
TALVER_TARGET_X86_128 inline void ExpandStore4(__m128i pairs, unsigned entry, unsigned char*& d) {
    entry &= 0xFF;
    const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kExpand.index[Half][entry]));
    const __m128i lead = _mm_load_si128(reinterpret_cast<const __m128i*>(kExpand.lead[entry]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(pairs, control), lead));
    d += kExpand.count[entry];
}

// The entries of kExpand for the groups of four lanes of a block: those of
// groups 0, 2, 4, 6 in the bytes of the first word, of 1, 3, 5, 7 in the
// second's.  high: the lanes of bytes at or above 0x80; three: those of
// three-byte forms.
struct ExpandEntries {
    unsigned even, odd;
};

inline ExpandEntries EntriesOf(unsigned high, unsigned three) {
    return {(high & 0x0F0F0F0Fu) | (three & 0x0F0F0F0Fu) << 4, (high >> 4 & 0x0F0F0F0Fu) | (three & 0xF0F0F0F0u)};
}

// The bytes 0x80-0xFF of three-byte forms, as a set for a membership test
// of two shuffles: entry lo has bit hi - 8 set where byte hi * 16 + lo is
// in the set.
TALVER_TARGET_X86_128 inline __m128i LoadThreeByteSet(const std::uint32_t* form) {
    alignas(16) unsigned char rows[16] = {};
    for (unsigned b = 0x80; b < 0x100; ++b)
        if ((form[b] >> 24) == 3)
            rows[b & 15] = static_cast<unsigned char>(rows[b & 15] | (1u << ((b >> 4) - 8)));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(rows));
}

// The lanes whose byte is in the set, as a bit mask.  Bytes below 0x80 never are.
TALVER_TARGET_X86_128 inline unsigned InByteSet(__m128i set, __m128i x) {
    const __m128i rowBit = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, char(0x80));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i row = _mm_shuffle_epi8(rowBit, _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
    const __m128i column = _mm_shuffle_epi8(set, _mm_and_si128(x, nibble));
    return ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(row, column), _mm_setzero_si128()))) & 0xFFFF;
}

// 16 bytes at a time from offset i: the first and second bytes of each form
// looked up, interleaved, and the unused second bytes of ASCII packed out.
// A block with three-byte forms (— “ №, the box drawing of CP866 and
// KOI8-R) packs its forms four at a time with their lead put in
// (ExpandStore4), so that a line of '─' goes at the speed of any other
// text.  Which bytes those are comes from a byte set, not from the
// lookups, so that the branch on them is decided early.
TALVER_TARGET_X86_128 inline std::size_t BytesToUtf8_16(const unsigned char* s, std::size_t i, std::size_t n,
                                                      const Table128& leadTable, const Table128& trailTable,
                                                      __m128i threeSet, unsigned char*& out) {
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
        i += 16;
        if (three != 0) {
            const ExpandEntries e = EntriesOf(high, three);
            ExpandStore4<0>(pairsLo, e.even, d);
            ExpandStore4<1>(pairsLo, e.odd, d);
            ExpandStore4<0>(pairsHi, e.even >> 8, d);
            ExpandStore4<1>(pairsHi, e.odd >> 8, d);
            continue;
        }
        const unsigned keepLo = 0x5555u | SpreadToOddBits(high & 0xFF);
        const unsigned keepHi = 0x5555u | SpreadToOddBits(high >> 8);
        PackStore8(pairsLo, keepLo & 0xFF, d);
        PackStore8(_mm_srli_si128(pairsLo, 8), keepLo >> 8, d);
        PackStore8(pairsHi, keepHi & 0xFF, d);
        PackStore8(_mm_srli_si128(pairsHi, 8), keepHi >> 8, d);
    }
    out = d;
    return i;
}

// The sum of extra[b] over the bytes b >= 0x80 from offset i, 16 at a time.
TALVER_TARGET_X86_128 inline std::size_t SumHigh16(const unsigned char* extra, const unsigned char* s, std::size_t i,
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

}  // namespace
}  // namespace talver::kernels::x86

#endif
