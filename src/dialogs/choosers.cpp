#include "dialogs/choosers.h"

#include "files/paths/native_path.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

#include <filesystem>

namespace talver {

namespace {

constexpr qsizetype kMaxTitleLength = 254;

// Qt's own widget dialogs, not the desktop's: the same behaviour on every
// desktop, and dialogs that tests can drive.
constexpr QFileDialog::Options kCommonOptions = QFileDialog::DontUseNativeDialog;

// Where a chooser opens when the caller names no folder.  Set explicitly:
// left alone, Qt would open at the folder the previous chooser showed.
QString CurrentFolder() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? QString() : DisplayText(current);
}

// The save chooser opens a folder whose name is typed, as a save chooser
// should.  Qt's own looks a typed relative name up against the process's
// working directory rather than the folder shown, so outside that directory
// it would add the default extension to the folder's name and accept it.
class SaveChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QString typed = edit->text();
            if (!typed.isEmpty() && !typed.contains(u'"')) {
                const QString folder = directory().absoluteFilePath(typed);
                std::error_code error;
                if (std::filesystem::is_directory(PathFromText(folder), error)) {
                    setDirectory(folder);
                    edit->clear();
                    return;
                }
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

QString ChooserTitle(const QString& text) { return text.left(kMaxTitleLength); }

QStringList NameFiltersFromPairs(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty() || parts[i + 1].isEmpty())
            break;
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == u"*.*")
                pattern = QStringLiteral("*");
        }
        filters.append(description + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

bool BrowseForFolder(QString& path, QWidget* owner) {
    path.clear();
    // On the heap and watched: the owner deletes its children, and so this
    // dialog, should it go away while the dialog runs.
    QPointer<QFileDialog> dialog = new QFileDialog(owner, ChooserTitle(QStringLiteral("Выбор каталога")));
    dialog->setOptions(kCommonOptions | QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(CurrentFolder());
    if (owner)
        dialog->setWindowModality(Qt::WindowModal);
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    if (!dialog)
        return false;
    const QStringList chosen = accepted ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    if (chosen.isEmpty())
        return false;
    path = QFileInfo(chosen.first()).absoluteFilePath();
    return true;
}

namespace {

enum class FileDialogMode { Save };

QString ShowFileDialog(const QString& title, const QString& initialFolder, const QString& defaultExtension,
                       const QString& filter, std::uint32_t flags, FileDialogMode, QWidget* owner) {
    // Modal to its owner only: a parentless dialog run by exec() would be
    // application-modal.  Anything may happen while it waits (the owner
    // closed, the dialog itself closed and deleted), so the dialog is held
    // through a QPointer and the loop also ends when the dialog goes away or
    // the application quits.
    QPointer<QFileDialog> dialog = new SaveChooser(owner, title);
    if (owner)
        dialog->setWindowModality(Qt::WindowModal);
    QFileDialog::Options options = kCommonOptions;
    if (flags & kNoDereferenceLinks)
        options |= QFileDialog::DontResolveSymlinks;
    dialog->setOptions(options);  // the overwrite confirmation stays on
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(initialFolder.isEmpty() ? CurrentFolder() : initialFolder);
    const QStringList nameFilters = NameFiltersFromPairs(filter);
    if (!nameFilters.isEmpty()) {
        dialog->setNameFilters(nameFilters);
        dialog->selectNameFilter(nameFilters.first());
    }
    if (!defaultExtension.isEmpty())
        dialog->setDefaultSuffix(defaultExtension);

    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->show();
    loop.exec();

    QString result;
    if (dialog) {
        if (dialog->result() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            result = QFileInfo(dialog->selectedFiles().first()).absoluteFilePath();
        delete dialog.data();
    }
    return result;
}

}  // namespace

QString ShowSaveDialog(const QString& title, const QString& initialFolder, const QString& defaultExtension,
                       const QString& filter, std::uint32_t flags, QWidget* owner) {
    return ShowFileDialog(title, initialFolder, defaultExtension, filter, flags, FileDialogMode::Save, owner);
}

}  // namespace talver
