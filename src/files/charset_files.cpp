#include "files/charset_files.h"

#include "encoding/codec.h"
#include "encoding/error.h"
#include "files/failure_text.h"
#include "files/file_rewrite.h"
#include "files/located_path.h"
#include "files/stream_failure.h"
#include "files/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <optional>

namespace talver {
namespace fs = std::filesystem;
namespace {

bool IsCharsetRefusal(const Error& error) {
    return error.number() == kCharsetRefused && error.source() == QStringView(kTextStreamSource);
}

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

// The failure path of the one-stream calls, from inside their handler.
[[noreturn]] void RaiseAgain(Error& error, const QString& charset, std::optional<TextStream>& stream) {
    if (IsCharsetRefusal(error))
        error.setDescription(CharsetFailure(QString(), charset));
    CloseAndRelease(stream);
    throw;
}

// A file larger than kMaxFileSize is refused before it is read: the
// recoding holds it whole.
void RefuseTooLarge(const fs::path& path) {
    Location where;
    struct stat info;
    if (Locate(path, LinkRule::Owner, where) == 0 && StatOf(where, info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size > kMaxFileSize)
        RaiseStreamFailure(kFileTooLarge, QStringLiteral("Файл ") + Quoted(path) +
                                              QStringLiteral(" слишком велик: можно не больше 1 ГиБ (1073741824 байт)"));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The strict recoding of a whole file.  A UTF-8 byte-order mark is not
// text: it is dropped for a single-byte target and kept for a UTF-8 one, so
// that a UTF-8 to UTF-8 pass changes nothing, however many marks the text
// begins with.
class Recoding final : public Conversion {
public:
    Recoding(const Codec& from, const Codec& to, QString fromName, QString toName, QString where)
        : from_(from), to_(to), fromName_(std::move(fromName)), toName_(std::move(toName)), where_(std::move(where)) {}

    void Start() override { content_.clear(); }

    void Feed(std::string_view piece, const Emit&) override {
        if (content_.size() + qsizetype(piece.size()) > kMaxFileSize)
            RaiseStreamFailure(kFileTooLarge, where_.mid(8) + QStringLiteral(" слишком велик"));
        try {
            content_.append(piece.data(), qsizetype(piece.size()));
        } catch (const std::bad_alloc&) {
            RaiseOutOfMemory();
        }
    }

    void Finish(const Emit& put) override {
        std::string_view bytes(content_.constData(), std::size_t(content_.size()));
        std::size_t start = 0;
        if (from_.isUtf8() && bytes.substr(0, 3) == kByteOrderMark) {
            start = 3;
            if (to_.isUtf8())
                put(kByteOrderMark);
        }
        bytes.remove_prefix(start);
        QByteArray converted;
        try {
            const ConversionResult result = Transcode(from_, to_, bytes, converted, ErrorPolicy::Strict);
            if (result.status == ConversionStatus::Malformed)
                RaiseMalformed(where_, static_cast<unsigned char>(bytes[result.errorOffset]), start + result.errorOffset,
                               fromName_);
            if (result.status == ConversionStatus::Unmappable)
                RaiseUnmappable(where_, result.character, start + result.errorOffset, toName_);
        } catch (const std::bad_alloc&) {
            RaiseOutOfMemory();
        }
        content_ = QByteArray();
        put(std::string_view(converted.constData(), std::size_t(converted.size())));
    }

private:
    [[noreturn]] static void RaiseOutOfMemory() {
        RaiseStreamFailure(kOutOfMemory, QStringLiteral("Недостаточно памяти, чтобы удержать содержимое файла целиком"));
    }

    const Codec& from_;
    const Codec& to_;
    QString fromName_, toName_, where_;
    QByteArray content_;
};

}  // namespace

QString LoadTextFile(const fs::path& path, const QString& charset) {
    std::optional<TextStream> stream;
    try {
        stream.emplace();
        stream->SetMode(StreamMode::ReadWrite);
        stream->Open();
        stream->SetCharset(charset);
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
        stream.emplace();
        stream->SetMode(StreamMode::ReadWrite);
        stream->Open();
        stream->SetCharset(charset);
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
    const Codec* from = CodecForCharset(sourceCharset);
    if (!from)
        RaiseStreamFailure(kCharsetRefused, CharsetFailure(QStringLiteral("исходную "), sourceCharset));
    const Codec* to = CodecForCharset(targetCharset);
    if (!to)
        RaiseStreamFailure(kCharsetRefused, CharsetFailure(QStringLiteral("конечную "), targetCharset));
    RefuseTooLarge(path);
    Recoding recoding(*from, *to, sourceCharset, targetCharset, QStringLiteral("В файле ") + Quoted(path));
    if (outputPath.empty()) {
        const RewriteOutcome outcome = RewriteFile(path, recoding, RewriteInput::OwnContent);
        if (outcome.error && outcome.reading)
            RaiseNotReadable(path, outcome.error);
        if (outcome.error)
            RaiseNotWritten(path, outcome.error);
        return true;
    }
    Location where;
    UniqueFd input;
    struct stat info;
    if (const int error = Locate(path, LinkRule::Owner, where))
        RaiseNotReadable(path, error);
    if (const int error = OpenAt(where, O_RDONLY | O_NOCTTY | O_NONBLOCK, input))
        RaiseNotReadable(path, error);
    if (::fstat(input.get(), &info) != 0)
        RaiseNotReadable(path, errno);
    if (!S_ISREG(info.st_mode))
        RaiseNotReadable(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    const RewriteOutcome outcome = RewriteFile(outputPath, recoding, RewriteInput::OtherFile, input.get());
    if (outcome.error && outcome.reading)
        RaiseNotReadable(path, outcome.error);
    if (outcome.error)
        RaiseNotWritten(outputPath, outcome.error);
    return true;
}

}  // namespace talver
