/*
 * Shows a finished report as read-only text that can be copied, saved or closed. The constructor
 * builds the widgets inside the dialog, so Qt frees them with it, and connects the buttons to
 * their actions. Copying and saving both take the text back from the view, so the dialog keeps no
 * report string of its own.
 */
#include "dialogs/report_dialog.h"

#include "dialogs/choosers.h"
#include "encoding/error.h"
#include "files/text/charset_files.h"
#include "files/paths/native_path.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace talver {

ReportDialog::ReportDialog(const QString& title, const QString& report, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    Text = new QPlainTextEdit(this);
    Text->setReadOnly(true);
    // Unwrapped, each line of the report stays one line on screen, and a long one scrolls
    // sideways.
    Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Text->setPlainText(report);
    Text->setAccessibleName(title);
    CopyButton = new QPushButton(QStringLiteral("Копировать"), this);
    SaveButton = new QPushButton(QStringLiteral("Сохранить как ..."), this);
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    // Enter closes the dialog unless the focus is on another button.
    CloseButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CopyButton);
    buttons->addWidget(SaveButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    layout->addLayout(buttons);
    resize(640, 360);
    connect(CopyButton, &QPushButton::clicked, this, &ReportDialog::copy);
    connect(SaveButton, &QPushButton::clicked, this, &ReportDialog::save);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

void ReportDialog::copy() { QApplication::clipboard()->setText(Text->toPlainText()); }

// UTF-8, whatever the files were: the report names files in every encoding.
void ReportDialog::save() {
    // A name typed as `report` comes back as `report.txt`, by the default extension.
    const QString path = ShowSaveDialog(QStringLiteral("Сохранить отчёт"), QString(), QStringLiteral("txt"),
                                        QStringLiteral("Текстовые файлы *.txt|*.txt|Все файлы|*.*"),
                                        kLongNames | kNoDereferenceLinks | kExplorerStyle | kShareAware);
    if (path.isEmpty())
        return;
    QString failure;
    // This runs as a slot, and Qt does not support exceptions passing through its signal delivery,
    // so a failed save must end here as text.
    try {
        SaveTextFile(Text->toPlainText(), QStringLiteral("UTF-8"), PathFromText(path));
        return;
    } catch (const Error& error) {
        failure = error.reason();
    } catch (const std::exception& error) {  // out of memory, say: said, not the end of the program
        failure = QString::fromLocal8Bit(error.what());
    }
    // Reached only after a failure, as a successful save has already returned.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка сохранения файла"),
                    QStringLiteral("Не удалось сохранить отчёт!"), QMessageBox::Ok, this);
    box.setDetailedText(failure);
    box.exec();
}

}  // namespace talver
