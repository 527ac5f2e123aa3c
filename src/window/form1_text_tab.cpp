// The text tab: the preview conversion, saving the text, and opening a
// listed file into it.

#include "window/form1.h"

#include "files/text/charset_files.h"
#include "dialogs/choosers.h"
#include "encoding/code_page_text.h"
#include "encoding/error.h"
#include "window/file_list_box.h"
#include "files/paths/native_path.h"
#include "window/tab_strip.h"
#include "window/text_tab_limit.h"
#include "window/toolkit.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTextDocument>

#include <optional>

namespace talver {

void Form1::connectTextTab() {
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(Command7, &QPushButton::clicked, this, &Form1::Command7_Click);
    connect(static_cast<TextBox*>(Text1), &TextBox::contextMenuOpening, this, &Form1::Text1_ContextMenu);
    connect(List1, &FileListBox::dblClick, this, &Form1::List1_DblClick);
}

void Form1::Command1_Click() {
    const BusyCursor busy(Text1->document()->characterCount() > kBusyCursorCharacters);
    const QString text = TextOf(Text1);
    const QString decoded = DecodeFromCodePage(text, encodingTable_.CodePage(Combo1->currentIndex()));
    SetText(Text2, EncodeToCodePage(decoded, encodingTable_.CodePage(Combo2->currentIndex())));
}

// Saves Text1 converted on the spot, whatever Text2 shows; the text and the
// lists are read after the chooser has closed.
// One chooser at a time, modal to the window: a click that comes while one
// is open (Enter routed to the button, a queued click) opens no other.
void Form1::Command5_Click() {
    if (saving_)
        return;
    saving_ = true;
    const auto done = qScopeGuard([this] { saving_ = false; });
    try {
        const QString path = ShowSaveDialog(QStringLiteral("Сохранить как"), QString(), QStringLiteral("txt"),
                                            QStringLiteral("Текстовые файлы *.txt|*.txt|Все файлы|*.*"),
                                            kLongNames | kNoDereferenceLinks | kExplorerStyle | kShareAware, this);
        if (path.isEmpty())
            return;
        const QString text = DecodeFromCodePage(TextOf(Text1), encodingTable_.CodePage(Combo1->currentIndex()));
        SaveTextFile(text, encodingTable_.Name(Combo2->currentIndex()), PathFromText(path));
    } catch (const Error& error) {
        // The box's texts stay as they are; why is the detail.
        MsgBox(this, QStringLiteral("Не удалось сохранить файл!"), MsgBoxIcon::Critical,
               QStringLiteral("Ошибка сохранения файла"), error.reason());
    } catch (const std::exception&) {
        MsgBox(this, QStringLiteral("Не удалось сохранить файл!"), MsgBoxIcon::Critical, QStringLiteral("Ошибка сохранения файла"));
    }
}

void Form1::List1_DblClick() {
    if (List1->currentRow() < 0)
        return;
    const std::optional<std::int64_t> size = RegularFileSize(EntryPath(List1->currentRow()));
    if (size && *size > kTextTabMaxFileSize) {
        refuseLargeFile(*size);
        return;
    }
    try {
        const BusyCursor busy(size && *size > kBusyCursorCharacters);
        const std::filesystem::path path = EntryPath(List1->currentRow());
        const QString charset = encodingTable_.Name(Combo3->currentIndex());
        SetText(Text1, LoadTextFile(path, charset));
        setTextTabStatus(QStringLiteral("Открыт файл '") + DisplayText(path) + QStringLiteral("' в кодировке ") + charset);
        TabStrip1->selectKey(QStringLiteral("str"));
    } catch (const std::exception&) {
        const QString path = List1->currentItem() ? List1->currentItem()->text() : QString();
        const QString charset = encodingTable_.Name(Combo3->currentIndex());
        MsgBox(this,
               QStringLiteral("Не удалось открыть файл") + QStringLiteral("\r\n") + path + QStringLiteral("\r\n") +
                   QStringLiteral("В кодировке ") + charset + QStringLiteral("\r\n") +
                   QStringLiteral("Проверьте файл на доступность для чтения"),
               MsgBoxIcon::Critical, QStringLiteral("Error"));
        setStatusText(QStringLiteral("Не удалось открыть файл '") + path + QStringLiteral("' в кодировке ") + charset);
    }
}

// Refused before a byte is read: the box would hold the whole text, and the
// window would freeze for as long as it takes to lay it out.
void Form1::refuseLargeFile(std::int64_t size) {
    const QString path = List1->currentItem()->text();
    MsgBox(this,
           QStringLiteral("Файл слишком велик для текстового поля:") + QStringLiteral("\r\n") + path +
               QStringLiteral("\r\n") + QStringLiteral("Размер файла: ") + SizeText(size) + QStringLiteral("\r\n") +
               QStringLiteral("Текстовое поле открывает файлы размером до ") + SizeText(kTextTabMaxFileSize) +
               QStringLiteral(".") + QStringLiteral("\r\n") +
               QStringLiteral("Файл не открыт. Перекодировать файл любого размера можно на вкладке «Перекодировка файлов»."),
           MsgBoxIcon::Exclamation, QStringLiteral("Файл слишком велик"));
    setStatusText(QStringLiteral("Файл '") + path + QStringLiteral("' не открыт: он больше ") +
                  SizeText(kTextTabMaxFileSize));
}

}  // namespace talver
