#include "files/search/file_system.h"

#include "encoding/error.h"
#include "files/paths/located_path.h"
#include "files/paths/native_path.h"
#include "files/search/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace talver {
namespace fs = std::filesystem;
namespace {

constexpr std::int32_t kPathNotFound = 76;

[[noreturn]] void RaiseFor(const char* source, const fs::path& path, int number) {
    throw Error(kPathNotFound, QString::fromLatin1(source),
                DisplayText(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(number)));
}

// Closes the directory on every way out of ReadFolder.
struct DirectoryCloser {
    DIR* directory;
    ~DirectoryCloser() { ::closedir(directory); }
};

bool IsDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

}  // namespace

namespace {

// What a path leads to, every link followed as the kernel would: the file
// list and the search ask what is there; the link rule applies where a file
// is opened.  Paths of any length resolve.
bool StatPath(const fs::path& path, struct stat& info) {
    Location where;
    return !path.empty() && Locate(path, LinkRule::Any, where) == 0 && StatOf(where, info) == 0;
}

}  // namespace

bool FileExists(const fs::path& path) {
    struct stat info;
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool FolderExists(const fs::path& path) {
    struct stat info;
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

Folder GetFolder(const fs::path& path) {
    std::error_code error;
    Folder folder{fs::absolute(path, error)};
    if (error)
        RaiseFor("GetFolder", path, error.value());
    if (!FolderExists(folder.path))
        RaiseFor("GetFolder", path, ENOTDIR);
    return folder;
}

const fs::path& Path(const Folder& folder) { return folder.path; }

fs::path BuildPath(const fs::path& folder, const fs::path& name) {
    std::string joined = folder.native();
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += name.native();
    return fs::path(std::move(joined));
}

// POSIX readdir rather than std::filesystem::directory_iterator: the entry
// type comes with the name, and no path object is built for the nine entries
// in ten that neither match nor are folders.
FolderEntries ReadFolder(const Folder& folder, const WildcardMask& mask) {
    const int descriptor = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        RaiseFor("ReadFolder", folder.path, errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int number = errno;
        ::close(descriptor);
        RaiseFor("ReadFolder", folder.path, number);
    }
    DIR* directory = ::fdopendir(descriptor);
    if (!directory) {
        const int number = errno;
        ::close(descriptor);
        RaiseFor("ReadFolder", folder.path, number);
    }
    const DirectoryCloser closer{directory};

    FolderEntries entries;
    entries.id = {status.st_dev, status.st_ino};
    std::vector<std::string> matching;
    std::vector<std::string> subFolders;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (IsDot(entry->d_name))
            continue;
        const std::string_view name(entry->d_name);
        if (mask.Matches(DisplayText(name)))
            matching.emplace_back(name);
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // A link to a folder is a subfolder; one that leads nowhere is not.
            struct stat target {};
            isFolder = ::fstatat(descriptor, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder)
            subFolders.emplace_back(name);
        errno = 0;
    }
    if (errno != 0)
        RaiseFor("ReadFolder", folder.path, errno);

    std::sort(matching.begin(), matching.end());
    std::sort(subFolders.begin(), subFolders.end());
    entries.matching.reserve(matching.size());
    for (std::string& name : matching)
        entries.matching.emplace_back(std::move(name));
    entries.subFolders.reserve(subFolders.size());
    for (const std::string& name : subFolders)
        entries.subFolders.push_back(Folder{BuildPath(folder.path, fs::path(name))});
    return entries;
}

std::vector<Folder> SubFolders(const Folder& folder) { return ReadFolder(folder, WildcardMask(QStringView())).subFolders; }

}  // namespace talver
