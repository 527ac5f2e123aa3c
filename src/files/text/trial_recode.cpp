/*
 * Runs a whole recoding without writing anything, to learn whether it would succeed and whether it
 * would change the file. The bytes read and the bytes produced are hashed and counted as they
 * pass, so neither version is held whole in memory. A byte or character that cannot be converted
 * ends the trial with the exception Recoding raises, and no outcome is returned.
 */
#include "files/text/trial_recode.h"

#include "encoding/encodings.h"
#include "files/failure/failure_text.h"
#include "files/paths/located_path.h"
#include "files/text/recoding.h"
#include "files/text/stream_failure.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace talver {

TrialOutcome TrialRecode(const std::filesystem::path& path, const Codec& from, const Codec& to, TextLayout layout) {
    OpenedFile file;
    if (const int error = OpenFile(path, file))
        RaiseNotReadable(path, error);
    return TrialRecode(file, from, to, layout);
}

TrialOutcome TrialRecode(const OpenedFile& file, const Codec& from, const Codec& to, TextLayout layout) {
    const std::filesystem::path& path = file.path;
    const Location& where = file.where;
    const struct stat& info = file.info;
    Recoding recoding(from, to, from.name.toString(), to.name.toString(), QStringLiteral("В файле ") + Quoted(path),
                      layout);
    QCryptographicHash oldHash(QCryptographicHash::Sha256), newHash(QCryptographicHash::Sha256);
    TrialOutcome outcome;
    // The piece is consumed within the call, since its view points into buffers that Recoding
    // reuses.
    const Conversion::Put put = [&](std::string_view piece) {
        newHash.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
        outcome.newSize += piece.size();
    };
    std::vector<char> buffer(std::size_t(1) << 20);
    recoding.Start();
    for (;;) {
        // The count of bytes read so far doubles as the offset, and pread leaves the descriptor's
        // own position where it was.
        const ssize_t got = ::pread(file.fd.get(), buffer.data(), buffer.size(), off_t(outcome.oldSize));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RaiseNotReadable(path, errno);
        if (got == 0)
            break;
        const std::string_view piece(buffer.data(), std::size_t(got));
        oldHash.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
        outcome.oldSize += piece.size();
        recoding.Feed(piece, put);
    }
    // Needed before comparing: Recoding may still hold back bytes, such as the beginning of a very
    // short UTF-8 text.
    recoding.Finish(put);
    // Equal sizes alone prove nothing: one single-byte charset to another keeps the length while
    // changing letters. Different sizes settle it without comparing hashes.
    outcome.unchanged = outcome.oldSize == outcome.newSize && oldHash.result() == newHash.result();
    if (!outcome.unchanged) {
        // As the rewrite refuses: a file without a write bit was made
        // read-only on purpose.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            RaiseNotWritten(path, EACCES);
        // Asks with the effective user's rights. The mode test above stays separate because root
        // passes this one even for mode 0444.
        if (::faccessat(where.folder.get(), where.name.c_str(), W_OK, AT_EACCESS) != 0)
            RaiseNotWritten(path, errno);
    }
    return outcome;
}

}  // namespace talver
