/*
 * Looks up files and folders on disk. A Folder pairs a path with the device and inode that stat
 * reported, and listing goes through its path in two ways: SubFolders raises an Error when the
 * folder cannot be read, while MatchingNames returns what it has so far. Both sort by the raw
 * bytes of the names, so the order depends neither on the file system nor on the locale.
 */
#include "file_system.h"

#include "error.h"
#include "native_path.h"
#include "wildcard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace talver {
namespace fs = std::filesystem;
namespace {

constexpr std::int32_t kPathNotFound = 76;

[[noreturn]] void RaiseFor(const char* source, const fs::path& path, int number) {
    throw Error(kPathNotFound, QString::fromLatin1(source),
                DisplayText(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(number)));
}

// Plain byte order puts "B" before "a" and leaves no ties between names in one folder.
bool ByNativeBytes(const fs::path& a, const fs::path& b) { return a.native() < b.native(); }

}  // namespace

bool FileExists(const fs::path& path) {
    // With an error_code the query does not throw, so a path that cannot be examined counts as
    // absent. Links are followed.
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

bool FolderExists(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

Folder GetFolder(const fs::path& path) {
    std::error_code error;
    Folder folder{fs::absolute(path, error), {}};
    if (error)
        RaiseFor("GetFolder", path, error.value());
    struct stat status {};
    // stat follows links, so the id is that of the folder a link leads to, while the path keeps
    // the link's name.
    if (::stat(folder.path.c_str(), &status) != 0)
        RaiseFor("GetFolder", path, errno);
    if (!S_ISDIR(status.st_mode))
        RaiseFor("GetFolder", path, ENOTDIR);
    folder.id = {status.st_dev, status.st_ino};
    return folder;
}

const fs::path& Path(const Folder& folder) { return folder.path; }

std::vector<Folder> SubFolders(const Folder& folder) {
    // Names are collected first and examined afterwards; the inner block closes the directory
    // before the second pass begins.
    std::vector<fs::path> names;
    {
        std::error_code error;
        fs::directory_iterator entries(folder.path, error);
        if (error)
            RaiseFor("SubFolders", folder.path, error.value());
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            // The type comes with the entry for all but links, which are
            // followed: a link to a folder is a subfolder.
            std::error_code typeError;
            if (entries->is_directory(typeError))
                names.push_back(entries->path().filename());
        }
        // A failed increment turns the iterator into the end iterator, so the loop stops normally
        // and only this check tells a failure from a finished listing.
        if (error)
            RaiseFor("SubFolders", folder.path, error.value());
    }
    std::sort(names.begin(), names.end(), ByNativeBytes);

    std::vector<Folder> folders;
    folders.reserve(names.size());
    for (const fs::path& name : names) {
        Folder sub{BuildPath(folder.path, name), {}};
        struct stat status {};
        // Gone or changed since it was listed: not a subfolder any more.
        if (::stat(sub.path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        sub.id = {status.st_dev, status.st_ino};
        folders.push_back(std::move(sub));
    }
    return folders;
}

fs::path BuildPath(const fs::path& folder, const fs::path& name) {
    std::string joined = folder.native();
    // Exactly one slash is added where needed: "/a" and "b" give "/a/b", "/" and "b" give "/b",
    // and an empty folder gives just "b". Unlike the path operator /, a name that begins with a
    // slash does not replace the folder.
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += name.native();
    return fs::path(std::move(joined));
}

std::vector<fs::path> MatchingNames(const Folder& folder, const WildcardMask& mask) {
    std::vector<fs::path> names;
    std::error_code error;
    for (fs::directory_iterator entries(folder.path, error); !error && entries != fs::directory_iterator();
         entries.increment(error)) {
        fs::path name = entries->path().filename();
        // The mask is compared with the name as displayed, but the native bytes are what is
        // returned, so the result still opens the file when its name is not valid text.
        if (mask.Matches(DisplayText(std::string_view(name.native()))))
            names.push_back(std::move(name));
    }
    // What was read before a failure is kept, as an enumeration that ends early.
    std::sort(names.begin(), names.end(), ByNativeBytes);
    return names;
}

}  // namespace talver
