#include "files/folder_search.h"

#include "files/located_path.h"
#include "files/native_path.h"
#include "files/unique_fd.h"
#include "files/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <utility>

namespace talver {
namespace fs = std::filesystem;
namespace {

// Descriptors a walk holds at most, whatever its depth: the folders just
// above the one in hand.  One further up is opened again, by name from the
// nearest one still open, when the walk comes back to it.
constexpr std::size_t kOpenFolders = 32;

bool IsDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Opens `name` in `parent` as a folder, a link followed under the link rule.
int OpenChild(int parent, const std::string& name, UniqueFd& out) {
    Location where;
    if (const int error = LocateFrom(parent, name, LinkRule::Owner, where))
        return error;
    return OpenAt(where, O_RDONLY | O_DIRECTORY, out);
}

FolderId IdOf(int fd) {
    struct stat info {};
    ::fstat(fd, &info);
    return {info.st_dev, info.st_ino};
}

// One reading of an open folder, whole, in byte order of the names.
bool ReadEntries(int fd, const WildcardMask& mask, std::vector<std::string>& matching,
                 std::vector<std::string>& subFolders) {
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return false;
    DIR* directory = ::fdopendir(own);
    if (!directory) {
        ::close(own);
        return false;
    }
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
            isFolder = ::fstatat(own, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder)
            subFolders.emplace_back(name);
        errno = 0;
    }
    const bool ok = errno == 0;
    ::closedir(directory);
    std::sort(matching.begin(), matching.end());
    std::sort(subFolders.begin(), subFolders.end());
    return ok;
}

// A regular file, reached directly or through a link the rule follows.
bool IsListableFile(int folder, const std::string& name) {
    Location where;
    struct stat info;
    return LocateFrom(folder, name, LinkRule::Owner, where) == 0 && StatOf(where, info) == 0 && S_ISREG(info.st_mode);
}

class Walk {
public:
    Walk(const WildcardMask& mask, const SearchHooks& hooks) : mask_(mask), hooks_(hooks) {}

    void Start(const fs::path& folder) {
        Location where;
        UniqueFd fd;
        if (Locate(folder, LinkRule::Owner, where) != 0 || OpenAt(where, O_RDONLY | O_DIRECTORY, fd) != 0)
            return;
        const FolderId id = IdOf(fd.get());
        visited_.insert({id.device, id.inode});
        levels_.push_back(Level{std::string(), folder, id, std::move(fd)});
        Search(0);
    }

private:
    struct Level {
        std::string name;  // in the folder above
        fs::path path;     // as reached, for the files found
        FolderId id;
        UniqueFd fd;
    };

    // The level's descriptor, opened again if it was let go; -1 when the
    // folder is not there any more under its name.
    int FdOf(std::size_t level) {
        Level& at = levels_[level];
        if (at.fd.valid() || level == 0)
            return at.fd.get();
        const int parent = FdOf(level - 1);
        UniqueFd fd;
        if (parent < 0 || OpenChild(parent, at.name, fd) != 0 || !(IdOf(fd.get()) == at.id))
            return -1;
        at.fd = std::move(fd);
        return at.fd.get();
    }

    void Search(std::size_t level) {
        std::vector<std::string> matching, subFolders;
        const int fd = FdOf(level);
        if (fd < 0 || !ReadEntries(fd, mask_, matching, subFolders))
            return;
        for (const std::string& name : matching) {
            hooks_.processPendingEvents();
            const int here = FdOf(level);
            if (here >= 0 && IsListableFile(here, name))
                hooks_.onFindFile(BuildPath(levels_[level].path, fs::path(name)));
            if (hooks_.stop)
                return;
        }
        for (const std::string& name : subFolders) {
            if (Descend(level, name))
                Search(level + 1), Ascend();
            hooks_.processPendingEvents();
            if (hooks_.stop)
                return;
        }
    }

    // Each real folder once per search (device and inode): links that lead
    // to one folder twice, or back up, add nothing.
    bool Descend(std::size_t level, const std::string& name) {
        const int parent = FdOf(level);
        UniqueFd fd;
        if (parent < 0 || OpenChild(parent, name, fd) != 0)
            return false;
        const FolderId id = IdOf(fd.get());
        if (!visited_.insert({id.device, id.inode}).second)
            return false;
        levels_.push_back(Level{name, BuildPath(levels_[level].path, fs::path(name)), id, std::move(fd)});
        if (levels_.size() > kOpenFolders)
            levels_[levels_.size() - 1 - kOpenFolders].fd.Reset();
        return true;
    }

    void Ascend() { levels_.pop_back(); }

    const WildcardMask& mask_;
    const SearchHooks& hooks_;
    std::vector<Level> levels_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

void SearchFiles(const fs::path& folder, const QString& mask,
                 const std::function<void(const fs::path&)>& onFindFile,
                 const std::function<void()>& processPendingEvents, RunFlags& flags) {
    flags.SearchRunning = true;
    try {
        if (FolderExists(folder)) {
            const WildcardMask compiled(mask);
            const SearchHooks hooks{onFindFile, processPendingEvents, flags.StopSearch};
            Walk walk(compiled, hooks);
            walk.Start(GetFolder(folder).path);
        }
    } catch (const std::exception&) {
        // The folder went away between the two looks: nothing to search.
    }
    flags.SearchRunning = false;
}

}  // namespace talver
