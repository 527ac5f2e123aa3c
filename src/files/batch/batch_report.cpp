/*
 * Turns the outcomes of a batch or an undo into Russian text. Each outcome becomes one line, its
 * wording chosen by fate, by whether it was only planned and by which fields are filled.
 * ReportText joins the lines, counts the fates as it goes and ends with the summary made from
 * those counts. Nothing here reads or changes a file.
 */
#include "files/batch/batch_report.h"

#include "encoding/encodings.h"
#include "files/paths/native_path.h"

#include <QStringList>

namespace talver {
namespace {

// An index outside kEncodings, such as the -1 of an encoding not known, gives "?" instead of
// reading past the table.
QString NameOf(int encoding) {
    return encoding >= 0 && encoding < kEncodingCount ? kEncodings[std::size_t(encoding)].name.toString()
                                                      : QStringLiteral("?");
}


// The first number is bare because BytesText puts the unit after the second, as in "120 → 131
// байт".
QString Sizes(const FileOutcome& outcome) {
    return QString::number(outcome.sizeBefore) + QStringLiteral(" → ") + BytesText(outcome.sizeAfter);
}

QString WithReason(const char* what, const QString& reason) {
    const QString text = QString::fromUtf8(what);
    return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}

}  // namespace

void OutcomeCounts::Add(const FileOutcome& outcome) {
    switch (outcome.fate) {
    case FileFate::Recoded: ++recoded; break;
    case FileFate::Unchanged: ++unchanged; break;
    case FileFate::Skipped: ++skipped; break;
    case FileFate::Failed: ++failed; break;
    case FileFate::Restored: ++restored; break;
    case FileFate::LeftAlone: ++leftAlone; break;
    }
}

QString OutcomeText(const FileOutcome& outcome) {
    const bool planned = outcome.planned;
    switch (outcome.fate) {
    case FileFate::Recoded:
        return (planned ? QStringLiteral("будет перекодирован из ") : QStringLiteral("перекодирован из ")) +
               NameOf(outcome.from) + QStringLiteral(" в ") + NameOf(outcome.to) + QStringLiteral(", ") +
               Sizes(outcome) +
               (outcome.declaredBefore.isEmpty()
                    ? QString()
                    : QStringLiteral("; объявление кодировки исправлено: ") + outcome.declaredBefore +
                          QStringLiteral(" → ") + outcome.declaredAfter);
    case FileFate::Unchanged:
        // A given reason wins over the two texts below, which can only speak of encodings; a
        // second name of a file already re-encoded is told this way.
        if (!outcome.reason.isEmpty())
            return WithReason("без изменений", outcome.reason);
        if (outcome.from == outcome.to)
            return QStringLiteral("без изменений: уже в ") + NameOf(outcome.to);
        return QStringLiteral("без изменений: в %1 это те же %2").arg(NameOf(outcome.to), BytesText(outcome.sizeAfter));
    case FileFate::Skipped:
        return WithReason(planned ? "будет пропущен" : "пропущен", outcome.reason);
    case FileFate::Failed:
        return WithReason(planned ? "не будет перекодирован" : "не перекодирован", outcome.reason);
    case FileFate::Restored:
        if (!outcome.reason.isEmpty())
            return WithReason("восстановлен", outcome.reason);
        return QStringLiteral("восстановлен: снова в ") + NameOf(outcome.to) + QStringLiteral(", ") + Sizes(outcome);
    case FileFate::LeftAlone:
        return WithReason("оставлен как есть", outcome.reason);
    }
    // Each fate returns above; this is reached only by a value outside the enum.
    return {};
}

QString OutcomeLine(const FileOutcome& outcome) { return DisplayText(outcome.path) + QStringLiteral(": ") + OutcomeText(outcome); }

QString SummaryText(const OutcomeCounts& counts, bool planned) {
    QStringList parts;
    const auto part = [&](const char* name, int count) {
        // The first part is kept even at 0, so the text is never empty: with recoded 0 and skipped
        // 2 it reads "Перекодировано: 0, пропущено: 2".
        if (count != 0 || parts.isEmpty())
            parts << QString::fromUtf8(name) + QStringLiteral(": ") + QString::number(count);
    };
    // The undo's wording needs at least one undo outcome and none of a batch. With all counts 0
    // the batch wording is used.
    if (counts.restored + counts.leftAlone > 0 && counts.recoded + counts.unchanged + counts.skipped + counts.failed == 0) {
        part("Восстановлено", counts.restored);
        part("оставлено как есть", counts.leftAlone);
        return parts.join(QStringLiteral(", "));
    }
    part(planned ? "Будет перекодировано" : "Перекодировано", counts.recoded);
    part("без изменений", counts.unchanged);
    part(planned ? "будет пропущено" : "пропущено", counts.skipped);
    part(planned ? "не будет перекодировано" : "не перекодировано", counts.failed);
    QString text = parts.join(QStringLiteral(", "));
    if (planned)
        text += QStringLiteral(". Пробный запуск: ни один файл не изменён");
    return text;
}

QString ReportText(const std::vector<FileOutcome>& outcomes) {
    QString text;
    OutcomeCounts counts;
    bool planned = false;
    for (const FileOutcome& outcome : outcomes) {
        text += OutcomeLine(outcome) + u'\n';
        counts.Add(outcome);
        // One planned outcome is enough for the summary to speak of a dry run.
        planned = planned || outcome.planned;
    }
    return text + SummaryText(counts, planned) + u'\n';
}

}  // namespace talver
