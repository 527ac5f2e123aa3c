// Which form of the kernels runs: chosen once at start-up from what the
// processor offers and TALVER_CODE_PATH, changed only by tests and
// benchmarks.

#include "encoding/code_path.h"

#include "kernel_set.h"
#include "kernels.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace talver {

namespace {

using kernels::KernelSet;

constexpr CodePath kAllPaths[] = {CodePath::Scalar, CodePath::Sse2, CodePath::Ssse3, CodePath::Avx2};

bool Available(CodePath path) {
#if defined(__x86_64__)
    __builtin_cpu_init();  // may run from a static initialiser, before libgcc's own
    switch (path) {
    case CodePath::Scalar:
    case CodePath::Sse2: return true;  // part of x86-64 itself
    case CodePath::Ssse3: return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    case CodePath::Avx2: return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return path == CodePath::Scalar;
#endif
}

const KernelSet& KernelsFor(CodePath path) {
#if defined(__x86_64__)
    switch (path) {
    case CodePath::Scalar: break;
    case CodePath::Sse2: return kernels::kSse2Kernels;
    case CodePath::Ssse3: return kernels::kSsse3Kernels;
    case CodePath::Avx2: return kernels::kAvx2Kernels;
    }
#endif
    (void)path;
    return kernels::kScalarKernels;
}

// The path itself where the processor has it, else the best one below it.
CodePath Usable(CodePath path) {
    while (!Available(path))
        path = CodePath(int(path) - 1);
    return path;
}

// Scalar until the initialiser below picks a path: constant-initialised, so
// a conversion run from another file's static initialiser still finds
// working kernels.
std::atomic<CodePath> g_path{CodePath::Scalar};
std::atomic<const KernelSet*> g_kernels{&kernels::kScalarKernels};

// The best path, or the one TALVER_CODE_PATH names; read once.
CodePath StartPath() {
    const CodePath best = Usable(kAllPaths[std::size(kAllPaths) - 1]);
    const char* wanted = std::getenv("TALVER_CODE_PATH");
    if (!wanted || !*wanted)
        return best;
    const std::optional<CodePath> named = CodePathNamed(wanted);
    if (!named) {
        std::fprintf(stderr, "talver: TALVER_CODE_PATH=%s — такого пути нет (есть scalar, sse2, ssse3, avx2); работаю на %s\n",
                     wanted, CodePathName(best));
        return best;
    }
    const CodePath usable = Usable(*named);
    if (usable != *named)
        std::fprintf(stderr, "talver: процессор не умеет %s; работаю на %s\n", CodePathName(*named),
                     CodePathName(usable));
    return usable;
}

}  // namespace

std::vector<CodePath> AvailableCodePaths() {
    std::vector<CodePath> paths;
    for (CodePath path : kAllPaths)
        if (Available(path))
            paths.push_back(path);
    return paths;
}

CodePath CurrentCodePath() { return g_path.load(std::memory_order_relaxed); }

CodePath SetCodePath(CodePath path) {
    path = Usable(path);
    g_kernels.store(&KernelsFor(path), std::memory_order_relaxed);
    g_path.store(path, std::memory_order_relaxed);
    return path;
}

namespace {
const bool g_started = (SetCodePath(StartPath()), true);
}  // namespace

const char* CodePathName(CodePath path) {
    switch (path) {
    case CodePath::Scalar: return "scalar";
    case CodePath::Sse2: return "sse2";
    case CodePath::Ssse3: return "ssse3";
    case CodePath::Avx2: return "avx2";
    }
    return "?";
}

std::optional<CodePath> CodePathNamed(std::string_view name) {
    for (CodePath path : kAllPaths)
        if (name == CodePathName(path))
            return path;
    return std::nullopt;
}

namespace kernels {

namespace {
const KernelSet& Current() { return *g_kernels.load(std::memory_order_relaxed); }
}  // namespace

std::size_t AsciiPrefix(const unsigned char* s, std::size_t n) { return Current().asciiPrefix(s, n); }

std::size_t MapBytes(const unsigned char* map, const unsigned char* src, unsigned char* dst, std::size_t n) {
    return Current().mapBytes(map, src, dst, n);
}

std::size_t Utf8ToBytes(const unsigned char* s, std::size_t n, const unsigned char* byteOf, unsigned char*& d) {
    return Current().utf8ToBytes(s, n, byteOf, d);
}

std::size_t BytesToUtf8(const unsigned char* s, std::size_t n, const unsigned char* lead, const unsigned char* trail,
                        const std::uint32_t* form, unsigned char*& d) {
    return Current().bytesToUtf8(s, n, lead, trail, form, d);
}

std::size_t SumHigh(const unsigned char* extra, const unsigned char* s, std::size_t n) {
    return Current().sumHigh(extra, s, n);
}

LineEnds CountLineEnds(const unsigned char* s, std::size_t n) { return Current().countLineEnds(s, n); }

}  // namespace kernels

}  // namespace talver
