#pragma once

// Temporary folders of small files for the tests, made and read through
// POSIX names so that any bytes work, and the checks every file test needs.

#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

inline std::filesystem::path Root(const QTemporaryDir& dir) { return std::filesystem::path(dir.path().toStdString()); }

inline void Write(const std::filesystem::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.c_str());
    QCOMPARE(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

inline std::string Read(const std::filesystem::path& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, std::size_t(got));
    ::close(fd);
    return bytes;
}

// The names in a folder, sorted: a leftover temporary file shows here.
inline std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string name = entry->d_name; name != "." && name != "..")
                names.push_back(name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Open descriptors of this process: a failure path that leaks one shows here.
inline int OpenDescriptors() { return int(Names("/proc/self/fd").size()); }

inline bool IsRoot() { return ::geteuid() == 0; }

}  // namespace fixture
