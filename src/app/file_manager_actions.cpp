/*
 * Runs the command line's recode and undo inside this process and turns the result into text for a
 * notification. RecodeToUtf8 and UndoLastRecode gather outcomes through a callback while
 * CapturedComplaints holds standard error, and ActionResult later works out its texts and the need
 * for a report from what they stored. The redirection covers the whole process, so anything
 * another thread writes to standard error meanwhile lands in the capture too.
 */
#include "app/file_manager_actions.h"

#include "cli/commands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QStringList>

namespace talver {

namespace {

// Standard error goes into memory while the command runs, and to where it
// went before when it is over, so that the notification can say what the
// command said (no room for the journal, nothing to undo) and a terminal
// still reads it.
class CapturedComplaints {
public:
    CapturedComplaints() {
        saved_ = ::dup(STDERR_FILENO);
        memory_ = ::memfd_create("talver-complaints", MFD_CLOEXEC);
        // If a step fails, standard error stays where it was: the command still prints there, and
        // Finish returns an empty string.
        if (saved_ < 0 || memory_ < 0 || ::dup2(memory_, STDERR_FILENO) < 0) {
            release();
            saved_ = memory_ = -1;
        }
    }
    ~CapturedComplaints() { release(); }
    CapturedComplaints(const CapturedComplaints&) = delete;
    CapturedComplaints& operator=(const CapturedComplaints&) = delete;

    QString Finish() {
        if (memory_ < 0)
            return {};
        ::dup2(saved_, STDERR_FILENO);
        QByteArray said;
        char buffer[4096];
        // pread is given its own offset, the number of bytes read so far. The file's shared
        // position stands at the end after the command's writes, so a plain read would find
        // nothing.
        for (ssize_t got; (got = ::pread(memory_, buffer, sizeof buffer, said.size())) > 0;)
            said.append(buffer, got);
        release();
        // With -1 in both fields the destructor closes nothing. Otherwise it could close a number
        // the system has since given to another file.
        saved_ = memory_ = -1;
        // write may take only part of the text, so the loop goes on from where it stopped. An
        // error ends only this copy; the text is still returned.
        for (qsizetype written = 0; written < said.size();) {
            const ssize_t wrote = ::write(STDERR_FILENO, said.constData() + written, std::size_t(said.size() - written));
            if (wrote <= 0)
                break;
            written += wrote;
        }
        QStringList lines;
        for (QString line : QString::fromUtf8(said).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The prefix is 8 characters long, the space included.
            if (line.startsWith(QLatin1String("talver: ")))
                line.remove(0, 8);
            lines << line;
        }
        return lines.join(QLatin1Char('\n'));
    }

private:
    void release() {
        if (memory_ >= 0)
            ::close(memory_);
        if (saved_ >= 0)
            ::close(saved_);
    }
    int saved_ = -1;
    int memory_ = -1;
};

QString Capitalized(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

}  // namespace

bool ActionResult::needsReport() const {
    for (const FileOutcome& outcome : outcomes)
        if (outcome.fate == FileFate::Skipped || outcome.fate == FileFate::Failed ||
            outcome.fate == FileFate::LeftAlone)
            return true;
    return false;
}

QString ActionResult::summary() const {
    return isUndo ? QStringLiteral("Отмена перекодировки") : QStringLiteral("Перекодировка в UTF-8");
}

QString ActionResult::body() const {
    OutcomeCounts counts;
    for (const FileOutcome& outcome : outcomes)
        counts.Add(outcome);
    QStringList lines;
    if (!outcomes.empty())
        lines << SummaryText(counts) + QLatin1Char('.');
    // The journal holds the old bytes of every file re-encoded, unless the
    // command said it could not keep them.
    if (!isUndo && counts.recoded > 0 && complaints.isEmpty())
        lines << QStringLiteral("Вернуть всё как было: talver undo или «Отменить перекодировку» в окне Тальвер.");
    if (!complaints.isEmpty())
        lines << Capitalized(complaints);
    if (needsReport())
        lines << QStringLiteral("Что стало с каждым файлом, показывает отчёт в окне Тальвер.");
    return lines.join(QLatin1Char('\n'));
}

ActionResult RecodeToUtf8(const std::vector<std::filesystem::path>& paths) {
    ActionResult result;
    // The "--" ends the options, so that a path beginning with a dash is taken as a file.
    std::vector<std::string> args{"-f", "auto", "-t", "utf8", "--"};
    for (const std::filesystem::path& path : paths)
        args.push_back(path.native());
    CapturedComplaints complaints;
    result.status = cli::RunRecode(args, [&result](const FileOutcome& outcome) { result.outcomes.push_back(outcome); });
    // Called once the command has returned, so that its last messages are in the text.
    result.complaints = complaints.Finish();
    return result;
}

ActionResult UndoLastRecode() {
    ActionResult result;
    result.isUndo = true;
    CapturedComplaints complaints;
    result.status = cli::RunUndo({}, [&result](const FileOutcome& outcome) { result.outcomes.push_back(outcome); });
    result.complaints = complaints.Finish();
    return result;
}

}  // namespace talver
