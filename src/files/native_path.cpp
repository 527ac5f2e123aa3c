#include "files/native_path.h"

#include "encoding/codec.h"

#include <QUrl>

namespace talver {

QString DisplayText(std::string_view nativeBytes) {
    QString text;
    if (Decode(*CodecForCodePage(65001), nativeBytes, text, ErrorPolicy::Strict).ok())
        return text;
    Decode(HostAnsiCodec(), nativeBytes, text, ErrorPolicy::Replace);
    return text;
}

QString DisplayText(const std::filesystem::path& path) { return DisplayText(std::string_view(path.native())); }

std::filesystem::path PathFromText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::filesystem::path PathFromFileUrl(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    // A file on another host is not the local file of the same path.
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    // toLocalFile() would turn bytes that are not UTF-8 into U+FFFD.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A NUL ends the name for the kernel: "x.txt%00.jpg" would open x.txt.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return {};
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace talver
