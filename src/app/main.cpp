// The program a user starts: the command line with arguments, else the
// window, which is a program of its own (talver-window, see window_main.cpp)
// that this one becomes.  Apart, this one loads Qt Core and nothing of the
// window's libraries: starting them (Qt Gui and Widgets, X11, fonts, ICU)
// took 10 of a command's 14 ms, which `talver detect` over 10,000 files and
// every script that runs talver once a file pay each time.

#include "cli/command_line.h"
#include "cli/display_probe.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/window_program.h"

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    talver::cli::HoldClosedStandardStreams();
    if (argc > 1)
        return talver::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    const talver::cli::DisplayProbe display = talver::cli::ProbeDisplay();
    if (!display.usable) {
        // A whole sentence on standard error, the usage on standard output:
        // either may be all the user sees.
        using talver::cli::Tr;
        const QString why = display.tried.empty()
                                ? Tr("нет дисплея")
                                : Tr("дисплей не отвечает (%1)").arg(QString::fromLocal8Bit(display.tried.c_str()));
        talver::cli::Complain(why + Tr(", окно не открыть; та же работа делается из командной строки, "
                                       "о ней — talver --help"));
        talver::cli::PrintText(talver::cli::UsageText().toStdString());
        return talver::cli::kExitPartial;
    }
    if (!display.platform.empty())
        ::setenv("QT_QPA_PLATFORM", display.platform.c_str(), 1);
    return talver::cli::BecomeWindowProgram({});
}
