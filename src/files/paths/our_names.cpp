#include "files/paths/our_names.h"

#include <pwd.h>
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

std::filesystem::path StateRoot() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::filesystem::path(state) / "talver";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = ::getpwuid(::geteuid());
        if (!user || !user->pw_dir || user->pw_dir[0] != '/')
            return {};
        home = user->pw_dir;
    }
    return std::filesystem::path(home) / ".local" / "state" / "talver";
}

}  // namespace talver
