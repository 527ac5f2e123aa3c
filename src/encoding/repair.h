#pragma once

#include <QString>

#include <vector>

namespace talver {

// One run of the text tab's "Перевести": the text taken as host-ANSI
// (Windows-1251) bytes, read in `source`, written in `target` and shown
// again through Windows-1251.  Indices into kEncodings and the
// EncodingTable, as the window's lists Combo1 and Combo2 select them.
struct RepairStep {
    int source = 0;
    int target = 0;

    friend bool operator==(const RepairStep&, const RepairStep&) = default;
};

struct RepairCandidate {
    // One step, or two where one cannot repair the text (UTF-8 encoded
    // twice).  The identity is the one step Windows-1251 -> Windows-1251.
    std::vector<RepairStep> steps;
    QString preview;        // the result's first line that is not blank, at most kRepairPreviewLength characters
    double score = 0;       // RussianScore of the result
    bool identity = false;  // the result is the text itself
    // Characters lost: how many more '?' and U+FFFD the result has than the
    // text, the '?' of a byte order mark aside.  A candidate that loses
    // fewer comes first, whatever it reads.
    qsizetype lost = 0;
    // How likely this reading is the right one among all that were ranked,
    // from 0 to 1: each bit by which another reads better halves it.
    double confidence = 0;

    // The identity, where the text reads as Russian: most of its letters
    // Cyrillic, and either nothing reads better or it scores as prose does
    // (about -4 to -5; mojibake scores below -7, a word or two alone may
    // score below -6).
    bool reads = false;

    bool lossy() const { return lost > 0; }
};

inline constexpr int kRepairPreviewLength = 80;

// The text as the steps turn it, run after run.  Where the text holds
// U+FFFD or U+0098, it stands for the byte 0x98 that Windows-1251 has no
// character for (what reading UTF-8 as Windows-1251 makes of the second byte
// of "И"), and the steps read that byte.
QString ApplyRepair(const QString& text, const std::vector<RepairStep>& steps);

// What "Перевести" gives for the steps: the first ones as ApplyRepair runs
// them, the last one through the text boxes' Windows-1251, which has no
// byte 0x98.  Differs from ApplyRepair where that byte was needed.
QString RepairThroughBoxes(const QString& text, const std::vector<RepairStep>& steps);

// Every source -> target pair of the five and every chain of two, ranked by
// how much their results read as Russian (RussianScore), the best `count`:
//  - results that lose characters after all that do not, fewer lost first;
//  - a result that comes out of several ways once, with the simplest steps;
//  - the identity among them, so that text that is fine says so: another
//    candidate must read better by half a bit a character and 12 bits in
//    all for each step it takes, which a real mistake's repair does many
//    times over and a shuffle of a few letters, or of a word or two, does
//    not;
//  - results that differ from the text in letter case alone left out: no
//    mistake of the five changes case and nothing else.
// A text longer than kRepairSampleLength characters is ranked on its start,
// cut at a space or line break; whether a result loses characters is
// checked on the whole text for the candidates returned.
std::vector<RepairCandidate> RankRepairs(const QString& text, int count = 3);

inline constexpr int kRepairSampleLength = 2048;

}  // namespace talver
