// Paths and reports handed to the window from outside: talver open at
// start-up or over the session bus, and the report of a batch the file
// manager ran.  They wait while the window is busy, since a running batch
// or search owns the list.

#include "window/form1.h"

#include "files/batch/batch_report.h"
#include "files/search/file_system.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/tab_strip.h"

#include <QApplication>
#include <QTimer>

#include <map>

namespace talver {

namespace {

// Often enough that a user sees the files come in at once after a box is
// closed or a batch ends; rarely enough to cost nothing while waiting.
constexpr int kHandedInPollMs = 100;

}  // namespace

// No paths leave the window as it is: started so, it starts as always.
void Form1::OpenPaths(std::vector<std::filesystem::path> paths) {
    if (paths.empty())
        return;
    TabStrip1->selectKey(QStringLiteral("files"));
    handedIn_.push_back(HandedIn{std::move(paths), {}, false, false});
    takeHandedIn();
}

void Form1::ShowOutsideReport(std::vector<FileOutcome> outcomes, bool isUndo) {
    TabStrip1->selectKey(QStringLiteral("files"));
    handedIn_.push_back(HandedIn{{}, std::move(outcomes), true, isUndo});
    takeHandedIn();
}

// Busy: a batch, an undo or a search is running (they disable the list, or
// raise a flag), or a box of the window waits for an answer inside a
// handler.
bool Form1::idleForHandedIn() const {
    if (Flags.SearchRunning || Flags.BatchRunning || WorkRunning() || !List1->isEnabled() || takingHandedIn_)
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal->windowModality() != Qt::ApplicationModal;
}

void Form1::takeHandedIn() {
    if (!idleForHandedIn()) {
        if (!handedInTimer_) {
            handedInTimer_ = new QTimer(this);
            handedInTimer_->setInterval(kHandedInPollMs);
            connect(handedInTimer_, &QTimer::timeout, this, &Form1::takeHandedIn);
        }
        if (!handedIn_.empty())
            handedInTimer_->start();
        return;
    }
    if (handedInTimer_)
        handedInTimer_->stop();
    takingHandedIn_ = true;
    while (!handedIn_.empty()) {
        if (handedIn_.front().isReport) {
            const HandedIn next = std::move(handedIn_.front());
            handedIn_.erase(handedIn_.begin());
            showHandedInReport(next.report, next.isUndo);
            continue;
        }
        HandedIn& next = handedIn_.front();
        if (!next.started) {
            next.started = true;
            AddedCount = 0;
        }
        while (!next.paths.empty()) {
            const std::filesystem::path path = next.paths.front();
            next.paths.erase(next.paths.begin());
            if (FolderExists(path)) {
                // The search runs on a worker; the rest is taken once the
                // window shows its end.  A stop click during it stops the
                // rest of these paths as well.
                searchFolder(path, [this] {
                    if (Flags.StopSearch && !handedIn_.empty())
                        handedIn_.front().paths.clear();
                    takingHandedIn_ = false;
                    takeHandedIn();
                });
                return;
            }
            AddFileToList(path);
        }
        UpdateRecodeButton();
        handedIn_.erase(handedIn_.begin());
    }
    takingHandedIn_ = false;
}

// As after a batch of the window's own: the files the batch left stay
// listed with their reasons, the rest of the list as it was.
void Form1::showHandedInReport(const std::vector<FileOutcome>& outcomes, bool isUndo) {
    if (!isUndo) {
        std::map<std::filesystem::path, int> rows;
        for (const FileOutcome& outcome : outcomes) {
            if (outcome.fate != FileFate::Skipped && outcome.fate != FileFate::Failed)
                continue;
            if (rows.empty())
                for (int row = 0; row < List1->count(); ++row)
                    rows.emplace(EntryPath(row), row);
            if (!rows.count(outcome.path)) {
                const int before = List1->count();
                AddFileToList(outcome.path);
                if (List1->count() == before)
                    continue;
                rows.emplace(outcome.path, before);
            }
            settleEntry(outcome, rows[outcome.path]);
        }
        UpdateRecodeButton();
    }
    OutcomeCounts counts;
    for (const FileOutcome& outcome : outcomes)
        counts.Add(outcome);
    lastReport_ = outcomes;
    lastReportIsUndo_ = isUndo;
    UpdateUndoButtons();
    setStatusText(SummaryText(counts));
    Command9_Click();
}

}  // namespace talver
