// talver rename: file and folder names re-encoded in place, each folder's
// names judged together, a line per name that changes or cannot, and a
// summary, with the exit statuses of recode.

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/encoding_names.h"
#include "cli/interruption.h"
#include "cli/output.h"

#include "encoding/encodings.h"
#include "files/names/batch_names.h"
#include "files/names/name_rename.h"

namespace talver::cli {

namespace {

const char kRenameHelp[] =
    "Использование: talver rename -f ИЗ -t В [-r] [--dry-run] [--no-undo] ПУТЬ...\n"
    "\n"
    "Перекодирует имена файлов и папок из кодировки ИЗ в кодировку В: имя каждого\n"
    "названного файла или папки, а с -r и все имена в папках и их подпапках (сначала\n"
    "то, что внутри папки, потом сама папка). С -f auto кодировка определяется по\n"
    "всем именам папки вместе; имена в UTF-8, прочитанном как Windows-1251 или CP866\n"
    "и снова записанном в UTF-8, тоже исправляются. Имя, которое уже есть в папке,\n"
    "которое получили бы два файла сразу или которое стало бы длиннее, чем допускает\n"
    "файловая система, не меняется: строка говорит почему. Имена, которым ничего не\n"
    "нужно, остаются как есть.\n"
    "\n"
    "  -f, --from=ИЗ     исходная кодировка имён, или auto: определить\n"
    "  -t, --to=В        конечная кодировка имён\n"
    "  -r, --recursive   и все имена в папках и их подпапках\n"
    "  -n, --dry-run     только сказать, что будет с каждым именем; ничего не менять\n"
    "      --no-undo     переименовать, хотя отменить это будет нельзя (talver undo\n"
    "                    переименований не возвращает); без него — только --dry-run\n"
    "  -h, --help        эта справка\n"
    "\n"
    "Для каждого имени, которое меняется или не может измениться, — строка:\n"
    "«старое → новое» или причина; в конце — итог. Код выхода: 0 — все имена\n"
    "исправлены (или уже были такими), 1 — какие-то не переименованы, 2 — ошибка\n"
    "в командной строке.\n";

const QString kHelpHint = QStringLiteral("; talver rename --help покажет, как");

QString Spelled(const std::string& path) { return NameBytesText(path); }

// Tells how the old name was understood, which is the reason for the new one. A detected legacy
// encoding comes with its confidence, as in "похоже на CP866, уверенность 90 %", while one given
// by the user is just named. For double encoding the number of layers is added only above one: two
// layers add " (2 раза)".
QString ReadingText(const NameReading& reading, bool planned) {
    // A negative source names no encoding, and the test keeps it from being used as an index.
    const QString source = reading.source >= 0 ? kEncodings[std::size_t(reading.source)].name.toString() : QString();
    QString how;
    if (reading.kind == NameKind::DoubleEncoded)
        how = QStringLiteral("UTF-8, прочитанный как %1%2").arg(source, reading.layers > 1
                                                                              ? QStringLiteral(" (%1 раза)").arg(reading.layers)
                                                                              : QString());
    else if (reading.kind == NameKind::Legacy)
        how = reading.detected
                  ? QStringLiteral("похоже на %1, уверенность %2 %").arg(source).arg(reading.confidence)
                  : QStringLiteral("из %1").arg(source);
    else
        how = QStringLiteral("из UTF-8");
    return planned ? QStringLiteral("будет переименован; ") + how : how;
}

// The fate Renamed also covers a name that a dry run would change; the planned flag chooses the
// wording. The new path is read only for that fate, otherwise the line gives the reason from the
// plan.
QString OutcomeLineOf(const RenameOutcome& outcome) {
    if (outcome.plan.fate == NameFate::Renamed)
        return Spelled(outcome.oldPath) + QStringLiteral(" → ") + Spelled(outcome.newPath) + QStringLiteral(" (") +
               ReadingText(outcome.plan.reading, outcome.planned) + u')';
    return Spelled(outcome.oldPath) +
           (outcome.planned ? QStringLiteral(": не будет переименован: ") : QStringLiteral(": не переименован: ")) +
           outcome.plan.reason;
}

}  // namespace

// The names stage of recode --names, run once the contents are done. The paths to rename come from
// the batch's own files and searched folders, so files that the masks left out are not in the list
// handed over. Lines go to the caller's output, and the caller puts the returned numbers into its
// summary and exit status.
NameTally RenameBatchNames(const std::vector<std::filesystem::path>& files,
                           const std::vector<std::filesystem::path>& roots, int source, int target, bool dryRun,
                           LineOutput& out, const std::function<bool()>& stop) {
    const std::vector<std::string> operands = BatchNameOperands(files, roots);
    RenameSettings settings;
    settings.source = source;
    settings.target = target;
    settings.dryRun = dryRun;
    NameTally tally;
    // Every outcome whose fate is not Renamed counts as refused. Names that need no change are
    // counted separately, through the last argument.
    RenamePaths(
        operands, settings,
        [&](const RenameOutcome& outcome) {
            (outcome.plan.fate == NameFate::Renamed ? tally.renamed : tally.refused) += 1;
            out.Print(OutcomeLineOf(outcome));
        },
        stop, tally.unchanged);
    return tally;
}

// Checks the whole command line before the first name is touched, then lets RenamePaths do the
// work and report through the callback. Unlike recode it opens no journal, which is why a real run
// demands --no-undo.
int RunRename(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    std::string usage;
    if (!ParseArguments(args,
                        {{'f', "from", true}, {'t', "to", true}, {'r', "recursive", false}, {'n', "dry-run", false},
                         {0, "no-undo", false}, {'h', "help", false}},
                        parsed, usage)) {
        Complain(QString::fromStdString(usage) + kHelpHint);
        return kExitUsage;
    }
    // Answered before the encodings are checked, so --help works without -f and -t.
    if (parsed.has("help"))
        return PrintText(kRenameHelp) ? kExitOk : kExitPartial;
    const Codec* source = nullptr;
    const Codec* target = nullptr;
    if (!EncodingOptions(parsed, "rename", source, target))
        return kExitUsage;
    if (parsed.operands.empty()) {
        Complain(QStringLiteral("нужен хотя бы один файл или папка") + kHelpHint);
        return kExitUsage;
    }
    const bool dryRun = parsed.has("dry-run");
    // The undo journal keeps old bytes of files, not old names: a rename
    // that could not be taken back is made only when asked for as such.
    if (!dryRun && !parsed.has("no-undo")) {
        Complain(QStringLiteral("переименования не записываются в журнал отмены, и talver undo их не вернёт; "
                                "ни одно имя не изменено. Чтобы переименовать без возможности отмены, добавьте "
                                "--no-undo; --dry-run покажет, что будет"));
        return kExitUsage;
    }

    RenameSettings settings;
    // Null means that the encoding is to be detected, passed on as -1. Otherwise the index is the
    // codec's distance from the start of kEncodings, so the pointer must lead into that array.
    settings.source = source ? int(source - kEncodings.data()) : -1;
    settings.target = int(target - kEncodings.data());
    settings.recursive = parsed.has("recursive");
    settings.dryRun = dryRun;

    // Made before the renaming starts, since the stop callback below asks it. After a stop the
    // summary still follows, with the names handled until then.
    const Interruption interruption;
    LineOutput out;
    int renamed = 0, refused = 0, unchanged = 0;
    RenamePaths(
        parsed.operands, settings,
        [&](const RenameOutcome& outcome) {
            (outcome.plan.fate == NameFate::Renamed ? renamed : refused) += 1;
            out.Print(OutcomeLineOf(outcome));
        },
        [&interruption] { return interruption.requested(); }, unchanged);

    // The last two parts appear only when their numbers are above zero. With 3 renamed, 1 refused
    // and 5 unchanged a real run says "Переименовано: 3, не переименовано: 1, имён без изменений:
    // 5."
    QString summary = (dryRun ? QStringLiteral("Будет переименовано: %1") : QStringLiteral("Переименовано: %1")).arg(renamed);
    if (refused > 0)
        summary += (dryRun ? QStringLiteral(", не будет переименовано: %1") : QStringLiteral(", не переименовано: %1"))
                       .arg(refused);
    if (unchanged > 0)
        summary += QStringLiteral(", имён без изменений: %1").arg(unchanged);
    summary += u'.';
    // Left out of a dry run and when nothing was renamed, as there would be nothing to take back.
    if (!dryRun && renamed > 0)
        summary += QStringLiteral(" Отменить переименование нельзя: talver undo его не вернёт.");
    const bool printed = out.Print(summary) && out.Flush();
    interruption.EndIfRequested();
    // Unchanged names do not spoil the status, but a refused one does, in a dry run too. Output
    // that could not be written also gives kExitPartial, even if the names were all changed.
    return printed && refused == 0 ? kExitOk : kExitPartial;
}

}  // namespace talver::cli
