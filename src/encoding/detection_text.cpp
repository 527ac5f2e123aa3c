#include "encoding/detection_text.h"

#include "encoding/detector.h"
#include "encoding/encodings.h"

namespace talver {

QString DescribeDetection(const Detection& detection) {
    switch (detection.kind) {
    case TextKind::AsciiOnly:
        return QStringLiteral("Только ASCII");
    case TextKind::Binary:
        return QStringLiteral("Двоичный файл");
    case TextKind::Utf8:
        return detection.byteOrderMark ? QStringLiteral("Уже в UTF-8 (с меткой порядка байтов)")
                                       : QStringLiteral("Уже в UTF-8");
    case TextKind::Ranked:
        break;
    }
    const EncodingGuess& best = detection.ranking[0];
    // Put together rather than through arg(), which parses the pattern anew
    // for each of the thousands of files a command may describe.
    QString text = QStringLiteral("Похоже на ");
    text += kEncodings[std::size_t(best.encoding)].name;
    text += QStringLiteral(" (уверенность ") + QString::number(best.confidence) + QStringLiteral(" %)");
    return text;
}

}  // namespace talver
