// The text tab's preview: text is seen as bytes through the host ANSI code
// page, as a Windows text box of the tool's home systems shows it.  Both
// functions use their input only up to its first U+0000 and replace what
// they cannot carry; each conversion allocates its output once.

#include "code_page_text.h"

#include "codec.h"

namespace talver {

namespace {

QStringView UpToNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? QStringView(text) : QStringView(text).left(nul);
}

}  // namespace

QString DecodeFromCodePage(const QString& text, std::int32_t codePage) {
    const Codec* codec = CodecForCodePage(codePage);
    if (!codec)
        return {};
    QByteArray bytes;
    Encode(HostAnsiCodec(), UpToNul(text), bytes, ErrorPolicy::Replace);
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QString result;
    Decode(*codec, view, result, ErrorPolicy::Replace);
    return result;
}

QString EncodeToCodePage(const QString& text, std::int32_t codePage) {
    const Codec* codec = CodecForCodePage(codePage);
    if (!codec)
        return {};
    const QStringView input = UpToNul(text);
    QByteArray bytes;
    Encode(*codec, input, bytes, ErrorPolicy::Replace);
    QString result;
    Decode(HostAnsiCodec(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), result,
           ErrorPolicy::Replace);
    return result;
}

}  // namespace talver
