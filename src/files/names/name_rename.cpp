/*
 * Gives the entries that operands name, and with recursion the entries below them, the names
 * PlanNames works out. RenamePaths splits each operand into parent and last name, groups the names
 * by parent, opens each parent once and hands the group to one Renamer. In it, RenameIn goes below
 * the folders first through Descend and Walk, then plans a whole folder at once and checks or
 * renames entry by entry. System calls work relative to an open folder descriptor, while the
 * joined path strings serve the reports. Outcomes go to the caller's callback as they happen, and
 * the count of unchanged names is handed back at the end.
 */
#include "files/names/name_rename.h"

#include "files/failure/failure_text.h"
#include "files/paths/located_path.h"
#include "files/paths/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace talver {
namespace {

// Stands in when fpathconf gives no positive limit, which happens on an error and where the file
// system states none.
constexpr std::size_t kDefaultNameMax = 255;

// An inode number is unique only within its device, so both are compared. The ordering is there
// for std::set.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator<(const Identity& other) const {
        return std::pair(device, inode) < std::pair(other.device, other.inode);
    }
    bool operator==(const Identity& other) const { return device == other.device && inode == other.inode; }
};

Identity IdentityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// An empty folder means the working folder: "" and "x" give "x", "/" and "x" give "/x", "a" and
// "x" give "a/x".
std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

class Renamer {
public:
    Renamer(const RenameSettings& settings, const std::function<void(const RenameOutcome&)>& heard,
            const std::function<bool()>& stop)
        : settings_(settings), heard_(heard), stop_(stop) {}

    // Adds up over all RenameIn calls of this object.
    int unchanged = 0;

    // The names in `folder` (an open folder shown as `shown`) and, for each
    // of those that is a folder, with -r, the names below it first.
    void Walk(int folder, const std::string& shown) {
        std::vector<std::string> names;
        if (const int error = List(folder, names)) {
            Fail(shown, Reason(error));
            return;
        }
        // The listing serves both as the names to change and as the names to avoid.
        RenameIn(folder, shown, names, names, true);
    }

    // `names` of `folder`, which holds `existing`; descends first when
    // asked and -r says so.
    void RenameIn(int folder, const std::string& shown, const std::vector<std::string>& names,
                  const std::vector<std::string>& existing, bool descend) {
        // Contents go first because Descend opens a folder by the name in `names`, which would be
        // stale once the folder itself was renamed.
        if (descend && settings_.recursive)
            for (const std::string& name : names) {
                if (stop_())
                    return;
                Descend(folder, shown, name);
            }
        // Asked again because a stop may have ended the descent early. Nothing remembers the
        // answer, so `stop` has to keep returning true for the outer levels to end too.
        if (stop_())
            return;
        const long limit = ::fpathconf(folder, _PC_NAME_MAX);
        // The whole folder is planned in one call, so that names can be judged against each other
        // and against `existing`.
        const std::vector<NamePlan> plans =
            PlanNames(names, existing, settings_.source, settings_.target,
                      limit > 0 ? std::size_t(limit) : kDefaultNameMax);
        for (const NamePlan& plan : plans) {
            if (plan.fate == NameFate::Unchanged) {
                ++unchanged;
                continue;
            }
            if (stop_())
                return;
            RenameOutcome outcome;
            outcome.oldPath = Joined(shown, plan.oldName);
            outcome.newPath = Joined(shown, plan.newName);
            outcome.plan = plan;
            outcome.planned = settings_.dryRun;
            // A plan with another fate skips the system calls and is reported as PlanNames left
            // it. A failure here changes the copy in `outcome`, and the loop goes on with the next
            // name.
            if (plan.fate == NameFate::Renamed)
                if (const int error = settings_.dryRun ? Check(folder, plan) : Rename(folder, plan)) {
                    outcome.plan.fate = NameFate::Refused;
                    outcome.plan.reason = RenameReason(error);
                }
            heard_(outcome);
        }
    }

private:
    void Fail(const std::string& shown, const QString& reason) {
        RenameOutcome outcome;
        outcome.oldPath = shown;
        outcome.plan.fate = NameFate::Refused;
        outcome.plan.reason = reason;
        outcome.planned = settings_.dryRun;
        heard_(outcome);
    }

    // Walks the contents of `name` if it is a folder; the folder's own name is left to the
    // caller's RenameIn.
    void Descend(int folder, const std::string& shown, const std::string& name) {
        struct stat info;
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
            return;  // links are renamed, never followed
        // Overlapping operands can reach a folder twice: with "a/b" and then "a", the walk of "a"
        // meets "b" again, finds its identity in the set and does not repeat its contents.
        if (!visited_.insert(IdentityOf(info)).second)
            return;
        // O_NOFOLLOW makes the open fail if a link has taken the folder's place since the fstatat.
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const std::string path = Joined(shown, name);
        if (fd < 0) {
            Fail(path, Reason(errno));
            return;
        }
        const UniqueFd child(fd);
        struct stat opened;
        // Another real folder could also have taken the name between the two calls. Comparing
        // device and inode ensures that the folder walked is the one recorded in `visited_`.
        if (::fstat(child.get(), &opened) != 0 || !(IdentityOf(opened) == IdentityOf(info))) {
            Fail(path, Reason(kChangedMeanwhile));
            return;
        }
        Walk(child.get(), path);
    }

    static int List(int folder, std::vector<std::string>& names) {
        // Opening "." gives a descriptor with its own read position, which closedir can close
        // while the caller's `folder` stays open.
        const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            // Saved first, since close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return error;
        }
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        const int error = errno;
        ::closedir(dir);
        return error;
    }

    // What the rename would meet: the entry there as listed, the folder
    // writable, the sticky bit's rule.
    static int Check(int folder, const NamePlan& plan) {
        struct stat info, here;
        if (::fstatat(folder, plan.oldName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (::fstatat(folder, plan.newName.c_str(), &here, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        // AT_EACCESS tests the effective user, as the rename itself would; without it faccessat
        // uses the real one.
        if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
            return errno;
        struct stat self;
        // In a sticky folder only root, the entry's owner or the folder's owner may rename. With
        // user 1000, an entry of user 1001 and a folder of root's, all three tests fail and the
        // result is EPERM.
        if (::fstat(folder, &self) == 0 && (self.st_mode & S_ISVTX) && ::geteuid() != 0 &&
            info.st_uid != ::geteuid() && self.st_uid != ::geteuid())
            return EPERM;
        return 0;
    }

    // The entry renamed is the entry that was listed: the same inode just
    // before, and under its new name just after; one swapped in between is
    // given its name back.
    static int Rename(int folder, const NamePlan& plan) {
        struct stat before;
        if (::fstatat(folder, plan.oldName.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        // RENAME_NOREPLACE lets the kernel test and rename in one step, so a name taken after
        // planning yields EEXIST and its entry stays.
        if (::renameat2(folder, plan.oldName.c_str(), folder, plan.newName.c_str(), RENAME_NOREPLACE) != 0)
            return errno;
        struct stat after;
        // A rename keeps the inode, so a different identity means another entry was moved. The
        // move back also refuses to replace, in case the old name has been taken again.
        if (::fstatat(folder, plan.newName.c_str(), &after, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdentityOf(after) == IdentityOf(before))
            return 0;
        (void)::renameat2(folder, plan.newName.c_str(), folder, plan.oldName.c_str(), RENAME_NOREPLACE);
        return kChangedMeanwhile;
    }

    static QString RenameReason(int error) {
        switch (error) {
        case EEXIST:
        case ENOTEMPTY:
            return QStringLiteral("новое имя уже занято");
        case ENOENT:
            return QStringLiteral("файла с этим именем больше нет");
        case EACCES:
        case EPERM:
            return QStringLiteral("нет права переименовывать в этой папке");
        case EINVAL:
            return QStringLiteral("файловая система не умеет переименовывать без замены");
        case kChangedMeanwhile:
            return QStringLiteral("файл подменили во время переименования");
        default:
            return Reason(error);
        }
    }

    // These are references, so the settings and both callbacks must outlive the Renamer.
    const RenameSettings& settings_;
    const std::function<void(const RenameOutcome&)>& heard_;
    const std::function<bool()>& stop_;
    std::set<Identity> visited_;
};

// "a/b/name" → "a/b", "name"; the last name is empty for "/", ".", "..",
// "x/." and "x/..", which name a folder but no name in it to change.
std::pair<std::string, std::string> Split(std::string path) {
    // "a/b//" becomes "a/b", while a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/x" the slash is at 0 and one character is kept, giving "/"; for plain "x" the parent
    // is empty.
    std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    if (last == "." || last == ".." || last == "/" || last.empty())
        return {path, std::string()};
    return {parent, last};
}

// An empty path, which Split gives as the parent of a bare name, opens the working folder. Links
// in the path are subject to the owner rule.
int OpenFolder(const std::string& path, UniqueFd& out) {
    Location where;
    if (const int error = Locate(path.empty() ? std::filesystem::path(".") : std::filesystem::path(path),
                                 LinkRule::Owner, where))
        return error;
    return OpenAt(where, O_RDONLY | O_DIRECTORY, out);
}

}  // namespace

void RenamePaths(const std::vector<std::string>& operands, const RenameSettings& settings,
                 const std::function<void(const RenameOutcome&)>& heard, const std::function<bool()>& stop,
                 int& unchanged) {
    Renamer renamer(settings, heard, stop);
    // Operands in one folder are judged together, as a folder's names are.
    std::vector<std::string> order;
    // Keyed by the parent as spelled: "a/x" and "a/y" share a group, "./a/z" starts another. The
    // map sorts its keys, so `order` keeps the sequence in which parents first appeared.
    std::map<std::string, std::vector<std::string>> named;
    std::vector<std::string> folders;  // operands without a name of their own
    for (const std::string& operand : operands) {
        auto [parent, last] = Split(operand);
        if (last.empty()) {
            folders.push_back(parent);
            continue;
        }
        auto& names = named[parent];
        if (names.empty())
            order.push_back(parent);
        // "a/x" and "a/x/" split alike, and planning the name twice would set it against itself.
        if (std::find(names.begin(), names.end(), last) == names.end())
            names.push_back(last);
    }
    for (const std::string& folder : folders) {
        if (stop())
            break;
        UniqueFd fd;
        if (const int error = OpenFolder(folder, fd)) {
            RenameOutcome outcome;
            outcome.oldPath = folder;
            outcome.plan.fate = NameFate::Refused;
            outcome.plan.reason = Reason(error);
            outcome.planned = settings.dryRun;
            heard(outcome);
        } else if (settings.recursive) {
            renamer.Walk(fd.get(), folder);
        } else {
            RenameOutcome outcome;
            outcome.oldPath = folder;
            outcome.plan.fate = NameFate::Refused;
            outcome.plan.reason = QStringLiteral("это папка без своего имени; чтобы переименовать то, что в ней, "
                                                 "добавьте -r");
            outcome.planned = settings.dryRun;
            heard(outcome);
        }
    }
    for (const std::string& parent : order) {
        if (stop())
            break;
        const std::vector<std::string>& names = named[parent];
        UniqueFd fd;
        if (const int error = OpenFolder(parent, fd)) {
            // The folder's failure is reported once for each operand in it, so none goes
            // unanswered.
            for (const std::string& name : names) {
                RenameOutcome outcome;
                outcome.oldPath = Joined(parent, name);
                outcome.plan.fate = NameFate::Refused;
                outcome.plan.reason = Reason(error);
                outcome.planned = settings.dryRun;
                heard(outcome);
            }
            continue;
        }
        // `present` holds the operands that exist and are to be renamed; `existing` holds what new
        // names could collide with.
        std::vector<std::string> present, existing;
        for (const std::string& name : names) {
            struct stat info;
            if (::fstatat(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                present.push_back(name);
                continue;
            }
            RenameOutcome outcome;
            outcome.oldPath = Joined(parent, name);
            outcome.plan.fate = NameFate::Refused;
            outcome.plan.reason = Reason(errno);
            outcome.planned = settings.dryRun;
            heard(outcome);
        }
        // The names the folder holds, for collisions; a folder that cannot
        // be listed still has the names the rename itself refuses to replace.
        if (DIR* dir = ::fdopendir(::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
            while (const dirent* entry = ::readdir(dir))
                existing.emplace_back(entry->d_name);
            ::closedir(dir);
        } else {
            existing = present;
        }
        renamer.RenameIn(fd.get(), parent, present, existing, true);
    }
    // Both loops leave by break, so the count is also set after a stop.
    unchanged = renamer.unchanged;
}

}  // namespace talver
