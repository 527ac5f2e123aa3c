#pragma once

// One function per subcommand; each takes the words after its name and
// returns the exit status.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace talver {
struct FileOutcome;
}

namespace talver::cli {

// Hears what became of each file, besides its line (the file manager's
// actions tell it as a notification and a report).
using OutcomeHeard = std::function<void(const FileOutcome&)>;

int RunConvert(const std::vector<std::string>& args);
int RunRecode(const std::vector<std::string>& args, const OutcomeHeard& heard = {});
int RunDetect(const std::vector<std::string>& args);
int RunUndo(const std::vector<std::string>& args, const OutcomeHeard& heard = {});
int RunOpen(const std::vector<std::string>& args);
int RunRename(const std::vector<std::string>& args);

class LineOutput;
struct NameTally {
    int renamed = 0;
    int refused = 0;
    int unchanged = 0;
};
// recode --names: after the contents, the names of the batch's files and of
// the folders between each searched root and them, deepest first, a line
// each through `out`.
NameTally RenameBatchNames(const std::vector<std::filesystem::path>& files,
                           const std::vector<std::filesystem::path>& roots, int source, int target, bool dryRun,
                           LineOutput& out, const std::function<bool()>& stop);

}  // namespace talver::cli
