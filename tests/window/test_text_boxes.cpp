// The text boxes keep every UTF-16 code unit that is set, typed, pasted or
// committed by an input method; only line breaks read back changed, as
// "\r\n".  And the two repairs that depend on it, through "Перевести".

#include "window/form1.h"
#include "window/text_box.h"
#include "support/form_fixture.h"
#include "support/iconv_oracle.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace talver;

namespace {

// Where two texts first differ, named by code unit, so a failure shows the
// unit rather than two texts thousands of characters long.
QString Difference(const QString& got, const QString& want) {
    // Only the stretch both texts have is compared unit by unit. When one text is the start of the
    // other, the loop finds nothing and the two lengths are reported instead, so an empty result
    // means that the texts are equal.
    const qsizetype n = std::min(got.size(), want.size());
    for (qsizetype i = 0; i < n; ++i)
        if (got[i] != want[i])
            return QStringLiteral("at %1: U+%2 instead of U+%3")
                .arg(i)
                .arg(got[i].unicode(), 4, 16, QLatin1Char('0'))
                .arg(want[i].unicode(), 4, 16, QLatin1Char('0'));
    return got.size() == want.size() ? QString() : QStringLiteral("%1 units instead of %2").arg(got.size()).arg(want.size());
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: here a
// mismatch ends the test slot itself and is reported at the slot's own line. `got` and `want` are
// evaluated once each.
#define COMPARE_TEXT(got, want)                                      \
    do {                                                             \
        const QString difference = Difference((got), (want));        \
        QVERIFY2(difference.isEmpty(), qPrintable(difference));      \
    } while (false)

QString Units(std::initializer_list<char16_t> units) {
    QString text;
    for (const char16_t unit : units)
        text += QChar(unit);
    return text;
}

// Text as it shows when its bytes in `codePage` are read through Windows-1251.
QString ShownThroughWindows1251(const QString& text, int codePage) {
    // The text must be well-formed here: UTF-8 has no form for a lone surrogate.
    const QByteArray utf8 = text.toUtf8();
    // Two conversions: the text into its bytes in `codePage`, then those same bytes read as
    // Windows-1251. "а" in CP866 is the byte 0xA0, which Windows-1251 shows as U+00A0; "Р" in
    // UTF-8 is D0 A0, shown as "Р" and U+00A0.
    const oracle::IconvResult bytes = oracle::Convert("UTF-8", oracle::IconvName(codePage), utf8.toStdString());
    const oracle::IconvResult shown = oracle::Convert("CP1251", "UTF-8", bytes.bytes);
    if (!bytes.ok || !shown.ok)
        return QStringLiteral("<iconv failed>");
    return QString::fromStdString(shown.bytes);
}

// One call is one keystroke, press and release, that carries the whole of `text`. The key code is
// Key_unknown, so the box has only the text to go by, and units that no keyboard key stands for
// can be sent.
void Type(QWidget* box, const QString& text) {
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
}

}  // namespace

class TestTextBoxes : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyCodeUnitReadsBack_data();
    void everyCodeUnitReadsBack();
    void typedTextReadsBack_data();
    void typedTextReadsBack();
    void committedTextReadsBack();
    void copyAndPasteKeepEveryUnit();
    void undoAndRedoKeepStandIns();
    void shiftEnterBreaksTheLine();
    void repairsThroughTranslate_data();
    void repairsThroughTranslate();
};

void TestTextBoxes::init() { QVERIFY(openForm()); }

void TestTextBoxes::cleanup() { closeForm(); }

// QTextDocument has its own uses for several of these units: U+2029 ends a paragraph, and U+FDD0
// and U+FDD1 mark the start and end of a frame. Its toPlainText() also turns U+00A0 into a space
// and U+2028 into a line feed, so a plain round trip through the document would lose them.
void TestTextBoxes::everyCodeUnitReadsBack_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("U+00A0 no-break space") << Units({u'a', 0x00A0, u'b'});
    QTest::newRow("U+2028 line separator") << Units({u'a', 0x2028, u'b'});
    QTest::newRow("U+2029 paragraph separator") << Units({u'a', 0x2029, u'b'});
    QTest::newRow("U+FDD0 noncharacter") << Units({u'a', 0xFDD0, u'b'});
    QTest::newRow("U+FDD1 noncharacter") << Units({u'a', 0xFDD1, u'b'});
    QTest::newRow("U+FEFF byte-order mark") << Units({0xFEFF, u'a', 0xFEFF});
    // Genuine U+FFFD characters stand before, between and after the other units, so a replacement
    // character that belongs to the text must not be taken for one of its neighbours when the box
    // is read.
    QTest::newRow("U+FFFD among the held units") << Units({0xFFFD, 0x2029, 0xFFFD, 0xFDD0, 0xFDD0, 0xFFFD});
    QTest::newRow("lone high surrogate") << Units({u'a', 0xD800, u'b'});
    QTest::newRow("lone low surrogate") << Units({u'a', 0xDC00, u'b'});
    QTest::newRow("low before high") << Units({0xDFFF, 0xDBFF});
    QTest::newRow("high surrogate last") << Units({u'a', 0xDBFF});
    QTest::newRow("a surrogate pair") << Units({0xD83D, 0xDE00});
    QTest::newRow("NUL") << Units({u'a', 0x0000, u'b'});
    // The breaks are written "\r\n" because that is how they read back, which lets the row expect
    // exactly what it sets.
    QTest::newRow("held units next to line breaks") << Units({0x2029, u'\r', u'\n', 0xFDD1, u'\r', u'\n', 0x2028});
    // Every code unit of the Basic Multilingual Plane but the two line-break
    // ones, in blocks of 4096.
    for (int block = 0; block < 16; ++block) {
        QString text;
        // The counter is an int because the last block ends at 0xFFFF: a char16_t would wrap to 0
        // and the loop would never end. In the block from U+D000 the surrogates stand in rising
        // order, so only 0xDBFF followed by 0xDC00 makes a pair and the others are alone.
        for (int unit = block * 4096; unit < (block + 1) * 4096; ++unit)
            if (unit != u'\r' && unit != u'\n')
                text += QChar(char16_t(unit));
        QTest::addRow("U+%04X..U+%04X", block * 4096, block * 4096 + 4095) << text;
    }
}

void TestTextBoxes::everyCodeUnitReadsBack() {
    QFETCH(QString, text);
    for (QPlainTextEdit* box : {form->Text1, form->Text2, form->Text5}) {
        SetText(box, text);
        COMPARE_TEXT(TextOf(box), text);
    }
}

void TestTextBoxes::typedTextReadsBack_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no-break space") << "" << QStringList{"М", "\u00a0", "м"} << "М\u00a0м";
    QTest::newRow("U+2028") << "" << QStringList{"a", "\u2028"} << "a\u2028";
    QTest::newRow("U+2029") << "" << QStringList{"\u2029", "b"} << "\u2029b";
    QTest::newRow("U+FDD0, which Qt drops") << "" << QStringList{Units({0xFDD0})} << Units({0xFDD0});
    QTest::newRow("U+FEFF") << "x" << QStringList{Units({0xFEFF})} << Units({u'x', 0xFEFF});
    // The letter after the surrogate shows that later typing goes in behind the unit and does not
    // displace it.
    QTest::newRow("a lone surrogate, which Qt drops") << "" << QStringList{Units({0xD800}), "z"} << Units({0xD800, u'z'});
    QTest::newRow("U+FFFD typed after a held unit is itself")
        << Units({0x2029}) << QStringList{"\ufffd", "a"} << Units({0x2029, 0xFFFD, u'a'});
}

void TestTextBoxes::typedTextReadsBack() {
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);
    SetText(form->Text1, before);
    form->Text1->setFocus();
    // Typing goes in at the cursor, and the rows with a `before` text expect the keys after it.
    form->Text1->moveCursor(QTextCursor::End);
    for (const QString& key : keys)
        Type(form->Text1, key);
    COMPARE_TEXT(TextOf(form->Text1), expected);
    // The about box is read-only: typing changes nothing.
    const QString about = TextOf(form->Text5);
    Type(form->Text5, keys.first());
    COMPARE_TEXT(TextOf(form->Text5), about);
}

void TestTextBoxes::committedTextReadsBack() {
    SetText(form->Text1, QString());
    form->Text1->setFocus();
    // An input method hands over its text in one event, not as keystrokes, so the units reach the
    // box by another path than in typedTextReadsBack and four of them arrive at once.
    QInputMethodEvent commit;
    commit.setCommitString(Units({u'ё', 0xFDD1, 0x00A0, 0x2029}));
    QApplication::sendEvent(form->Text1, &commit);
    COMPARE_TEXT(TextOf(form->Text1), Units({u'ё', 0xFDD1, 0x00A0, 0x2029}));
}

void TestTextBoxes::copyAndPasteKeepEveryUnit() {
    const QString text = Units({u'a', 0x00A0, 0x2029, u'\r', u'\n', 0xFDD0, 0xD800, 0x2028, u'z'});
    SetText(form->Text1, text);
    form->Text1->setFocus();
    QTest::keyClick(form->Text1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->Text1, Qt::Key_C, Qt::ControlModifier);
    // On the clipboard the line break is a bare "\n", unlike in TextOf; the other units are the
    // ones that were set.
    COMPARE_TEXT(QApplication::clipboard()->text(), Units({u'a', 0x00A0, 0x2029, u'\n', 0xFDD0, 0xD800, 0x2028, u'z'}));
    SetText(form->Text2, "12");
    form->Text2->setFocus();
    // Puts the cursor between "1" and "2", so the paste has text on both sides. The "\n" from the
    // clipboard becomes a line break of the box and reads back as "\r\n", which is why the whole
    // of `text` is expected again.
    form->Text2->moveCursor(QTextCursor::Right);
    QTest::keyClick(form->Text2, Qt::Key_V, Qt::ControlModifier);
    COMPARE_TEXT(TextOf(form->Text2), "1" + text + "2");
}

void TestTextBoxes::undoAndRedoKeepStandIns() {
    SetText(form->Text1, Units({u'a', 0x2029}));
    form->Text1->setFocus();
    form->Text1->moveCursor(QTextCursor::End);
    Type(form->Text1, Units({0xFDD0}));
    Type(form->Text1, "b");
    COMPARE_TEXT(TextOf(form->Text1), Units({u'a', 0x2029, 0xFDD0, u'b'}));
    // The first undo takes away "b", the second U+FDD0, and the U+2029 that was set before the
    // typing stays. A single redo then brings back U+FDD0 without "b", so the two keystrokes must
    // be separate steps.
    form->Text1->undo();
    form->Text1->undo();
    COMPARE_TEXT(TextOf(form->Text1), Units({u'a', 0x2029}));
    form->Text1->redo();
    COMPARE_TEXT(TextOf(form->Text1), Units({u'a', 0x2029, 0xFDD0}));
    // Setting a text is no step to undo.
    QVERIFY(!form->Text5->document()->isUndoAvailable());
    // Letters typed one after another are undone together, as in any editor.
    SetText(form->Text2, "x");
    form->Text2->setFocus();
    form->Text2->moveCursor(QTextCursor::End);
    for (const char* letter : {"М", "и", "р"})
        Type(form->Text2, letter);
    COMPARE_TEXT(TextOf(form->Text2), "xМир");
    // One undo removes all three letters and stops at the text that was set.
    form->Text2->undo();
    COMPARE_TEXT(TextOf(form->Text2), "x");
}

void TestTextBoxes::shiftEnterBreaksTheLine() {
    TextBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    Type(&box, "a");
    // QPlainTextEdit by itself answers Shift+Enter with a line separator, U+2028, and this box
    // would read that back as a character of the text. Both kinds of Enter must give "\r\n" here.
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    Type(&box, "b");
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(TextOf(&box), QString("a\r\nb\r\n"));
}

// Text pasted as it shows through Windows-1251, repaired by reading it in
// the encoding its bytes were written in.
void TestTextBoxes::repairsThroughTranslate_data() {
    QTest::addColumn<QString>("original");
    // `writtenIn` is a code page number, while `source` and `target` are rows of Combo1 and
    // Combo2. The two must name the same encoding: 866 goes with row 1, 20866 with row 2 and 65001
    // with row 4.
    QTest::addColumn<int>("writtenIn");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CP866 text, \"а\" is 0xA0") << "Мама мыла раму, а папа читал газету." << 866 << 1 << 0
                                                << "Мама мыла раму, а папа читал газету.";
    QTest::newRow("UTF-8 text, \"Р\" is D0 A0") << "Россия" << 65001 << 4 << 0 << "Россия";
    // With UTF-8 as the target the result is not the plain text but its UTF-8 bytes seen through
    // Windows-1251, so the expected text is made by the same helper.
    QTest::newRow("KOI8-R \"═\" is 0xA0, shown as UTF-8")
        << "══ рамка ══" << 20866 << 2 << 4 << ShownThroughWindows1251("══ рамка ══", 65001);
}

void TestTextBoxes::repairsThroughTranslate() {
    QFETCH(QString, original);
    QFETCH(int, writtenIn);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QString, expected);
    const QString shown = ShownThroughWindows1251(original, writtenIn);
    // Each row is there for its no-break space: without one the repair would succeed even if the
    // box turned U+00A0 into a space. The check also stops a row whose text is the "<iconv
    // failed>" marker.
    QVERIFY(shown.contains(QChar(0x00A0)));
    SetText(form->Text1, shown);
    form->Combo1->setCurrentIndex(source);
    form->Combo2->setCurrentIndex(target);
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    COMPARE_TEXT(TextOf(form->Text2), expected);
}

QTEST_MAIN(TestTextBoxes)
#include "test_text_boxes.moc"
