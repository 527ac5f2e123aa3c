#pragma once

// The kernels of each code path as one set of functions, for the dispatch
// in code_path.cpp.  Each kernels_<path>.cpp defines its set; a path reuses
// the forms of the path below it where it has nothing better.

#include <cstddef>
#include <cstdint>

#include "kernels.h"

// For a loop of byte-table lookups, which GCC's vectorizer would turn into
// byte shuffles through the stack, slower than the plain loads.
#if defined(__GNUC__) && !defined(__clang__)
#define TALVER_NO_VECTORIZE __attribute__((optimize("no-tree-vectorize")))
#else
#define TALVER_NO_VECTORIZE
#endif

namespace talver::kernels {

struct KernelSet {
    std::size_t (*asciiPrefix)(const unsigned char*, std::size_t);
    std::size_t (*mapBytes)(const unsigned char*, const unsigned char*, unsigned char*, std::size_t);
    std::size_t (*utf8ToBytes)(const unsigned char*, std::size_t, const unsigned char*, unsigned char*&);
    std::size_t (*bytesToUtf8)(const unsigned char*, std::size_t, const unsigned char*, const unsigned char*,
                               const std::uint32_t*, unsigned char*&);
    std::size_t (*sumHigh)(const unsigned char*, const unsigned char*, std::size_t);
    LineEnds (*countLineEnds)(const unsigned char*, std::size_t);
};

extern const KernelSet kScalarKernels;
#if defined(__x86_64__)
extern const KernelSet kSse2Kernels;
extern const KernelSet kSsse3Kernels;
extern const KernelSet kAvx2Kernels;
#endif

namespace scalar {
std::size_t AsciiPrefix(const unsigned char* s, std::size_t n);
std::size_t MapBytes(const unsigned char* map, const unsigned char* src, unsigned char* dst, std::size_t n);
// From offset i on, one byte at a time: where the vector forms hand over.
std::size_t MapTail(const unsigned char* map, const unsigned char* src, unsigned char* dst, std::size_t i,
                    std::size_t n);
std::size_t SumHigh(const unsigned char* extra, const unsigned char* s, std::size_t n);
LineEnds CountLineEnds(const unsigned char* s, std::size_t n);
// No scalar runs: these take nothing and leave it all to the caller.
std::size_t Utf8ToBytes(const unsigned char* s, std::size_t n, const unsigned char* byteOf, unsigned char*& d);
std::size_t BytesToUtf8(const unsigned char* s, std::size_t n, const unsigned char* lead, const unsigned char* trail,
                        const std::uint32_t* form, unsigned char*& d);
}  // namespace scalar

#if defined(__x86_64__)
namespace sse2 {
std::size_t AsciiPrefix(const unsigned char* s, std::size_t n);
std::size_t Utf8ToBytes(const unsigned char* s, std::size_t n, const unsigned char* byteOf, unsigned char*& d);
LineEnds CountLineEnds(const unsigned char* s, std::size_t n);
}  // namespace sse2
#endif

}  // namespace talver::kernels
