// The text tab's preview: the text boxes' text is seen as bytes through the
// host ANSI code page (Windows-1251, see HostAnsiCodec).  Each
// conversion sizes its output first (terminator included, 0 when the code
// page cannot convert) and then converts; both use their input only up to
// its first U+0000 and replace what they cannot carry.

#include "encoding/code_page_text.h"

#include "encoding/codec.h"

namespace talver {

namespace {

QStringView UpToNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? QStringView(text) : QStringView(text).left(nul);
}

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

QString DecodeFromCodePage(const QString& text, std::int32_t codePage) {
    QByteArray bytes;
    Encode(HostAnsiCodec(), UpToNul(text), bytes, ErrorPolicy::Replace);
    const Codec* codec = CodecForCodePage(codePage);
    const std::size_t units = codec ? DecodedLength(*codec, View(bytes)) + 1 : 0;  // the size pass
    if (units == 0)
        return {};
    QString result;
    Decode(*codec, View(bytes), result, ErrorPolicy::Replace);  // the convert pass
    Q_ASSERT(std::size_t(result.size()) + 1 == units);
    return result;
}

QString EncodeToCodePage(const QString& text, std::int32_t codePage) {
    const QStringView input = UpToNul(text);
    const Codec* codec = CodecForCodePage(codePage);
    const std::size_t size = codec ? EncodedLength(*codec, input) + 1 : 0;  // the size pass
    if (size == 0)
        return {};
    QByteArray bytes;
    Encode(*codec, input, bytes, ErrorPolicy::Replace);  // the convert pass
    Q_ASSERT(std::size_t(bytes.size()) + 1 == size);
    // One character per byte: the host code page is single-byte.
    QString result;
    Decode(HostAnsiCodec(), View(bytes), result, ErrorPolicy::Replace);
    return result;
}

}  // namespace talver
