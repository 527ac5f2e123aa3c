/*
 * Lists the paths of a batch by climbing from each file towards the searched folder it lies under,
 * gathering the folders on the way in a set, and then sorting everything by depth.
 */
#include "files/names/batch_names.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace talver {

std::vector<std::string> BatchNameOperands(const std::vector<std::filesystem::path>& files,
                                           const std::vector<std::filesystem::path>& roots) {
    std::vector<std::string> prefixes;
    for (const std::filesystem::path& root : roots) {
        std::error_code error;
        std::string prefix = std::filesystem::absolute(root, error).native();
        while (prefix.size() > 1 && prefix.back() == '/')
            prefix.pop_back();
        // The closing slash keeps the root /a from claiming /ab/f.
        prefixes.push_back(prefix + '/');
    }
    std::vector<std::string> operands;
    std::set<std::string> folders;
    for (const std::filesystem::path& file : files) {
        operands.push_back(file.native());
        for (const std::string& prefix : prefixes) {
            if (file.native().compare(0, prefix.size(), prefix) != 0)
                continue;
            for (std::string at = file.native();;) {
                const std::size_t slash = at.rfind('/');
                // Stops below the root, which is not listed itself: with prefix /a/, the file
                // /a/b/c/f adds /a/b/c and /a/b.
                if (slash == std::string::npos || slash < prefix.size())
                    break;
                at.resize(slash);
                if (!folders.insert(at).second)
                    break;
            }
        }
    }
    operands.insert(operands.end(), folders.begin(), folders.end());
    // More slashes means deeper; the stable sort keeps files ahead of folders at equal depth.
    std::stable_sort(operands.begin(), operands.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    return operands;
}

}  // namespace talver
