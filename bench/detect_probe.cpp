// The detector and the repair ranker over the samples of
// make_detect_samples.py, for detect_accuracy.py.
//
//   detect_probe detect MANIFEST   one line per sample: the best encoding's index,
//                                  its confidence, the kind (TextKind's number) and
//                                  how many runs of other encodings it was split into
//   detect_probe repair TEXTS      for each classic mistake, how many samples
//                                  the first suggestion restores

#include "encoding/codec.h"
#include "encoding/detector.h"
#include "encoding/encodings.h"
#include "encoding/mixed_runs.h"
#include "encoding/repair.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace talver;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int DetectAll(const char* manifest) {
    std::ifstream in(manifest);
    std::string line;
    while (std::getline(in, line)) {
        const std::string path = line.substr(line.rfind('\t') + 1);
        const std::string bytes = ReadFile(path);
        const Detection d = Detect(bytes);
        const std::size_t runs = MayBeMixed(d) ? FindMixedRuns(bytes).size() : 0;
        std::printf("%d %d %d %zu\n", d.best(), d.ranking[0].confidence, int(d.kind), runs);
    }
    return 0;
}

const Codec& CodecOf(int index) { return kEncodings[std::size_t(index)]; }

std::string_view View(const QByteArray& bytes) { return {bytes.constData(), std::size_t(bytes.size())}; }

// The text written in `written` and shown as `shown` reads: nothing when
// `written` cannot carry it.
std::optional<QString> Misread(const QString& text, int written, int shown) {
    QByteArray bytes;
    if (!Encode(CodecOf(written), text, bytes, ErrorPolicy::Strict).ok())
        return std::nullopt;
    QString result;
    Decode(CodecOf(shown), View(bytes), result, ErrorPolicy::Replace);
    return result;
}

struct Mistake {
    const char* name;
    std::vector<std::pair<int, int>> misreads;  // written in, shown as; applied in turn
    std::vector<RepairStep> repair;             // what undoes it
    // Windows-1251's byte without a character shown as U+FFFD, as readers
    // other than the WHATWG's show it; only the samples that hold one.
    bool lost98 = false;
};

int RepairAll(const char* texts) {
    const std::vector<Mistake> mistakes = {
        {"UTF-8 shown as Windows-1251", {{4, 0}}, {{4, 0}}},
        {"Windows-1251 shown as KOI8-R", {{0, 2}}, {{0, 2}}},
        {"KOI8-R shown as Windows-1251", {{2, 0}}, {{2, 0}}},
        {"CP866 shown as Windows-1251", {{1, 0}}, {{1, 0}}},
        {"ISO-8859-5 shown as Windows-1251", {{3, 0}}, {{3, 0}}},
        {"UTF-8 twice through Windows-1251", {{4, 0}, {4, 0}}, {{4, 0}, {4, 0}}},
        {"UTF-8 as Windows-1251, 0x98 as U+FFFD", {{4, 0}}, {{4, 0}}, true},
    };
    std::vector<int> restored(mistakes.size()), tried(mistakes.size()), unrepairable(mistakes.size()),
        bestPossible(mistakes.size());
    int fine = 0, fineTried = 0;
    std::ifstream in(texts);
    std::string line;
    while (std::getline(in, line)) {
        const QString text = QString::fromStdString(line.substr(line.find('\t') + 1));
        QByteArray host;
        if (!Encode(HostAnsiCodec(), text, host, ErrorPolicy::Strict).ok())
            continue;
        const std::vector<RepairCandidate> asIs = RankRepairs(text);
        ++fineTried;
        const bool kept = !asIs.empty() && asIs[0].identity;
        fine += kept;
        if (!kept && std::getenv("TALVER_PROBE_VERBOSE"))
            std::fprintf(stderr, "as it is: %s -> %s\n", qPrintable(text), asIs.empty() ? "" : qPrintable(asIs[0].preview));
        for (std::size_t m = 0; m < mistakes.size(); ++m) {
            std::optional<QString> shown = text;
            for (const auto& [written, as] : mistakes[m].misreads)
                if (shown)
                    shown = Misread(*shown, written, as);
            if (!shown)
                continue;
            if (mistakes[m].lost98) {
                if (!shown->contains(QChar(0x98)))
                    continue;
                shown->replace(QChar(0x98), QChar(0xFFFD));
            }
            // The text box is read through Windows-1251: what it lacks is
            // lost at the first step, and no conversion brings it back.
            // The most a suggestion can do then is the repair with a '?'
            // for each such character.
            if (!Encode(HostAnsiCodec(), QString(*shown).remove(QChar(0xFFFD)), host, ErrorPolicy::Strict).ok()) {
                ++unrepairable[m];
                const std::vector<RepairCandidate> ranked = RankRepairs(*shown);
                bestPossible[m] += !ranked.empty() && ApplyRepair(*shown, ranked[0].steps) ==
                                                          ApplyRepair(*shown, mistakes[m].repair);
                continue;
            }
            ++tried[m];
            const std::vector<RepairCandidate> ranked = RankRepairs(*shown);
            const bool ok = !ranked.empty() && ApplyRepair(*shown, ranked[0].steps) == text;
            restored[m] += ok;
            if (!ok && std::getenv("TALVER_PROBE_VERBOSE"))
                std::fprintf(stderr, "%s: %s -> %s\n", mistakes[m].name, qPrintable(*shown),
                             ranked.empty() ? "" : qPrintable(ranked[0].preview));
        }
    }
    int all = 0, allTried = 0;
    for (std::size_t m = 0; m < mistakes.size(); ++m) {
        std::printf("%-34s %5d / %5d  %6.2f %%", mistakes[m].name, restored[m], tried[m],
                    tried[m] ? 100.0 * restored[m] / tried[m] : 0.0);
        if (unrepairable[m])
            std::printf("   (%d more hold what Windows-1251 lacks; the repair with '?' for it first in %d)",
                        unrepairable[m], bestPossible[m]);
        std::printf("\n");
        all += restored[m];
        allTried += tried[m];
    }
    std::printf("%-34s %5d / %5d  %6.2f %%\n", "all mistakes", all, allTried, allTried ? 100.0 * all / allTried : 0.0);
    std::printf("%-34s %5d / %5d  %6.2f %%\n", "correct text left as it is", fine, fineTried,
                fineTried ? 100.0 * fine / fineTried : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "detect")
        return DetectAll(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "repair")
        return RepairAll(argv[2]);
    std::fprintf(stderr, "usage: detect_probe detect MANIFEST | repair TEXTS\n");
    return 2;
}
