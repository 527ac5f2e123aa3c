// talver undo: takes the last batch back from the journal, a line per file
// and a summary; --list shows the batches the journal keeps.

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interruption.h"
#include "cli/output.h"
#include "cli/settle.h"

#include "encoding/encodings.h"
#include "files/batch/batch_report.h"
#include "files/failure/failure_text.h"
#include "files/journal/journal.h"
#include "files/batch/undo.h"

#include <QDateTime>
#include <QStringList>


#include <algorithm>
#include <set>

namespace talver::cli {

namespace {

const char kUndoHelp[] =
    "Использование: talver undo [НОМЕР]\n"
    "       talver undo --list\n"
    "\n"
    "Отменяет последнюю перекодировку (talver recode или кнопки «Перекодировать»\n"
    "в окне): каждый её файл, который с тех пор не менялся, снова получает прежнее\n"
    "содержимое и прежнее время изменения. Файл, изменённый после перекодировки или\n"
    "удалённый, остаётся как есть, и строка о нём говорит почему. Отменённую\n"
    "перекодировку второй раз не отменить.\n"
    "\n"
    "  НОМЕР             отменить не последнюю, а эту перекодировку из --list\n"
    "  -l, --list        перекодировки, которые хранит журнал, от новых к старым\n"
    "  -h, --help        эта справка\n"
    "\n"
    "Код выхода: 0 — все файлы восстановлены, 1 — какие-то оставлены как есть\n"
    "или отменять нечего, 2 — ошибка в командной строке.\n";

QString Pairs(const JournalIndex& index) {
    std::set<std::pair<int, int>> pairs;
    for (const JournalEntry& entry : index.entries)
        pairs.insert({entry.from, entry.to});
    QStringList texts;
    for (const auto& [from, to] : pairs)
        texts << (from >= 0 ? kEncodings[std::size_t(from)].name.toString() : QStringLiteral("?")) +
                     QStringLiteral(" → ") + (to >= 0 ? kEncodings[std::size_t(to)].name.toString() : QStringLiteral("?"));
    return texts.join(QStringLiteral(", "));
}

// The journal's batches; false, said on standard error, when it cannot be read.
bool ReadJournal(std::vector<JournalBatch>& batches) {
    if (const int error = ListJournal(batches)) {
        Complain(QStringLiteral("журнал для отмены недоступен: ") + Reason(error));
        return false;
    }
    return true;
}

// A number that names no batch of the journal ("12", "../x") takes nothing
// back: it is said so, and it is never opened as a name in the journal's
// folder.
bool IsJournalBatch(const std::string& id) {
    std::vector<JournalBatch> batches;
    if (!ReadJournal(batches))
        return false;
    if (std::any_of(batches.begin(), batches.end(), [&id](const JournalBatch& batch) { return batch.id == id; }))
        return true;
    Complain(QStringLiteral("в журнале нет перекодировки «%1»; talver undo --list покажет, какие есть")
                 .arg(QString::fromLocal8Bit(id.data(), qsizetype(id.size()))));
    return false;
}

int List() {
    LineOutput out;
    std::vector<JournalBatch> batches;
    if (!ReadJournal(batches))
        return kExitPartial;
    for (const JournalBatch& batch : batches) {
        if (batch.damaged) {
            out.Print(QString::fromStdString(batch.id) + QStringLiteral(": запись в журнале повреждена, в журнале ") +
                      SizeText(batch.bytes));
            continue;
        }
        if (batch.index.entries.empty() && !batch.busy)
            continue;
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(qint64(batch.index.started.tv_sec) * 1000 +
                                                                 batch.index.started.tv_nsec / 1000000);
        QString line = QString::fromStdString(batch.id) + QStringLiteral(": ") +
                       started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(", файлов: ") +
                       QString::number(batch.index.entries.size()) + QStringLiteral(", ") + Pairs(batch.index) +
                       QStringLiteral(", в журнале ") + SizeText(batch.bytes);
        if (batch.busy)
            line += QStringLiteral(", идёт");
        else if (batch.index.undone)
            line += QStringLiteral(", отменена");
        out.Print(line);
    }
    return out.Flush() ? kExitOk : kExitPartial;
}

}  // namespace

int RunUndo(const std::vector<std::string>& args, const OutcomeHeard& heard) {
    ParsedArguments parsed;
    std::string usage;
    if (!ParseArguments(args, {{'l', "list", false}, {'h', "help", false}}, parsed, usage)) {
        Complain(QString::fromStdString(usage) + QStringLiteral("; talver undo --help покажет, как"));
        return kExitUsage;
    }
    if (parsed.has("help")) {
        return PrintText(kUndoHelp) ? kExitOk : kExitPartial;
    }
    if (parsed.operands.size() > 1 || (parsed.has("list") && !parsed.operands.empty())) {
        Complain(QStringLiteral("лишние слова в командной строке; talver undo --help покажет, как"));
        return kExitUsage;
    }
    if (parsed.has("list"))
        return List();

    if (!parsed.operands.empty() && !IsJournalBatch(parsed.operands.front()))
        return kExitPartial;
    SettleInterruptedRewrites();
    OutcomeCounts counts;
    LineOutput out;
    const Interruption interruption;
    // Stopped, the undo takes no further group; the rest of the batch stays
    // to be taken back.
    const auto onFile = [&counts, &out, &interruption, &heard](const FileOutcome& outcome) {
        counts.Add(outcome);
        out.Print(OutcomeLine(outcome));
        if (heard)
            heard(outcome);
        return !interruption.requested();
    };
    const UndoResult result =
        parsed.operands.empty() ? UndoLastBatch(onFile) : UndoBatch(parsed.operands.front(), onFile);
    if (!result.refusal.isEmpty()) {
        Complain(result.refusal);
        return kExitPartial;
    }
    const bool printed = out.Print(SummaryText(counts)) && out.Flush();
    interruption.EndIfRequested();
    return printed && counts.complete() ? kExitOk : kExitPartial;
}

}  // namespace talver::cli
