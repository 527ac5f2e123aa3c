#pragma once

#include "encoding/encodings.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace talver {

// The detector reads at most this much of its input: a file's first 64 KiB
// tell its encoding, and the rest would only cost time.
inline constexpr std::size_t kDetectSampleBytes = std::size_t(64) << 10;

enum class TextKind {
    AsciiOnly,  // no byte above 0x7F, or no byte at all: every one of the five reads it alike
    Binary,     // NUL bytes, or more control bytes than text holds: not text
    Utf8,       // valid UTF-8 holding non-ASCII, or a UTF-8 byte order mark
    Ranked,     // a choice: the five ranked by how Russian each reading is
};

struct EncodingGuess {
    int encoding = 0;    // index into kEncodings and the EncodingTable
    int confidence = 0;  // percent
};

struct Detection {
    TextKind kind = TextKind::AsciiOnly;
    bool byteOrderMark = false;  // the input starts with EF BB BF
    // Ranked: all five, best first, the confidences adding up to about 100;
    // UTF-8 is 0 unless the input is UTF-8 damaged in a few places.
    // Utf8: UTF-8 first at 100, the others 0.  AsciiOnly, Binary: all 0, in
    // table order.
    std::array<EncodingGuess, kEncodingCount> ranking{};

    int best() const { return ranking[0].encoding; }
};

// What `bytes` hold, from their first kDetectSampleBytes.
//
// When the input reaches that length, a UTF-8 sequence cut at its end (by
// this window or by the caller's read of a file's first 64 KiB) is taken as
// whole.  Binary means a NUL byte, or controls that text does not hold
// (other than tab, line and page breaks, backspace of overstruck man pages,
// the DOS end-of-file mark 0x1A and the escape of terminal and printer
// sequences) in more than one byte of a hundred.  The readings are ranked by
// the Russian model of russian_model.h: letter pairs, letter case in
// context, and CP866's box drawing, which counts as text where a frame line
// runs on in one character and as noise where every step brings a new one
// (KOI8-R's small letters read as CP866).
//
// Thread-safe; allocates nothing after its first call.
Detection Detect(std::string_view bytes);

}  // namespace talver
