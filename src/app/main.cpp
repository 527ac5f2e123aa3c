// The program a user starts: the command line with arguments, else the
// window, which is a program of its own (talver-window, see window_main.cpp)
// that this one becomes.  Apart, this one loads Qt Core and nothing of the
// window's libraries: starting them (Qt Gui and Widgets, X11, fonts, ICU)
// took 10 of a command's 14 ms, which `talver detect` over 10,000 files and
// every script that runs talver once a file pay each time.

#include "cli/command_line.h"
#include "cli/output.h"
#include "cli/window_program.h"

#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    talver::cli::HoldClosedStandardStreams();
    if (argc > 1)
        return talver::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!talver::cli::HasDisplay()) {
        talver::cli::Complain(QStringLiteral("нет дисплея, окно не открыть; та же работа — из командной строки:"));
        talver::cli::PrintLine(talver::cli::UsageText());
        return talver::cli::kExitPartial;
    }
    return talver::cli::BecomeWindowProgram({});
}
