// The detector on any bytes: what Detect says must agree with what the
// bytes plainly are, its ranking must be a ranking, and only the first
// 64 KiB may count.  (The repair ranker has a target of its own,
// fuzz_repair: at some four hundred conversions an input it took four
// fifths of the time here.)
//
// Input: the bytes to detect.  Short inputs are also repeated to cross the
// 64 KiB window.

#include "require.h"
#include "encoding/detector.h"
#include "encoding/encodings.h"
#include "support/utf8_reference.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using namespace talver;

namespace {

bool SameDetection(const Detection& a, const Detection& b) {
    if (a.kind != b.kind || a.byteOrderMark != b.byteOrderMark)
        return false;
    for (std::size_t i = 0; i < a.ranking.size(); ++i)
        if (a.ranking[i].encoding != b.ranking[i].encoding || a.ranking[i].confidence != b.ranking[i].confidence)
            return false;
    return true;
}

void CheckDetection(std::string_view bytes) {
    const Detection found = Detect(bytes);
    Require(SameDetection(found, Detect(bytes)), "two readings of the same bytes differ");

    std::array<bool, kEncodingCount> seen{};
    for (std::size_t i = 0; i < found.ranking.size(); ++i) {
        const EncodingGuess& guess = found.ranking[i];
        Require(guess.encoding >= 0 && guess.encoding < kEncodingCount, "a ranked encoding outside the table");
        Require(!seen[std::size_t(guess.encoding)], "an encoding ranked twice");
        seen[std::size_t(guess.encoding)] = true;
        Require(guess.confidence >= 0 && guess.confidence <= 100, "a confidence outside 0..100");
        if (i > 0)
            Require(guess.confidence <= found.ranking[i - 1].confidence, "the ranking is not best first");
    }

    const std::string_view window = bytes.substr(0, std::min(bytes.size(), kDetectSampleBytes));
    const bool bom = window.size() >= 3 && window.substr(0, 3) == "\xEF\xBB\xBF";
    const bool wide = found.kind == TextKind::Utf16 || found.kind == TextKind::Utf32;
    if (!wide)
        Require(found.byteOrderMark == bom, "the byte order mark is not told as it is");
    const bool nul = window.find('\0') != std::string_view::npos;
    const bool ascii = std::all_of(window.begin(), window.end(), [](char c) { return (unsigned char)c < 0x80; });
    const bool valid = reference::RefValid(window);
    if (nul)
        Require(found.kind == TextKind::Binary || wide, "a NUL byte and neither binary nor UTF-16 or UTF-32");
    if (wide && !found.byteOrderMark)
        Require(nul, "UTF-16 or UTF-32 without a mark or a zero byte");
    if (found.kind == TextKind::AsciiOnly)
        Require(ascii, "only ASCII, but a byte above 0x7F");
    if (ascii && found.kind != TextKind::Binary && !wide)
        Require(found.kind == TextKind::AsciiOnly, "only ASCII bytes, yet a choice");
    if (found.kind == TextKind::Utf8 && !bom) {
        // A sequence cut by the window's end counts as whole.
        std::string_view whole = window;
        if (bytes.size() >= kDetectSampleBytes)
            for (int back = 0; back < 3 && !whole.empty() && ((unsigned char)whole.back() & 0xC0) == 0x80; ++back)
                whole.remove_suffix(1);
        if (bytes.size() >= kDetectSampleBytes && !whole.empty() && (unsigned char)whole.back() >= 0xC0)
            whole.remove_suffix(1);
        Require(valid || reference::RefValid(whole), "already UTF-8, but not valid UTF-8");
    }
    // Valid UTF-8 is UTF-8, or a choice where a single-byte reading is
    // Russian and the UTF-8 one is not text; never damaged UTF-8 or not Russian.
    if (!ascii && !nul && found.kind != TextKind::Binary && !wide && valid)
        Require(found.kind == TextKind::Utf8 || (found.kind == TextKind::Ranked && found.best() != 4),
              "valid UTF-8 with non-ASCII, not told as UTF-8");
    if (found.damaged)
        Require(found.kind == TextKind::Ranked && found.best() == 4 && !valid,
              "damaged UTF-8 told of bytes that are not UTF-8 ranked first");
    if (bytes.size() > kDetectSampleBytes)
        Require(SameDetection(found, Detect(window)), "bytes past the first 64 KiB changed the answer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckDetection(bytes);
    if (!bytes.empty() && bytes.size() < 512) {
        // Doubled rather than appended input by input: a one-byte input
        // took 65,000 appends.
        std::string repeated(bytes);
        while (repeated.size() <= kDetectSampleBytes + 7)
            repeated += repeated;
        CheckDetection(repeated);
    }

    return 0;
}
