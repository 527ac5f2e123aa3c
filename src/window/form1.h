#pragma once

#include "encoding/encoding_table.h"
#include "files/batch/batch_report.h"
#include "files/detect/detection_worker.h"
#include "files/paths/path_keys.h"
#include "files/batch/batch_recode.h"
#include "files/detect/file_detection.h"
#include "files/journal/journal.h"
#include "window/toolkit.h"
#include "window/work_progress.h"

#include <QMainWindow>

#include <cstdint>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace talver {

// The state the close rule and the stop clicks read: a search or a batch
// (or an undo) running, and a stop asked of the search.  The work itself
// runs on a worker thread and is stopped through its stop token.
struct RunFlags {
    bool SearchRunning = false;
    bool StopSearch = false;
    bool BatchRunning = false;
};

class BackgroundWork;
class DetectionWorker;
class FileEntry;
class FileListBox;
class TabStrip;
class WorkProgress;
class BatchJournal;
struct UndoResult;
struct DetectedFile;
struct RepairStep;

// The one window.  Controls are public and named by number within their kind
// (Command1, Text1, ...), the names the handlers, tests and layout share; each
// handler reads the controls it needs and calls plain functions of the
// encoding, files and dialogs libraries.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    Form1();
    ~Form1() override;

    // Called by the search for every file it finds.
    void onFindFile(const std::filesystem::path& path);

    // The controls.
    TabStrip* TabStrip1;
    QStatusBar* StatusBar1;
    QFrame* Frame1;
    QFrame* Frame2;
    QFrame* Frame4;
    QGroupBox* Frame3;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QComboBox* Combo1;
    QComboBox* Combo2;
    QComboBox* Combo3;
    QComboBox* Combo4;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    // "Подобрать", in the text panel's row of buttons.
    QPushButton* Command7;
    // "Отменить перекодировку" and "Отчёт ..." beside the batch's button, and
    // the option to keep each file's modification time.
    QPushButton* Command8;
    QPushButton* Command9;
    QCheckBox* Check1;
    QPlainTextEdit* Text1;
    QPlainTextEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QPlainTextEdit* Text5;
    FileListBox* List1;
    // Beside the status text while a batch or a search runs.
    WorkProgress* Progress;

    const EncodingTable& encodingTable() const { return encodingTable_; }
    int AddedCount = 0;
    // SearchRunning, StopSearch and BatchRunning of this window's search and
    // batch; the close rule reads them.
    RunFlags Flags;
    // True from the start of a search, a batch or an undo until the window
    // has shown its end (the report box closed): the work runs on a worker
    // thread while the window's event loop goes on.
    bool WorkRunning() const;
    // A batch keeps the files' old bytes in the undo journal, always for the
    // user; the benchmarks measure what that costs against a batch without.
    bool KeepUndoJournal = true;

    // The file list holds at most this many entries.
    static constexpr int kMaxListEntries = 32767;

    // The file list.  An entry shows its path's display text and keeps the
    // path's native bytes.
    void ClearFileList();
    void AddFileToList(const std::filesystem::path& path);
    // The same, for a path the caller has just found to be a file by the
    // same test (the search): the test is not made twice.
    void AddFoundFileToList(const std::filesystem::path& path);
    void UpdateRecodeButton();
    std::filesystem::path EntryPath(int position) const;
    int SelectedCount() const;

    // Paths handed in from outside (talver open, at start-up or from another
    // talver over the session bus), in the files tab: each file listed as a
    // drop lists it, each folder searched with Text4's mask as "Найти"
    // searches it, without clearing the list.  While the window is busy (a
    // batch, a search, an undo, a box of its own) they wait, in their order,
    // and are taken once it is idle.
    void OpenPaths(std::vector<std::filesystem::path> paths);
    // A batch or an undo run outside the window (the file manager's action)
    // that left files as they were: its outcomes become the last report,
    // the files a batch skipped or failed are listed with why, and the report
    // is shown.  Waits as OpenPaths does.
    void ShowOutsideReport(std::vector<FileOutcome> outcomes, bool isUndo);
    // Nothing handed in waits.
    bool HandedInTaken() const { return handedIn_.empty(); }

    // Handlers, one per control event.
    void TabStrip1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    // "Отменить перекодировку" is enabled while the journal holds a batch to
    // take back, "Отчёт ..." once a batch or an undo has run.
    void UpdateUndoButtons();
    void List1_DblClick();
    void List1_KeyDown(int key, Qt::KeyboardModifiers shift);
    void List1_OLEDragDrop(const QMimeData* data);
    void Combo3_Click();
    void Form_Load();
    void Form_Resize();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createTextPanel();
    void createFilesPanel();
    void createAboutPanel();
    void setFocusOrder();
    void setAccessibleNames();
    void connectHandlers();
    bool activateDefaultButton(QObject* watched, QKeyEvent* key);
    void connectFilesTab();
    void connectTextTab();
    void connectDetection();
    void onDetected(const std::vector<DetectedFile>& files);
    void showEntryState(FileEntry* entry);
    void deleteSelectedEntries();
    void selectAllEntries();
    // A message of the files tab's work, and one of the text tab's.  Each is
    // shown as it comes; a tab switched to shows its own last message.
    void setStatusText(const QString& text);
    void setTextTabStatus(const QString& text);
    void showTabStatus();
    void connectBatch();
    bool askGuard(int source, int target, bool& force);
    // What a batch reads of its files on the worker before its question.
    struct FilesRead {
        struct Wanted {
            std::uint64_t id;
            std::filesystem::path path;
            bool detect;
        };
        std::map<std::uint64_t, FileDetection> detected;
        std::map<std::uint64_t, std::uint64_t> sizes;
        JournalRoom room;  // its `needed` left to the window
    };
    void startBatch(const FilesRead& read);
    bool openJournal(int source, int target, bool force, const FilesRead& read,
                     std::unique_ptr<BatchJournal>& journal);
    void settleEntry(const FileOutcome& outcome, int position);
    void onBatchOutcome(const FileOutcome& outcome);
    void onHandedOver(int left);
    void onFileProgress(std::uint64_t done, std::uint64_t size);
    void finishBatch(bool journalKept);
    void onFoundFiles(const std::vector<std::filesystem::path>& paths);
    void finishSearch();
    void finishUndo(const UndoResult& result);
    void reportBatch(int successes, int failures);
    void reportUndo(const UndoResult& result);
    void refuseLargeFile(std::int64_t size);
    void addFileToList(const std::filesystem::path& path, bool testedAsFile);
    void searchFolder(const std::filesystem::path& folder, std::function<void()> then);
    bool idleForHandedIn() const;
    void takeHandedIn();
    void showHandedInReport(const std::vector<FileOutcome>& outcomes, bool isUndo);
    void showRepairs(QWidget* parent, QPoint at);
    void Text1_ContextMenu(QMenu* menu, QPoint at);
    void applyRepair(const std::vector<RepairStep>& steps);

    EncodingTable encodingTable_;
    PathKeys pathKeys_;
    // Reads what each listed file holds, off this thread.
    DetectionWorker* detector_;
    std::uint64_t nextEntryId_ = 1;
    // What became of each file of the last batch, or of the last undo.
    std::vector<FileOutcome> lastReport_;
    bool lastReportIsUndo_ = false;
    // What OpenPaths and ShowOutsideReport were handed, in order, until the
    // window is idle.
    struct HandedIn {
        std::vector<std::filesystem::path> paths;
        std::vector<FileOutcome> report;
        bool isReport = false;
        bool isUndo = false;
        bool started = false;  // its paths' count has begun
    };
    std::vector<HandedIn> handedIn_;
    QTimer* handedInTimer_ = nullptr;
    bool takingHandedIn_ = false;
    // What a running batch, search or undo keeps on the window's side.
    struct Batch {
        // Declared, so that std::optional<Batch> below sees it constructible
        // before this class is complete (clang 14 does not, from the member
        // initializers alone).
        Batch() {}
        ListBatchPositions positions;
        OutcomeCounts counts;
        int total = 0;
        int done = 0;
        int interrupted = 0;
        std::optional<ProgressShown> progress;
    };
    std::optional<Batch> batch_;
    std::optional<ProgressShown> busy_;
    std::optional<FocusKeeper> focus_;
    QString filesStatus_, textStatus_;
    // The save chooser is open.
    bool saving_ = false;
    // Last, so that it stops and waits for its work before anything that
    // work reports to goes.
    std::unique_ptr<BackgroundWork> work_;
};

}  // namespace talver
