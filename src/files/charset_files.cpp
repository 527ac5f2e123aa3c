/*
 * Loads, saves and re-encodes whole text files. Loading and saving go through a TextStream, and
 * their handlers share RaiseAgain, which words a charset refusal, closes the stream and throws on.
 * Re-encoding does not use that stream: RecodeFile looks up both codecs, builds a Recoding and
 * hands it to RewriteFile, which takes the converted pieces through the Conversion interface.
 * Within Recoding the order is Start, any number of Feed calls, then Finish; a refusal leaves by
 * exception from Feed or Finish.
 */
#include "files/charset_files.h"

#include "encoding/codec.h"
#include "encoding/error.h"
#include "encoding/stream_transcoder.h"
#include "files/failure_text.h"
#include "files/file_rewrite.h"
#include "files/located_path.h"
#include "files/stream_failure.h"
#include "files/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace talver {
namespace fs = std::filesystem;
namespace {

// Both number and source must match, so that the same number raised by some other source keeps its
// own description.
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
    // The error is held by reference, so the new description changes the exception in flight, and
    // the bare throw below sends on that same object. Called with no exception being handled, that
    // throw would end the program.
    if (IsCharsetRefusal(error))
        error.setDescription(CharsetFailure(QString(), charset));
    CloseAndRelease(stream);
    throw;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The strict recoding of a file, piece by piece through the streaming
// transcoder, so that memory stays flat at any size.  A UTF-8 byte-order
// mark is not text: it is dropped for a single-byte target and kept for a
// UTF-8 one, so that a UTF-8 to UTF-8 pass changes nothing, however many
// marks the text begins with.
class Recoding final : public Conversion {
public:
    // The codecs are kept as references and must outlive this object; the names and the place are
    // copies, used only to word a refusal.
    Recoding(const Codec& from, const Codec& to, QString fromName, QString toName, QString where)
        : from_(from), to_(to), fromName_(std::move(fromName)), toName_(std::move(toName)), where_(std::move(where)) {}

    // Sets up a fresh transcoder and clears what an earlier pass left, so the same object can
    // convert again from the beginning. A source other than UTF-8 counts as started at once, since
    // no mark is looked for in it.
    void Start() override {
        transcoder_.emplace(from_, to_, ErrorPolicy::Strict);
        head_.clear();
        markSkipped_ = 0;
        started_ = !from_.isUtf8();
    }

    void Feed(std::string_view piece, const Put& put) override {
        if (!started_) {
            // The mark is looked for in the first three bytes, however the
            // input was cut.
            head_.append(piece);
            // Too few bytes to tell a mark from text, so they wait in head_. With pieces of two
            // and five bytes the first call returns here, and the second passes all seven to
            // StartText.
            if (head_.size() < kByteOrderMark.size())
                return;
            StartText(put);
            return;
        }
        Convert(piece, put);
    }

    void Finish(const Put& put) override {
        // A UTF-8 input shorter than three bytes, an empty one included, never got past the wait
        // in Feed; its held bytes are converted here, before the transcoder is told that the input
        // has ended.
        if (!started_)
            StartText(put);
        // The end of the input can itself bring a refusal, so a conversion whose every Feed
        // succeeded may still fail here.
        if (!transcoder_->Finish(out_))
            Refuse();
        if (!out_.isEmpty())
            put(std::string_view(out_.constData(), std::size_t(out_.size())));
    }

private:
    void StartText(const Put& put) {
        started_ = true;
        std::string_view text(head_);
        if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            // One mark at most is taken off; a second one directly after it goes to the transcoder
            // as text. The length is kept for the offsets in Refuse.
            markSkipped_ = kByteOrderMark.size();
            text.remove_prefix(markSkipped_);
            if (to_.isUtf8())
                put(kByteOrderMark);
        }
        Convert(text, put);
        // The view `text` points into head_, so head_ may be cleared only after Convert has used
        // it.
        head_.clear();
    }

    void Convert(std::string_view piece, const Put& put) {
        if (!transcoder_->Feed(piece, out_))
            Refuse();
        if (!out_.isEmpty())
            put(std::string_view(out_.constData(), std::size_t(out_.size())));
    }

    // Nothing of what the stream made is kept: the rewrite drops it all.
    [[noreturn]] void Refuse() const {
        const StreamError& error = transcoder_->error();
        // The transcoder never saw a skipped mark, so its length is added to give a position in
        // the file: offset 10 after a mark is reported as 13.
        const std::uint64_t offset = markSkipped_ + error.offset;
        if (error.status == ConversionStatus::Malformed)
            RaiseMalformed(where_, error.byte, offset, fromName_);
        RaiseUnmappable(where_, error.character, offset, toName_);
    }

    const Codec& from_;
    const Codec& to_;
    QString fromName_, toName_, where_;
    std::optional<StreamTranscoder> transcoder_;
    QByteArray out_;
    std::string head_;
    std::size_t markSkipped_ = 0;
    bool started_ = false;
};

}  // namespace

QString LoadTextFile(const fs::path& path, const QString& charset) {
    // Declared outside the try block so that the handler can still reach the stream and close it.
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
    // Both charsets are looked up before any file is opened, so an unknown name fails without
    // touching the disk. The source is checked first and is the one named when both are unknown.
    const Codec* from = CodecForCharset(sourceCharset);
    if (!from)
        RaiseStreamFailure(kCharsetRefused, CharsetFailure(QStringLiteral("исходную "), sourceCharset));
    const Codec* to = CodecForCharset(targetCharset);
    if (!to)
        RaiseStreamFailure(kCharsetRefused, CharsetFailure(QStringLiteral("конечную "), targetCharset));
    Recoding recoding(*from, *to, sourceCharset, targetCharset, QStringLiteral("В файле ") + Quoted(path));
    if (outputPath.empty()) {
        const RewriteOutcome outcome = RewriteFile(path, recoding, RewriteInput::OwnContent);
        // The file is input and output at once here, so `reading` decides whether the failure is
        // told as one of reading or of writing.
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
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. Such files do open, and are turned away
    // by the type check below.
    if (const int error = OpenAt(where, O_RDONLY | O_NOCTTY | O_NONBLOCK, input))
        RaiseNotReadable(path, error);
    // The type is asked of the open descriptor, not of the path, so the answer is about the very
    // file that will be read even if the path changes meanwhile.
    if (::fstat(input.get(), &info) != 0)
        RaiseNotReadable(path, errno);
    if (!S_ISREG(info.st_mode))
        RaiseNotReadable(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // The descriptor is only lent: `input` still owns it and closes it on return or on a raise. A
    // reading failure names the source path, any other the output path.
    const RewriteOutcome outcome = RewriteFile(outputPath, recoding, RewriteInput::OtherFile, input.get());
    if (outcome.error && outcome.reading)
        RaiseNotReadable(path, outcome.error);
    if (outcome.error)
        RaiseNotWritten(outputPath, outcome.error);
    return true;
}

}  // namespace talver
