#include "folder_search.h"

#include "run_flags.h"
#include "wildcard.h"

#include <algorithm>
#include <exception>

namespace talver {
namespace fs = std::filesystem;

void SearchFolder(const Folder& folder, const WildcardMask& mask, const SearchHooks& hooks,
                  std::vector<FolderId>& openPath) {
    if (std::find(openPath.begin(), openPath.end(), folder.id) != openPath.end())
        return;
    openPath.push_back(folder.id);
    try {
        for (const fs::path& name : MatchingNames(folder, mask)) {
            hooks.processPendingEvents();
            const fs::path full = BuildPath(Path(folder), name);
            if (FileExists(full))
                hooks.onFindFile(full);
            if (StopSearch) {
                openPath.pop_back();
                return;
            }
        }
        for (const Folder& sub : SubFolders(folder)) {
            SearchFolder(sub, mask, hooks, openPath);
            hooks.processPendingEvents();
            if (StopSearch)
                break;
        }
    } catch (const std::exception&) {
        // The rest of this folder is skipped; the parent goes on.
    }
    openPath.pop_back();
}

void SearchFiles(const fs::path& folder, const QString& mask,
                 const std::function<void(const fs::path&)>& onFindFile,
                 const std::function<void()>& processPendingEvents) {
    SearchRunning = true;
    try {
        if (FolderExists(folder)) {
            const WildcardMask compiled(mask);
            const SearchHooks hooks{onFindFile, processPendingEvents};
            std::vector<FolderId> openPath;
            SearchFolder(GetFolder(folder), compiled, hooks, openPath);
        }
    } catch (const std::exception&) {
        // The folder went away between the two looks: nothing to search.
    }
    SearchRunning = false;
}

}  // namespace talver
