#include "files/folder_search.h"

#include "files/wildcard.h"

#include <algorithm>
#include <exception>

namespace talver {
namespace fs = std::filesystem;

void SearchFolder(const Folder& folder, const WildcardMask& mask, const SearchHooks& hooks,
                  std::vector<FolderId>& openPath) {
    try {
        // Read whole before anything is handed out or descended into.
        const FolderEntries entries = ReadFolder(folder, mask);
        if (std::find(openPath.begin(), openPath.end(), entries.id) != openPath.end())
            return;
        openPath.push_back(entries.id);
        struct Leave {
            std::vector<FolderId>& openPath;
            ~Leave() { openPath.pop_back(); }
        } leave{openPath};

        for (const fs::path& name : entries.matching) {
            hooks.processPendingEvents();
            const fs::path full = BuildPath(Path(folder), name);
            if (FileExists(full))
                hooks.onFindFile(full);
            if (hooks.stop)
                return;
        }
        for (const Folder& sub : entries.subFolders) {
            SearchFolder(sub, mask, hooks, openPath);
            hooks.processPendingEvents();
            if (hooks.stop)
                return;
        }
    } catch (const std::exception&) {
        // The rest of this folder is skipped; the parent goes on.
    }
}

void SearchFiles(const fs::path& folder, const QString& mask,
                 const std::function<void(const fs::path&)>& onFindFile,
                 const std::function<void()>& processPendingEvents, RunFlags& flags) {
    flags.SearchRunning = true;
    try {
        if (FolderExists(folder)) {
            const WildcardMask compiled(mask);
            const SearchHooks hooks{onFindFile, processPendingEvents, flags.StopSearch};
            std::vector<FolderId> openPath;
            SearchFolder(GetFolder(folder), compiled, hooks, openPath);
        }
    } catch (const std::exception&) {
        // The folder went away between the two looks: nothing to search.
    }
    flags.SearchRunning = false;
}

}  // namespace talver
