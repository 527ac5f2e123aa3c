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

// Lines for standard output in few writes when it is a file or a pipe (a
// write a line is 10,000 system calls for 10,000 small files); a terminal
// gets each line as it comes.  Flush before anything goes to standard
// error, so that the two keep their order.
class LineOutput {
public:
    LineOutput();
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    bool Print(const QString& line);  // false when the stream could not take what was pending
    bool Flush();

private:
    QByteArray pending_;
    bool eachLine_;
};

}  // namespace talver::cli
