/*
 * Replaces this process with the window program through execv, trying two places worked out from
 * the program's own path; coming back from that means each try failed.
 */
#include "cli/window_program.h"

#include "cli/command_line.h"
#include "cli/display_probe.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "files/failure/failure_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace talver::cli {

namespace {

namespace fs = std::filesystem;

// Beside this program in the build folder; where `cmake --install` puts it
// (TALVER_WINDOW_FROM_BIN, relative to the programs' folder) once installed.
std::vector<fs::path> WindowProgramPlaces() {
    std::error_code error;
    // The link names the running binary itself, so talver started through a symbolic link
    // elsewhere still finds its neighbours.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return {self.parent_path() / "talver-window", self.parent_path() / TALVER_WINDOW_FROM_BIN};
}

}  // namespace

bool HasDisplay() { return ProbeDisplay().usable; }

int BecomeWindowProgram(const std::vector<std::string>& words) {
    // ENOENT never replaces a more telling reason: EACCES at the first place, then ENOENT at the
    // second, is reported as EACCES.
    int reason = ENOENT;
    for (const fs::path& place : WindowProgramPlaces()) {
        std::vector<char*> argv{const_cast<char*>(place.c_str())};
        for (const std::string& word : words)
            argv.push_back(const_cast<char*>(word.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(place.c_str(), argv.data());
        if (errno != ENOENT)
            reason = errno;
    }
    Complain(Tr("окно не открыть: программа окна talver-window не запускается (") + Reason(reason) +
             QStringLiteral(")"));
    return kExitPartial;
}

}  // namespace talver::cli
