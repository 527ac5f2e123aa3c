/*
 * Answers what a path leads to and lists folders for a walk. The existence checks share one stat
 * that follows links and turn any failure into false, while GetFolder and ReadFolder throw Error.
 * ReadFolder makes one pass over an open descriptor, and the subfolders it returns can be passed
 * back to it to descend.
 */
#include "files/search/file_system.h"

#include "encoding/error.h"
#include "files/paths/located_path.h"
#include "files/paths/native_path.h"
#include "files/search/folder_names.h"
#include "files/search/wildcard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talver {
namespace fs = std::filesystem;
namespace {

// Shared by all failures raised here; the errno survives only as text in the message.
constexpr std::int32_t kPathNotFound = 76;

[[noreturn]] void RaiseFor(const char* source, const fs::path& path, int number) {
    throw Error(kPathNotFound, QString::fromLatin1(source),
                DisplayText(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(number)));
}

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
    // A missing path is reported as ENOTDIR too, since FolderExists gives only a bool.
    if (!FolderExists(folder.path))
        RaiseFor("GetFolder", path, ENOTDIR);
    return folder;
}

const fs::path& Path(const Folder& folder) { return folder.path; }

// Plain byte joining: operator/ would let an absolute name replace the folder. "/a" and "b" give
// "/a/b"; "/" and "b" give "/b".
fs::path BuildPath(const fs::path& folder, const fs::path& name) {
    std::string joined = folder.native();
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += name.native();
    return fs::path(std::move(joined));
}

FolderEntries ReadFolder(const Folder& folder, const WildcardMask& mask) {
    const int descriptor = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        RaiseFor("ReadFolder", folder.path, errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        // Saved first, as close may overwrite errno.
        const int number = errno;
        ::close(descriptor);
        RaiseFor("ReadFolder", folder.path, number);
    }
    FolderEntries entries;
    // Taken from the open descriptor, so the id belongs to the folder actually read.
    entries.id = {status.st_dev, status.st_ino};
    std::vector<std::string> matching;
    std::vector<std::string> subFolders;
    // ReadFolderNames closes the descriptor on success and failure alike, so no close follows.
    if (const int number = ReadFolderNames(descriptor, mask, matching, subFolders))
        RaiseFor("ReadFolder", folder.path, number);

    entries.matching.reserve(matching.size());
    for (std::string& name : matching)
        entries.matching.emplace_back(std::move(name));
    entries.subFolders.reserve(subFolders.size());
    for (const std::string& name : subFolders)
        entries.subFolders.push_back(Folder{BuildPath(folder.path, fs::path(name))});
    return entries;
}

// Subfolders are collected whatever the mask; the matching names are discarded.
std::vector<Folder> SubFolders(const Folder& folder) { return ReadFolder(folder, WildcardMask(QStringView())).subFolders; }

}  // namespace talver
