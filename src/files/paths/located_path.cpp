/*
 * Turns a path into an open folder and a final name, applying the link rule to each symbolic link
 * met. Resolve steps through the components, holding a descriptor of the folder reached, and calls
 * FollowLink at a link, which calls Resolve on the link's target. The two share one hop counter,
 * started at zero by Locate or LocateFrom. StatOf and OpenAt then act on the resulting Location.
 */
#include "files/paths/located_path.h"

#include "files/failure/failure_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

namespace talver {
namespace {

// Linux's MAXSYMLINKS: the kernel's own limit, so a chain it would follow
// is followed here too.
constexpr int kMaxLinkHops = 40;

// O_PATH needs no read permission on the folder itself, so folders that may only be passed through
// still resolve.
int OpenFolder(int at, const char* name, UniqueFd& out) {
    const int fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    out.Reset(fd);
    return 0;
}

// "a//./b/" gives "a" and "b". A ".." is kept and looked up in the folder actually reached, so
// after a link it means the parent of the link's target.
std::vector<std::string> Components(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view part = text.substr(0, slash);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        text.remove_prefix(slash + 1);
    }
    return parts;
}

int ReadLink(int folder, const std::string& name, std::size_t size, std::string& target) {
    target.assign(size > 0 ? size + 1 : PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            return errno;
        // readlinkat cuts a long target without an error, so only a result shorter than the buffer
        // is known to be whole. A target of 10 bytes fits its buffer of 11; if it has grown to 20,
        // the call fills all 11 and is repeated with 22.
        if (std::size_t(length) < target.size()) {
            target.resize(std::size_t(length));
            return 0;
        }
        target.resize(target.size() * 2);
    }
}

int Resolve(int base, std::string_view text, LinkRule rule, int& hops, Location& out);

// `at` names a link (described by `link`); `at` becomes what it leads to.
int FollowLink(Location& at, const struct stat& link, LinkRule rule, int& hops) {
    if (++hops > kMaxLinkHops)
        return ELOOP;
    std::string target;
    if (const int error = ReadLink(at.folder.get(), at.name, std::size_t(link.st_size), target))
        return error;
    Location next;
    // A relative target starts from the folder that holds the link. The result is fully resolved,
    // so in a chain each link is judged against the final object's owner.
    if (const int error = Resolve(at.folder.get(), target, rule, hops, next))
        return error;
    if (rule == LinkRule::Owner) {
        struct stat what;
        const bool exists = ::fstatat(next.folder.get(), next.name.c_str(), &what, AT_SYMLINK_NOFOLLOW) == 0;
        if (!MayFollow(link.st_uid, exists, exists ? what.st_uid : 0))
            return kForeignLink;
    }
    at = std::move(next);
    return 0;
}

int Resolve(int base, std::string_view text, LinkRule rule, int& hops, Location& out) {
    if (text.empty())
        return ENOENT;
    UniqueFd folder;
    const bool absolute = text.front() == '/';
    if (const int error = OpenFolder(absolute ? AT_FDCWD : base, absolute ? "/" : ".", folder))
        return error;
    std::vector<std::string> parts = Components(text);
    // Paths such as "/" and "." have no components left; the entry is then the starting folder
    // itself.
    if (parts.empty()) {
        out = Location{std::move(folder), "."};
        return 0;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        Location at{std::move(folder), std::move(parts[i])};
        struct stat info;
        if (::fstatat(at.folder.get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the last name may be missing, which lets a caller locate a file yet to be
            // created.
            if (errno == ENOENT && last) {
                out = std::move(at);
                return 0;
            }
            return errno;
        }
        if (S_ISLNK(info.st_mode))
            if (const int error = FollowLink(at, info, rule, hops))
                return error;
        if (last) {
            out = std::move(at);
            return 0;
        }
        // Refills `folder`, moved into `at` above, for the next component.
        if (const int error = OpenFolder(at.folder.get(), at.name.c_str(), folder))
            return error;
    }
    return 0;
}

}  // namespace

bool MayFollow(uid_t linkOwner, bool targetExists, uid_t targetOwner) {
    // For root, a link of user 1000 to a file of user 0 is refused: 1000 equals neither the
    // effective user 0 nor the target's owner 0.
    return linkOwner == ::geteuid() || (targetExists && linkOwner == targetOwner);
}

int Locate(const std::filesystem::path& path, LinkRule rule, Location& out) {
    int hops = 0;
    return Resolve(AT_FDCWD, path.native(), rule, hops, out);
}

int LocateFrom(int folder, const std::string& path, LinkRule rule, Location& out) {
    int hops = 0;
    return Resolve(folder, path, rule, hops, out);
}

int StatOf(const Location& where, struct stat& info) {
    return ::fstatat(where.folder.get(), where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int OpenAt(const Location& where, int flags, UniqueFd& out) {
    const int fd = ::openat(where.folder.get(), where.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    out.Reset(fd);
    return 0;
}

}  // namespace talver
