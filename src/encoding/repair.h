#pragma once

#include <QString>

#include <vector>

namespace talver {

// One run of the text tab's "Перевести": the text taken as host-ANSI
// (Windows-1251) bytes, read in `source`, written in `target` and shown
// again through Windows-1251.  Indices into the EncodingTable.
struct RepairStep {
    int source = 0;
    int target = 0;

    friend bool operator==(const RepairStep&, const RepairStep&) = default;
};

struct RepairCandidate {
    // One step, or two where one cannot repair the text (UTF-8 encoded
    // twice).  The identity is the one step Windows-1251 -> Windows-1251.
    std::vector<RepairStep> steps;
    QString preview;      // the result's first line that is not blank, at most kRepairPreviewLength characters
    double score = 0;     // RussianScore of the result
    bool identity = false;  // the result is the text itself: it reads best as it is
    // Characters lost: how many more '?' and U+FFFD the result has than the
    // text, the '?' of a byte order mark aside.  A candidate that loses
    // fewer comes first, whatever it reads.
    qsizetype lost = 0;

    bool lossy() const { return lost > 0; }
};

inline constexpr int kRepairPreviewLength = 80;

// The text as the steps turn it, run after run.
QString ApplyRepair(const QString& text, const std::vector<RepairStep>& steps);

// Every source -> target pair of the five and every chain of two, ranked by
// how much their results read as Russian: results that lose characters
// after all that do not, and by how many they lose, results that come out alike once (the simplest
// steps kept), the identity among them.  The best `count`.  A text longer
// than kRepairSampleLength characters is ranked on its start, cut at a
// space or line break; whether a result loses characters is checked on the
// whole text for the candidates returned.
std::vector<RepairCandidate> RankRepairs(const QString& text, int count = 3);

inline constexpr int kRepairSampleLength = 2048;

}  // namespace talver
