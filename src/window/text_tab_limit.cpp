/*
 * Reads a file's size from its metadata, without opening it, and writes byte counts for people in
 * units of 1024.
 */
#include "window/text_tab_limit.h"

#include <sys/stat.h>

#include <cmath>

namespace talver {

std::optional<std::int64_t> RegularFileSize(const std::filesystem::path& path) {
    struct stat info;
    // stat() follows symbolic links, so a link to a regular file counts; directories, pipes and
    // devices give none.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::int64_t(info.st_size);
}

namespace {

// Digits in groups of three, a no-break space between them.
QString Grouped(std::int64_t n) {
    QString digits = QString::number(n);
    // Works from the right so that positions still to come stay valid: "1572864" is split at 4,
    // then at 1, giving "1 572 864".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x00A0));
    return digits;
}

}  // namespace

QString SizeText(std::int64_t bytes) {
    static const char16_t* const kUnits[] = {u"КБ", u"МБ", u"ГБ", u"ТБ"};
    QString rounded;
    double value = double(bytes);
    for (const char16_t* unit : kUnits) {
        value /= 1024;
        // The last unit takes whatever is left. 1572864 gives 1536, too large for КБ, then 1.5, so
        // "1,5 МБ".
        if (value < 1024 || unit == kUnits[std::size(kUnits) - 1]) {
            // One decimal below 10, none from there on, and none that is 0.
            const double tenths = std::round(value * 10) / 10;
            // Tested after rounding: 9.96 becomes 10 and prints as "10", not "10,0".
            const int decimals = tenths < 10 && tenths != std::floor(tenths) ? 1 : 0;
            rounded = QString::number(tenths, 'f', decimals).replace(u'.', u',') + QChar(0x00A0) +
                      QString::fromUtf16(unit);
            break;
        }
    }
    return rounded + QStringLiteral(" (") + Grouped(bytes) + QStringLiteral("\u00a0байт)");
}

}  // namespace talver
