/*
 * Opens an operand, or takes standard input for "-", and reads it with errors worded for the user
 * under the input's name. The constructor leaves either a descriptor or an error, so the error has
 * to be looked at before anything is read. Read is the single step on which Fill and Keep build.
 * Keep exchanges the descriptor for a copy in memory, which makes an input such as a pipe
 * rewindable.
 */
#include "cli/input_file.h"

#include "cli/messages.h"
#include "cli/output.h"
#include "files/failure/failure_text.h"
#include "files/paths/native_path.h"
#include "files/paths/write_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace talver::cli {

namespace {
bool IsDevice(const struct stat& info) { return S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode); }
}  // namespace

InputFile::InputFile(const std::string& operand, Devices devices, QString& error, unsigned char listed) {
    if (operand == "-") {
        // Returns before owned_ is set, so the destructor leaves standard input open.
        fd_ = STDIN_FILENO;
        name_ = Tr("стандартный ввод");
        return;
    }
    name_ = DisplayText(std::string_view(operand));
    const auto refused = [this] { return name_ + Tr(": это устройство, а не файл"); };
    struct stat info;
    // Checked before the open, since opening a device can itself have an effect. A `listed` type
    // that already says regular file spares the stat.
    if (devices == Devices::Refused &&
        (listed == DT_CHR || listed == DT_BLK ||
         (listed != DT_REG && ::stat(operand.c_str(), &info) == 0 && IsDevice(info)))) {
        error = refused();
        return;
    }
    const int fd = ::open(operand.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = name_ + QStringLiteral(": ") + Reason(errno);
        return;
    }
    const bool known = ::fstat(fd, &info) == 0;
    // Asked again of the open descriptor, as the path may name something else by now. A folder has
    // to be caught here because opening one read-only succeeds.
    if (known && (S_ISDIR(info.st_mode) || (devices == Devices::Refused && IsDevice(info)))) {
        ::close(fd);
        error = S_ISDIR(info.st_mode) ? name_ + QStringLiteral(": ") + Reason(EISDIR) : refused();
        return;
    }
    if (known && S_ISREG(info.st_mode))
        regularSize_ = static_cast<long long>(info.st_size);
    fd_ = fd;
    owned_ = true;
}

InputFile::~InputFile() {
    if (owned_)
        ::close(fd_);
}

// True only for a regular file, where output would land in the very file being read; device and
// inode together identify it whatever path was used.
bool InputFile::IsStandardOutput() const {
    struct stat in, out;
    return ::fstat(fd_, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(in.st_mode) &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

long long InputFile::Read(char* buffer, std::size_t size, QString& error) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = name_ + QStringLiteral(": ") + StreamReason(errno);
            return -1;
        }
    }
}

// Gathers short reads, as a pipe gives them, until the buffer is full or the input ends; a result
// below `size` means the end. An error gives -1 even if some bytes had arrived.
long long InputFile::Fill(char* buffer, std::size_t size, QString& error) {
    std::size_t got = 0;
    // A regular file that has given all it had at the open is done: the read
    // that would find its end costs as much as a small file's whole read.
    // (A size of 0 says nothing: /proc reports it for files with content.)
    while (got < size && !(regularSize_ > 0 && static_cast<long long>(got) >= regularSize_)) {
        const long long n = Read(buffer + got, size - got, error);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    return static_cast<long long>(got);
}

bool InputFile::Stat(struct stat& info) const { return ::fstat(fd_, &info) == 0; }

bool InputFile::Rewind(QString& error) {
    if (::lseek(fd_, 0, SEEK_SET) == 0)
        return true;
    error = name_ + QStringLiteral(": ") + StreamReason(errno);
    return false;
}

// Copies from the current position on, so bytes read before the call are not in the copy.
bool InputFile::Keep(QString& error) {
    const int kept = ::memfd_create("talver-input", MFD_CLOEXEC);
    if (kept < 0) {
        error = name_ + QStringLiteral(": ") + Reason(errno);
        return false;
    }
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        const long long got = Read(buffer.data(), buffer.size(), error);
        if (got < 0) {
            ::close(kept);
            return false;
        }
        if (got == 0)
            break;
        // WriteAll returns 0 or the error number, which goes straight into the message.
        if (const int failed = WriteAll(kept, std::string_view(buffer.data(), std::size_t(got)))) {
            error = name_ + QStringLiteral(": ") + Reason(failed);
            ::close(kept);
            return false;
        }
    }
    // The old descriptor is given up only once the copy is complete; standard input is not owned
    // and stays open.
    if (owned_)
        ::close(fd_);
    fd_ = kept;
    owned_ = true;
    // Turns off Fill's shortcut by size, so the copy is read until its end.
    regularSize_ = -1;
    // Writing left the position at the end of the copy.
    return Rewind(error);
}

}  // namespace talver::cli
