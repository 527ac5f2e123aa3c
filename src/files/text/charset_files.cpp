/*
 * Loads, saves and re-encodes text files, turning failures into Error exceptions that name the
 * file or the charset. LoadTextFile and SaveTextFile go through one TextStream, which is closed
 * and released on success and in the handler alike. The re-encoding calls build a Recoding and
 * hand it to the rewrite code, which reads the file and puts the result in place. PrepareRecode
 * wraps it in a WatchedConversion for progress and stopping, and leaves Commit to its caller;
 * RecodeFileInPlace does both steps.
 */
#include "files/text/charset_files.h"

#include "encoding/codec.h"
#include "encoding/error.h"
#include "files/failure/failure_text.h"
#include "files/rewrite/file_rewrite.h"
#include "files/paths/located_path.h"
#include "files/text/recoding.h"
#include "files/text/stream_failure.h"
#include "files/text/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace talver {
namespace fs = std::filesystem;
namespace {

// Number and source must both match, so that an Error from elsewhere keeps its own description.
bool IsCharsetRefusal(const Error& error) {
    return error.number() == kCharsetRefused && error.source() == QStringView(kTextStreamSource);
}

// `which` brings its own trailing space: "исходную " gives "Не удалось выставить исходную
// кодировку 'X'", and an empty one leaves no double space.
QString CharsetFailure(const QString& which, const QString& charset) {
    return QStringLiteral("Не удалось выставить ") + which + QStringLiteral("кодировку '") + charset +
           QStringLiteral("'");
}

// Closing first and releasing after, as the failure path of every call does;
// a stream made but never opened closes without a failure.
void CloseAndRelease(std::optional<TextStream>& stream) {
    if (!stream)
        return;
    stream->Close();
    stream.reset();
}

// The one stream of LoadTextFile and SaveTextFile, read-write in `charset`.
void OpenIn(std::optional<TextStream>& stream, const QString& charset) {
    // Built in the caller's optional, so that when a later step throws, the caller's handler still
    // has the stream to close.
    stream.emplace();
    stream->SetMode(StreamMode::ReadWrite);
    stream->Open();
    stream->SetCharset(charset);
}

// The failure path of the one-stream calls, from inside their handler.
[[noreturn]] void RaiseAgain(Error& error, const QString& charset, std::optional<TextStream>& stream) {
    // `error` refers to the exception in flight, so the new description travels with the bare
    // `throw` below. Outside a handler that `throw` would end the program.
    if (IsCharsetRefusal(error))
        error.setDescription(CharsetFailure(QString(), charset));
    CloseAndRelease(stream);
    throw;
}

// A conversion that tells how far the first reading has come and ends it
// where a stop is requested.  Only the first: a second pass writes the
// file's place itself (in place), which is no place to stop.
class WatchedConversion final : public Conversion {
public:
    // Keeps references only: the conversion, the watch and the path must outlive this object.
    WatchedConversion(Conversion& inner, const RecodeWatch& watch, const fs::path& path)
        : inner_(inner), watch_(watch), path_(path) {}

    void Start() override {
        ++passes_;
        read_ = 0;
        inner_.Start();
    }

    void Feed(std::string_view piece, const Put& put) override {
        if (passes_ == 1) {
            // With pieces of 100 and 50 bytes, the stop is looked at only before the second, when
            // read_ is 100; progress hears 100, then 150. A file that comes in one piece is never
            // interrupted.
            if (read_ != 0 && watch_.stop.stop_requested())
                throw Error(kInterrupted, QStringLiteral("talver"),
                            QStringLiteral("Перекодировка файла ") + Quoted(path_) +
                                QStringLiteral(" прервана, файл остался как был"),
                            QStringLiteral("перекодировка прервана посреди файла, он остался как был"));
            read_ += piece.size();
        }
        inner_.Feed(piece, put);
        if (passes_ == 1 && watch_.progress)
            watch_.progress(read_);
    }

    void Finish(const Put& put) override { inner_.Finish(put); }

private:
    Conversion& inner_;
    const RecodeWatch& watch_;
    const fs::path& path_;
    int passes_ = 0;
    std::uint64_t read_ = 0;
};

}  // namespace

QString LoadTextFile(const fs::path& path, const QString& charset) {
    std::optional<TextStream> stream;
    try {
        OpenIn(stream, charset);
        stream->LoadFromFile(path);
        stream->SetPosition(0);
        QString text = stream->ReadText(TextStream::kAll);
        CloseAndRelease(stream);
        return text;
    } catch (Error& error) {
        RaiseAgain(error, charset, stream);
    }
}

bool SaveTextFile(const QString& text, const QString& charset, const fs::path& path) {
    std::optional<TextStream> stream;
    try {
        OpenIn(stream, charset);
        stream->WriteText(text, WriteOption::Chars);
        stream->SetPosition(0);
        stream->SaveToFile(path, SaveOption::CreateOverWrite);
        CloseAndRelease(stream);
        return true;
    } catch (Error& error) {
        RaiseAgain(error, charset, stream);
    }
}

bool RecodeFile(const fs::path& path, const QString& sourceCharset, const QString& targetCharset,
                const fs::path& outputPath) {
    // Both charsets are looked up before any file is touched, the source first, so that is the one
    // reported when both are unknown.
    const Codec* from = CodecForCharset(sourceCharset);
    if (!from)
        RaiseStreamFailure(kCharsetRefused, CharsetFailure(QStringLiteral("исходную "), sourceCharset));
    const Codec* to = CodecForCharset(targetCharset);
    if (!to)
        RaiseStreamFailure(kCharsetRefused, CharsetFailure(QStringLiteral("конечную "), targetCharset));
    Recoding recoding(*from, *to, sourceCharset, targetCharset, QStringLiteral("В файле ") + Quoted(path));
    if (outputPath.empty()) {
        RaiseIfFailed(path, RewriteFile(path, recoding, RewriteInput::OwnContent));
        return true;
    }
    Location where;
    UniqueFd input;
    struct stat info;
    if (const int error = Locate(path, LinkRule::Owner, where))
        RaiseNotReadable(path, error);
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Such files are refused just below.
    if (const int error = OpenAt(where, O_RDONLY | O_NOCTTY | O_NONBLOCK, input))
        RaiseNotReadable(path, error);
    // Asked of the open descriptor and not of the path, so the file judged is the very one that is
    // read.
    if (::fstat(input.get(), &info) != 0)
        RaiseNotReadable(path, errno);
    if (!S_ISREG(info.st_mode))
        RaiseNotReadable(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    const RewriteOutcome outcome = RewriteFile(outputPath, recoding, RewriteInput::OtherFile, input.get());
    // `reading` tells which side failed: the message names the input for a read failure and the
    // output for the rest.
    if (outcome.error && outcome.reading)
        RaiseNotReadable(path, outcome.error);
    if (outcome.error)
        RaiseNotWritten(outputPath, outcome.error);
    return true;
}

PreparedRewrite PrepareRecode(const fs::path& path, const Codec& from, const Codec& to, const RecodeOptions& options,
                              const RecodeWatch& watch) {
    Recoding recoding(from, to, from.name.toString(), to.name.toString(), QStringLiteral("В файле ") + Quoted(path),
                      options.layout);
    if (options.declarations)
        recoding.UpdateDeclarations(path.filename().native());
    // `recoding` and `watched` are locals, so the conversion must be over when PrepareRewrite
    // returns. The PreparedRewrite handed to the caller outlives them both.
    WatchedConversion watched(recoding, watch, path);
    RewriteOptions rewrite;
    rewrite.keepModified = options.keepModified;
    rewrite.keeper = options.keeper;
    PreparedRewrite prepared = PrepareRewrite(path, watched, RewriteInput::OwnContent, -1, rewrite);
    // Raises before `declared` is filled, so after a failure the caller's pair is as it was.
    RaiseIfFailed(path, prepared.outcome());
    if (options.declared)
        *options.declared = {recoding.declaredBefore(), recoding.declaredAfter()};
    return prepared;
}

PreparedRewrite PrepareRecode(OpenedFile file, const Codec& from, const Codec& to, const RecodeOptions& options,
                              const RecodeWatch& watch) {
    // A copy, because `file` is moved into PrepareRewrite below, while the watched conversion and
    // RaiseIfFailed still need the path.
    const fs::path path = file.path;
    Recoding recoding(from, to, from.name.toString(), to.name.toString(), QStringLiteral("В файле ") + Quoted(path),
                      options.layout);
    if (options.declarations)
        recoding.UpdateDeclarations(path.filename().native());
    WatchedConversion watched(recoding, watch, path);
    RewriteOptions rewrite;
    rewrite.keepModified = options.keepModified;
    rewrite.keeper = options.keeper;
    PreparedRewrite prepared = PrepareRewrite(std::move(file), watched, RewriteInput::OwnContent, -1, rewrite);
    RaiseIfFailed(path, prepared.outcome());
    if (options.declared)
        *options.declared = {recoding.declaredBefore(), recoding.declaredAfter()};
    return prepared;
}

RewriteOutcome RecodeFileInPlace(const fs::path& path, const Codec& from, const Codec& to,
                                 const RecodeOptions& options) {
    // No watch is passed: the default stop token never reports a stop and the empty progress
    // function is not called.
    PreparedRewrite prepared = PrepareRecode(path, from, to, options);
    const RewriteOutcome outcome = prepared.Commit(false);
    RaiseIfFailed(path, outcome);
    return outcome;
}

// Returns normally only when `error` is 0. A failure while writing also passes on keptCopy.
void RaiseIfFailed(const fs::path& path, const RewriteOutcome& outcome) {
    if (outcome.error && outcome.reading)
        RaiseNotReadable(path, outcome.error);
    if (outcome.error)
        RaiseNotWritten(path, outcome.error, outcome.keptCopy);
}

}  // namespace talver
