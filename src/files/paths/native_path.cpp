#include "files/paths/native_path.h"

#include "encoding/codec.h"

#include <QUrl>

namespace talver {

namespace {

// One name: UTF-8 where it is valid UTF-8, otherwise the host ANSI code page.
void AppendNameText(std::string_view bytes, QString& text) {
    QString name;
    if (!Decode(*CodecForCodePage(65001), bytes, name, ErrorPolicy::Strict).ok())
        Decode(HostAnsiCodec(), bytes, name, ErrorPolicy::Replace);
    text += name;
}

}  // namespace

// Each name between the slashes is read on its own: a folder tree made in
// UTF-8 may hold one file copied from an old cp1251 disk, and that file's
// name must not turn the folders above it into mojibake.
QString DisplayText(std::string_view nativeBytes) {
    QString text;
    if (Decode(*CodecForCodePage(65001), nativeBytes, text, ErrorPolicy::Strict).ok())
        return text;
    text.clear();
    text.reserve(qsizetype(nativeBytes.size()));
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = nativeBytes.find('/', start);
        AppendNameText(nativeBytes.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start),
                       text);
        if (slash == std::string_view::npos)
            return text;
        text += u'/';
        start = slash + 1;
    }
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
