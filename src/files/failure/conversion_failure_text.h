#pragma once

// A conversion's failure in words a user understands, with the line and
// column rather than a byte offset:
//   символ «№» (U+2116), строка 3, столбец 17, нельзя записать в KOI8-R
//   неверный байт 0x98 для UTF-8, строка 1, столбец 5
// The window's list, the batch report and the command line all say it so.

#include <QString>

namespace talver {

struct Codec;
struct StreamError;

QString DescribeStreamError(const StreamError& error, const Codec& from, const Codec& to);

// The same for text that is being written (the text tab's save): where the
// character at `offset` (UTF-16 units) stands in `text`, counted as the text
// boxes count lines (\n, \r\n or a lone \r end one) and columns
// (characters, from 1).
QString DescribeUnmappableInText(QStringView text, qsizetype offset, char32_t character, const QString& charset);

}  // namespace talver
