// The detector: first what is not a choice (binary, a byte order mark, only
// ASCII, valid UTF-8), then the single-byte readings ranked by the Russian
// model.  A reading's cost is the model's cost of the text it gives, so the
// costs of the five compare as the likelihoods of the same bytes.

#include "encoding/detector.h"

#include "encoding/codec.h"
#include "encoding/russian_model.h"
#include "russian_model_data.h"
#include "kernels.h"
#include "pair_table.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <cmath>
#include <memory>
#include <optional>

namespace talver {

namespace {

constexpr int kSingleByteCount = 4;  // the table's first four entries; UTF-8 is the fifth
constexpr int kUtf8 = 4;

// One text reading the wrong way round outweighs the other by thousands of
// bits; the model treats neighbouring pairs as independent, which they are
// not, so the odds are tempered before they become percentages.
constexpr double kConfidenceTemper = 0.5;
// A malformed sequence in text taken as UTF-8 costs as much as a very
// unlikely character, 24 bits.
constexpr std::uint64_t kMalformedCost = 96;
// The model's classes of symbols and of other characters stand for a
// handful of characters in a single-byte encoding and for tens of thousands
// in UTF-8: which one of them a UTF-8 sequence is costs 16 bits more.
constexpr std::uint64_t kWhichSymbolCost = 64;
// The ranking reads the sample up to its 8192nd byte above 0x7F: it is
// settled long before that, and the rest would only cost time.
constexpr std::size_t kRankingHighBytes = 8192;
// UTF-8 with malformed sequences is ranked only with this many whole ones
// for each of them.
constexpr std::size_t kWholePerMalformed = 8;
// The reading that is not Russian in any of the five: each byte above 0x7F
// costs this much with its neighbours, in quarter bits.  Russian words cost
// about 20 a letter, 36 in one text of a thousand; Latin-1's é read as й
// between Latin letters, or random bytes, 40 and more.
constexpr std::uint64_t kForeignHighCost = 40;
// ... less this once: a text must be Russian by more than a letter or two
// ("à la" of French in Windows-1251 is "а la").
constexpr std::uint64_t kForeignBonus = 24;

struct SingleByteCost {
    std::array<std::uint64_t, kSingleByteCount> total{};
    // The part of each total that pairs of two ASCII bytes add, alike in
    // all four: the rest is what the encodings' own letters cost.
    std::uint64_t ascii = 0;
};

// The model's cost of the bytes in each single-byte encoding, the first byte
// taken after a space.  Each lane adds at
// most 255 per byte, so a block of 256 bytes fits in the 16-bit halves of
// the two accumulators before they are emptied.
SingleByteCost SingleByteCosts(const unsigned char* s, std::size_t n) {
    const std::uint32_t* lanes = kPairLanes;
    SingleByteCost cost;
    unsigned prev = ' ';
    std::size_t i = 0;
    while (i < n) {
        const std::size_t end = std::min(n, i + 256);
        std::uint32_t even = 0, odd = 0, ascii = 0;  // lanes 0 and 2, lanes 1 and 3
        for (; i < end; ++i) {
            const std::uint32_t x = lanes[prev << 8 | s[i]];
            even += x & 0x00FF00FFu;
            odd += (x >> 8) & 0x00FF00FFu;
            ascii += x & (((prev | s[i]) >> 7) - 1u) & 0xFFu;
            prev = s[i];
        }
        cost.total[0] += even & 0xFFFF;
        cost.total[2] += even >> 16;
        cost.total[1] += odd & 0xFFFF;
        cost.total[3] += odd >> 16;
        cost.ascii += ascii;
    }
    return cost;
}

struct ByteCounts {
    std::size_t nul = 0;
    std::size_t controls = 0;  // controls text does not hold
    std::size_t high = 0;      // bytes above 0x7F
};

// Tab, line feed, vertical tab, form feed, carriage return; backspace of
// overstruck man pages; 0x1A, the DOS end-of-file mark; the escape of
// terminal and printer sequences.
constexpr bool TextControl(unsigned b) { return (b >= 0x08 && b <= 0x0D) || b == 0x1A || b == 0x1B; }

// Sixteen bytes at a time in the compiler's portable vectors (SSE2 on
// x86-64), without a branch: each block adds its bytes of each kind to
// byte-wide counters, emptied every 255 blocks.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

std::size_t Sum(Bytes16 v) {
    std::size_t sum = 0;
    for (int k = 0; k < 16; ++k)
        sum += v[k];
    return sum;
}

ByteCounts CountBytes(const unsigned char* s, std::size_t n) {
    ByteCounts counts;
    std::size_t i = 0;
    while (i + 16 <= n) {
        Bytes16 high{}, controls{}, nul{};
        for (int round = 0; round < 255 && i + 16 <= n; ++round, i += 16) {
            Bytes16 x;
            std::memcpy(&x, s + i, 16);
            // Comparisons give 0 or all ones (255): minus that adds one.
            const auto zero = x == 0;
            const auto text = ((x >= 0x08) & (x <= 0x0D)) | (x == 0x1A) | (x == 0x1B);
            controls -= Bytes16(((x < 0x20) & ~text & ~zero) | (x == 0x7F));
            nul -= Bytes16(zero);
            high += x >> 7;
        }
        counts.high += Sum(high);
        counts.controls += Sum(controls);
        counts.nul += Sum(nul);
    }
    for (; i < n; ++i) {
        const unsigned char b = s[i];
        counts.nul += b == 0;
        counts.controls += (b < 0x20 && b != 0 && !TextControl(b)) || b == 0x7F;
        counts.high += b >> 7;
    }
    return counts;
}

// The start of the sample the ranking reads: up to its kRankingHighBytes-th
// byte above 0x7F, eight bytes at a time.
std::size_t RankingSpan(const unsigned char* s, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    std::size_t i = 0, high = 0;
    for (; i + 8 <= n && high < kRankingHighBytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        high += std::size_t((((w & kHigh) >> 7) * kOnes) >> 56);
    }
    return high < kRankingHighBytes ? n : i;
}

// The length of the sample's start that is well-formed UTF-8 (RFC 3629).
// The codecs' vector kernel takes what it can, up to a malformed sequence
// (its output is not wanted here: every BMP character maps to 1); what it
// stops at, and all on the scalar code path, goes one sequence at a time for
// a stretch before the kernel is tried again.
std::size_t Utf8ValidLength(const unsigned char* s, std::size_t n) {
    static const auto anyCharacter = [] {
        auto table = std::make_unique<std::array<unsigned char, 0x10000>>();
        table->fill(1);
        return table;
    }();
    constexpr std::size_t kWindow = 4096, kScalarStretch = 32;
    unsigned char scratch[kWindow + 32];
    std::size_t i = 0;
    while (i < n) {
        unsigned char* d = scratch;
        i += kernels::Utf8ToBytes(s + i, std::min(n - i, kWindow), anyCharacter->data(), d);
        for (const std::size_t stop = std::min(n, i + kScalarStretch); i < stop;) {
            if (s[i] < 0x80) {
                ++i;
                continue;
            }
            const utf8::Sequence seq = utf8::SequenceAt(s, n, i);
            if (seq.malformed)
                return i;
            i += seq.length;
        }
    }
    return n;
}

// Whether the bytes are the start of one UTF-8 sequence that the end of
// the input cut short.
bool CutSequence(const unsigned char* s, std::size_t n) {
    if (n == 0 || s[0] < 0xC2 || s[0] > 0xF4)
        return false;
    const utf8::Sequence seq = utf8::SequenceAt(s, n, 0);
    return seq.malformed && seq.length == n;
}

struct Utf8Reading {
    std::uint64_t cost = 0;
    std::size_t malformed = 0;
    std::size_t sequences = 0;  // well-formed sequences of two bytes or more
};

// The model's cost of the bytes read as UTF-8, or nothing when they hold
// more malformed sequences than a damaged UTF-8 text would: single-byte
// Russian text is malformed at nearly every letter, so the walk soon stops.
std::optional<Utf8Reading> ReadUtf8(std::string_view bytes, std::size_t highBytes) {
    const std::size_t allowed = std::max<std::size_t>(2, highBytes / 64);
    Utf8Reading reading;
    char32_t prev = ' ';
    const ConversionResult walk = utf8::ForEachCodePoint(bytes, ErrorPolicy::Replace, [&](char32_t c, std::size_t) {
        if (c == 0xFFFD) {
            reading.cost += kMalformedCost;
            if (++reading.malformed > allowed)
                return false;
        } else {
            reading.cost += russian_model::PairCost(prev, c);
            reading.sequences += c >= 0x80;
            if (c >= 0x800 && russian_model::SymbolOf(c) == russian_model::kOtherSymbol)
                reading.cost += kWhichSymbolCost;
        }
        prev = c;
        return true;
    });
    if (!walk.ok())
        return std::nullopt;
    // Damaged UTF-8 is whole sequences with a few bad bytes among them;
    // Latin-1's "résumé" is bad bytes and nothing else.
    if (reading.malformed > 0 && reading.sequences < kWholePerMalformed * reading.malformed)
        return std::nullopt;
    return reading;
}

// Whether valid UTF-8 holds a sequence that Russian text in UTF-8 rarely
// does, and CP866 Russian read as UTF-8 does at nearly every word: a lead
// other than those of Latin-1 (C2, C3) and Cyrillic (D0, D1), or E2 before
// anything but general punctuation, currency, letterlike symbols, arrows
// and box drawing.  Sixteen bytes at a time, without a branch.
bool UnusualUtf8(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 17 <= n; i += 16) {
        Bytes16 x, y;
        std::memcpy(&x, s + i, 16);
        std::memcpy(&y, s + i + 1, 16);
        const auto lead = ((x >= 0xC4) & (x <= 0xCF)) | ((x >= 0xD2) & (x <= 0xDF)) |
                          ((x >= 0xE0) & (x != 0xE2) & (x <= 0xF4));
        const auto e2 = (x == 0xE2) & ((y < 0x80) | ((y > 0x87) & (y < 0x94)) | (y > 0x97));
        Bytes16 any = Bytes16(lead | e2);
        std::uint64_t halves[2];
        std::memcpy(halves, &any, 16);
        if (halves[0] | halves[1])
            return true;
    }
    for (; i < n; ++i) {
        const unsigned b = s[i];
        const unsigned next = i + 1 < n ? s[i + 1] : 0x80;
        if ((b >= 0xC4 && b <= 0xCF) || (b >= 0xD2 && b <= 0xDF) || (b >= 0xE0 && b != 0xE2 && b <= 0xF4) ||
            (b == 0xE2 && (next < 0x80 || (next > 0x87 && next < 0x94) || next > 0x97)))
            return true;
    }
    return false;
}

// Whether the bytes hold a Russian letter in single-byte encoding `k`, or
// CP866's box drawing, which the model takes for text of its own.
bool HoldsLetter(const unsigned char* s, std::size_t n, int k) {
    static const auto letters = [] {
        std::array<std::array<bool, 256>, kSingleByteCount> table{};
        for (int e = 0; e < kSingleByteCount; ++e)
            for (int b = 0x80; b < 256; ++b)
                table[std::size_t(e)][std::size_t(b)] =
                    [](std::uint8_t symbol) {
                        return symbol < russian_model::kLetterCount || symbol == russian_model::kBox;
                    }(russian_model::SymbolOf((*kEncodings[std::size_t(e)].high)[std::size_t(b - 0x80)]));
        return table;
    }();
    const std::array<bool, 256>& letter = letters[std::size_t(k)];
    for (std::size_t i = 0; i < n; ++i)
        if (letter[s[i]])
            return true;
    return false;
}

bool ValidUnit(std::uint32_t c) {
    if (c >= 0x20)
        return c != 0x7F && (c < 0x80 || c >= 0xA0) && (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF;
    return TextControl(c);
}

// UTF-32 in one of the byte orders: units that are all text characters
// (a zero byte has been seen, so this is not ASCII by chance).
bool Utf32Shape(const unsigned char* s, std::size_t n, bool big) {
    const std::size_t units = n / 4;
    if (units < 2)
        return false;
    for (std::size_t u = 0; u < units; ++u) {
        const unsigned char* p = s + 4 * u;
        const std::uint32_t c = big ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                                    : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        if (!ValidUnit(c))
            return false;
    }
    return true;
}

// UTF-16 in one of the byte orders: units that are all text characters,
// surrogates in pairs, the zero bytes of ASCII characters (spaces,
// punctuation) in one in twenty units at least, at the high byte's place,
// and nine units in ten from three blocks of 256 (ASCII, the script's own,
// punctuation), where random bytes spread over all.
bool Utf16Shape(const unsigned char* s, std::size_t n, bool big) {
    const std::size_t units = n / 2;
    if (units < 8)  // fewer hold too little to tell the shape from chance
        return false;
    std::array<std::size_t, 256> block{};
    bool wantLow = false;  // the unit before was a high surrogate
    for (std::size_t u = 0; u < units; ++u) {
        const unsigned char hi = s[2 * u + (big ? 0 : 1)], lo = s[2 * u + (big ? 1 : 0)];
        const std::uint32_t c = std::uint32_t(hi) << 8 | lo;
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (wantLow != low)
            return false;
        wantLow = high;
        if (!high && !low && !ValidUnit(c))
            return false;
        ++block[hi];
    }
    const std::size_t zeroHigh = block[0];
    std::partial_sort(block.begin(), block.begin() + 3, block.end(), std::greater<>());
    return zeroHigh * 20 >= units && (block[0] + block[1] + block[2]) * 10 >= units * 9;
}

// Utf16 or Utf32 in `d`, by a mark or by shape; false when neither.
bool WideText(const unsigned char* s, std::size_t n, bool cut, Detection& d) {
    // The window may cut the last unit: only whole units are looked at.
    const auto set = [&](TextKind kind, bool big, bool mark) {
        d.kind = kind;
        d.bigEndian = big;
        d.byteOrderMark = mark;
        return true;
    };
    if (n >= 4 && std::memcmp(s, "\xFF\xFE\0\0", 4) == 0)
        return set(TextKind::Utf32, false, true);
    if (n >= 4 && std::memcmp(s, "\0\0\xFE\xFF", 4) == 0)
        return set(TextKind::Utf32, true, true);
    if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE)
        return set(TextKind::Utf16, false, true);
    if (n >= 2 && s[0] == 0xFE && s[1] == 0xFF)
        return set(TextKind::Utf16, true, true);
    if ((n % 4 == 0 || cut) && (Utf32Shape(s, n, false) || Utf32Shape(s, n, true)))
        return set(TextKind::Utf32, Utf32Shape(s, n, true), false);
    if ((n % 2 == 0 || cut) && (Utf16Shape(s, n, false) || Utf16Shape(s, n, true)))
        return set(TextKind::Utf16, Utf16Shape(s, n, true), false);
    return false;
}

}  // namespace

Detection Detect(std::string_view input) {
    Detection d;
    for (int i = 0; i < kEncodingCount; ++i)
        d.ranking[std::size_t(i)] = {i, 0};
    const bool cut = input.size() >= kDetectSampleBytes;
    const std::string_view bytes = input.substr(0, kDetectSampleBytes);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n == 0)
        return d;
    d.byteOrderMark = bytes.starts_with("\xEF\xBB\xBF");

    const ByteCounts counts = CountBytes(s, n);
    if ((counts.nul > 0 || (n >= 2 && (s[0] == 0xFF || s[0] == 0xFE))) && !d.byteOrderMark &&
        WideText(s, n, cut, d))
        return d;
    if (counts.nul > 0 || counts.controls * 100 > n) {
        d.kind = TextKind::Binary;
        return d;
    }
    const auto utf8 = [&] {
        d.kind = TextKind::Utf8;
        d.ranking[0] = {kUtf8, 100};
        for (int k = 0; k < kUtf8; ++k)
            d.ranking[std::size_t(k + 1)] = {k, 0};
        return d;
    };
    if (d.byteOrderMark)
        return utf8();
    if (counts.high == 0)
        return d;
    const std::size_t valid = Utf8ValidLength(s, n);
    const bool wellFormed = valid == n || (cut && CutSequence(s + valid, n - valid));
    if (wellFormed && !UnusualUtf8(s, valid))
        return utf8();

    const std::size_t span = RankingSpan(s, n);
    const std::size_t high = std::min(counts.high, kRankingHighBytes);
    const SingleByteCost single = SingleByteCosts(s, span);
    std::array<std::uint64_t, kEncodingCount> cost{};
    std::copy(single.total.begin(), single.total.end(), cost.begin());
    const int bestSingle =
        int(std::min_element(single.total.begin(), single.total.end()) - single.total.begin());
    // The cost of the bytes as text in none of the five; a reading without a
    // single Russian letter (only « » and no-break spaces, or № for ü of
    // German read as CP866) is not Russian however little it costs.
    const std::uint64_t foreign = single.ascii + kForeignHighCost * high - std::min(kForeignBonus, kForeignHighCost * high);
    const bool russian =
        single.total[std::size_t(bestSingle)] < foreign && HoldsLetter(s, span, bestSingle);
    d.letterCost = int((single.total[std::size_t(bestSingle)] - single.ascii) / std::max<std::size_t>(1, high));
    const std::optional<Utf8Reading> asUtf8 =
        ReadUtf8(bytes.substr(0, wellFormed ? std::min(span, valid) : span), high);
    if (wellFormed && (!russian || !asUtf8 || asUtf8->cost <= cost[std::size_t(bestSingle)]))
        return utf8();
    cost[kUtf8] = asUtf8 ? asUtf8->cost : 0;

    d.kind = TextKind::Ranked;
    std::array<int, kEncodingCount> order{};
    int candidates = 0;
    for (int k = 0; k < kEncodingCount; ++k)
        if (k != kUtf8 || asUtf8)
            order[std::size_t(candidates++)] = k;
    std::stable_sort(order.begin(), order.begin() + candidates,
                     [&](int a, int b) { return cost[std::size_t(a)] < cost[std::size_t(b)]; });
    if (!asUtf8)
        order[kEncodingCount - 1] = kUtf8;
    d.damaged = order[0] == kUtf8 && !wellFormed;
    if (order[0] != kUtf8 && !russian) {
        d.kind = TextKind::NotRussian;
        for (int r = 0; r < kEncodingCount; ++r)
            d.ranking[std::size_t(r)] = {order[std::size_t(r)], 0};
        return d;
    }

    const double best = double(cost[std::size_t(order[0])]);
    std::array<double, kEncodingCount> weight{};
    // Not Russian at all takes its share, so that a reading only a little
    // more Russian than foreign text is not sure.
    double sum = std::exp2(-std::max(0.0, double(foreign) - best) / 4.0 * kConfidenceTemper);
    for (int r = 0; r < candidates; ++r) {
        const double extra = (double(cost[std::size_t(order[std::size_t(r)])]) - best) / 4.0;
        weight[std::size_t(r)] = std::exp2(-extra * kConfidenceTemper);
        sum += weight[std::size_t(r)];
    }
    for (int r = 0; r < kEncodingCount; ++r)
        d.ranking[std::size_t(r)] = {order[std::size_t(r)],
                                     r < candidates ? int(std::lround(100.0 * weight[std::size_t(r)] / sum)) : 0};
    return d;
}

}  // namespace talver
