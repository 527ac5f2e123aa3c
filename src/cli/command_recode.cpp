// talver recode: the batch of the files tab from a terminal: files, and
// folders searched as the window searches them, each through the guard, the
// journal and the safe rewrite, a line per file and a summary.

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/encoding_names.h"
#include "cli/file_masks.h"
#include "cli/interruption.h"
#include "cli/messages.h"
#include "cli/text_choices.h"
#include "cli/output.h"
#include "cli/settle.h"

#include "encoding/encodings.h"
#include "files/batch/batch_report.h"
#include "files/batch/batch_run.h"
#include "files/journal/journal.h"
#include "files/paths/native_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace talver::cli {

namespace {

const char kRecodeHelp[] =
    "Использование: talver recode -f ИЗ -t В [ПАРАМЕТРЫ] ПУТЬ...\n"
    "\n"
    "Перекодирует файлы на месте из кодировки ИЗ в кодировку В: каждый файл\n"
    "либо перекодирован целиком, либо остаётся байт в байт прежним. Прежнее\n"
    "содержимое сохраняется в журнале, и talver undo возвращает его.\n"
    "\n"
    "  -f, --from=ИЗ         исходная кодировка, или auto: определить у каждого\n"
    "                        файла\n"
    "  -t, --to=В            конечная кодировка\n"
    "  -r, --recursive       в папках искать файлы во всех подпапках; без -r\n"
    "                        папка пропускается\n"
    "      --mask=МАСКА      в папках брать только файлы, имена которых подходят\n"
    "                        под маску (* и ?, регистр букв не важен); масок\n"
    "                        может быть несколько; без них — все файлы\n"
    "      --exclude=МАСКА   в папках не брать файлы, имена которых подходят под\n"
    "                        маску; их может быть несколько. Файлы, названные\n"
    "                        прямо, берутся всегда\n"
    "      --eol=ВИД         концы строк: lf, crlf или keep (как есть, так и по\n"
    "                        умолчанию)\n"
    "      --bom=ВИД         метка порядка байтов в UTF-8: keep (как в исходном,\n"
    "                        по умолчанию), add или remove\n"
    "  -n, --dry-run         только сказать, что будет с каждым файлом; ничего\n"
    "                        не писать\n"
    "      --keep-time       оставить каждому файлу прежнее время изменения\n"
    "      --force           перекодировать и те файлы, которые похожи на другую\n"
    "                        кодировку, уже в конечной или двоичные\n"
    "      --no-undo         не сохранять прежнее содержимое: отменить будет\n"
    "                        нельзя\n"
    "      --names           после содержимого перекодировать и имена этих файлов\n"
    "                        и папок под названными папками, как talver rename;\n"
    "                        имена отменить нельзя, поэтому только вместе с\n"
    "                        --no-undo или --dry-run\n"
    "      --declarations=update|keep\n"
    "                        объявление кодировки в файле (meta charset в HTML,\n"
    "                        пролог XML, @charset в CSS, заголовок .po, charset=\n"
    "                        письма, coding: в первых строках) исправить на В\n"
    "                        (update, так по умолчанию) или оставить (keep)\n"
    "  -q, --quiet           строки только о файлах, которые пропущены или не\n"
    "                        перекодированы, и без итога\n"
    "  -v, --verbose         ещё и строки о файлах, которые не взяты по --exclude\n"
    "  -h, --help            эта справка\n"
    "\n"
    "Для каждого файла — строка: имя, как оно дано (для найденных в папке — путь\n"
    "папки и дальше), и что с ним стало; в конце — итог. Код выхода: 0 — все\n"
    "файлы перекодированы (или уже были такими), 1 — какие-то пропущены или не\n"
    "перекодированы, 2 — ошибка в командной строке.\n";

// The words say that no file has changed, so they belong only to failures met before BatchRun is
// given its first file.
QString NoRoomAdvice() {
    return Tr("; ни один файл не изменён. С --no-undo файлы будут перекодированы без возможности отмены");
}

// Starts with a semicolon because it is added to the end of a message. As a function, it calls Tr
// when the message is made and not during static initialization.
QString HelpHint() { return Tr("; talver recode --help покажет, как"); }


}  // namespace

// Works in stages whose order matters: the options are checked, the files collected, the journal
// opened, the contents rewritten, then the names, and last the journal is closed and the summary
// printed. Mistakes in the command line return kExitUsage before the first stage that can write.
// The listener may be empty; when set, it gets the outcomes that -q hides as well.
int RunRecode(const std::vector<std::string>& args, const OutcomeHeard& heard) {
    ParsedArguments parsed;
    std::string usage;
    if (!ParseArguments(args,
                        {{'f', "from", true}, {'t', "to", true}, {'r', "recursive", false}, {0, "mask", true},
                         {0, "exclude", true}, {0, "eol", true}, {0, "bom", true},
                         {'n', "dry-run", false}, {0, "keep-time", false}, {0, "force", false},
                         {0, "no-undo", false}, {0, "names", false}, {0, "declarations", true},
                         {'q', "quiet", false}, {'v', "verbose", false}, {'h', "help", false}},
                        parsed, usage)) {
        Complain(QString::fromStdString(usage) + HelpHint());
        return kExitUsage;
    }
    if (parsed.has("help")) {
        return PrintText(Tr(kRecodeHelp).toStdString()) ? kExitOk : kExitPartial;
    }
    const Codec* source = nullptr;
    const Codec* target = nullptr;
    // On success target must be set, since it is used below without a test. A source that is still
    // null is no error: it stands for auto and becomes kDetectedSource in the settings.
    if (!EncodingOptions(parsed, "recode", source, target))
        return kExitUsage;
    TextChoices choices;
    QString wrong;
    if (!ParseLayoutOptions(parsed, choices, wrong)) {
        Complain(wrong + HelpHint());
        return kExitUsage;
    }
    if (parsed.operands.empty()) {
        Complain(Tr("нужен хотя бы один файл или папка") + HelpHint());
        return kExitUsage;
    }
    if (parsed.has("quiet") && parsed.has("verbose")) {
        Complain(Tr("-q и -v вместе не бывают") + HelpHint());
        return kExitUsage;
    }
    const bool recursive = parsed.has("recursive"), dryRun = parsed.has("dry-run");
    // Renamed files are no longer where the journal's records name them:
    // names and contents alike could not be taken back.
    const bool names = parsed.has("names");
    if (names && !dryRun && !parsed.has("no-undo")) {
        Complain(QStringLiteral("имена не записываются в журнал отмены, и после переименования talver undo не "
                                "вернёт ни имён, ни содержимого; ни один файл не изменён. Добавьте --no-undo, "
                                "чтобы перекодировать без возможности отмены; --dry-run покажет, что будет"));
        return kExitUsage;
    }
    std::vector<std::filesystem::path> roots;
    // The value is dereferenced only after has() has found the option; without it the declarations
    // are updated.
    const std::string declarations = parsed.has("declarations") ? *parsed.value("declarations") : "update";
    if (declarations != "update" && declarations != "keep") {
        Complain(QStringLiteral("--declarations: update или keep, а не ") + QString::fromLocal8Bit(declarations.c_str()) +
                 HelpHint());
        return kExitUsage;
    }
    const bool quiet = parsed.has("quiet"), verbose = parsed.has("verbose");
    const FileMasks masks(parsed.all("mask"), parsed.all("exclude"));

    // A dry run promises to write nothing, so it leaves this out. It runs before the folders are
    // searched, so that the list of files and the measured sizes are taken after its work.
    if (!dryRun)
        SettleInterruptedRewrites();

    // Every file first, so that the journal's room is known before any is
    // touched.  A folder without -r is a decision of its own.
    OutcomeCounts counts;
    LineOutput out;
    // -q says only what was not done.
    const auto print = [&out, &heard, quiet](const FileOutcome& outcome) {
        // Quiet filters the printed line alone. The counting is done by the callers, so the exit
        // status is the same with and without -q.
        if (!quiet || outcome.fate == FileFate::Skipped || outcome.fate == FileFate::Failed)
            out.Print(OutcomeLine(outcome));
        if (heard)
            heard(outcome);
    };
    std::vector<std::filesystem::path> files;
    for (const std::string& operand : parsed.operands) {
        const std::filesystem::path path(operand);
        // A file named directly goes into the list without a look at the masks, which apply to
        // what is found in folders.
        if (!IsFolderOperand(operand)) {
            files.push_back(path);
            continue;
        }
        if (!recursive) {
            // The folder gets an outcome like a file's, so it appears in the counts as well as in
            // the output. It does not reach roots, so --names leaves the names below it alone.
            FileOutcome skipped;
            skipped.path = path;
            skipped.fate = FileFate::Skipped;
            skipped.planned = dryRun;
            skipped.reason = Tr("это папка; чтобы перекодировать файлы в ней и в её подпапках, добавьте -r");
            counts.Add(skipped);
            print(skipped);
            continue;
        }
        // Remembered for RenameBatchNames, which needs the searched folders as well as the files
        // found in them.
        roots.push_back(path);
        // The first callback collects what the masks let through, the second hears of files left
        // out, with the mask that did it. Those are printed directly and never counted: with ten
        // files found and two excluded, the batch and its summary know of ten.
        FindFiles(
            operand, masks, [&files](const std::filesystem::path& found) { files.push_back(found); },
            [&](const std::filesystem::path& left, const QString& mask) {
                if (verbose)
                    out.Print(DisplayText(left) + Tr(": не взят: подходит под --exclude «%1»").arg(mask));
            });
    }
    // The file standard output goes into (`talver recode -r . > log.txt`)
    // is no part of the batch: rewritten, it would be another file, and the
    // lines after it would go into the old one, unlinked.
    struct stat output;
    // Device and inode are compared, not paths, so the file is recognized under another spelling
    // or through a link. The test for a regular file leaves the list alone when output goes to a
    // terminal or a pipe.
    if (::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode))
        std::erase_if(files, [&](const std::filesystem::path& file) {
            struct stat info;
            // A file that cannot be examined stays in the list, and the batch deals with it and
            // reports the outcome.
            if (::stat(file.c_str(), &info) != 0 || info.st_dev != output.st_dev || info.st_ino != output.st_ino)
                return false;
            FileOutcome kept;
            kept.path = file;
            kept.fate = FileFate::Unchanged;
            kept.planned = dryRun;
            kept.reason = Tr("в этот файл идёт стандартный вывод команды");
            counts.Add(kept);
            print(kept);
            return true;
        });

    const Interruption interruption;
    std::unique_ptr<BatchJournal> journal;
    // The journal pointer stays null in a dry run, with --no-undo and when there is nothing to
    // rewrite. Later steps take null to mean that no old contents are kept.
    if (!dryRun && !parsed.has("no-undo") && !files.empty()) {
        const JournalRoom room = MeasureJournalRoom(OldBytesOf(files));
        // Lines already printed about folders and left out files go out first, so that they stand
        // before a complaint on standard error.
        out.Flush();
        if (!room.fits()) {
            Complain(DescribeJournalRoom(room) + NoRoomAdvice());
            return kExitPartial;
        }
        // An error from opening is put into an otherwise default JournalRoom, so the same function
        // words both kinds of failure. Returning here keeps the advice true, as no file has yet
        // been given to the batch.
        if (const int error = BatchJournal::Open(journal)) {
            JournalRoom failed;
            failed.error = error;
            Complain(DescribeJournalRoom(failed) + NoRoomAdvice());
            return kExitPartial;
        }
    }

    BatchSettings settings;
    // The engine takes encodings as indices, and the distance from the start of kEncodings gives
    // one: a pointer to its third element becomes 2. This holds only while the codecs found by
    // EncodingOptions are elements of that array.
    settings.source = source ? int(source - kEncodings.data()) : kDetectedSource;
    settings.target = int(target - kEncodings.data());
    settings.force = parsed.has("force");
    settings.keepModified = parsed.has("keep-time");
    settings.dryRun = dryRun;
    settings.declarations = declarations == "update";
    settings.layout = choices.layout;
    // The batch borrows the journal, and the unique_ptr keeps owning it, so it has to outlive the
    // run.
    settings.journal = journal.get();
    {
        // The inner block ends the life of run before the journal is finished and the counts are
        // read. The callback holds references to locals declared above, which therefore outlive
        // it.
        BatchRun run(settings, [&counts, &print](const FileOutcome& outcome) {
            counts.Add(outcome);
            print(outcome);
        });
        for (const std::filesystem::path& file : files) {
            // A requested stop keeps further files from being added, but Finish is still called,
            // so a stopped batch ends by the same path as a full one.
            if (interruption.requested())
                break;
            run.Add(file);
        }
        run.Finish();
    }
    NameTally renamed;
    // Names come after contents because the batch opens files by the paths collected above, and a
    // renamed file would no longer be found there. A stop during the contents skips the names
    // altogether.
    if (names && !interruption.requested())
        renamed = RenameBatchNames(files, roots, settings.source, settings.target, dryRun, out,
                                   [&interruption] { return interruption.requested(); });
    QString summary = SummaryText(counts, dryRun);
    if (names) {
        // The number of renamed names is given even when it is zero, the refused ones only when
        // there are some. Three renamed and one refused add "; имён переименовано: 3, не
        // переименовано: 1".
        summary += (dryRun ? QStringLiteral("; имён будет переименовано: %1") : QStringLiteral("; имён переименовано: %1"))
                       .arg(renamed.renamed);
        if (renamed.refused > 0)
            summary += (dryRun ? QStringLiteral(", не будет переименовано: %1") : QStringLiteral(", не переименовано: %1"))
                           .arg(renamed.refused);
    }
    // Never true together with --names, which was accepted above only with --no-undo or --dry-run,
    // and both leave the journal null. So the advice to run undo is not given after a renaming.
    if (journal) {
        if (journal->kept() > 0)
            summary += Tr(". Вернуть всё как было: talver undo");
        if (journal->Finish() != 0) {
            out.Flush();
            Complain(Tr("журнал для отмены не удалось записать на диск до конца"));
        }
    }
    // Quiet drops the summary but not the flush, so a failure to write the remaining lines still
    // reaches the exit status.
    const bool printed = (quiet || out.Print(summary)) && out.Flush();
    // Placed after the journal is finished and the output flushed, so that neither depends on what
    // a requested stop does here.
    interruption.EndIfRequested();
    // All three conditions must hold for kExitOk: if the contents all succeed but one name is
    // refused, the status is kExitPartial. In a dry run, a name that would be refused counts the
    // same way.
    return printed && counts.complete() && renamed.refused == 0 ? kExitOk : kExitPartial;
}

}  // namespace talver::cli
