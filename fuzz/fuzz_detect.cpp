// The detector and the repair ranker on any bytes: what Detect says must
// agree with what the bytes plainly are, its ranking must be a ranking, and
// only the first 64 KiB may count; the ranker must hold to its own rules.
//
// Input: the bytes to detect.  Short inputs are also repeated to cross the
// 64 KiB window; the first 96 bytes, read as Cyrillic letters, are a text for
// the ranker.

#include "encoding/detector.h"
#include "encoding/encodings.h"
#include "encoding/repair.h"
#include "support/utf8_reference.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace talver;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_detect: %s\n", what);
        std::abort();
    }
}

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
    Check(SameDetection(found, Detect(bytes)), "two readings of the same bytes differ");

    std::array<bool, kEncodingCount> seen{};
    for (std::size_t i = 0; i < found.ranking.size(); ++i) {
        const EncodingGuess& guess = found.ranking[i];
        Check(guess.encoding >= 0 && guess.encoding < kEncodingCount, "a ranked encoding outside the table");
        Check(!seen[std::size_t(guess.encoding)], "an encoding ranked twice");
        seen[std::size_t(guess.encoding)] = true;
        Check(guess.confidence >= 0 && guess.confidence <= 100, "a confidence outside 0..100");
        if (i > 0)
            Check(guess.confidence <= found.ranking[i - 1].confidence, "the ranking is not best first");
    }

    const std::string_view window = bytes.substr(0, std::min(bytes.size(), kDetectSampleBytes));
    const bool bom = window.size() >= 3 && window.substr(0, 3) == "\xEF\xBB\xBF";
    const bool wide = found.kind == TextKind::Utf16 || found.kind == TextKind::Utf32;
    if (!wide)
        Check(found.byteOrderMark == bom, "the byte order mark is not told as it is");
    const bool nul = window.find('\0') != std::string_view::npos;
    const bool ascii = std::all_of(window.begin(), window.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (nul)
        Check(found.kind == TextKind::Binary || wide, "a NUL byte and neither binary nor UTF-16 or UTF-32");
    if (wide && !found.byteOrderMark)
        Check(nul, "UTF-16 or UTF-32 without a mark or a zero byte");
    if (found.kind == TextKind::AsciiOnly)
        Check(ascii, "only ASCII, but a byte above 0x7F");
    if (ascii && found.kind != TextKind::Binary && !wide)
        Check(found.kind == TextKind::AsciiOnly, "only ASCII bytes, yet a choice");
    if (found.kind == TextKind::Utf8 && !bom) {
        // A sequence cut by the window's end counts as whole.
        std::string_view whole = window;
        if (bytes.size() >= kDetectSampleBytes)
            for (int back = 0; back < 3 && !whole.empty() && ((unsigned char)whole.back() & 0xC0) == 0x80; ++back)
                whole.remove_suffix(1);
        if (bytes.size() >= kDetectSampleBytes && !whole.empty() && (unsigned char)whole.back() >= 0xC0)
            whole.remove_suffix(1);
        Check(reference::RefValid(whole) || reference::RefValid(window), "already UTF-8, but not valid UTF-8");
    }
    // Valid UTF-8 is UTF-8, or a choice where a single-byte reading is
    // Russian and the UTF-8 one is not text; never damaged UTF-8 or not Russian.
    if (!ascii && !nul && found.kind != TextKind::Binary && !wide && reference::RefValid(window))
        Check(found.kind == TextKind::Utf8 || (found.kind == TextKind::Ranked && found.best() != 4),
              "valid UTF-8 with non-ASCII, not told as UTF-8");
    if (found.damaged)
        Check(found.kind == TextKind::Ranked && found.best() == 4 && !reference::RefValid(window),
              "damaged UTF-8 told of bytes that are not UTF-8 ranked first");
    if (bytes.size() > kDetectSampleBytes)
        Check(SameDetection(found, Detect(window)), "bytes past the first 64 KiB changed the answer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckDetection(bytes);
    if (!bytes.empty() && bytes.size() < 512) {
        std::string repeated;
        while (repeated.size() <= kDetectSampleBytes + 7)
            repeated += bytes;
        CheckDetection(repeated);
    }

    QString text;
    const std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 96));
    for (const char c : head)
        text += QChar(c == 0 ? u' ' : char16_t((unsigned char)c < 0x80 ? c : 0x0410 + ((unsigned char)c & 0x3F)));
    const std::vector<RepairCandidate> ranked = RankRepairs(text);
    Check(ranked.size() <= 3, "more than three suggestions");
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        Check(!ranked[i].steps.empty() && ranked[i].steps.size() <= 2, "a suggestion of no steps or more than two");
        Check(ranked[i].preview.size() <= kRepairPreviewLength, "a preview longer than its limit");
        if (i > 0)
            Check(ranked[i].lost >= ranked[i - 1].lost, "a lossy suggestion above one that loses less");
    }
    return 0;
}
