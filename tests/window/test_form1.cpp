/*
 * Drives the main window through its real controls, with mouse clicks, key presses and direct
 * settings, and compares what the controls then show. The form is the state the tests share: init
 * opens it before each test or data row and cleanup closes it, so no test relies on another having
 * run. Text goes in through SetText and comes out through TextOf, which gives line breaks as CR LF
 * whatever the box keeps inside. The encoding lists are set by index, so the order checked at
 * start-up is also what the translation rows depend on.
 */
#include "window/file_list_box.h"
#include "window/form1.h"
#include "window/tab_strip.h"
#include "window/toolkit.h"
#include "support/form_fixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <memory>

using namespace talver;

// QObject has to be the first base, as moc requires; the fixture base supplies the form.
class TestForm1 : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startUpState();
    void tabsBringTheirPanelToFront();
    void translate_data();
    void translate();
    void closeRefusedWhileWorkRuns();
    void enterPressesTheDefaultButton();
    void textBoxLineBreaks_data();
    void textBoxLineBreaks();
    void accessibleNames();
};

// A failed check here keeps the test itself from running against a form that did not open.
void TestForm1::init() { QVERIFY(openForm()); }

// Runs after failed tests as well, and also after closeRefusedWhileWorkRuns, which has already
// closed the window.
void TestForm1::cleanup() { closeForm(); }

void TestForm1::startUpState() {
    QCOMPARE(form->windowTitle(), QString("Тальвер"));
    // The order is part of the check: index 0 is Windows-1251, 2 is KOI8-R and 4 is UTF-8 wherever
    // a test picks an encoding by number.
    const QStringList names = {"Windows-1251", "CP866", "KOI8-R", "ISO-8859-5", "UTF-8"};
    for (QComboBox* list : {form->Combo1, form->Combo2, form->Combo3, form->Combo4}) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        QCOMPARE(items, names);
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->currentText(), QString("Windows-1251"));
    }
    QCOMPARE(TextOf(form->Text1), QString("Привет мир!!!\r\n"));
    QCOMPARE(TextOf(form->Text2), QString());
    QCOMPARE(form->Text3->text(), QString());
    QCOMPARE(form->Text4->text(), QString("*.txt"));
    // With no files in the list there is nothing to convert, so the button starts disabled.
    QVERIFY(!form->Command4->isEnabled());
    QCOMPARE(form->List1->count(), 0);
    QCOMPARE(form->StatusBar1->currentMessage(), QString());
    QCOMPARE(form->TabStrip1->selectedKey(), QString("str"));
    QCOMPARE(FrontPanel(*form), form->Frame1);
    QCOMPARE(QApplication::focusWidget(), form->Combo2);
    // Default from the start, although its panel is not in front; enterPressesTheDefaultButton
    // shows when Enter reaches it.
    QVERIFY(form->Command3->isDefault());
}

void TestForm1::tabsBringTheirPanelToFront() {
    QTabBar* bar = form->TabStrip1->tabBar();
    // Clicks the middle of the tab itself, so the whole way from the mouse to the panel is tested,
    // not just the selection call.
    const auto click = [&](int index) { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center()); };
    click(1);
    QCOMPARE(FrontPanel(*form), form->Frame2);
    click(2);
    QCOMPARE(FrontPanel(*form), form->Frame4);
    click(0);
    QCOMPARE(FrontPanel(*form), form->Frame1);
    // A click on the tab already selected must leave its panel in front.
    click(0);
    QCOMPARE(FrontPanel(*form), form->Frame1);
    QTest::keyClick(form.get(), Qt::Key_F1);
    QCOMPARE(FrontPanel(*form), form->Frame1);
    // Switching panels hides the text box but must not touch its content.
    QCOMPARE(TextOf(form->Text1), QString("Привет мир!!!\r\n"));
}

void TestForm1::translate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("expected");
    // The result shows the target's bytes as Windows-1251 characters: "П" is 0xF0 in KOI8-R, and
    // 0xF0 in Windows-1251 is "р".
    QTest::newRow("Windows-1251 to KOI8-R") << "Привет" << 0 << 2 << "рТЙЧЕФ";
    // The way back: "р" stands for byte 0xF0, which KOI8-R reads as "П".
    QTest::newRow("KOI8-R to Windows-1251") << "рТЙЧЕФ" << 2 << 0 << "Привет";
    // Each Cyrillic letter takes two bytes in UTF-8 and so shows as two characters: "П" is 0xD0
    // 0x9F, seen as "Рџ". The line break stays a single CR LF.
    QTest::newRow("Windows-1251 to UTF-8, with a line break") << "Привет\r\nмир" << 0 << 4
                                                                << "РџСЂРёРІРµС‚\r\nРјРёСЂ";
}

void TestForm1::translate() {
    QFETCH(QString, text);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QString, expected);
    SetText(form->Text1, text);
    form->Combo1->setCurrentIndex(source);
    form->Combo2->setCurrentIndex(target);
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    // Read straight after the click with no waiting, so the translation has to finish within the
    // button's handler.
    QCOMPARE(TextOf(form->Text2), expected);
    // The source box must keep its text. The expected value takes the same line break conversions
    // as the box, so a row may use any kind of break.
    QCOMPARE(TextOf(form->Text1), ToCrLfLineBreaks(ToEditorLineBreaks(text)));
    QCOMPARE(form->StatusBar1->currentMessage(), QString());
}

// The flags are raised by hand, so no real search or batch is needed. Either one alone must block
// closing, and with both lowered the window closes.
void TestForm1::closeRefusedWhileWorkRuns() {
    for (bool* flag : {&form->Flags.SearchRunning, &form->Flags.BatchRunning}) {
        *flag = true;
        // QWidget::close returns false when the close event is ignored, and the window then stays
        // on screen.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        *flag = false;
    }
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
}

void TestForm1::enterPressesTheDefaultButton() {
    int clicks = 0;
    // Counts presses of the default button, so a key that should go elsewhere shows as an
    // unchanged count.
    connect(form->Command3, &QPushButton::clicked, this, [&] { ++clicks; });
    // Brings the button's panel to the front; Enter presses it from a line edit or a drop-down
    // list while it can be seen.
    form->TabStrip1->selectKey("files");
    form->Text4->setFocus();
    QTest::keyClick(form->Text4, Qt::Key_Return);
    QCOMPARE(clicks, 1);
    QTest::keyClick(form->Combo3, Qt::Key_Return);
    QCOMPARE(clicks, 2);
    // On the text tab "Найти" is not seen and Enter is the box's own.
    form->TabStrip1->selectKey("str");
    // With the caret at the end, Enter adds a break after the text and does not split it.
    form->Text1->moveCursor(QTextCursor::End);
    QTest::keyClick(form->Text1, Qt::Key_Return);
    QCOMPARE(clicks, 2);
    QCOMPARE(TextOf(form->Text1), QString("Привет мир!!!\r\n\r\n"));
    // Ctrl+Enter breaks the line in a multi-line box.
    QTest::keyClick(form->Text1, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(clicks, 2);
    QCOMPARE(TextOf(form->Text1), QString("Привет мир!!!\r\n\r\n\r\n"));
    // Enter on another button presses that button.
    QTest::keyClick(form->Command1, Qt::Key_Return);
    QCOMPARE(clicks, 2);
    // Both encodings are still at index 0, so translating gives the text back unchanged. Its
    // arrival in Text2 proves that Command1 was pressed.
    QCOMPARE(TextOf(form->Text2), QString("Привет мир!!!\r\n\r\n\r\n"));
}

void TestForm1::textBoxLineBreaks_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("CR LF stays") << "a\r\nb" << "a\r\nb";
    // The box does not remember which kind of break it was given; reading gives CR LF for each.
    QTest::newRow("lone LF reads as CR LF") << "a\nb" << "a\r\nb";
    QTest::newRow("lone CR reads as CR LF") << "a\rb" << "a\r\nb";
    // Only CR followed by LF forms a pair. In the reverse order each character is a break of its
    // own, which leaves an empty line between "a" and "b".
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << "a\r\n\r\nb";
    // The empty last line counts as content, so reading must not trim it.
    QTest::newRow("trailing break kept") << "a\r\n" << "a\r\n";
}

void TestForm1::textBoxLineBreaks() {
    QFETCH(QString, set);
    QFETCH(QString, readBack);
    SetText(form->Text1, set);
    QCOMPARE(TextOf(form->Text1), readBack);
}

void TestForm1::accessibleNames() {
    // Names set on the widgets themselves, for controls whose own content does not say what they
    // are for.
    const std::pair<QWidget*, const char*> expected[] = {
        {form->Combo1, "Исходная"},           {form->Combo2, "Конечная"},
        {form->Text3, "Путь поиска"},         {form->Text4, "Маска"},
        {form->Combo3, "Исходная кодировка"}, {form->Combo4, "Конечная кодировка"},
        {form->Text1, "Исходный текст"},      {form->Text2, "Результат"},
        {form->Text5, "О программе"},         {form->Frame3, "Список файлов для перекодировки"},
        {form->List1, "Файлы для перекодировки"}, {form->Command2, "Выбрать папку"},
    };
    for (const auto& [widget, name] : expected)
        QCOMPARE(widget->accessibleName(), QString::fromUtf8(name));

    // Each list and line is labelled by its label, which is what a screen
    // reader on Linux reads for a drop-down list.
    const std::pair<QWidget*, QLabel*> labelled[] = {{form->Combo1, form->Label1}, {form->Combo2, form->Label2},
                                                     {form->Combo3, form->Label4}, {form->Combo4, form->Label5},
                                                     {form->Text3, form->Label3}, {form->Text4, form->Label6}};
    for (const auto& [control, label] : labelled) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        // The query can return null, so this stops the test before the pointer is used.
        QVERIFY(iface);
        // Asks for the objects that label this control. Exactly one is expected, since a second
        // would make the spoken name ambiguous.
        const auto relations = iface->relations(QAccessible::Label);
        QCOMPARE(relations.size(), 1);
        // Compares the objects, not their texts, so a different label with the same caption would
        // fail.
        QCOMPARE(relations.first().first->object(), label);
    }

    // Buttons are named by their captions, also when the caption changes;
    // the folder button's "..." is no name.
    QCOMPARE(QAccessible::queryAccessibleInterface(form->Command2)->text(QAccessible::Name), QString("Выбрать папку"));
    // These captions serve as names directly, so the expected value is taken from the button and
    // not repeated here.
    for (QPushButton* button : {form->Command1, form->Command3, form->Command4, form->Command5, form->Command6})
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), button->text());
    // A name fixed once at start-up would pass the loop above but still give the old caption here.
    form->Command3->setText("Остановить");
    form->Command4->setText("Прервать перекодировку");
    QCOMPARE(QAccessible::queryAccessibleInterface(form->Command3)->text(QAccessible::Name), QString("Остановить"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form->Command4)->text(QAccessible::Name),
             QString("Прервать перекодировку"));
}

// Widgets need a full QApplication, which this main creates before the tests run.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
