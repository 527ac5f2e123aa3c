#pragma once

// What the proof tests share: Russian text in each of the five encodings
// made by glibc iconv (an oracle independent of our codecs), folder listings
// that show leftovers, a watch that tells whether a file was opened, a
// child process to kill, and small disks to fill.

#include "support/iconv_oracle.h"

#include <QString>
#include <QTest>

#include <dirent.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace proof {

// `command` (the program, then its arguments) as a child process under
// `actions`, in the test's own environment; -1 when it did not start.
inline pid_t Spawn(std::vector<std::string> command, const posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    return pid;
}

// The program's encodings in the order of the window's lists: their iconv
// names and their charset names.
inline const std::array<const char*, talver::kEncodingCount> kIconvNames = [] {
    std::array<const char*, talver::kEncodingCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = oracle::IconvName(talver::kEncodings[i]);
    return names;
}();
inline const std::array<const char*, talver::kEncodingCount> kCharsets = [] {
    static std::array<QByteArray, talver::kEncodingCount> spelled;
    std::array<const char*, talver::kEncodingCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        spelled[i] = talver::kEncodings[i].name.toLatin1();
        names[i] = spelled[i].constData();
    }
    return names;
}();

// Russian prose as UTF-8: letters every one of the five encodings carries,
// ASCII punctuation, digits and both kinds of line end.
inline std::string RussianText(std::mt19937& random, std::size_t size) {
    static const std::vector<std::string> kPieces = [] {
        std::vector<std::string> pieces;
        const QString letters = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
        for (const QChar letter : letters)
            pieces.push_back(QString(letter).toStdString());
        for (const char* other : {" ", " ", " ", ", ", ". ", "\r\n", "\n", "0", "7", "-", "(", ")", "!", "?"})
            pieces.push_back(other);
        return pieces;
    }();
    std::string text;
    while (text.size() < size)
        text += kPieces[random() % kPieces.size()];
    // Cut on a character boundary: whole characters go, their lead bytes
    // with them.
    while (text.size() > size) {
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty())
            text.pop_back();
    }
    return text;
}

inline std::string InCharset(const std::string& utf8, int charset) {
    const oracle::IconvResult converted = oracle::Convert("UTF-8", kIconvNames[charset], utf8);
    return converted.ok ? converted.bytes : std::string("<iconv refused>");
}

// Every name in the folder and below, relative to it, sorted.
inline std::vector<std::string> Tree(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        names.push_back(it->path().lexically_relative(folder).native());
    std::sort(names.begin(), names.end());
    return names;
}

// Opens and reads of the entries of one folder, seen through inotify: a
// FIFO or device opened, or a file read, shows here by its name.
class AccessWatch {
public:
    explicit AccessWatch(const std::filesystem::path& folder) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~AccessWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // The names opened or read since the last call, with what happened.
    std::vector<std::string> Seen() {
        std::vector<std::string> seen;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    seen.push_back(std::string(event->mask & IN_ACCESS ? "read " : "opened ") + event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return seen;
    }

private:
    int fd_ = -1;
};

// A small tmpfs of its own, unmounted however the test ends.
struct SmallDisk {
    std::filesystem::path where;
    bool mounted = false;
    SmallDisk(std::filesystem::path folder, const char* options) : where(std::move(folder)) {
        std::filesystem::create_directory(where);
        mounted = ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
    }
    bool MakeReadOnly() const {
        return ::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }
    ~SmallDisk() {
        if (mounted)
            ::umount2(where.c_str(), MNT_DETACH);
    }
};

}  // namespace proof
