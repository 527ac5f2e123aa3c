// SSSE3 and SSE4.1: the table lookups 16 bytes at a time (kernels_x86_128.h).

#include "kernels_x86_128.h"

#if defined(__x86_64__)

namespace talver::kernels {

namespace ssse3 {

using namespace x86;

TALVER_TARGET_SSSE3 std::size_t MapBytes(const unsigned char* map, const unsigned char* src, unsigned char* dst,
                                         std::size_t n) {
    return MapBytes16(map, src, dst, 0, n);
}

TALVER_TARGET_SSSE3 std::size_t Utf8ToBytes(const unsigned char* s, std::size_t n, const unsigned char* byteOf,
                                            unsigned char*& d) {
    // byteOf needs 65536 entries: the path for odd characters looks up even a malformed three-byte
    // form, then masks the result to 0. The last 18 bytes or fewer stay unconverted.
    return Utf8ToBytes16<LetterAndPunctuationTables>(s, n, byteOf, d);
}

TALVER_TARGET_SSSE3 std::size_t BytesToUtf8(const unsigned char* s, std::size_t n, const unsigned char* lead,
                                            const unsigned char* trail, const std::uint32_t* form,
                                            unsigned char*& d) {
    // Only the upper halves are loaded, indexed by a byte's low seven bits: 0xC0 finds entry 0x40,
    // which is lead[0xC0]. A tail under 16 bytes is left unconverted.
    return BytesToUtf8_16(s, 0, n, LoadTable128(lead + 0x80), LoadTable128(trail + 0x80), LoadThreeByteSet(form), d);
}

TALVER_TARGET_SSSE3 std::size_t SumHigh(const unsigned char* extra, const unsigned char* s, std::size_t n) {
    // Complete for any n, as the scalar sum of the tail is added.
    return SumHigh16(extra, s, 0, n);
}

}  // namespace ssse3

// Needs SSE4.1 as well as SSSE3, for the blends.
const KernelSet kSsse3Kernels = {sse2::AsciiPrefix, ssse3::MapBytes, ssse3::Utf8ToBytes, ssse3::BytesToUtf8,
                                 ssse3::SumHigh, sse2::CountLineEnds};

}  // namespace talver::kernels

#endif
