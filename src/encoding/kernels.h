#pragma once

// The inner loops of the codecs come in a portable scalar form and, on x86-64,
// in SSE2 and AVX2 forms chosen once at run time from what the processor
// offers.  All forms give identical results; tests run every form the
// machine has, benchmarks compare them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talver {

enum class CodePath { Scalar, Sse2, Avx2 };

std::vector<CodePath> AvailableCodePaths();  // scalar first, the best last
CodePath CurrentCodePath();
void SetCodePath(CodePath path);  // for tests and benchmarks; a missing path falls back to scalar
const char* CodePathName(CodePath path);

namespace kernels {

// Length of the run of ASCII bytes (below 0x80) at the start of [s, s + n).
std::size_t AsciiPrefix(const unsigned char* s, std::size_t n);

// dst[i] = map[src[i]] for i < n.  A byte at or above 0x80 that maps to 0
// has no counterpart in the target: the return value is the offset of the
// first such byte, or n when there is none (dst is then complete).  Bytes
// below 0x80 map to themselves in every table, which the vector forms use.
std::size_t MapBytes(const unsigned char* map, const unsigned char* src, unsigned char* dst, std::size_t n);

// The vector runs of the two conversions between UTF-8 and a single-byte
// encoding.  Each converts whole blocks from the start of [s, s + n) for as
// long as a block holds only what it handles, advances `d` past what it
// wrote and returns the input bytes it took; the caller's scalar loop takes
// the rest (0 on the scalar path).
//
// Utf8ToBytes takes ASCII and the sequences of U+0400 to U+047F, the
// Cyrillic block's letters, where the target has them: cyrillic[k] is the
// target byte of U+0400 + k for k < 128, 0 where it has none.
std::size_t Utf8ToBytes(const unsigned char* s, std::size_t n, const unsigned char* cyrillic, unsigned char*& d);
// BytesToUtf8 takes bytes whose UTF-8 form has one or two bytes: lead[b]
// and trail[b] are the two bytes of the form of b >= 0x80, lead[b] = 0 where
// the form is longer.
std::size_t BytesToUtf8(const unsigned char* s, std::size_t n, const unsigned char* lead, const unsigned char* trail,
                        unsigned char*& d);

// The sum of extra[b] over the bytes b of [s, s + n): sizes the UTF-8 form
// of single-byte text.  Entries are small (0 to 2) and 0 below 0x80.
std::size_t SumHigh(const unsigned char* extra, const unsigned char* s, std::size_t n);

}  // namespace kernels

}  // namespace talver
