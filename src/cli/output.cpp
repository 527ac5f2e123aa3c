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

void Complain(const QString& line) {
    const QByteArray bytes = (QStringLiteral("talver: ") + line + u'\n').toUtf8();
    WriteAll(STDERR_FILENO, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace talver::cli
