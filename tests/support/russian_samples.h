#pragma once

// Russian text in each of the five encodings, through glibc's iconv, for the
// suites that need files the detector reads with confidence.

#include "support/iconv_oracle.h"

#include <string>

namespace fixture {

inline const char* kRussianSentence =
    "Съешь же ещё этих мягких французских булок, да выпей чаю. Мама мыла раму, а папа читал газету.\n";

// The sentence in the encoding of `codePage` (1251, 866, 20866, 28595, 65001).
inline std::string RussianIn(int codePage, const std::string& utf8 = kRussianSentence) {
    return oracle::Convert("UTF-8", oracle::IconvName(codePage), utf8).bytes;
}

// A PNG's signature and header: NUL bytes, not text.
inline constexpr char kPngHeadBytes[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
inline const std::string kPngHead(kPngHeadBytes, sizeof kPngHeadBytes - 1);

}  // namespace fixture
