// The window, started by the talver program (main.cpp): without words when
// talver is given no arguments, and by talver open with a mode and paths:
//   --open PATH...     the window with the paths listed; a window of the
//                      user's already open on the session bus takes them
//   --recode PATH...   the file manager's batch to UTF-8, then its
//                      notification, and the report in the window when a
//                      file was left as it was
//   --undo             the same for the undo of the last batch
// The paths are raw bytes and never reach Qt's own command line, which would
// take a file named "-style" for an option.

#include "app/desktop_notification.h"
#include "app/file_manager_actions.h"
#include "app/handed_paths.h"
#include "app/outcome_wire.h"
#include "app/window_service.h"
#include "cli/window_program.h"
#include "dialogs/qt_translation.h"
#include "window/form1.h"
#include "window/start_up_recovery.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace {

using talver::Form1;
using talver::WindowService;

std::unique_ptr<QCoreApplication> StartApplication(char* program, bool withWindow) {
    static int argc = 1;
    static char* argv[] = {program, nullptr};
    if (!withWindow)
        return std::make_unique<QCoreApplication>(argc, argv);
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talver"));
    QApplication::setApplicationDisplayName(QStringLiteral("Тальвер"));
    QApplication::setDesktopFileName(QStringLiteral("talver"));
    talver::InstallQtTranslation();
    return app;
}

// `paths`: talver open's, maybe none (which brings a window open to the
// front, else starts one as talver alone does); null for talver alone, which
// always opens a window, and waits in the bus's queue for the name.
int OpenWindow(const std::vector<std::filesystem::path>* paths) {
    const QVariantList handed{talver::PathsToBytes(paths ? *paths : std::vector<std::filesystem::path>{}),
                              talver::ActivationToken()};
    if (paths && talver::HandToRunningWindow(QStringLiteral("Open"), handed))
        return 0;
    Form1 window;
    auto* service = new WindowService(window);
    // Two started at once: the one that did not get the name hands its
    // paths to the one that did.
    if (!service->Offer(!paths || paths->empty()) && paths && !paths->empty() &&
        talver::HandToRunningWindow(QStringLiteral("Open"), handed))
        return 0;
    window.show();
    talver::RecoverAtStartUp(window);
    if (paths)
        window.OpenPaths(*paths);
    return QApplication::exec();
}

int RunAction(const talver::ActionResult& result, bool withWindow) {
    talver::NotifyDesktop(result.summary(), result.body());
    if (!result.needsReport() || !withWindow)
        return result.status;
    if (talver::HandToRunningWindow(QStringLiteral("ShowReport"),
                                    {talver::OutcomesToBytes(result.outcomes), result.isUndo,
                                     talver::ActivationToken()}))
        return result.status;
    Form1 window;
    (new WindowService(window))->Offer(false);
    window.show();
    window.ShowOutsideReport(result.outcomes, result.isUndo);
    QApplication::exec();
    return result.status;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::vector<std::string> words(argv + std::min(argc, 2), argv + argc);
    if (mode.empty() || mode == "--open") {
        const auto app = StartApplication(argv[0], true);
        if (mode.empty())
            return OpenWindow(nullptr);
        const std::vector<std::filesystem::path> paths = talver::HandedPaths(words);
        return OpenWindow(&paths);
    }
    // The actions need a window only for a report; without a display they
    // still run, and notify.
    const bool withWindow = talver::cli::HasDisplay();
    const auto app = StartApplication(argv[0], withWindow);
    if (mode == "--recode")
        return RunAction(talver::RecodeToUtf8(talver::HandedPaths(words)), withWindow);
    if (mode == "--undo")
        return RunAction(talver::UndoLastRecode(), withWindow);
    return 2;
}
