#pragma once

#include <array>

namespace talver {

// The upper half of a single-byte encoding: entry i is the character of byte
// 0x80 + i.  Bytes below 0x80 are ASCII in all four encodings.
using SingleByteTable = std::array<char16_t, 128>;

extern const SingleByteTable kWindows1251High;
extern const SingleByteTable kIbm866High;
extern const SingleByteTable kKoi8RHigh;
extern const SingleByteTable kIso8859_5High;

}  // namespace talver
