/*
 * Builds the descriptions and reasons of text stream failures and throws them as talver::Error.
 * The specific functions compose their wording from the path, error code, byte or character and
 * hand it to RaiseStreamFailure, where the throw itself happens. None of them returns, so a caller
 * needs no return or else after the call.
 */
#include "files/text/stream_failure.h"

#include "encoding/error.h"
#include "files/failure/failure_text.h"

namespace talver {

void RaiseStreamFailure(TextStreamFailure number, const QString& description, const QString& reason) {
    throw Error(number, QString::fromUtf16(kTextStreamSource), description, reason);
}

// The error code is worded twice: Reason fills the brackets after the file's name, ReadingReason
// gives the separate reason, which is not passed the path.
void RaiseNotReadable(const std::filesystem::path& path, int error) {
    RaiseStreamFailure(kFileNotReadable, QStringLiteral("Файл не доступен для чтения: ") + Quoted(path) +
                                             QStringLiteral(" (") + Reason(error) + QStringLiteral(")"),
                       ReadingReason(error));
}

// A changed file is told apart first, because the last description promises that the file on disk
// is unchanged.
void RaiseNotWritten(const std::filesystem::path& path, int error, const std::filesystem::path& keptCopy) {
    if (error == kChangedMeanwhile) {
        const QString reason =
            keptCopy.empty() ? Reason(error)
                             : Reason(error) + QStringLiteral("; прежнее содержимое сохранено в ") + Quoted(keptCopy);
        RaiseStreamFailure(kFileChanged, QStringLiteral("Файл ") + Quoted(path) +
                                             QStringLiteral(" не записан: ") + reason +
                                             QStringLiteral("; он оставлен таким, каким стал"),
                           reason);
    }
    RaiseStreamFailure(kFileNotWritten, QStringLiteral("Не удалось записать файл ") + Quoted(path) +
                                            QStringLiteral(": ") + Reason(error) +
                                            QStringLiteral("; файл на диске не изменён"),
                       WritingReason(error));
}

// Byte 0x98 at offset 12 of UTF-8 text reads: "В файле 'a.txt' байт 0x98 по смещению 12 недопустим
// в кодировке 'UTF-8'".
void RaiseMalformed(const QString& where, unsigned char byte, std::uint64_t offset, const QString& charset,
                    const QString& reason) {
    RaiseStreamFailure(kMalformedBytes, where + QStringLiteral(" байт 0x") + Hex(byte, 2) +
                                            QStringLiteral(" по смещению ") + QString::number(offset) +
                                            QStringLiteral(" недопустим в кодировке '") + charset +
                                            QStringLiteral("'"),
                       reason);
}

// The charset named here is the target's, which lacks the character; RaiseMalformed names the
// source's.
void RaiseUnmappable(const QString& where, char32_t character, std::uint64_t offset, const QString& charset,
                     const QString& reason) {
    RaiseStreamFailure(kUnmappableCharacter, where + QStringLiteral(" ") + CharacterText(character) +
                                                 QStringLiteral(" по смещению ") + QString::number(offset) +
                                                 QStringLiteral(" нельзя записать в кодировке '") + charset +
                                                 QStringLiteral("'"),
                       reason);
}

}  // namespace talver
