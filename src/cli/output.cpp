#include "cli/output.h"

#include <unistd.h>

#include <cerrno>

namespace talver::cli {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes.remove_prefix(std::size_t(wrote));
    }
    return true;
}

bool PrintLine(const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    return WriteAll(STDOUT_FILENO, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

namespace {
constexpr qsizetype kPendingBytes = 64 << 10;
}

LineOutput::LineOutput() : eachLine_(::isatty(STDOUT_FILENO) == 1) {}

LineOutput::~LineOutput() { Flush(); }

bool LineOutput::Print(const QString& line) {
    pending_ += line.toUtf8();
    pending_ += '\n';
    return eachLine_ || pending_.size() >= kPendingBytes ? Flush() : true;
}

bool LineOutput::Flush() {
    const bool written = WriteAll(STDOUT_FILENO, std::string_view(pending_.constData(), std::size_t(pending_.size())));
    pending_.clear();
    return written;
}

void Complain(const QString& line) {
    const QByteArray bytes = (QStringLiteral("talver: ") + line + u'\n').toUtf8();
    WriteAll(STDERR_FILENO, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace talver::cli
