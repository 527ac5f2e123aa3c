#include "files/paths/our_names.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace talver {

bool IsTempFileName(std::string_view name) {
    const std::size_t tail = kTempFileMarker.size() + kTempFileRandomLength;
    // "." and at least one byte of the file's name before the marker.
    if (name.size() < tail + 2 || name.front() != '.')
        return false;
    if (name.substr(name.size() - tail, kTempFileMarker.size()) != kTempFileMarker)
        return false;
    for (const char c : name.substr(name.size() - kTempFileRandomLength)) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter)
            return false;
    }
    return true;
}

namespace {

// Root run with another user's environment (sudo -E, su -m) would make its
// folders, owned by root, in that user's home: a folder of the environment is
// root's only where it, or the nearest folder above it that exists, is root's.
bool RootsOwn(const char* folder) {
    if (::geteuid() != 0)
        return true;
    for (std::filesystem::path at(folder);; at = at.parent_path()) {
        struct stat info;
        if (::stat(at.c_str(), &info) == 0)
            return info.st_uid == 0;
        if (at == at.parent_path())
            return false;
    }
}

}  // namespace

std::filesystem::path StateRoot() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/' && RootsOwn(state))
        return std::filesystem::path(state) / "talver";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/' || !RootsOwn(home)) {
        const passwd* user = ::getpwuid(::geteuid());
        if (!user || !user->pw_dir || user->pw_dir[0] != '/')
            return {};
        home = user->pw_dir;
    }
    return std::filesystem::path(home) / ".local" / "state" / "talver";
}

}  // namespace talver
