#pragma once

// Standard output carries the results (converted bytes, one line per file);
// standard error the messages.  Both are written whole, by POSIX calls, so
// nothing is buffered out of order between the two.

#include <QString>

#include <string_view>

namespace talver::cli {

// False when the stream could not take every byte (closed pipe, full disk).
bool WriteAll(int fd, std::string_view bytes);

// One line of UTF-8 text.
bool PrintLine(const QString& line);   // to standard output
void Complain(const QString& line);    // to standard error, "talver: " first

}  // namespace talver::cli
