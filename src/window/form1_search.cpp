// The files tab's folder search: the "..." and "Найти"/"Остановить" buttons.

#include "window/form1.h"

#include "dialogs/choosers.h"
#include "window/close_guard.h"
#include "files/detect/detection_worker.h"
#include "files/search/folder_search.h"
#include "window/min_track_size.h"
#include "files/paths/native_path.h"
#include "window/toolkit.h"
#include "window/work_progress.h"

#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace talver {

void Form1::Command2_Click() {
    QString path = Text3->text();
    if (BrowseForFolder(path, this))
        Text3->setText(path);
}

void Form1::Command3_Click() {
    if (Flags.SearchRunning) {
        Flags.StopSearch = true;
        Command3->setEnabled(false);
        return;
    }
    ClearFileList();
    searchFolder(PathFromText(Text3->text()));
    if (AddedCount == 0)
        setStatusText(QStringLiteral("Поиск ничего не нашёл"));
}

// Adds what the search of the folder finds to the list; "Найти" clears the
// list first, a folder handed in does not.
void Form1::searchFolder(const std::filesystem::path& folder) {
    const FocusKeeper focus(this);
    Flags.StopSearch = false;
    Command6->setEnabled(false);
    Command3->setText(QStringLiteral("Остановить"));
    setStatusText(QStringLiteral("Поиск ..."));
    SetCloseEnabled(MainWindowHandle, false);
    {
        const ProgressShown busy(Progress, 0);
        // The files found are read once the walk is over: read meanwhile,
        // they would cost the walk as much time again, in the same folders.
        const DetectionHold afterTheWalk(*detector_);
        ThrottledEventProcessing processPendingEvents(this);
        SearchFiles(folder, Text4->text(), [this](const std::filesystem::path& path) { onFindFile(path); },
                    std::ref(processPendingEvents), Flags);
    }
    UpdateRecodeButton();
    Command3->setText(QStringLiteral("Найти"));
    Command3->setEnabled(true);
    Command6->setEnabled(true);
    SetCloseEnabled(MainWindowHandle, true);
}

}  // namespace talver
