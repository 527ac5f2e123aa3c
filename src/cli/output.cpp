#include "cli/output.h"

#include "cli/messages.h"

#include "files/failure/failure_text.h"
#include "files/paths/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace talver::cli {

void HoldClosedStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number: this one, as the ones below it are open.
        const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

QString StreamReason(int error) {
    switch (error) {
    case EBADF: return Tr("он закрыт");
    case EPIPE: return Tr("читавшая его программа закрыла канал");
    default: return Reason(error);
    }
}

void ComplainOutput(int error) { Complain(Tr("не удалось записать в стандартный вывод: ") + StreamReason(error)); }

bool PrintText(std::string_view text) {
    if (const int error = WriteAll(STDOUT_FILENO, text)) {
        ComplainOutput(error);
        return false;
    }
    return true;
}

bool PrintLine(const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    return PrintText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

namespace {

constexpr qsizetype kPendingBytes = 64 << 10;

// A line about a file, as a terminal shows it and a script splits it: a
// control character of the file's name (a line feed, an escape sequence
// that would recolour or retitle the terminal) is written as \xHH.
bool IsControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

QString Printable(const QString& line) {
    const auto first = std::find_if(line.begin(), line.end(), IsControl);
    if (first == line.end())
        return line;  // nearly every line: shared, not copied character by character
    QString shown = line.first(first - line.begin());
    shown.reserve(line.size() + 8);
    for (auto c = first; c != line.end(); ++c) {
        if (IsControl(*c))
            shown += QStringLiteral("\\x") + Hex(c->unicode(), 2);
        else
            shown += *c;
    }
    return shown;
}

}  // namespace

LineOutput::LineOutput() : eachLine_(::isatty(STDOUT_FILENO) == 1) {}

LineOutput::~LineOutput() { Flush(); }

bool LineOutput::Print(const QString& line) {
    if (refused_)
        return false;
    pending_ += Printable(line).toUtf8();
    pending_ += '\n';
    return eachLine_ || pending_.size() >= kPendingBytes ? Flush() : true;
}

bool LineOutput::Flush() {
    if (!refused_ && !pending_.isEmpty())
        refused_ = !PrintText(std::string_view(pending_.constData(), std::size_t(pending_.size())));
    pending_.clear();
    return !refused_;
}

void Complain(const QString& line) {
    const QByteArray bytes = (QStringLiteral("talver: ") + Printable(line) + u'\n').toUtf8();
    (void)WriteAll(STDERR_FILENO, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace talver::cli
