#include "window/text_box.h"

#include "window/toolkit.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>
#include <vector>

namespace talver {

namespace {

constexpr char16_t kStandIn = 0xFFFD;
constexpr char16_t kBlockBreak = 0x2029;  // how the document separates its blocks
// The code unit a stand-in holds, in its character format.
constexpr int kHeldCodeUnit = QTextFormat::UserProperty + 0x7A1;

// The code units QTextCursor::insertText() would take as a line break
// although they are none.
bool TakenAsLineBreak(char16_t unit) { return unit == 0x2029 || unit == 0xFDD0 || unit == 0xFDD1; }

QTextCharFormat PlainFormat(QTextCharFormat format) {
    format.clearProperty(kHeldCodeUnit);
    return format;
}

QTextCharFormat StandInFormat(QTextCharFormat format, char16_t unit) {
    format.setProperty(kHeldCodeUnit, int(unit));
    return format;
}

// Inserts text at the cursor: "\r\n", "\r" and "\n" as one block break each,
// the three code units above as stand-ins, everything else as it is.
void InsertExactly(QTextCursor& cursor, QStringView text) {
    const QTextCharFormat plain = PlainFormat(cursor.charFormat());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            cursor.insertText(text.mid(runStart, end - runStart).toString(), plain);
    };
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == u'\r' || unit == u'\n') {
            flush(i);
            cursor.insertBlock(cursor.blockFormat(), plain);
            if (unit == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            runStart = i + 1;
        } else if (TakenAsLineBreak(unit)) {
            flush(i);
            cursor.insertText(QString(QChar(kStandIn)), StandInFormat(plain, unit));
            runStart = i + 1;
        }
    }
    flush(text.size());
}

// The text of `raw`, which is the document's raw text from `position` on,
// with its block breaks written as `lineBreak` and its stand-ins as the code
// units they hold.
QString ExactText(const QTextDocument* document, const QString& raw, int position, QStringView lineBreak) {
    qsizetype breaks = 0;
    for (const QChar c : raw)
        breaks += c == QChar(kBlockBreak);
    QString text(raw.size() + breaks * (lineBreak.size() - 1), Qt::Uninitialized);
    QChar* out = text.data();
    QTextCursor probe(const_cast<QTextDocument*>(document));
    const QChar* in = raw.constData();
    for (qsizetype i = 0, n = raw.size(); i < n; ++i) {
        const char16_t unit = in[i].unicode();
        if (unit == kBlockBreak) {
            for (const QChar c : lineBreak)
                *out++ = c;
        } else if (unit == kStandIn) {
            probe.setPosition(position + int(i) + 1);  // the format of the character before
            const QVariant held = probe.charFormat().property(kHeldCodeUnit);
            *out++ = held.isValid() ? QChar(char16_t(held.toInt())) : in[i];
        } else {
            *out++ = in[i];
        }
    }
    return text;
}

// The text a key types, as against the keys that edit or move (their text
// is a control code) and shortcuts (Ctrl or Meta, except AltGr as Ctrl+Alt).
bool TypesText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers held = event->modifiers();
    if (held & Qt::MetaModifier)
        return false;
    if ((held & Qt::ControlModifier) && !(held & Qt::AltModifier))
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

}  // namespace

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {}

void TextBox::insertExactly(const QString& text) {
    QTextCursor cursor = textCursor();
    // Plain typing goes in as Qt's own does, so that the document merges
    // the characters typed one after another into one step to undo.
    const bool plain = !cursor.hasSelection() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\r' || c == u'\n' || TakenAsLineBreak(c.unicode());
    });
    if (plain) {
        cursor.insertText(text, PlainFormat(cursor.charFormat()));
    } else {
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        InsertExactly(cursor, text);
        cursor.endEditBlock();
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Opened as the editor opens its own, without waiting for the choice.
void TextBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    emit contextMenuOpening(menu, event->globalPos());
    menu->popup(event->globalPos());
    event->accept();
}

// Typed text goes in with a plain format: Qt would give it the format of the
// character before the cursor, and text typed after a stand-in would then
// read as stand-ins.  Qt also drops what it does not count as printable
// (lone surrogates, noncharacters); the box takes what the key typed.
void TextBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // At the text cursor, or amid the box while the cursor is scrolled out of sight.
        const QRect cursor = cursorRect();
        const QPoint at = viewport()->rect().contains(cursor.center()) ? cursor.bottomLeft() : viewport()->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menu);
        return;
    }
    if (!isReadOnly()) {
        if (event->matches(QKeySequence::InsertLineSeparator)) {
            // Shift+Enter breaks the line as Enter does, instead of putting in a U+2028.
            insertExactly(QStringLiteral("\n"));
            event->accept();
            return;
        }
        if (TypesText(event)) {
            insertExactly(event->text());
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (!isReadOnly() && event->preeditString().isEmpty() && event->replacementLength() == 0 &&
        !event->commitString().isEmpty()) {
        insertExactly(event->commitString());
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TextBox::insertFromMimeData(const QMimeData* source) {
    if (!isReadOnly() && source && source->hasText()) {
        insertExactly(source->text());
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

// What is copied or dragged out is the exact text, so that pasting it back
// gives the same code units.
QMimeData* TextBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(ExactText(document(), cursor.selectedText(), cursor.selectionStart(), u"\n"));
    return data;
}

QString TextOf(const QPlainTextEdit* box) {
    return ExactText(box->document(), box->document()->toRawText(), 0, u"\r\n");
}

void SetText(QPlainTextEdit* box, const QString& text) {
    // The stand-ins and their positions, which are those of the editor's text
    // in the document.
    QString editorText = ToEditorLineBreaks(text);
    std::vector<std::pair<int, char16_t>> held;
    for (qsizetype i = 0, n = editorText.size(); i < n; ++i)
        if (const char16_t unit = editorText[i].unicode(); TakenAsLineBreak(unit)) {
            held.emplace_back(int(i), unit);
            editorText[i] = QChar(kStandIn);
        }
    box->setPlainText(editorText);
    if (held.empty())
        return;
    QTextDocument* document = box->document();
    // setPlainText() has just emptied the undo stack; the formats are part of
    // the text set, not a step to undo.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    for (const auto& [position, unit] : held) {
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(StandInFormat(cursor.charFormat(), unit));
    }
    document->setUndoRedoEnabled(undo);
}

void ReplaceText(QPlainTextEdit* box, const QString& text) {
    QString editorText = ToEditorLineBreaks(text);
    std::vector<std::pair<int, char16_t>> held;
    for (qsizetype i = 0, n = editorText.size(); i < n; ++i)
        if (const char16_t unit = editorText[i].unicode(); TakenAsLineBreak(unit)) {
            held.emplace_back(int(i), unit);
            editorText[i] = QChar(kStandIn);
        }
    QTextCursor cursor(box->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(editorText);
    for (const auto& [position, unit] : held) {
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(StandInFormat(cursor.charFormat(), unit));
    }
    cursor.endEditBlock();
}

}  // namespace talver
