// The program a user starts: the command line with arguments, else the
// window, which is a program of its own (talver-window, see window_main.cpp)
// that this one becomes.  Apart, this one loads Qt Core and nothing of the
// window's libraries: starting them (Qt Gui and Widgets, X11, fonts, ICU)
// took 10 of a command's 14 ms, which `talver detect` over 10,000 files and
// every script that runs talver once a file pay each time.

#include "cli/command_line.h"
#include "cli/output.h"
#include "files/failure/failure_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where Qt would find no screen and abort: no platform named, and neither
// an X nor a Wayland display.
bool HasDisplay() {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value)
            return true;
    return false;
}

// Beside this program in the build folder; where `cmake --install` puts it
// (TALVER_WINDOW_FROM_BIN, relative to the programs' folder) once installed.
std::vector<fs::path> WindowProgramPlaces() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return {self.parent_path() / "talver-window", self.parent_path() / TALVER_WINDOW_FROM_BIN};
}

}  // namespace

int main(int argc, char* argv[]) {
    talver::cli::HoldClosedStandardStreams();
    if (argc > 1)
        return talver::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!HasDisplay()) {
        talver::cli::Complain(QStringLiteral("нет дисплея, окно не открыть; та же работа — из командной строки:"));
        talver::cli::PrintLine(talver::cli::UsageText());
        return talver::cli::kExitPartial;
    }
    int reason = ENOENT;
    for (const fs::path& place : WindowProgramPlaces()) {
        char* const windowArgv[] = {const_cast<char*>(place.c_str()), nullptr};
        ::execv(place.c_str(), windowArgv);
        if (errno != ENOENT)
            reason = errno;
    }
    talver::cli::Complain(QStringLiteral("окно не открыть: программа окна talver-window не запускается (") +
                          talver::Reason(reason) + QStringLiteral(")"));
    return talver::cli::kExitPartial;
}
