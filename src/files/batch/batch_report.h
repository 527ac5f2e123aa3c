#pragma once

// What became of each file of a batch or of an undo, as data, and as the
// text a user reads: the window's report (copied or saved as a text file)
// and the command line's line per file and summary say it alike.

#include "files/detect/file_guard.h"
#include "files/journal/journal.h"  // BytesText

#include <QString>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace talver {

enum class FileFate {
    Recoded,    // re-encoded: from, to, the size before and after
    Unchanged,  // its new bytes were its old ones, so nothing was written (it counts as re-encoded)
    Skipped,    // left alone by the guard: `reason` says why, `verdict` which kind
    Failed,     // not re-encoded, and as it was: `reason` says why
    Restored,   // an undo gave it its old bytes and modification time back
    LeftAlone,  // an undo did not touch it: `reason` says why
};

struct FileOutcome {
    std::filesystem::path path;  // as the batch reached it, bytes
    FileFate fate = FileFate::Failed;
    int from = -1;  // indexes into kEncodings; -1 where not known
    int to = -1;
    std::uint64_t sizeBefore = 0;
    std::uint64_t sizeAfter = 0;
    QString reason;
    GuardVerdict verdict = GuardVerdict::Fits;
    bool planned = false;  // a dry run's decision: nothing was written
    bool interrupted = false;  // Failed because a stop came while it was read
    // Recoded: the declaration of its encoding the pass rewrote, as it was
    // and as it became ("windows-1251", "utf-8"); empty when none.
    QString declaredBefore{}, declaredAfter{};
};

struct OutcomeCounts {
    int recoded = 0;
    int unchanged = 0;
    int skipped = 0;
    int failed = 0;
    int restored = 0;
    int leftAlone = 0;

    void Add(const FileOutcome& outcome);
    int total() const { return recoded + unchanged + skipped + failed + restored + leftAlone; }
    // Every file re-encoded (or unchanged), or every file of an undo restored.
    bool complete() const { return skipped == 0 && failed == 0 && leftAlone == 0; }
};

// What became of the file, without its name:
//   перекодирован из Windows-1251 в KOI8-R, 120 → 120 байт
//   перекодирован из Windows-1251 в UTF-8, 120 → 131 байт; объявление кодировки исправлено: windows-1251 → utf-8
//   без изменений: в KOI8-R это те же 64 байта
//   пропущен: похоже на KOI8-R (уверенность 98 %), а не на Windows-1251
//   не перекодирован: нет права записи в файл
//   восстановлен: снова в Windows-1251, 120 → 120 байт
//   оставлен как есть: изменён после перекодировки
// A dry run's decisions say "будет перекодирован", "будет пропущен", ...
QString OutcomeText(const FileOutcome& outcome);

// "NAME: " and the text; the name as the file list shows it (DisplayText).
QString OutcomeLine(const FileOutcome& outcome);

// "Перекодировано: 3, без изменений: 1, пропущено: 2, не перекодировано: 1",
// or for an undo "Восстановлено: 5, оставлено как есть: 1"; counts of 0 are
// left out but for the first.
QString SummaryText(const OutcomeCounts& counts, bool planned = false);

// The whole report: a line per file, in the batch's order, then the summary.
QString ReportText(const std::vector<FileOutcome>& outcomes);

}  // namespace talver
