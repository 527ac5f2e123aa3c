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

}  // namespace kernels

}  // namespace talver
