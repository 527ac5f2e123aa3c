#pragma once

// An input of `convert` and `detect`: a file named on the command line (a
// FIFO too: these commands are for streams) or standard input for "-".

#include <QString>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace talver::cli {

// What a device named as a file is: a stream, as for iconv and cat
// (convert /dev/ttyS0), or refused unopened, as the window's detection
// refuses it (detect /dev/ptmx would wait for ever, and opening some
// devices does something of its own).
enum class Devices { Read, Refused };

class InputFile {
public:
    // Opens the operand; on failure `error` says why, in Russian.  `listed`
    // is its type as its folder lists it (DT_UNKNOWN: not known), which
    // spares a refused device's look before the open.
    InputFile(const std::string& operand, Devices devices, QString& error, unsigned char listed = 0);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const QString& name() const { return name_; }  // for messages

    // Whether this is the regular file standard output writes to
    // (`talver convert x >> x`): read, it would give back what is written
    // to it, without end, until the disk is full.
    bool IsStandardOutput() const;

    // What one read gives, up to `size` bytes: a pipe's output is converted
    // as it comes.  0 at the end; -1 on a read error, with `error` set.
    long long Read(char* buffer, std::size_t size, QString& error);
    // Up to `size` bytes, fewer only at the end (for a regular file, the end
    // it had when it was opened): a sample to detect from.
    long long Fill(char* buffer, std::size_t size, QString& error);

    bool Stat(struct stat& info) const;
    // Back to the start, for one more pass over a regular file.
    bool Rewind(QString& error);
    // Reads the whole input into an unnamed file of the program's own, which
    // it reads from then on: a stream that can be read twice, a file kept
    // apart from what is written into it.
    bool Keep(QString& error);

private:
    int fd_ = -1;
    bool owned_ = false;
    long long regularSize_ = -1;  // of a regular file, at the open
    QString name_;
};

}  // namespace talver::cli
