#include "files/search/folder_names.h"

#include "files/paths/native_path.h"
#include "files/search/wildcard.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace talver {
namespace {

bool IsDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

}  // namespace

// POSIX readdir rather than std::filesystem::directory_iterator: the entry
// type comes with the name, and no path object is built for the nine entries
// in ten that neither match nor are folders.
int ReadFolderNames(int folder, const WildcardMask& mask, std::vector<std::string>& matching,
                    std::vector<std::string>& subFolders) {
    DIR* directory = ::fdopendir(folder);
    if (!directory) {
        const int number = errno;
        ::close(folder);
        return number;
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
            isFolder = ::fstatat(folder, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder)
            subFolders.emplace_back(name);
        errno = 0;
    }
    const int number = errno;
    ::closedir(directory);
    std::sort(matching.begin(), matching.end());
    std::sort(subFolders.begin(), subFolders.end());
    return number;
}

}  // namespace talver
