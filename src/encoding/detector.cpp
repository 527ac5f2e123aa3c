// The detector: first what is not a choice (binary, a byte order mark, only
// ASCII, valid UTF-8), then the single-byte readings ranked by the Russian
// model.  A reading's cost is the model's cost of the text it gives, so the
// costs of the five compare as the likelihoods of the same bytes.

#include "encoding/detector.h"

#include "encoding/codec.h"
#include "encoding/russian_model.h"
#include "kernels.h"
#include "utf8.h"

#include <algorithm>
#include <array>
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
// The ranking reads the sample up to its 8192nd byte above 0x7F: it is
// settled long before that, and the rest would only cost time.
constexpr std::size_t kRankingHighBytes = 8192;

// For every byte pair, the model's cost of the second byte after the first
// in each single-byte encoding: lane k (bits 8k..8k+7) is entry k of the
// encoding table.  Built once, 256 KiB.
struct PairTable {
    std::uint32_t lanes[256 * 256];
};

const PairTable& Pairs() {
    static const std::unique_ptr<PairTable> table = [] {
        auto t = std::make_unique<PairTable>();
        std::fill(std::begin(t->lanes), std::end(t->lanes), 0u);
        for (int k = 0; k < kSingleByteCount; ++k) {
            // Each byte's character and symbol once, not once a pair: the
            // table is built at a process's first ranking, and a command
            // that detects one file waited for it.
            const SingleByteTable& high = *kEncodings[std::size_t(k)].high;
            std::array<char32_t, 256> character;
            std::array<std::uint8_t, 256> symbol;
            for (int b = 0; b < 256; ++b) {
                character[std::size_t(b)] = char32_t(b < 0x80 ? b : high[std::size_t(b - 0x80)]);
                symbol[std::size_t(b)] = russian_model::SymbolOf(character[std::size_t(b)]);
            }
            for (std::size_t first = 0; first < 256; ++first)
                for (std::size_t second = 0; second < 256; ++second)
                    t->lanes[first << 8 | second] |=
                        std::uint32_t(russian_model::PairCost(character[first], symbol[first], character[second],
                                                              symbol[second]))
                        << (8 * k);
        }
        return t;
    }();
    return *table;
}

// The model's cost of the bytes in each single-byte encoding, the first byte
// taken after a space.  Each lane adds at
// most 255 per byte, so a block of 256 bytes fits in the 16-bit halves of
// the two accumulators before they are emptied.
std::array<std::uint64_t, kSingleByteCount> SingleByteCosts(const unsigned char* s, std::size_t n) {
    const std::uint32_t* lanes = Pairs().lanes;
    std::array<std::uint64_t, kSingleByteCount> total{};
    unsigned prev = ' ';
    std::size_t i = 0;
    while (i < n) {
        const std::size_t end = std::min(n, i + 256);
        std::uint32_t even = 0, odd = 0;  // lanes 0 and 2, lanes 1 and 3
        for (; i < end; ++i) {
            const std::uint32_t x = lanes[prev << 8 | s[i]];
            even += x & 0x00FF00FFu;
            odd += (x >> 8) & 0x00FF00FFu;
            prev = s[i];
        }
        total[0] += even & 0xFFFF;
        total[2] += even >> 16;
        total[1] += odd & 0xFFFF;
        total[3] += odd >> 16;
    }
    return total;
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

// The model's cost of the bytes read as UTF-8, or nothing when they hold
// more malformed sequences than a damaged UTF-8 text would: single-byte
// Russian text is malformed at nearly every letter, so the walk soon stops.
std::optional<std::uint64_t> Utf8Cost(std::string_view bytes, std::size_t highBytes) {
    const std::size_t allowed = std::max<std::size_t>(2, highBytes / 64);
    std::size_t malformed = 0;
    std::uint64_t cost = 0;
    char32_t prev = ' ';
    const ConversionResult walk = utf8::ForEachCodePoint(bytes, ErrorPolicy::Replace, [&](char32_t c, std::size_t) {
        if (c == 0xFFFD) {
            cost += kMalformedCost;
            if (++malformed > allowed)
                return false;
        } else {
            cost += russian_model::PairCost(prev, c);
        }
        prev = c;
        return true;
    });
    if (!walk.ok())
        return std::nullopt;
    return cost;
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
    if (valid == n || (cut && CutSequence(s + valid, n - valid)))
        return utf8();

    d.kind = TextKind::Ranked;
    std::array<std::uint64_t, kEncodingCount> cost{};
    const std::size_t span = RankingSpan(s, n);
    const auto single = SingleByteCosts(s, span);
    std::copy(single.begin(), single.end(), cost.begin());
    const std::optional<std::uint64_t> asUtf8 = Utf8Cost(bytes.substr(0, span), std::min(counts.high, kRankingHighBytes));
    cost[kUtf8] = asUtf8.value_or(0);

    std::array<int, kEncodingCount> order{};
    int candidates = 0;
    for (int k = 0; k < kEncodingCount; ++k)
        if (k != kUtf8 || asUtf8)
            order[std::size_t(candidates++)] = k;
    std::stable_sort(order.begin(), order.begin() + candidates,
                     [&](int a, int b) { return cost[std::size_t(a)] < cost[std::size_t(b)]; });
    if (!asUtf8)
        order[kEncodingCount - 1] = kUtf8;

    const double best = double(cost[std::size_t(order[0])]);
    std::array<double, kEncodingCount> weight{};
    double sum = 0;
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
