#pragma once

// One function per subcommand; each takes the words after its name and
// returns the exit status.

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

}  // namespace talver::cli
