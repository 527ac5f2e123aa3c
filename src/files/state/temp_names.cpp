/*
 * Notes temporary file names on disk before the files are made, and at a later start deletes those
 * that the lists of dead runs still name. NoteTempName opens the run's list when there is none and
 * appends to it; TempNameSettled and the end of a TempNameSession lower two counts, and
 * CloseIfDone removes the list once both are zero. The threads of a run share one OwnList under
 * its mutex. The exclusive flock on the list tells RemoveLeftTempFiles whether the owner still
 * runs.
 */
#include "files/state/temp_names.h"

#include "files/paths/located_path.h"
#include "files/paths/our_names.h"
#include "files/paths/write_all.h"
#include "files/state/state_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace talver {
namespace {

constexpr char kKind[] = "temps";
constexpr std::string_view kListSuffix = ".names";

// A valid `fd` means that the list exists and is locked. `folder` stays open beside it because the
// list is later unlinked by its name there.
struct OwnList {
    std::mutex mutex;
    UniqueFd folder, fd;
    std::string name;
    std::size_t sessions = 0, unsettled = 0;
};

OwnList& Own() {
    static OwnList list;
    return list;
}

int OpenOwnList(OwnList& list) {
    UniqueFd& folder = list.folder;
    if (const int error = OpenStateFolder(kKind, true, folder))
        return error;
    // Each attempt draws a new id; a taken name or a list removed before it was locked leads to
    // another attempt, while other errors end the search.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = NewEntryId() + std::string(kListSuffix);
        const int fd = ::openat(folder.get(), name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        UniqueFd own(fd);
        // This lock may wait: a start that got to the fresh list first holds it until it has
        // unlinked it, and the link count below then shows 0.
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR)
                return errno;
        // A start may have taken the fresh list for a dead run's and removed it.
        struct stat info;
        if (::fstat(fd, &info) != 0 || info.st_nlink == 0)
            continue;
        list.fd = std::move(own);
        list.name = name;
        return 0;
    }
    return EEXIST;
}

// The list goes once nothing it names is unsettled and no session holds it.
void CloseIfDone(OwnList& list) {
    // Callers hold the mutex. A live session keeps the list even when its names are all settled.
    if (list.sessions > 0 || list.unsettled > 0 || !list.fd.valid())
        return;
    ::unlinkat(list.folder.get(), list.name.c_str(), 0);
    // Closed only after the unlink, since closing drops the lock and a start could then take the
    // list for a dead run's.
    list.fd.Reset();
    list.folder.Reset();
}

// The temporary files one list names, removed where still there.
std::size_t RemoveNamed(const std::string& text) {
    std::size_t removed = 0;
    // Entries are "folder NUL name NUL", as a path may hold a newline but no NUL. For folder
    // "/tmp" and name "x", folderEnd is 4, nameEnd 6, and the next entry starts at 7.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t folderEnd = text.find('\0', at);
        if (folderEnd == std::string::npos)
            break;
        const std::size_t nameEnd = text.find('\0', folderEnd + 1);
        if (nameEnd == std::string::npos)
            break;  // a line cut short: its file was never made
        const std::string folder = text.substr(at, folderEnd - at), name = text.substr(folderEnd + 1, nameEnd - folderEnd - 1);
        at = nameEnd + 1;
        // The slash test keeps the entry inside its folder: joining a name that begins with '/'
        // would drop the folder altogether.
        if (!IsTempFileName(name) || name.find('/') != std::string::npos)
            continue;
        Location where;
        if (Locate(std::filesystem::path(folder) / name, LinkRule::Owner, where) != 0)
            continue;
        struct stat info;
        if (StatOf(where, info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || where.name != name)
            continue;
        if (::unlinkat(where.folder.get(), name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace

// After false nothing was counted, so the caller owes no TempNameSettled for that name.
bool NoteTempName(const std::filesystem::path& folder, const std::string& name) {
    OwnList& list = Own();
    const std::lock_guard guard(list.mutex);
    if (!list.fd.valid() && OpenOwnList(list) != 0) {
        list.folder.Reset();
        return false;
    }
    std::string line = folder.native();
    line += '\0';
    line += name;
    line += '\0';
    if (::write(list.fd.get(), line.data(), line.size()) != ssize_t(line.size())) {
        CloseIfDone(list);
        return false;
    }
    ++list.unsettled;
    return true;
}

void TempNameSettled() {
    OwnList& list = Own();
    const std::lock_guard guard(list.mutex);
    // The count is unsigned: lowering it from 0 would wrap to a huge value and keep the list open
    // for the rest of the run.
    if (list.unsettled > 0)
        --list.unsettled;
    CloseIfDone(list);
}

TempNameSession::TempNameSession() {
    OwnList& list = Own();
    const std::lock_guard guard(list.mutex);
    // Only counts; the list itself is made by the first name noted.
    ++list.sessions;
}

TempNameSession::~TempNameSession() {
    OwnList& list = Own();
    const std::lock_guard guard(list.mutex);
    --list.sessions;
    CloseIfDone(list);
}

std::size_t RemoveLeftTempFiles() {
    UniqueFd folder;
    if (OpenStateFolder(kKind, false, folder) != 0)
        return 0;
    std::vector<std::string> names;
    if (ListNames(folder.get(), names) != 0)
        return 0;
    std::size_t removed = 0;
    for (const std::string& name : names) {
        if (name.size() <= kListSuffix.size() || !name.ends_with(kListSuffix))
            continue;
        const int fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Closes at the end of each round, so the lock taken next covers the reading, the removals
        // and the unlinking of the list.
        const UniqueFd list(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            continue;  // its run still lives
        std::string text;
        char buffer[65536];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            text.append(buffer, std::size_t(got));
        }
        removed += RemoveNamed(text);
        ::unlinkat(folder.get(), name.c_str(), 0);
    }
    return removed;
}

}  // namespace talver
