#pragma once

#include <QMenu>
#include <QPlainTextEdit>

namespace talver {

// The multi-line text box.  Its text reads back exactly as it was set,
// typed, pasted or dropped, every UTF-16 code unit of it: the text tab
// repairs text read in the wrong encoding, where a no-break space (CP866 "а"
// through Windows-1251) or a lone surrogate is a byte of the text, not
// noise.  Only line breaks change: "\r\n", a lone "\r" and a lone "\n" are
// each one line break and read back as "\r\n".
//
// Qt's document turns three code units that are no line breaks (U+2029 and
// the noncharacters U+FDD0 and U+FDD1, which it uses as block and frame
// marks) into line breaks, and QPlainTextEdit::toPlainText() turns U+00A0
// into a space and U+2028 into a line break.  So the box holds each of the
// three as a stand-in U+FFFD that carries the code unit in its character
// format, and reads the document's raw text.
//
// Its context menu opens also on Shift+F10, as on Windows and in GTK; Qt
// opens it only on the menu key, which many keyboards lack.
class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);

signals:
    // The box's context menu, with the editor's own entries, is about to
    // open at `at` (global): the window may add entries of its own.
    void contextMenuOpening(QMenu* menu, QPoint at);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Inserts the text at the cursor, replacing the selection, as one undo
    // step.
    void insertExactly(const QString& text);
};

// The whole text of a box, line breaks as "\r\n".
QString TextOf(const QPlainTextEdit* box);
void SetText(QPlainTextEdit* box, const QString& text);
// The same as one step that Ctrl+Z takes back.
void ReplaceText(QPlainTextEdit* box, const QString& text);

}  // namespace talver
