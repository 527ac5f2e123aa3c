#include "files/charset_files.h"

#include "encoding/error.h"
#include "files/text_stream.h"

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
    const fs::path& output = outputPath.empty() ? path : outputPath;
    std::optional<TextStream> source;
    std::optional<TextStream> target;
    try {
        source.emplace();
        source->Open();
        source->SetCharset(sourceCharset);
        source->LoadFromFile(path);
        target.emplace();
        target->Open();
        target->SetCharset(targetCharset);
        // Straight after loading: the position is at the start.
        source->CopyTo(*target, TextStream::kAll);
        // The source bytes go before the output is written, so that an
        // in-place recoding never holds the file open twice, and memory holds
        // only the target bytes while they are saved.
        CloseAndRelease(source);
        target->SaveToFile(output, SaveOption::CreateOverWrite);
        CloseAndRelease(target);
        return true;
    } catch (Error& error) {
        if (IsCharsetRefusal(error)) {
            if (target)
                error.setDescription(CharsetFailure(QStringLiteral("конечную "), targetCharset));
            else
                error.setDescription(CharsetFailure(QStringLiteral("исходную "), sourceCharset));
        }
        CloseAndRelease(source);
        CloseAndRelease(target);
        throw;
    }
}

}  // namespace talver
