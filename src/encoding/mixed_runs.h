#pragma once

// Text whose lines are in different encodings: a log appended by programs
// of different locales, subtitles put together, a paragraph pasted in
// another encoding.  Found line by line; a run is told only where it is
// long enough to be sure of (three lines or 200 bytes) and the detector is
// sure of it as a whole.

#include <cstddef>
#include <string_view>
#include <vector>

namespace talver {

struct EncodingRun {
    std::size_t begin = 0, end = 0;            // bytes [begin, end), whole lines
    std::size_t firstLine = 0, lastLine = 0;   // 1-based, both included
    int encoding = 0;                          // an index into kEncodings
};

// The runs of `bytes` (at most its first kDetectSampleBytes) in their
// encodings, in order, covering every byte; empty where the text is in one
// encoding, or where its runs cannot be told apart with confidence.
std::vector<EncodingRun> FindMixedRuns(std::string_view bytes);

struct Detection;

// Whether a detection leaves room for runs of other encodings, so that
// FindMixedRuns is worth its time: a ranked text whose best reading is
// damaged UTF-8 or costs more a letter than text in one encoding does, or
// a text that reads as Russian in none of the five.
bool MayBeMixed(const Detection& detection);

}  // namespace talver
