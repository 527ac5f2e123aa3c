#pragma once

#include "encoding/encodings.h"
#include "encoding/mixed_runs.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace talver {

// The detector reads at most this much of its input: a file's first 64 KiB
// tell its encoding, and the rest would only cost time.
inline constexpr std::size_t kDetectSampleBytes = std::size_t(64) << 10;

enum class TextKind {
    AsciiOnly,  // no byte above 0x7F, or no byte at all: every one of the five reads it alike
    Binary,     // NUL bytes, or more control bytes than text holds: not text
    Utf8,       // valid UTF-8 holding non-ASCII, or a UTF-8 byte order mark
    Ranked,     // a choice: the five ranked by how Russian each reading is
    NotRussian, // 8-bit text that none of the five reads as Russian (Latin-1 French, random bytes)
    Utf16,      // UTF-16, by its byte order mark or by where its zero bytes stand
    Utf32,      // UTF-32, the same way
};

struct EncodingGuess {
    int encoding = 0;    // index into kEncodings and the EncodingTable
    int confidence = 0;  // percent
};

struct Detection {
    TextKind kind = TextKind::AsciiOnly;
    bool byteOrderMark = false;  // the input starts with EF BB BF, or Utf16/Utf32's own mark
    bool bigEndian = false;      // Utf16, Utf32: the high byte of each unit first
    // Ranked with UTF-8 first: the input is UTF-8 with malformed sequences.
    bool damaged = false;
    // The encoding the file's own declaration names (declaration.h), one of
    // the five, or -1: set by the callers that know the file's name.
    int declared = -1;
    // Ranked, NotRussian: what the best single-byte reading's own letters cost per byte
    // above 0x7F, in quarter bits; about 20 for Russian text in one encoding.
    int letterCost = 0;
    // Runs of lines in different encodings (mixed_runs.h), set by the
    // callers that look for them; empty for text in one encoding.
    std::vector<EncodingRun> runs;
    // Ranked: all five, best first, the confidences adding up to about 100
    // less the chance that the text is in none of them;
    // UTF-8 is 0 unless the input is UTF-8 damaged in a few places.
    // Utf8: UTF-8 first at 100, the others 0.  NotRussian: the single-byte
    // readings best first, all at 0.  AsciiOnly, Binary, Utf16, Utf32: all
    // 0, in table order.
    std::array<EncodingGuess, kEncodingCount> ranking{};

    int best() const { return ranking[0].encoding; }
};

// What `bytes` hold, from their first kDetectSampleBytes.
//
// UTF-16 and UTF-32 come first: a byte order mark, or zero bytes that all
// stand at one place of their units, the units text characters.  Valid
// UTF-8 is Utf8 unless its reading is not text (symbols and CJK where CP866
// Russian, whose small letters are UTF-8's lead and continuation bytes,
// would be) and a single-byte reading is Russian and costs less.  UTF-8 is
// ranked with the single-byte readings only when it holds far more whole
// sequences than malformed ones.  When the best reading is not Russian text
// by the model (its letters beside Latin ones, costs of a reading that no
// Russian text has) the kind is NotRussian.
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
// Thread-safe; allocates nothing.
Detection Detect(std::string_view bytes);

}  // namespace talver
