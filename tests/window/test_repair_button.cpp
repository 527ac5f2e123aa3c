// "Подобрать" on the text tab, driven as a user would: the classic mistakes
// pasted as they show, the button clicked, the first suggestion chosen from
// its menu by keys; the same suggestions from the source box's context menu,
// by the mouse and by the keyboard, also where the window is too narrow for
// the button; and nothing changes while no choice is made.
#include "support/form_fixture.h"
#include "support/iconv_oracle.h"
#include "window/design_geometry.h"
#include "window/toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace talver;

namespace {

// No "ё": Windows-1251 shown as KOI8-R makes it "╕", which the text tab's
// Windows-1251 cannot hold, and its UTF-8 (D1 91) read as Windows-1251 makes
// a "‘" whose UTF-8 holds the one byte Windows-1251 has no letter for.
const QString kText = QStringLiteral("Съешь же этих мягких французских булок, да выпей чаю. Мама мыла раму.");

// The text written in `written` and shown through `shown`, as the text tab
// then holds it; iconv's names.  Windows-1251's one byte without a letter,
// 0x98, reads as U+0098 (WHATWG), which iconv refuses: the UTF-8 of "м"
// read as Windows-1251 is "ј", whose UTF-8 holds it.
QString Shown(const QString& text, const char* written, const char* shown) {
    const oracle::IconvResult bytes = oracle::Convert("UTF-8", written, text.toStdString());
    if (!bytes.ok)
        return QStringLiteral("<iconv refused>");
    const QByteArray all = QByteArray::fromStdString(bytes.bytes);
    QStringList pieces;
    for (const QByteArray& piece : qstrcmp(shown, "CP1251") == 0 ? all.split('\x98') : QByteArrayList{all}) {
        const oracle::IconvResult read = oracle::Convert(shown, "UTF-8", piece.toStdString());
        pieces << (read.ok ? QString::fromStdString(read.bytes) : QStringLiteral("<iconv refused>"));
    }
    return pieces.join(QChar(0x98));
}

// The same, with what Windows-1251 makes of its byte 0x98 given: U+0098 or
// the U+FFFD of a reader that has no character for it.
QString ShownWith(const QString& text, const char* written, QChar lost) {
    return Shown(text, written, "CP1251").replace(QChar(0x98), lost);
}

// Every "И" of it is D0 98 in UTF-8.
const QString kNames = QStringLiteral("Иван Иванович сказал, что Илья придёт к Ирине завтра.");

QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

}  // namespace

class TestRepairButton : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstSuggestionRepairs_data();
    void firstSuggestionRepairs();
    void noChoiceChangesNothing();
    void contextMenuOffersTheSame_data();
    void contextMenuOffersTheSame();

private:
    QMenu* clickRepair();
};

void TestRepairButton::init() { QVERIFY(openForm()); }

void TestRepairButton::cleanup() { closeForm(); }

QMenu* TestRepairButton::clickRepair() {
    QTest::mouseClick(form->Command7, Qt::LeftButton);
    QMenu* menu = nullptr;
    [&] { QTRY_VERIFY((menu = OpenMenu()) != nullptr); }();
    return menu;
}

// Each row: what the text tab holds, the first suggestion's steps as its
// menu entry begins, and the lists it leaves.
void TestRepairButton::firstSuggestionRepairs_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8 shown as Windows-1251") << Shown(kText, "UTF-8", "CP1251") << "UTF-8 → Windows-1251" << 4 << 0 << kText;
    QTest::newRow("Windows-1251 shown as KOI8-R")
        << Shown(kText, "CP1251", "KOI8-R") << "Windows-1251 → KOI8-R" << 0 << 2 << kText;
    QTest::newRow("KOI8-R shown as Windows-1251")
        << Shown(kText, "KOI8-R", "CP1251") << "KOI8-R → Windows-1251" << 2 << 0 << kText;
    QTest::newRow("CP866 shown as Windows-1251") << Shown(kText, "CP866", "CP1251") << "CP866 → Windows-1251" << 1 << 0 << kText;
    QTest::newRow("ISO-8859-5 shown as Windows-1251")
        << Shown(kText, "ISO-8859-5", "CP1251") << "ISO-8859-5 → Windows-1251" << 3 << 0 << kText;
    QTest::newRow("UTF-8 encoded twice through Windows-1251")
        << Shown(Shown(kText, "UTF-8", "CP1251"), "UTF-8", "CP1251")
        << "UTF-8 → Windows-1251, затем UTF-8 → Windows-1251" << 4 << 0 << kText;
    // "Перевести" goes through Windows-1251, which has no byte 0x98: the
    // repair is made in the source box, and the lists show it as it is.
    QTest::newRow("UTF-8 shown as Windows-1251, each И lost to U+FFFD")
        << ShownWith(kNames, "UTF-8", QChar(0xFFFD)) << "UTF-8 → Windows-1251" << 0 << 0 << kNames;
    // The boxes' Windows-1251 carries U+0098 as 0x98: "Перевести" can.
    QTest::newRow("UTF-8 shown as Windows-1251, each И with U+0098")
        << ShownWith(kNames, "UTF-8", QChar(0x98)) << "UTF-8 → Windows-1251" << 4 << 0 << kNames;
}

void TestRepairButton::firstSuggestionRepairs() {
    QFETCH(QString, shown);
    QFETCH(QString, steps);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QString, expected);
    SetText(form->Text1, shown);
    QMenu* menu = clickRepair();
    QVERIFY(!menu->actions().isEmpty() && menu->actions().size() <= 3);
    QCOMPARE(menu->actions()[0]->text(), steps + ": " + expected + " (уверенность 100 %)");
    // Each suggestion says how sure it is; the identity of mojibake is no
    // text that reads.
    for (const QAction* action : menu->actions()) {
        QVERIFY2(action->text().contains(QRegularExpression(" \\(уверенность (меньше 1|\\d+) %\\)$")),
                 qPrintable(action->text()));
        QVERIFY2(!action->text().startsWith("Текст уже читается"), qPrintable(action->text()));
    }
    QCOMPARE(form->Combo1->currentIndex(), 0);  // not before the choice
    QCOMPARE(form->Combo2->currentIndex(), 0);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!OpenMenu());
    QCOMPARE(form->Combo1->currentIndex(), source);
    QCOMPARE(form->Combo2->currentIndex(), target);
    QCOMPARE(TextOf(form->Text2), expected);
    if (source == target) {
        QCOMPARE(TextOf(form->Text1), expected);
        QCOMPARE(form->StatusBar1->currentMessage(),
                 "Исходный текст исправлен напрямую (" + steps + "): «Перевести» через Windows-1251 так не может");
    } else if (steps.contains("затем")) {
        // The first step went into the source text, which now shows the
        // mistake made once; the lists run the second.
        QCOMPARE(TextOf(form->Text1), Shown(kText, "UTF-8", "CP1251"));
        QCOMPARE(form->StatusBar1->currentMessage(),
                 QString("К исходному тексту применено UTF-8 → Windows-1251; затем UTF-8 → Windows-1251"));
    } else {
        QCOMPARE(TextOf(form->Text1), shown);
    }
    // One Ctrl+Z takes the repair back to what was pasted.
    form->Text1->setFocus();
    QTest::keyClick(form->Text1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(TextOf(form->Text1), shown);
}

// Escape closes the menu: the lists and both boxes stay as they were.
void TestRepairButton::noChoiceChangesNothing() {
    const QString shown = Shown(kText, "KOI8-R", "CP1251");
    SetText(form->Text1, shown);
    form->Combo1->setCurrentIndex(1);
    form->Combo2->setCurrentIndex(3);
    SetText(form->Text2, "before");
    QMenu* menu = clickRepair();
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!OpenMenu());
    QCOMPARE(form->Combo1->currentIndex(), 1);
    QCOMPARE(form->Combo2->currentIndex(), 3);
    QCOMPARE(TextOf(form->Text1), shown);
    QCOMPARE(TextOf(form->Text2), QString("before"));
}

// Each row: the window's size (0 for the minimum), and whether the context
// menu is opened by a right click or by Shift+F10.  Its entry is chosen by
// its key letter, as a keyboard user would.
void TestRepairButton::contextMenuOffersTheSame_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("at the minimum size, by the mouse") << 0 << false;
    QTest::newRow("at the minimum size, by Shift+F10") << 0 << true;
    QTest::newRow("at the designed size, by the mouse") << design::kForm1.width() << false;
}

void TestRepairButton::contextMenuOffersTheSame() {
    QFETCH(int, width);
    QFETCH(bool, byKeys);
    form->resize(width, 0);  // held at the minimum
    if (width == 0) {
        QCOMPARE(form->size(), form->minimumSize());
        QVERIFY(form->Command7->isHidden());
    } else {
        QVERIFY(!form->Command7->isHidden());
    }
    SetText(form->Text1, Shown(kText, "KOI8-R", "CP1251"));
    if (byKeys) {
        form->Text1->setFocus();
        QTest::keyClick(form->Text1, Qt::Key_F10, Qt::ShiftModifier);
    } else {
        QWidget* view = form->Text1->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, view->rect().center(), view->mapToGlobal(view->rect().center()));
        QApplication::sendEvent(view, &click);
    }
    QMenu* context = nullptr;
    QTRY_VERIFY((context = OpenMenu()) != nullptr);
    QStringList entries;
    for (const QAction* action : context->actions())
        entries << action->text();
    QVERIFY2(entries.size() > 2 && entries.last() == "По&добрать кодировку ...", qPrintable(entries.join(" | ")));
    QTest::sendKeyEvent(QTest::Click, context, Qt::Key(0x0434), QStringLiteral("д"), Qt::NoModifier);
    QMenu* suggestions = nullptr;
    QTRY_VERIFY((suggestions = OpenMenu()) != nullptr && suggestions != context);
    QCOMPARE(suggestions->accessibleName(), QString("Подходящие кодировки"));
    QVERIFY(suggestions->actions()[0]->text().startsWith("KOI8-R → Windows-1251: " + kText + " (уверенность "));
    QCOMPARE(form->Combo1->currentIndex(), 0);  // not before the choice
    QTest::keyClick(suggestions, Qt::Key_Down);
    QTest::keyClick(suggestions, Qt::Key_Return);
    QTRY_VERIFY(!OpenMenu());
    QCOMPARE(form->Combo1->currentIndex(), 2);
    QCOMPARE(form->Combo2->currentIndex(), 0);
    QCOMPARE(TextOf(form->Text2), kText);
}

QTEST_MAIN(TestRepairButton)
#include "test_repair_button.moc"
