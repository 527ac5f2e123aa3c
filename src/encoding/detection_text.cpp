/*
 * Turns a detection result into one line of Russian text. The wording is picked in a fixed order:
 * mixed-encoding runs first, then a declaration the bytes contradict, then the kind of text found.
 * Only a ranked result reaches the final wording with an encoding name and a percentage.
 */
#include "encoding/detection_text.h"

#include "encoding/detector.h"
#include "encoding/encodings.h"

namespace talver {

bool DeclarationDisagrees(const Detection& detection) {
    if (detection.declared < 0 || detection.best() == detection.declared)
        return false;
    // Other kinds, such as ASCII or binary, never contradict a declaration. The limit is
    // inclusive: a ranked reading at 50 disagrees, one at 49 does not and is described as if
    // nothing were declared.
    return detection.kind == TextKind::Utf8 ||
           (detection.kind == TextKind::Ranked && detection.ranking[0].confidence >= kSureDeclarationConfidence);
}

// An empty list would give just the opening words with a trailing space.
QString DescribeRuns(const std::vector<EncodingRun>& runs) {
    QString text = QStringLiteral("смешанный файл: строки ");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += QString::number(runs[i].firstLine) + QStringLiteral("–") + QString::number(runs[i].lastLine) +
                QLatin1Char(' ');
        // The encoding indexes the table unchecked, so each run must carry a valid index, not -1.
        text += kEncodings[std::size_t(runs[i].encoding)].name;
    }
    return text;
}

QString DescribeDetection(const Detection& detection) {
    if (!detection.runs.empty()) {
        QString text = DescribeRuns(detection.runs);
        // The opening literal guarantees a first character to capitalise.
        text[0] = text[0].toUpper();
        return text;
    }
    if (DeclarationDisagrees(detection)) {
        QString text = QStringLiteral("Объявлена ");
        text += kEncodings[std::size_t(detection.declared)].name;
        // Valid UTF-8 is a finding rather than a ranking, so no percentage follows.
        if (detection.kind == TextKind::Utf8)
            return text + QStringLiteral(", а текст в UTF-8");
        text += QStringLiteral(", а похоже на ");
        text += kEncodings[std::size_t(detection.best())].name;
        return text + QStringLiteral(" (уверенность ") + QString::number(detection.ranking[0].confidence) +
               QStringLiteral(" %)");
    }
    switch (detection.kind) {
    case TextKind::AsciiOnly:
        return QStringLiteral("Только ASCII");
    case TextKind::Binary:
        return QStringLiteral("Двоичный файл");
    case TextKind::Utf8:
        return detection.byteOrderMark ? QStringLiteral("Уже в UTF-8 (с меткой порядка байтов)")
                                       : QStringLiteral("Уже в UTF-8");
    case TextKind::NotRussian:
        return QStringLiteral("Не похоже на русский текст");
    case TextKind::Utf16:
        return detection.bigEndian ? QStringLiteral("Текст в UTF-16 BE") : QStringLiteral("Текст в UTF-16 LE");
    case TextKind::Utf32:
        return detection.bigEndian ? QStringLiteral("Текст в UTF-32 BE") : QStringLiteral("Текст в UTF-32 LE");
    case TextKind::Ranked:
        break;
    }
    const EncodingGuess& best = detection.ranking[0];
    // Detect sets this only when UTF-8 ranks first, so the name can be fixed in the text.
    if (detection.damaged)
        return QStringLiteral("Похоже на повреждённый UTF-8 (уверенность ") + QString::number(best.confidence) +
               QStringLiteral(" %)");
    // Put together rather than through arg(), which parses the pattern anew
    // for each of the thousands of files a command may describe.
    QString text = QStringLiteral("Похоже на ");
    text += kEncodings[std::size_t(best.encoding)].name;
    text += QStringLiteral(" (уверенность ") + QString::number(best.confidence) + QStringLiteral(" %)");
    return text;
}

}  // namespace talver
