#pragma once

// One function per subcommand; each takes the words after its name and
// returns the exit status.

#include <string>
#include <vector>

namespace talver::cli {

int RunConvert(const std::vector<std::string>& args);
int RunRecode(const std::vector<std::string>& args);
int RunDetect(const std::vector<std::string>& args);
int RunUndo(const std::vector<std::string>& args);

}  // namespace talver::cli
