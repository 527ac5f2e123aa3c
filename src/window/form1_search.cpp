// The files tab's folder search: the "..." and "Найти"/"Остановить" buttons.

#include "window/form1.h"

#include "dialogs/choosers.h"
#include "window/background_work.h"
#include "window/close_guard.h"
#include "files/detect/detection_worker.h"
#include "files/search/folder_search.h"
#include "window/min_track_size.h"
#include "files/paths/native_path.h"
#include "window/toolkit.h"
#include "window/work_progress.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace talver {

namespace {

// A report of found files at least this often, and at most this many in one.
constexpr qint64 kReportMs = 20;
constexpr std::size_t kFoundPerReport = 512;

}  // namespace

void Form1::Command2_Click() {
    QString path = Text3->text();
    if (BrowseForFolder(path, this))
        Text3->setText(path);
}

void Form1::Command3_Click() {
    if (Flags.SearchRunning) {
        Flags.StopSearch = true;
        Command3->setEnabled(false);
        work_->RequestStop();
        return;
    }
    if (WorkRunning())
        return;
    ClearFileList();
    searchFolder(PathFromText(Text3->text()), [this] {
        if (AddedCount == 0)
            setStatusText(QStringLiteral("Поиск ничего не нашёл"));
    });
}

// Adds what the search of the folder finds to the list, on a worker; `then`
// runs once the window shows the search's end.  "Найти" clears the list
// first, a folder handed in does not.
void Form1::searchFolder(const std::filesystem::path& folder, std::function<void()> then) {
    focus_.emplace(this);
    Flags.StopSearch = false;
    Command6->setEnabled(false);
    Command3->setText(QStringLiteral("Остановить"));
    setStatusText(QStringLiteral("Поиск ..."));
    SetCloseEnabled(MainWindowHandle, false);
    busy_.emplace(Progress, 0);
    // The files found are read once the walk is over: read meanwhile,
    // they would cost the walk as much time again, in the same folders.
    detector_->Hold();
    Flags.SearchRunning = true;

    // Found files go to the window a handful at a time: one report per file
    // would cost the window more than the walk.
    BackgroundWork* const work = work_.get();
    work_->Start(
        [this, work, folder, mask = Text4->text()](std::stop_token stop) {
            std::vector<std::filesystem::path> found;
            QElapsedTimer sincePost;
            sincePost.start();
            const auto post = [&] {
                work->Post([this, paths = std::move(found)] { onFoundFiles(paths); });
                found.clear();
                sincePost.restart();
            };
            SearchFiles(
                folder, mask,
                [&](const std::filesystem::path& path) {
                    found.push_back(path);
                    if (found.size() >= kFoundPerReport || sincePost.elapsed() >= kReportMs)
                        post();
                },
                stop, [&] {
                    if (!found.empty() && sincePost.elapsed() >= kReportMs)
                        post();
                });
            if (!found.empty())
                post();
        },
        [this, then = std::move(then)] {
            finishSearch();
            if (then)
                then();
        });
}

// Once a stop has been asked for, what the walk found on its way out is not
// listed: the stop took effect at the entry in hand.
void Form1::onFoundFiles(const std::vector<std::filesystem::path>& paths) {
    for (const std::filesystem::path& path : paths) {
        if (Flags.StopSearch)
            return;
        onFindFile(path);
    }
}

void Form1::finishSearch() {
    Flags.SearchRunning = false;
    detector_->Release();
    busy_.reset();
    UpdateRecodeButton();
    Command3->setText(QStringLiteral("Найти"));
    Command3->setEnabled(true);
    Command6->setEnabled(true);
    SetCloseEnabled(MainWindowHandle, true);
    focus_.reset();
}

}  // namespace talver
