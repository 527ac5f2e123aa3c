/*
 * Words a strict conversion's refusal for the user, with its line and column: a malformed byte is
 * blamed on the source charset, and any other status on a character the target cannot hold.
 */
#include "files/conversion_failure_text.h"

#include "encoding/encodings.h"
#include "encoding/stream_transcoder.h"
#include "files/failure_text.h"

namespace talver {

QString DescribeStreamError(const StreamError& error, const Codec& from, const Codec& to) {
    const QString where = QStringLiteral("строка %1, столбец %2").arg(error.line).arg(error.column);
    if (error.status == ConversionStatus::Malformed)
        return QStringLiteral("неверный байт 0x") + Hex(error.byte, 2) +
               QStringLiteral(" для ") + from.name.toString() + QStringLiteral(", ") + where;
    return CharacterText(error.character) + QStringLiteral(", ") + where + QStringLiteral(", нельзя записать в ") +
           to.name.toString();
}

}  // namespace talver
