// Runs of lines in different encodings: each line with a byte above 0x7F
// is detected on its own, lines of only ASCII go with the run they are in,
// runs too short to be sure of go into the run before them (or after, at
// the start), and what is left must be sure as a whole.

#include "encoding/mixed_runs.h"

#include "encoding/detector.h"

#include <algorithm>

namespace talver {

namespace {

constexpr std::size_t kRunLines = 3;
constexpr std::size_t kRunBytes = 200;
constexpr int kAnyEncoding = -1;   // only ASCII so far
constexpr int kNoEncoding = -2;    // a line none of the five reads as Russian
// What the best reading's letters cost per byte above 0x7F, in quarter
// bits, above which a text may hold runs of another encoding: text in one
// encoding costs about 20, and less than 25 in all but one in twenty.
constexpr int kMixedLetterCost = 25;

struct Group {
    EncodingRun run;
    std::size_t lines = 0;
    int label = kAnyEncoding;

    bool small() const { return lines < kRunLines && run.end - run.begin < kRunBytes; }
    void Take(const Group& next) {
        run.end = next.run.end;
        run.lastLine = next.run.lastLine;
        lines += next.lines;
    }
};

int LabelOf(std::string_view line) {
    if (std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return kAnyEncoding;
    const Detection d = Detect(line);
    if (d.kind == TextKind::Utf8)
        return kEncodingCount - 1;
    return d.kind == TextKind::Ranked && !d.damaged ? d.best() : kNoEncoding;
}

// Joins neighbours of one encoding; a group of only ASCII takes the
// encoding of the one after it.
void JoinAlike(std::vector<Group>& groups) {
    std::vector<Group> joined;
    for (const Group& g : groups) {
        if (!joined.empty() && (joined.back().label == g.label || g.label == kAnyEncoding)) {
            joined.back().Take(g);
        } else if (!joined.empty() && joined.back().label == kAnyEncoding) {
            joined.back().Take(g);
            joined.back().label = g.label;
        } else {
            joined.push_back(g);
        }
    }
    groups = std::move(joined);
}

}  // namespace

bool MayBeMixed(const Detection& detection) {
    // Runs of UTF-8 among single-byte lines read as no Russian at all.
    return detection.kind == TextKind::NotRussian ||
           (detection.kind == TextKind::Ranked && (detection.damaged || detection.letterCost > kMixedLetterCost));
}

std::vector<EncodingRun> FindMixedRuns(std::string_view input) {
    std::string_view bytes = input.substr(0, kDetectSampleBytes);
    if (input.size() > bytes.size() && bytes.rfind('\n') != std::string_view::npos)
        bytes = bytes.substr(0, bytes.rfind('\n') + 1);  // whole lines only
    std::vector<Group> groups;
    std::size_t line = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t newline = bytes.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        ++line;
        Group g;
        g.run = {at, end, line, line, 0};
        g.lines = 1;
        g.label = LabelOf(bytes.substr(at, end - at));
        groups.push_back(g);
        at = end;
    }
    JoinAlike(groups);
    // The shortest run too short to be sure of, or of no encoding, goes
    // into a neighbour, until none is left.
    for (;;) {
        if (groups.size() < 2)
            return {};
        std::size_t worst = groups.size();
        for (std::size_t i = 0; i < groups.size(); ++i)
            if ((groups[i].small() || groups[i].label == kNoEncoding) &&
                (worst == groups.size() || groups[i].run.end - groups[i].run.begin <
                                               groups[worst].run.end - groups[worst].run.begin))
                worst = i;
        if (worst == groups.size())
            break;
        if (worst > 0) {
            groups[worst - 1].Take(groups[worst]);
        } else {
            groups[1].run.begin = groups[0].run.begin;
            groups[1].run.firstLine = groups[0].run.firstLine;
            groups[1].lines += groups[0].lines;
        }
        groups.erase(groups.begin() + std::ptrdiff_t(worst));
        JoinAlike(groups);
    }
    std::vector<EncodingRun> runs;
    for (const Group& g : groups) {
        const Detection d = Detect(bytes.substr(g.run.begin, g.run.end - g.run.begin));
        const bool sure = (d.kind == TextKind::Utf8 && g.label == kEncodingCount - 1) ||
                          (d.kind == TextKind::Ranked && !d.damaged && d.best() == g.label &&
                           d.ranking[0].confidence >= 99);
        if (!sure)
            return {};
        EncodingRun run = g.run;
        run.encoding = g.label;
        runs.push_back(run);
    }
    if (input.size() > bytes.size())
        runs.back().end = input.size();  // past the sample: as its last run
    return runs;
}

}  // namespace talver
