/*
 * Words a failed conversion for the user, naming the character or byte, its line and column, and
 * the charset that refused it. Stream errors arrive with their position already counted, while for
 * text in memory the position is counted here from the UTF-16 offset.
 */
#include "files/failure/conversion_failure_text.h"

#include "encoding/encodings.h"
#include "encoding/stream_transcoder.h"
#include "files/failure/failure_text.h"

namespace talver {

QString DescribeStreamError(const StreamError& error, const Codec& from, const Codec& to) {
    const QString where = QStringLiteral("строка %1, столбец %2").arg(error.line).arg(error.column);
    if (error.status == ConversionStatus::Malformed)
        return QStringLiteral("неверный байт 0x") + Hex(error.byte, 2) +
               QStringLiteral(" для ") + from.name.toString() + QStringLiteral(", ") + where;
    return CharacterText(error.character) + QStringLiteral(", ") + where + QStringLiteral(", нельзя записать в ") +
           to.name.toString();
}

QString DescribeUnmappableInText(QStringView text, qsizetype offset, char32_t character, const QString& charset) {
    std::uint64_t line = 1, column = 1;
    for (qsizetype i = 0; i < offset && i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) {
            ++line;
            column = 1;
        } else if (c != u'\r' && !c.isLowSurrogate()) {
            ++column;
        }
    }
    return CharacterText(character) + QStringLiteral(", строка %1, столбец %2, нельзя записать в ").arg(line).arg(column) +
           charset;
}

}  // namespace talver
