#pragma once

// The codecs' inner loops, each dispatched to the form of the code path in
// use (code_path.h).  Private to src/encoding: the codecs, and the tests,
// benchmarks and fuzz targets that link talver_encoding_internals.

#include <cstddef>
#include <cstdint>

namespace talver::kernels {

// Length of the run of ASCII bytes (below 0x80) at the start of [s, s + n).
std::size_t AsciiPrefix(const unsigned char* s, std::size_t n);

// dst[i] = map[src[i]] for i < n.  A byte at or above 0x80 that maps to 0
// has no counterpart in the target: the return value is the offset of the
// first such byte, or n when there is none (dst is then complete).  Bytes
// below 0x80 map to themselves in every table, which the vector forms use.
std::size_t MapBytes(const unsigned char* map, const unsigned char* src, unsigned char* dst, std::size_t n);

// The vector runs of the two conversions between UTF-8 and a single-byte
// encoding.  Each converts from the start of [s, s + n), advances `d` past
// what it wrote and returns the input bytes it took; the caller's scalar
// loop takes the rest (all of it on the scalar path).  Either may store up
// to 16 bytes past what it wrote; for Utf8ToBytes that stays within the
// length of the input.
//
// Utf8ToBytes: byteOf[c] is the target byte of BMP character c, 0 where the
// target has none (ReverseTable).  Every character of one to three bytes
// that the target has goes through the vector loop: ASCII as it is,
// Cyrillic letters (U+0400 to U+045F) and the punctuation of typography
// (U+00A0 to U+00BF: « » and the no-break space; U+2010 to U+202F: the
// dashes, quotes and ellipsis) and the box drawing of CP866 and KOI8-R
// (U+2500 to U+25AF) by table lookups, the others (№ € ‰) one by one into
// their lanes.  Stops before a malformed sequence, a character
// the target lacks and a character beyond the BMP, and near the end of the
// input.
std::size_t Utf8ToBytes(const unsigned char* s, std::size_t n, const unsigned char* byteOf, unsigned char*& d);

// BytesToUtf8: form[b] is the UTF-8 form of byte b in its low three bytes,
// its length (1 to 3) in the top byte; lead[b] and trail[b] are the last
// two bytes of the form of b >= 0x80 (of a three-byte form, the two after
// its lead).  Three-byte forms (— “ № € in Windows-1251) stay in the vector
// loop: a block holding them packs them as any other, which takes their
// lead to be E2, as it is in every table (U+2000 to U+2FFF).
std::size_t BytesToUtf8(const unsigned char* s, std::size_t n, const unsigned char* lead, const unsigned char* trail,
                        const std::uint32_t* form, unsigned char*& d);

// The line ends of [s, s + n): its \n bytes, its \r bytes, and the \r\n pairs
// wholly inside it.
struct LineEnds {
    std::size_t lf = 0, cr = 0, crlf = 0;
};
LineEnds CountLineEnds(const unsigned char* s, std::size_t n);

// The sum of extra[b] over the bytes b of [s, s + n): sizes the UTF-8 form
// of single-byte text.  Entries are small (0 to 2) and 0 below 0x80.
std::size_t SumHigh(const unsigned char* extra, const unsigned char* s, std::size_t n);

}  // namespace talver::kernels
