#include "files/search/folder_search.h"

#include "files/paths/located_path.h"
#include "files/paths/our_names.h"
#include "files/paths/unique_fd.h"
#include "files/search/folder_names.h"
#include "files/search/wildcard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens `name` in `parent` as a folder, a link followed under the link rule.
// A folder that is no link opens at the first try.
int OpenChild(int parent, const std::string& name, UniqueFd& out) {
    if (const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
        out.Reset(fd);
        return 0;
    }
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
    return own >= 0 && ReadFolderNames(own, mask, matching, subFolders) == 0;
}

// A regular file, reached directly or through a link the rule follows.  An
// entry that is no link is settled by one look at it; resolving it as a path
// cost four calls into the kernel, a fifth of the search's time.
bool IsListableFile(int folder, const std::string& name) {
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISLNK(info.st_mode))
        return S_ISREG(info.st_mode);
    Location where;
    return LocateFrom(folder, name, LinkRule::Owner, where) == 0 && StatOf(where, info) == 0 && S_ISREG(info.st_mode);
}

// The walk keeps its own stack of levels instead of recursing, so a tree of
// any depth takes no more of the call stack than a flat one.
class Walk {
public:
    Walk(const WildcardMask& mask, const SearchHooks& hooks) : mask_(mask), hooks_(hooks) {}

    void Run(const fs::path& folder) {
        Location where;
        UniqueFd fd;
        if (Locate(folder, LinkRule::Owner, where) != 0 || OpenAt(where, O_RDONLY | O_DIRECTORY, fd) != 0)
            return;
        NoteStateFolders();
        const FolderId id = IdOf(fd.get());
        if (ours_.count({id.device, id.inode}))
            return;
        visited_.insert({id.device, id.inode});
        levels_.emplace_back(std::string(), folder, id, std::move(fd));
        while (!levels_.empty()) {
            if (!Step())
                return Unwind();
        }
    }

private:
    struct Level {
        Level(std::string name, fs::path path, FolderId id, UniqueFd fd)
            : name(std::move(name)), path(std::move(path)), id(id), fd(std::move(fd)) {}

        std::string name;  // in the folder above
        fs::path path;     // as reached, for the files found
        FolderId id;
        UniqueFd fd;
        bool read = false;
        std::vector<std::string> matching, subFolders;
        std::size_t nextFile = 0, nextSubFolder = 0;
    };

    // One entry of the folder on top: a matching file, or a subfolder to go
    // into; or the folder is done and the walk goes back up.  The walk
    // checks for a stop before each file and after each subfolder.  False
    // once a stop has been seen.
    bool Step() {
        const std::size_t level = levels_.size() - 1;
        Level& at = levels_[level];
        if (!at.read) {
            at.read = true;
            const int fd = FdOf(level);
            if (fd < 0 || !ReadEntries(fd, mask_, at.matching, at.subFolders))
                return Ascend();
        }
        if (at.nextFile < at.matching.size()) {
            const std::string& name = at.matching[at.nextFile++];
            hooks_.CheckPoint();
            const int here = FdOf(level);
            if (here >= 0 && !IsTempFileName(name) && IsListableFile(here, name))
                hooks_.onFindFile(BuildPath(levels_[level].path, fs::path(name)));
            return !hooks_.stop.stop_requested();
        }
        if (at.nextSubFolder < at.subFolders.size()) {
            if (Descend(level, at.subFolders[at.nextSubFolder++]))
                return true;
            hooks_.CheckPoint();
            return !hooks_.stop.stop_requested();
        }
        return Ascend();
    }

    // Leaves the folder on top; the one above it then checks for a stop, as
    // after any subfolder.
    bool Ascend() {
        levels_.pop_back();
        if (levels_.empty())
            return true;
        hooks_.CheckPoint();
        return !hooks_.stop.stop_requested();
    }

    // A stop ends the walk from where it is: each folder above passes its
    // check point once more on the way out, as a return through it would.
    void Unwind() {
        for (std::size_t above = levels_.size(); above > 1; --above)
            hooks_.CheckPoint();
        levels_.clear();
    }

    // The level's descriptor, opened again if it was let go: through ".." of
    // the level below where that is still the same folder (the way back up
    // from a folder not reached through a link), else by name from the
    // nearest level still open.  -1 when the folder is no longer there.
    int FdOf(std::size_t level) {
        Level& at = levels_[level];
        if (at.fd.valid() || level == 0)
            return at.fd.get();
        if (level + 1 < levels_.size() && levels_[level + 1].fd.valid()) {
            UniqueFd up(::openat(levels_[level + 1].fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (up.valid() && IdOf(up.get()) == at.id) {
                at.fd = std::move(up);
                return at.fd.get();
            }
        }
        std::size_t open = level;
        while (!levels_[open].fd.valid() && open > 0)
            --open;
        for (std::size_t next = open + 1; next <= level; ++next) {
            UniqueFd fd;
            if (!levels_[next - 1].fd.valid() || OpenChild(levels_[next - 1].fd.get(), levels_[next].name, fd) != 0 ||
                !(IdOf(fd.get()) == levels_[next].id))
                return -1;
            levels_[next].fd = std::move(fd);
            // Only the levels nearest the one wanted stay open.
            if (next > open + 1 && next - 1 + kOpenFolders <= level)
                levels_[next - 1].fd.Reset();
        }
        return at.fd.get();
    }

    // Each real folder once per search (device and inode): links that lead
    // to one folder twice, or back up, add nothing.
    bool Descend(std::size_t level, const std::string& name) {
        const int parent = FdOf(level);
        UniqueFd fd;
        if (parent < 0 || OpenChild(parent, name, fd) != 0)
            return false;
        const FolderId id = IdOf(fd.get());
        if (ours_.count({id.device, id.inode}) || !visited_.insert({id.device, id.inode}).second)
            return false;
        fs::path path = BuildPath(levels_[level].path, fs::path(name));
        levels_.emplace_back(name, std::move(path), id, std::move(fd));
        // The start folder is never let go: it cannot be opened again by name.
        if (levels_.size() > kOpenFolders + 1)
            levels_[levels_.size() - 1 - kOpenFolders].fd.Reset();
        return true;
    }

    // The state folder and its folders (the journal's packs, the recovery
    // copies), by identity, wherever the search meets them.
    void NoteStateFolders() {
        const fs::path root = StateRoot();
        if (root.empty())
            return;
        UniqueFd state(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!state.valid())
            return;
        const FolderId id = IdOf(state.get());
        ours_.insert({id.device, id.inode});
        for (const char* kind : {"journal", "recovery", "kept", "locks"}) {
            UniqueFd folder(::openat(state.get(), kind, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder.valid()) {
                const FolderId inner = IdOf(folder.get());
                ours_.insert({inner.device, inner.inode});
            }
        }
    }

    const WildcardMask& mask_;
    const SearchHooks& hooks_;
    std::vector<Level> levels_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    std::set<std::pair<dev_t, ino_t>> ours_;
};

}  // namespace

void SearchFiles(const fs::path& folder, const QString& mask,
                 const std::function<void(const fs::path&)>& onFindFile, std::stop_token stop,
                 const std::function<void()>& atCheckPoint) {
    try {
        if (FolderExists(folder)) {
            const WildcardMask compiled(mask);
            const SearchHooks hooks{onFindFile, atCheckPoint, std::move(stop)};
            Walk walk(compiled, hooks);
            walk.Run(GetFolder(folder).path);
        }
    } catch (const std::exception&) {
        // The folder went away between the two looks: nothing to search.
    }
}

}  // namespace talver
