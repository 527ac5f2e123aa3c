// talver undo: takes the last batch back from the journal, a line per file
// and a summary; --list shows the batches the journal keeps.

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interruption.h"
#include "cli/messages.h"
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
#include <filesystem>
#include <set>

namespace talver::cli {

namespace {

const char kUndoHelp[] =
    "Использование: talver undo [НОМЕР]\n"
    "       talver undo --list\n"
    "\n"
    "Отменяет последнюю перекодировку (talver recode или кнопки «Перекодировать»\n"
    "в окне): каждый её файл, который с тех пор не менялся, снова получает\n"
    "прежнее содержимое и прежнее время изменения. Файл, изменённый после\n"
    "перекодировки или удалённый, остаётся как есть, и строка о нём говорит\n"
    "почему. Отменённую перекодировку второй раз не отменить.\n"
    "\n"
    "  НОМЕР             отменить не последнюю, а эту перекодировку: номер из\n"
    "                    --list, 1 — последняя\n"
    "  -l, --list        перекодировки, которые хранит журнал, от новых к старым\n"
    "  -h, --help        эта справка\n"
    "\n"
    "Пути файлов, которые лежат в текущей папке или ниже, показываются от неё.\n"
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

// The journal's batches a person sees, from the newest: their places are
// the numbers --list shows and undo takes (1 is the last).  A finished
// batch with no files is none of them; one still running is.  False, said on standard error, when the
// journal cannot be read.
bool ReadJournal(std::vector<JournalBatch>& batches) {
    if (const int error = ListJournal(batches)) {
        Complain(Tr("журнал для отмены недоступен: ") + Reason(error));
        return false;
    }
    std::erase_if(batches, [](const JournalBatch& batch) {
        return !batch.damaged && !batch.busy && batch.index.entries.empty();
    });
    return true;
}

// The batch a number names, by its id; a number that names none ("12",
// "../x") takes nothing back: it is said so, and it is never opened as a
// name in the journal's folder.  The journal's own id is taken too.
bool BatchNamed(const std::string& number, std::string& id) {
    std::vector<JournalBatch> batches;
    if (!ReadJournal(batches))
        return false;
    const bool digits = !number.empty() && number.size() < 9 &&
                        number.find_first_not_of("0123456789") == std::string::npos;
    const std::size_t place = digits ? std::stoul(number) : 0;
    if (place >= 1 && place <= batches.size()) {
        id = batches[place - 1].id;
        return true;
    }
    if (std::any_of(batches.begin(), batches.end(), [&](const JournalBatch& batch) { return batch.id == number; })) {
        id = number;
        return true;
    }
    Complain(Tr("в журнале нет перекодировки «%1»; talver undo --list покажет, какие есть")
                 .arg(QString::fromLocal8Bit(number.data(), qsizetype(number.size()))));
    return false;
}

// A path below the current folder, from it, as the user would name it.
std::filesystem::path FromHere(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error)
        return path;
    const std::string prefix = here.native() == "/" ? "/" : here.native() + "/";
    const std::string& native = path.native();
    if (native.size() <= prefix.size() || native.compare(0, prefix.size(), prefix) != 0)
        return path;
    // "." steps (a batch of "recode -r .") say nothing.
    std::string below = native.substr(prefix.size());
    for (std::size_t at; (at = below.find("/./")) != std::string::npos;)
        below.erase(at, 2);
    while (below.starts_with("./"))
        below.erase(0, 2);
    return below.empty() ? path : std::filesystem::path(below);
}

int List() {
    LineOutput out;
    std::vector<JournalBatch> batches;
    if (!ReadJournal(batches))
        return kExitPartial;
    int number = 0;
    for (const JournalBatch& batch : batches) {
        const QString place = QString::number(++number);
        if (batch.damaged) {
            out.Print(place + Tr(": запись в журнале повреждена, в журнале ") + SizeText(batch.bytes));
            continue;
        }
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(qint64(batch.index.started.tv_sec) * 1000 +
                                                                 batch.index.started.tv_nsec / 1000000);
        QString line = place + QStringLiteral(": ") + started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                       Tr(", файлов: ") + QString::number(batch.index.entries.size()) + QStringLiteral(", ") +
                       Pairs(batch.index) + Tr(", в журнале ") + SizeText(batch.bytes);
        if (batch.busy)
            line += Tr(", идёт");
        else if (batch.index.undone)
            line += Tr(", отменена");
        out.Print(line);
    }
    return out.Flush() ? kExitOk : kExitPartial;
}

}  // namespace

int RunUndo(const std::vector<std::string>& args, const OutcomeHeard& heard) {
    ParsedArguments parsed;
    std::string usage;
    if (!ParseArguments(args, {{'l', "list", false}, {'h', "help", false}}, parsed, usage)) {
        Complain(QString::fromStdString(usage) + Tr("; talver undo --help покажет, как"));
        return kExitUsage;
    }
    if (parsed.has("help")) {
        return PrintText(Tr(kUndoHelp).toStdString()) ? kExitOk : kExitPartial;
    }
    if (parsed.operands.size() > 1 || (parsed.has("list") && !parsed.operands.empty())) {
        Complain(Tr("лишние слова в командной строке; talver undo --help покажет, как"));
        return kExitUsage;
    }
    if (parsed.has("list"))
        return List();

    std::string id;
    if (!parsed.operands.empty() && !BatchNamed(parsed.operands.front(), id))
        return kExitPartial;
    SettleInterruptedRewrites();
    OutcomeCounts counts;
    LineOutput out;
    const Interruption interruption;
    // Stopped, the undo takes no further group; the rest of the batch stays
    // to be taken back.
    const auto onFile = [&counts, &out, &interruption, &heard](const FileOutcome& outcome) {
        counts.Add(outcome);
        FileOutcome shown = outcome;
        shown.path = FromHere(outcome.path);
        out.Print(OutcomeLine(shown));
        if (heard)
            heard(outcome);
        return !interruption.requested();
    };
    const UndoResult result =
        parsed.operands.empty() ? UndoLastBatch(onFile) : UndoBatch(id, onFile);
    if (!result.refusal.isEmpty()) {
        Complain(result.refusal);
        return kExitPartial;
    }
    const bool printed = out.Print(SummaryText(counts)) && out.Flush();
    interruption.EndIfRequested();
    return printed && counts.complete() ? kExitOk : kExitPartial;
}

}  // namespace talver::cli
