/*
 * Drives the save and folder choosers as a user would and checks the path, the set-up and the
 * texts that come out. Both choosers block their caller, so a test first hands WhenChooserShown a
 * handler, then makes the call; the handler works the open dialog and copies what it sees into
 * locals, which are checked once the call has returned. Overwrite questions and warnings are
 * answered by a timer object that has to exist before the chooser opens. Every test gets a new
 * temporary folder of files and links, and the current directory is put back after it.
 */
#include "dialogs/choosers.h"
#include "dialogs/qt_translation.h"
#include "support/chooser_driver.h"
#include "support/temp_files.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <filesystem>
#include <functional>
#include <memory>

using namespace talver;
namespace fs = std::filesystem;

// The program's one call of the save chooser, but for the start folder and
// the default extension.
static QString SaveAs(const QString& folder, const QString& extension = QStringLiteral("txt")) {
    // The extension is given without a dot. An empty folder text makes the chooser start in the
    // current directory.
    return ShowSaveDialog(QStringLiteral("Сохранить как"), folder, extension,
                          QStringLiteral("Текстовые файлы *.txt|*.txt|Все файлы|*.*"), 0x384000);
}


// Answers the message boxes a chooser asks, in turn, from a timer, and keeps
// their texts.
class BoxAnswers : public QObject {
public:
    // Works by polling: every 5 ms the visible message boxes among the top-level windows are
    // looked for. It has to be a timer, because the question runs its own event loop inside the
    // click on Save, and code placed after that click would not run until the box is gone.
    explicit BoxAnswers(QList<QMessageBox::StandardButton> answers) : answers_(std::move(answers)) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // A box can still be visible at the next tick, so the property marks it as dealt
                // with. Without it one question would be counted twice and would use up two
                // answers.
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                texts.append(box->text());
                QStringList captions;
                for (QAbstractButton* button : box->buttons())
                    captions.append(button->text());
                // Sorted, because the order of the buttons depends on the style and platform.
                captions.sort();
                buttons.append(captions.join(u'|'));
                // Once the list runs out, the answer is Yes; an empty list therefore confirms
                // every question. A box without the wanted button is rejected, so it cannot hold
                // up the test.
                const auto answer = answers_.isEmpty() ? QMessageBox::Yes : answers_.takeFirst();
                if (QAbstractButton* button = box->button(answer))
                    button->click();
                else
                    box->reject();
            }
        });
        timer_.start();
    }

    QStringList texts;
    QStringList buttons;  // each box's button captions, sorted, joined by '|'

private:
    // Used up from the front, one for each box.
    QList<QMessageBox::StandardButton> answers_;
    QTimer timer_;
};

// The names a chooser's file list shows in its current folder.
static QStringList ShownNames(QFileDialog* dialog) {
    // "listView" is the object name inside Qt's own file dialog, so this finds nothing in a native
    // one. The result is then empty, as it also is while the folder is still being read.
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!view)
        return {};
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names.append(view->model()->index(row, 0, root).data().toString());
    // Sorted by code unit, so capitals come first: "README" stands before "a.txt". Expected lists
    // must be in the same order.
    names.sort();
    return names;
}

// The ways a save chooser can end without a path, as a data column of the cancelling test.
enum class Ending { CancelButton, EscapeKey, WindowClosed, NameTypedThenCancel, ChooserDeleted };

class TestChoosers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveChooserSetUp_data();
    void saveChooserSetUp();
    void filterInForceShowsItsFiles_data();
    void filterInForceShowsItsFiles();
    void nameFiltersFromPairs_data();
    void nameFiltersFromPairs();
    void chosenPath_data();
    void chosenPath();
    void declinedOverwriteKeepsChooserOpen();
    void cancelledSaveGivesEmptyText_data();
    void cancelledSaveGivesEmptyText();

    void mainWindowStaysUsable_data();
    void mainWindowStaysUsable();
    void batchRunsWhileChooserWaits();
    void secondChooserWhileFirstWaits();

    void folderChooserSetUp_data();
    void folderChooserSetUp();
    void folderChooserOwnerDeleted();
    void folderChosen_data();
    void folderChosen();
    void chooserTitle_data();
    void chooserTitle();
    void qtTextsInRussian();

private:
    // a.txt, old.txt, README, b.md, sub/, dirlink -> sub, link.txt -> a.txt,
    // dangling.txt -> nowhere
    std::unique_ptr<QTemporaryDir> dir;
    // The path of dir as text, from which the expected results are built.
    QString folder;
    // The directory to return to, since some tests move into the temporary folder.
    fs::path savedCurrent;
};

// Runs before each test, and before each data row, so no row sees what another one did to the
// files. The links hold absolute targets, and missing.txt is never created, which leaves
// dangling.txt without a target.
void TestChoosers::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    folder = dir->path();
    const fs::path root = fixture::Root(*dir);
    fixture::Write(root / "a.txt", "a");
    fixture::Write(root / "old.txt", "old");
    fixture::Write(root / "README", "r");
    fixture::Write(root / "b.md", "b");
    fs::create_directory(root / "sub");
    fs::create_directory_symlink(root / "sub", root / "dirlink");
    fs::create_symlink(root / "a.txt", root / "link.txt");
    fs::create_symlink(root / "missing.txt", root / "dangling.txt");
    savedCurrent = fs::current_path();
}

void TestChoosers::cleanup() {
    // Comes before the folder is removed, because a test may have made it, or its subfolder, the
    // current directory.
    fs::current_path(savedCurrent);
    // A failed step may leave a chooser open; none may outlive its test.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(widget))
            widget->close();
    dir.reset();
}

void TestChoosers::saveChooserSetUp_data() {
    QTest::addColumn<bool>("givenFolder");
    QTest::newRow("start folder given") << true;
    QTest::newRow("empty start folder: the current directory") << false;
}

void TestChoosers::saveChooserSetUp() {
    QFETCH(bool, givenFolder);
    // Set to the subfolder so that the two rows differ: a given folder must win over the current
    // directory, and an empty one must lead to "sub".
    fs::current_path(fixture::Root(*dir) / "sub");
    QString title, directory, inForce;
    QStringList filters;
    // A marker that is compared but never dereferenced. The expected parent is null, so starting
    // from null would pass even if the handler had not run; modality and mode also start from
    // values the test does not expect.
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    Qt::WindowModality modality = Qt::ApplicationModal;
    QFileDialog::Options options;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    WhenChooserShown([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        inForce = dialog->selectedNameFilter();
        parent = dialog->parentWidget();
        modality = dialog->windowModality();
        options = dialog->options();
        mode = dialog->acceptMode();
        dialog->reject();
    });
    // The handler rejects the dialog, and a rejected save gives an empty text.
    QCOMPARE(SaveAs(givenFolder ? folder : QString()), QString());

    QCOMPARE(title, QString("Сохранить как"));
    QCOMPARE(directory, givenFolder ? folder : folder + "/sub");
    QCOMPARE(filters, QStringList({"Текстовые файлы *.txt (*.txt)", "Все файлы (*)"}));
    QCOMPARE(inForce, filters.value(0));
    QCOMPARE(parent, nullptr);
    QCOMPARE(modality, Qt::NonModal);
    QVERIFY(options.testFlag(QFileDialog::DontUseNativeDialog));
    // Needed for links to come back under their own names; the path tests rely on it with link.txt
    // and dirlink.
    QVERIFY(options.testFlag(QFileDialog::DontResolveSymlinks));
    // The flag has to be absent, as it would switch off Qt's question before an existing file is
    // replaced.
    QVERIFY(!options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(mode, QFileDialog::AcceptSave);
}

void TestChoosers::filterInForceShowsItsFiles_data() {
    // An index into the dialog's name filters; -1 leaves the one in force at the start.
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("shown");
    // Folders, and links to folders, are expected under either filter, as a name filter applies to
    // files.
    const QStringList folders{"dirlink", "sub"};
    QTest::newRow("text files, the first, in force") << -1 << folders + QStringList{"a.txt", "link.txt", "old.txt"};
    QTest::newRow("all files: names without a dot too")
        << 1 << QStringList{"README", "a.txt", "b.md", "dirlink", "link.txt", "old.txt", "sub"};
}

void TestChoosers::filterInForceShowsItsFiles() {
    QFETCH(int, filter);
    QFETCH(QStringList, shown);
    shown.sort();
    QStringList seen;
    WhenChooserShown([&](QFileDialog* dialog) {
        if (filter >= 0)
            dialog->selectNameFilter(dialog->nameFilters().value(filter));
        // The list fills from a worker thread.
        QTRY_COMPARE_WITH_TIMEOUT(ShownNames(dialog), shown, 5000);
        seen = ShownNames(dialog);
        dialog->reject();
    });
    SaveAs(folder);
    QCOMPARE(seen, shown);
}

// The text alternates descriptions and patterns, split at '|'. "Тексты|*.txt|||Все|*" gives the
// pair "Тексты", "*.txt", then a pair whose description is empty, which ends the list, so "Все" is
// never reached. Within a pair, patterns are parted by ';' with spaces dropped, and "*.*" becomes
// "*" so that names without a dot match too.
void TestChoosers::nameFiltersFromPairs_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the save chooser's list")
        << "Текстовые файлы *.txt|*.txt|Все файлы|*.*" << QStringList{"Текстовые файлы *.txt (*.txt)", "Все файлы (*)"};
    QTest::newRow("several patterns in a pair") << "Тексты|*.txt; *.text|Все|*" << QStringList{"Тексты (*.txt *.text)", "Все (*)"};
    QTest::newRow("*.* among other patterns") << "Разные|*.md;*.*" << QStringList{"Разные (*.md *)"};
    QTest::newRow("description without a pattern dropped") << "Тексты|*.txt|Хвост" << QStringList{"Тексты (*.txt)"};
    QTest::newRow("list ends at an empty description") << "Тексты|*.txt|||Все|*" << QStringList{"Тексты (*.txt)"};
    QTest::newRow("list ends at an empty pattern") << "Тексты||Все|*" << QStringList{};
    QTest::newRow("empty text: no filters") << "" << QStringList{};
}

void TestChoosers::nameFiltersFromPairs() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(NameFiltersFromPairs(filter), expected);
}

void TestChoosers::chosenPath_data() {
    QTest::addColumn<QStringList>("typed");  // each followed by Save; "@" is the start folder
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");  // relative to the start folder
    QTest::addColumn<int>("asked");         // overwrite questions, each answered Yes

    QTest::newRow("name without extension gets .txt") << QStringList{"notes"} << "txt" << "notes.txt" << 0;
    QTest::newRow("Cyrillic name gets .txt") << QStringList{"заметки"} << "txt" << "заметки.txt" << 0;
    QTest::newRow("name with an extension kept") << QStringList{"notes.md"} << "txt" << "notes.md" << 0;
    QTest::newRow("no default extension: name as typed") << QStringList{"notes"} << "" << "notes" << 0;
    QTest::newRow("name in a subfolder") << QStringList{"sub/notes"} << "txt" << "sub/notes.txt" << 0;
    QTest::newRow("folder typed opens it, then a name") << QStringList{"sub", "notes"} << "txt" << "sub/notes.txt" << 0;
    QTest::newRow("absolute path typed") << QStringList{"@/sub/x"} << "txt" << "sub/x.txt" << 0;
    QTest::newRow("existing file, replace confirmed") << QStringList{"old.txt"} << "txt" << "old.txt" << 1;
    // The question must concern the final name: "old" does not exist, but "old.txt" does.
    QTest::newRow("existing file once .txt is added") << QStringList{"old"} << "txt" << "old.txt" << 1;
    QTest::newRow("link to a file comes back as the link") << QStringList{"link.txt"} << "txt" << "link.txt" << 1;
    // No question here, since the link's target does not exist and so there is nothing to replace.
    QTest::newRow("dangling link comes back as the link") << QStringList{"dangling.txt"} << "txt" << "dangling.txt" << 0;
    QTest::newRow("name in a linked folder keeps the link")
        << QStringList{"dirlink", "notes"} << "txt" << "dirlink/notes.txt" << 0;
}

void TestChoosers::chosenPath() {
    QFETCH(QStringList, typed);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QFETCH(int, asked);
    // An empty list: each overwrite question gets Yes.
    BoxAnswers boxes({});
    WhenChooserShown([&](QFileDialog* dialog) {
        for (QString text : typed) {
            // The chooser must still be open before each entry. In the row "sub", "notes" this
            // shows that saving a folder's name entered the folder and did not end the dialog.
            QVERIFY2(dialog->isVisible(), qPrintable(text));
            Type(dialog, text.replace(u'@', folder));
            Accept(dialog);
        }
    });
    QCOMPARE(SaveAs(folder, extension), folder + "/" + expected);
    // Checked as well as the path, because an unexpected question would be confirmed and leave the
    // path right.
    QCOMPARE(boxes.texts.size(), asked);
}

void TestChoosers::declinedOverwriteKeepsChooserOpen() {
    // No for the first press of Save, Yes for the second. The name is not typed again, so the
    // chooser must also have kept it.
    BoxAnswers boxes({QMessageBox::No, QMessageBox::Yes});
    bool openAfterNo = false;
    WhenChooserShown([&](QFileDialog* dialog) {
        Type(dialog, "old.txt");
        Accept(dialog);
        openAfterNo = dialog->isVisible() && dialog->result() != QDialog::Accepted;
        Accept(dialog);
    });
    QCOMPARE(SaveAs(folder), folder + "/old.txt");
    QVERIFY(openAfterNo);
    QCOMPARE(boxes.texts.size(), 2);
    QVERIFY2(boxes.texts[0].contains("old.txt"), qPrintable(boxes.texts[0]));
    // Choosing a file and confirming its replacement writes nothing; that is left to the caller.
    QCOMPARE(fixture::Read(fixture::Root(*dir) / "old.txt"), std::string("old"));
}

void TestChoosers::cancelledSaveGivesEmptyText_data() {
    QTest::addColumn<Ending>("ending");
    QTest::newRow("Cancel button") << Ending::CancelButton;
    QTest::newRow("Escape key") << Ending::EscapeKey;
    QTest::newRow("window closed") << Ending::WindowClosed;
    QTest::newRow("name typed, then Cancel") << Ending::NameTypedThenCancel;
    QTest::newRow("chooser deleted while it waits") << Ending::ChooserDeleted;
}

// Whichever way the chooser ends, the call must return an empty text. The deleted row destroys the
// dialog from inside the handler, while the call is still waiting on it, so the call may not touch
// the dialog afterwards without checking that it lives.
void TestChoosers::cancelledSaveGivesEmptyText() {
    QFETCH(Ending, ending);
    WhenChooserShown([&](QFileDialog* dialog) {
        switch (ending) {
        case Ending::CancelButton: Press(dialog, QDialogButtonBox::RejectRole); break;
        case Ending::EscapeKey: QTest::keyClick(dialog, Qt::Key_Escape); break;
        case Ending::WindowClosed: dialog->close(); break;
        case Ending::NameTypedThenCancel:
            Type(dialog, "notes");
            Press(dialog, QDialogButtonBox::RejectRole);
            break;
        case Ending::ChooserDeleted: delete dialog; break;
        }
    });
    QCOMPARE(SaveAs(folder), QString());
    QVERIFY(!fs::exists(fixture::Root(*dir) / "notes.txt"));
    // Retried for a while, so a chooser that is taken down a little later through the event loop
    // still passes.
    QTRY_COMPARE(ShownChooser(), nullptr);
}

void TestChoosers::mainWindowStaysUsable_data() {
    QTest::addColumn<bool>("deleteIt");
    QTest::newRow("main window closed while the chooser waits") << false;
    QTest::newRow("main window deleted while the chooser waits") << true;
}

// A top-level button stands in for the main window.
void TestChoosers::mainWindowStaysUsable() {
    QFETCH(bool, deleteIt);
    QPointer<QPushButton> window = new QPushButton("Перевести");
    // Makes closing destroy the window too, so both rows end with the same null QPointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QSignalSpy clicks(window.data(), &QPushButton::clicked);
    bool enabled = false;
    // Starts as a non-null pointer, so the null expected below proves that the handler ran and
    // found no modal window.
    QWidget* modal = window;
    WhenChooserShown([&](QFileDialog* dialog) {
        enabled = window->isEnabled();
        modal = QApplication::activeModalWidget();
        QTest::mouseClick(window, Qt::LeftButton);
        if (deleteIt)
            delete window;
        else
            window->close();
        // Closing deletes through the event loop, not at once, hence the wait. The chooser is used
        // after this point to show that it does not depend on the main window.
        QTRY_VERIFY(!window);
        Type(dialog, "notes");
        Accept(dialog);
    });
    QCOMPARE(SaveAs(folder), folder + "/notes.txt");
    QVERIFY(enabled);
    QCOMPARE(modal, nullptr);
    // The click arrived at the window while the chooser was open. The spy keeps its count after
    // the button is gone.
    QCOMPARE(clicks.size(), 1);
}

// A batch started from the main window processes events while the chooser
// waits; the chooser is confirmed in between and the call returns only when
// the batch's handler has.
void TestChoosers::batchRunsWhileChooserWaits() {
    bool batchDone = false;
    WhenChooserShown([&](QFileDialog* dialog) {
        // Fires inside the loop below: 30 rounds of at least 5 ms last 150 ms or more, and the
        // timer is due after 30 ms. The chooser is thus accepted while its handler is still
        // running.
        QTimer::singleShot(30, dialog, [dialog] {
            Type(dialog, "notes");
            Accept(dialog);
        });
        for (int item = 0; item < 30; ++item) {
            QTest::qWait(5);
            QApplication::processEvents();
        }
        batchDone = true;
    });
    QCOMPARE(SaveAs(folder), folder + "/notes.txt");
    QVERIFY(batchDone);
}

void TestChoosers::secondChooserWhileFirstWaits() {
    QString inner;
    WhenChooserShown([&](QFileDialog* outer) {
        // Set up inside the first handler, just before the call it is meant for. The inner call
        // then blocks within the outer chooser's handler, so the two waits are nested and the
        // inner one has to end first.
        WhenChooserShown([](QFileDialog* dialog) {
            Type(dialog, "inner");
            Accept(dialog);
        });
        inner = SaveAs(folder + "/sub");
        // Ending the inner chooser must not close the outer one or end its wait.
        QVERIFY(outer->isVisible());
        Type(outer, "outer");
        Accept(outer);
    });
    QCOMPARE(SaveAs(folder), folder + "/outer.txt");
    QCOMPARE(inner, folder + "/sub/inner.txt");
}

void TestChoosers::folderChooserSetUp_data() {
    QTest::addColumn<bool>("owned");
    QTest::newRow("owned by a window: modal to it") << true;
    QTest::newRow("no owner: modal to the application") << false;
}

void TestChoosers::folderChooserSetUp() {
    QFETCH(bool, owned);
    QWidget window;
    if (owned) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWidget* owner = owned ? &window : nullptr;
    QString title;
    // A non-null marker, never dereferenced, so that the row without an owner cannot pass unless
    // the handler ran.
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    QWidget* modal = nullptr;
    QFileDialog* shown = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::Options options;
    WhenChooserShown([&](QFileDialog* dialog) {
        shown = dialog;
        title = dialog->windowTitle();
        parent = dialog->parentWidget();
        modal = QApplication::activeModalWidget();
        modality = dialog->windowModality();
        mode = dialog->fileMode();
        options = dialog->options();
        dialog->reject();
    });
    QString path;
    QVERIFY(!BrowseForFolder(path, owner));
    QCOMPARE(title, QString("Выбор каталога"));
    QCOMPARE(parent, owner);
    // Compares addresses only, as the dialog may be gone by now.
    QCOMPARE(modal, shown);
    QCOMPARE(modality, owned ? Qt::WindowModal : Qt::ApplicationModal);
    QCOMPARE(mode, QFileDialog::Directory);
    QVERIFY(options.testFlag(QFileDialog::ShowDirsOnly));
    QVERIFY(options.testFlag(QFileDialog::DontUseNativeDialog));
}

void TestChoosers::folderChooserOwnerDeleted() {
    QPointer<QWidget> owner = new QWidget;
    owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner));
    // The chooser is a child of its owner, so deleting the owner destroys the chooser during the
    // call.
    WhenChooserShown([&](QFileDialog*) { delete owner; });
    // A value that must disappear: the call has to clear the path when it fails, not leave the old
    // one.
    QString path = "осталось";
    QVERIFY(!BrowseForFolder(path, owner));
    QCOMPARE(path, QString());
    QVERIFY(!owner);
}

void TestChoosers::folderChosen_data() {
    QTest::addColumn<QString>("typed");     // then Enter; "" presses Cancel, "." Choose; "@" is the folder
    QTest::addColumn<QString>("expected");  // relative to the folder; "" for false
    QTest::addColumn<int>("warned");

    QTest::newRow("Cancel empties the path") << "" << "" << 0;
    QTest::newRow("folder name typed") << "sub" << "sub" << 0;
    QTest::newRow("absolute folder path typed") << "@/sub" << "sub" << 0;
    QTest::newRow("nothing typed: the folder it shows") << "." << "." << 0;
    QTest::newRow("link to a folder typed") << "dirlink" << "dirlink" << 0;
    // A file is refused without a message, so the chooser stays open and Cancel ends it; a missing
    // folder brings up one warning first.
    QTest::newRow("file typed is not taken, then Cancel") << "a.txt" << "" << 0;
    QTest::newRow("missing folder warned, then Cancel") << "nowhere" << "" << 1;
}

void TestChoosers::folderChosen() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, warned);
    // No start folder is passed to the folder chooser; it opens in the current directory, which is
    // what the "." row expects back.
    fs::current_path(fixture::Root(*dir));
    BoxAnswers boxes({QMessageBox::Ok});
    WhenChooserShown([&](QFileDialog* dialog) {
        if (typed == ".") {
            Accept(dialog);
        } else if (!typed.isEmpty()) {
            Type(dialog, QString(typed).replace(u'@', folder));
            // Enter in the name field, where the "." row uses the button, so both ways of
            // confirming are covered.
            QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
        }
        // Still open when nothing was typed or the name was refused. Cancel is then needed for the
        // blocked call to return.
        if (dialog->isVisible())
            Press(dialog, QDialogButtonBox::RejectRole);
    });
    QString path = "осталось";
    const bool chosen = BrowseForFolder(path, nullptr);
    QCOMPARE(chosen, !expected.isEmpty());
    QCOMPARE(path, expected.isEmpty() ? QString() : expected == "." ? folder : folder + "/" + expected);
    QCOMPARE(boxes.texts.size(), warned);
}

void TestChoosers::chooserTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the folder chooser's title") << "Выбор каталога" << "Выбор каталога";
    QTest::newRow("254 characters kept") << QString(254, u'ж') << QString(254, u'ж');
    // The limit counts characters, not bytes: each 'ж' takes two bytes in UTF-8, and 254 of them
    // are kept.
    QTest::newRow("255 characters cut to 254") << QString(255, u'ж') << QString(254, u'ж');
}

void TestChoosers::chooserTitle() {
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(ChooserTitle(title), expected);
}

// Qt's own texts of both choosers and of the overwrite question, once the
// program's start-up step has loaded Qt's Russian translation; where the
// translation is missing, that step changes nothing.
void TestChoosers::qtTextsInRussian() {
    // A folder without translation files: the result is null and Qt's texts stay English. This has
    // to come before the real translation is loaded, or "Look in:" would already be in Russian.
    QTemporaryDir empty;
    QCOMPARE(InstallQtTranslation(empty.path()), nullptr);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Look in:"));
    QTranslator* translator = InstallQtTranslation();
    QVERIFY2(translator, "qtbase_ru.qm is missing: tools/deps.sh installs qt6-translations-l10n");
    // Runs on every way out, a failed check included, so the Russian texts do not reach another
    // test. The translator is removed before it is deleted.
    const auto uninstall = qScopeGuard([translator] {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    });

    const auto labelText = [](QFileDialog* dialog, const char* name) {
        auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
        // A label that is not found gives a text naming it, so the comparison fails with a
        // readable message and no null pointer is used.
        return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    };
    const auto buttonTexts = [](QFileDialog* dialog) {
        QStringList texts;
        if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            for (QAbstractButton* button : box->buttons())
                texts.append(button->text());
        texts.sort();
        return texts;
    };
    QStringList saveButtons, saveLabels;
    BoxAnswers boxes({QMessageBox::Yes});
    WhenChooserShown([&](QFileDialog* dialog) {
        saveButtons = buttonTexts(dialog);
        saveLabels = QStringList{labelText(dialog, "lookInLabel"), labelText(dialog, "fileNameLabel"),
                                 labelText(dialog, "fileTypeLabel")};
        Type(dialog, "old.txt");
        Accept(dialog);
    });
    QCOMPARE(SaveAs(folder), folder + "/old.txt");
    QCOMPARE(saveButtons, QStringList({"&Сохранить", "Отмена"}));
    QCOMPARE(saveLabels, QStringList({"Перейти к:", "&Имя файла:", "Типы файлов:"}));
    QCOMPARE(boxes.texts, QStringList{"old.txt уже существует.\nЗаменить его?"});
    // The captions are sorted and joined by BoxAnswers; '&' marks the shortcut letter.
    QCOMPARE(boxes.buttons, QStringList{"&Да|&Нет"});

    QStringList folderButtons;
    WhenChooserShown([&](QFileDialog* dialog) {
        folderButtons = buttonTexts(dialog);
        dialog->reject();
    });
    QString path;
    QVERIFY(!BrowseForFolder(path, nullptr));
    QCOMPARE(folderButtons, QStringList({"&Выбрать", "Отмена"}));
}

// The choosers are widgets and need a QApplication, which this macro creates.
QTEST_MAIN(TestChoosers)
#include "test_choosers.moc"

