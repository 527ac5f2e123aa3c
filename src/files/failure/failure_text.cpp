/*
 * Turns failure numbers, file names and characters into the Russian phrases that messages are
 * built from. Reason covers this library's own codes and the common errno values in one switch,
 * and ReadingReason and WritingReason override just the permission errors before falling back to
 * it. CharacterText relies on Hex for its code point.
 */
#include "files/failure/failure_text.h"

#include "encoding/codec.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace talver {

QString Reason(int number) {
    switch (number) {
    case kForeignLink:
        return QStringLiteral("символическая ссылка принадлежит другому пользователю и ведёт не к его файлу; "
                              "по такой ссылке программа не переходит");
    case kChangedMeanwhile: return QStringLiteral("файл изменился во время перекодировки");
    case kOtherWriter: return QStringLiteral("файл перекодирует другая копия программы");
    case kNoRecoveryCopy:
        return QStringLiteral("не удалось сохранить резервную копию файла в папке состояния программы");
    case kNoRoomForRecoveryCopy:
        return QStringLiteral("нет места на диске для резервной копии файла в папке состояния программы");
    case kNoJournalCopy:
        return QStringLiteral("не удалось сохранить прежнее содержимое файла в журнале для отмены");
    case kJournalFull:
        return QStringLiteral("в журнале для отмены нет места для прежнего содержимого файла");
    case ENOENT: return QStringLiteral("нет такого файла или папки");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав доступа");
    case EROFS: return QStringLiteral("файловая система доступна только для чтения");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("нет места на диске");
    case EISDIR: return QStringLiteral("по этому пути находится папка");
    case ENOTDIR: return QStringLiteral("часть пути не является папкой");
    case ELOOP: return QStringLiteral("слишком много символических ссылок");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case EINVAL: return QStringLiteral("это не обычный файл");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    case ETXTBSY: return QStringLiteral("файл занят");
    // Other errno values get the C library's own text, which comes in the locale's encoding, hence
    // fromLocal8Bit.
    default: return QString::fromLocal8Bit(std::strerror(number));
    }
}

QString ReadingReason(int number) {
    return number == EACCES || number == EPERM ? QStringLiteral("нет права чтения файла") : Reason(number);
}

QString WritingReason(int number) {
    // Only a refused permission is reworded; EROFS, for instance, keeps its own phrase from
    // Reason.
    return number == EACCES || number == EPERM ? QStringLiteral("нет права записи в файл") : Reason(number);
}

QString Quoted(const std::filesystem::path& path) {
    const std::string_view bytes(path.native());
    QString name;
    // Strict decoding doubles as the UTF-8 test: a single invalid sequence sends the whole name to
    // the fallback codec, so one name is never shown in a mixture of two encodings.
    if (!Decode(*CodecForCharset(u"UTF-8"), bytes, name, ErrorPolicy::Strict).ok())
        Decode(HostAnsiCodec(), bytes, name, ErrorPolicy::Replace);
    return QStringLiteral("'") + name + QStringLiteral("'");
}

QString Hex(char32_t value, int width) {
    // The width is a minimum and nothing is cut off: 0x41 with width 4 gives 0041, while 0x1F600
    // with width 4 gives 1F600.
    return QString::number(std::uint32_t(value), 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// The glyph goes through QChar::fromUcs4: QString::fromUcs4 would take
// U+FEFF for a byte-order mark and drop it.
QString CharacterText(char32_t c) {
    // Surrogates are halves of a UTF-16 pair and stand for no character alone, so only the number
    // is shown, as U+D83D.
    if (c >= 0xD800 && c <= 0xDFFF)
        return QStringLiteral("одиночный суррогат U+") + Hex(c, 4);
    return QStringLiteral("символ «") + QStringView(QChar::fromUcs4(c)).toString() + QStringLiteral("» (U+") +
           Hex(c, 4) + QStringLiteral(")");
}

}  // namespace talver
