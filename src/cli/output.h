#pragma once

// Standard output carries the results (converted bytes, one line per file);
// standard error the messages.  Both are written whole, by POSIX calls, so
// nothing is buffered out of order between the two.  Output that standard
// output refuses (closed, a full disk, a reader gone) is said once on
// standard error, and the command's status says it was not all done.

#include <QString>

#include <string_view>

namespace talver::cli {

// A standard stream the caller left closed gets /dev/null opened the other
// way in its place: the files a command opens never take its number (its
// lines would go into them: the undo journal, a file being re-encoded), and
// writing to it (or reading) still fails as on a closed one.  First thing
// in main.
void HoldClosedStandardStreams();

// Reason() for a standard stream: one left closed is said to be closed.
QString StreamReason(int error);

// "не удалось записать в стандартный вывод: ..." for the errno value.
void ComplainOutput(int error);

// The whole of `text` on standard output; false, said on standard error,
// when standard output could not take every byte.
bool PrintText(std::string_view text);
bool PrintLine(const QString& line);   // one line of UTF-8 text

void Complain(const QString& line);    // to standard error, "talver: " first

// Lines for standard output in few writes when it is a file or a pipe (a
// write a line is 10,000 system calls for 10,000 small files); a terminal
// gets each line as it comes.  Flush before anything goes to standard
// error, so that the two keep their order.  Once standard output refused a
// write, the lines after it are dropped.
class LineOutput {
public:
    LineOutput();
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    bool Print(const QString& line);  // false once standard output refused a write
    bool Flush();

private:
    QByteArray pending_;
    bool eachLine_;
    bool refused_ = false;
};

}  // namespace talver::cli
