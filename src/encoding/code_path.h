#pragma once

// The codecs' inner loops (the kernels) come in a portable scalar form and,
// on x86-64, in SSE2, SSSE3 and AVX2 forms.  The best form the processor
// offers is chosen once, at start-up, unless TALVER_CODE_PATH names another:
// scalar, sse2, ssse3 or avx2.  A path the processor lacks falls back to the
// best one below it, with one line on stderr.  All forms give identical
// results; tests run every form the machine has, benchmarks compare them.

#include <optional>
#include <string_view>
#include <vector>

namespace talver {

// In order: each path needs what the one before it needs, and more.
enum class CodePath {
    Scalar,  // plain C++, any processor
    Sse2,    // the ASCII scan and the reading of UTF-8 in 16-byte vectors; part of x86-64
    Ssse3,   // 16-byte table lookups (SSSE3 pshufb) and blends (SSE4.1)
    Avx2,    // 32-byte table lookups where the loop allows
};

std::vector<CodePath> AvailableCodePaths();  // scalar first, the best last
CodePath CurrentCodePath();
// For tests and benchmarks.  A path the processor lacks falls back to the
// best available one below it; returns the path now in use.
CodePath SetCodePath(CodePath path);

// The lower-case name TALVER_CODE_PATH takes: "scalar", "sse2", ...
const char* CodePathName(CodePath path);
std::optional<CodePath> CodePathNamed(std::string_view name);

}  // namespace talver
