/*
 * Walks a folder with the window's search and passes on the files the masks let through, under the
 * spelling the user gave the folder. FileMasks holds the two mask lists and picks the one mask the
 * search itself gets; FindFiles then checks each found name against both lists. A file goes to
 * `found`, or to `left` with the mask that excluded it, or is dropped silently if no --mask takes
 * it.
 */
#include "cli/file_masks.h"

#include "files/paths/located_path.h"
#include "files/paths/native_path.h"
#include "files/search/folder_search.h"

#include <sys/stat.h>

#include <algorithm>

namespace talver::cli {

namespace {

QString Spelled(const std::string& word) { return QString::fromLocal8Bit(word.data(), qsizetype(word.size())); }

// A found file as the user would have spelled it.  The search works on the
// absolute path ("./" included, as the operand "." gives it).
std::filesystem::path AsSpelled(const std::filesystem::path& found, const std::string& absoluteFolder,
                                const std::string& operand) {
    const std::string& native = found.native();
    if (native.compare(0, absoluteFolder.size(), absoluteFolder) != 0)
        return found;
    // With operand "src" and absolute folder "/w/src", the found "/w/src/a/b.txt" leaves "a/b.txt"
    // and becomes "src/a/b.txt"; "src/" gives the same, without a doubled slash.
    std::string below = native.substr(absoluteFolder.size());
    if (!below.empty() && below.front() == '/')
        below.erase(0, 1);
    return std::filesystem::path(operand.empty() || operand.back() == '/' ? operand + below : operand + "/" + below);
}

}  // namespace

FileMasks::FileMasks(const std::vector<std::string>& take, const std::vector<std::string>& leave) {
    for (const std::string& mask : take)
        take_.emplace_back(Spelled(mask));
    for (const std::string& mask : leave) {
        leave_.emplace_back(Spelled(mask));
        // Kept at the same index as the mask in leave_, which Leaves relies on to return the text.
        leaveSpelled_.push_back(Spelled(mask));
    }
    // The search takes a single mask, so for several, or with exclusions, it lists everything and
    // FindFiles does the choosing.
    searchMask_ = take.size() == 1 && leave.empty() ? Spelled(take.front()) : QStringLiteral("*");
}

bool FileMasks::Takes(const QString& name) const {
    return take_.empty() ||
           std::any_of(take_.begin(), take_.end(), [&](const WildcardMask& mask) { return mask.Matches(name); });
}

QString FileMasks::Leaves(const QString& name) const {
    for (std::size_t i = 0; i < leave_.size(); ++i)
        if (leave_[i].Matches(name))
            return leaveSpelled_[i];
    return {};
}

bool IsFolderOperand(const std::string& operand) {
    Location where;
    struct stat info;
    // Both calls return 0 on success, so an operand that cannot be located or examined counts as
    // no folder.
    return Locate(std::filesystem::path(operand), LinkRule::Owner, where) == 0 && StatOf(where, info) == 0 &&
           S_ISDIR(info.st_mode);
}

void FindFiles(const std::string& folder, const FileMasks& masks,
               const std::function<void(const std::filesystem::path&)>& found,
               const std::function<void(const std::filesystem::path&, const QString& mask)>& left) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(std::filesystem::path(folder), error).native();
    SearchFiles(
        std::filesystem::path(folder), masks.searchMask(),
        [&](const std::filesystem::path& file) {
            const QString name = DisplayText(file.filename());
            if (!masks.Takes(name))
                return;
            const std::filesystem::path spelled = AsSpelled(file, absolute, folder);
            // Asked only after Takes, so a file that no --mask takes is not reported as excluded.
            if (const QString mask = masks.Leaves(name); !mask.isEmpty()) {
                // `left` is empty by default, and calling an empty std::function throws.
                if (left)
                    left(spelled, mask);
                return;
            }
            found(spelled);
        });
}

}  // namespace talver::cli
