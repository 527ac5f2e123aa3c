// Without arguments the window; with them the command line, which needs no
// display.

#include "cli/command_line.h"
#include "cli/output.h"
#include "dialogs/qt_translation.h"
#include "window/form1.h"
#include "window/start_up_recovery.h"

#include <QApplication>

#include <cstdlib>

namespace {

// Where Qt would find no screen and abort: no platform named, and neither
// an X nor a Wayland display.
bool HasDisplay() {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value)
            return true;
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1)
        return talver::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!HasDisplay()) {
        talver::cli::Complain(QStringLiteral("нет дисплея, окно не открыть; та же работа — из командной строки:"));
        talver::cli::PrintLine(talver::cli::UsageText());
        return talver::cli::kExitPartial;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talver"));
    QApplication::setApplicationDisplayName(QStringLiteral("Тальвер"));
    talver::InstallQtTranslation();
    talver::Form1 window;
    window.show();
    talver::RecoverAtStartUp(window);
    return app.exec();
}
