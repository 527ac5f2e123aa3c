// Only the page of the selected tab is live: the keyboard reaches the
// controls the user sees and no others, Enter presses "Найти" only where it
// is seen, and the tabs switch by Ctrl+Tab and Ctrl+PgDn as in other
// desktop programs.

#include "window/form1.h"
#include "window/tab_strip.h"
#include "support/drops.h"
#include "support/form_fixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <vector>

using namespace talver;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestTabPages : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tabCyclesThePageOnly_data();
    void tabCyclesThePageOnly();
    void enterOffTheFilesTabLeavesTheList_data();
    void enterOffTheFilesTabLeavesTheList();
    void keysSwitchTabs_data();
    void keysSwitchTabs();
    void screenReaderSeesThePageShown();

private:
    QTabBar* bar() const { return form->TabStrip1->tabBar(); }
    QWidget* panelOf(const QString& key) const {
        return key == "str" ? form->Frame1 : key == "files" ? static_cast<QWidget*>(form->Frame2) : form->Frame4;
    }
    // Five files dropped on the list from the file manager.
    void dropFiles() {
        std::vector<fs::path> paths;
        for (int i = 0; i < 5; ++i)
            paths.push_back(file("f" + std::to_string(i) + ".txt", "\xcf\xf0\xe8\xe2\xe5\xf2"));
        form->TabStrip1->selectKey("files");
        Drop(form->List1, UriList(paths));
        QCOMPARE(form->List1->count(), 5);
    }
    // The controls a page offers, in its focus order, with the tab strip.
    std::vector<QWidget*> pageOrder(const QString& key) const {
        if (key == "str")
            return {bar(), form->Command5, form->Command7, form->Combo2, form->Combo1, form->Text2, form->Text1,
                    form->Command1};
        if (key == "files")
            return {bar(),          form->Text3,    form->Command2, form->Combo3,   form->Combo4,
                    form->Command3, form->Text4,    form->List1,    form->Command6, form->Command4,
                    form->Command8, form->Command9, form->Check1};
        return {bar(), form->Text5};
    }
};

void TestTabPages::init() { QVERIFY(openForm()); }

void TestTabPages::cleanup() { closeForm(); }

void TestTabPages::tabCyclesThePageOnly_data() {
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("listed");
    QTest::newRow("text tab at start") << "str" << false;
    QTest::newRow("text tab with files listed") << "str" << true;
    QTest::newRow("files tab, empty list") << "files" << false;
    QTest::newRow("files tab with files listed") << "files" << true;
    QTest::newRow("about tab") << "about" << false;
}

// Tab from the tab strip comes round to it through the page's controls that
// can take the focus, in their order, and Shift+Tab the other way; text typed
// wherever the focus went lands on the page shown.
void TestTabPages::tabCyclesThePageOnly() {
    QFETCH(QString, tab);
    QFETCH(bool, listed);
    if (listed)
        dropFiles();
    form->TabStrip1->selectKey(tab);
    std::vector<QWidget*> expected;
    for (QWidget* control : pageOrder(tab))
        if (control->isEnabled())
            expected.push_back(control);

    for (const bool back : {false, true}) {
        bar()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), bar());
        std::vector<QWidget*> reached{bar()};
        for (std::size_t i = 0; i < expected.size() + 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* now = QApplication::focusWidget();
            QVERIFY2(now && now->isVisibleTo(form.get()),
                     qPrintable("the focus went to a hidden " + (now ? now->objectName() + " " +
                                now->metaObject()->className() : QString("nothing"))));
            if (now == bar())
                break;
            reached.push_back(now);
        }
        std::vector<QWidget*> order = expected;
        if (back)
            std::reverse(order.begin() + 1, order.end());
        QCOMPARE(reached, order);
    }
    // Nothing hidden took what was typed.
    const QString path = form->Text3->text();
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), "z");
    }
    if (tab != "files")
        QCOMPARE(form->Text3->text(), path);
    QCOMPARE(form->TabStrip1->selectedKey(), tab);
}

void TestTabPages::enterOffTheFilesTabLeavesTheList_data() {
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("control");
    QTest::newRow("Enter in 'Исходный текст'") << "str" << "Text1";
    QTest::newRow("Enter in 'Результат'") << "str" << "Text2";
    QTest::newRow("Enter in the list 'Исходная'") << "str" << "Combo1";
    QTest::newRow("Enter in the list 'Конечная'") << "str" << "Combo2";
    QTest::newRow("Enter on the tab strip, text tab") << "str" << "bar";
    QTest::newRow("Enter in the about text") << "about" << "Text5";
    QTest::newRow("Enter on the tab strip, about tab") << "about" << "bar";
}

// "Найти" clears the list before it searches; on a tab where it cannot be
// seen Enter does not press it, and Space finds no hidden button either.
void TestTabPages::enterOffTheFilesTabLeavesTheList() {
    QFETCH(QString, tab);
    QFETCH(QString, control);
    dropFiles();
    int searches = 0;
    connect(form->Command3, &QPushButton::clicked, this, [&] { ++searches; });
    form->TabStrip1->selectKey(tab);
    QWidget* target = control == "bar" ? static_cast<QWidget*>(bar()) : form->findChild<QWidget*>(control);
    if (!target) {
        const std::pair<const char*, QWidget*> named[] = {{"Text1", form->Text1}, {"Text2", form->Text2},
                                                          {"Combo1", form->Combo1}, {"Combo2", form->Combo2},
                                                          {"Text5", form->Text5}};
        for (const auto& [name, widget] : named)
            if (control == name)
                target = widget;
    }
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(target, key);
    QVERIFY(workDone());
    QCOMPARE(searches, 0);
    QCOMPARE(form->List1->count(), 5);
    QVERIFY(form->Command4->isEnabled());
    QVERIFY(!statusTexts.contains("Поиск ничего не нашёл"));
    QCOMPARE(form->TabStrip1->selectedKey(), tab);
    // Back on the files tab Enter searches again, as it always did.
    form->TabStrip1->selectKey("files");
    form->Text4->setFocus(Qt::TabFocusReason);
    form->Text3->setText(rootText());
    form->Text4->setText("none.*");
    QTest::keyClick(form->Text4, Qt::Key_Return);
    QVERIFY(workDone());
    QCOMPARE(searches, 1);
    QCOMPARE(form->List1->count(), 0);
}

void TestTabPages::keysSwitchTabs_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("focusIn");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("to");
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto ctrlShift = Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Tab in the source text") << "str" << "Text1" << Qt::Key_Tab << ctrl << "files";
    QTest::newRow("Ctrl+Tab on the files tab's list") << "files" << "List1" << Qt::Key_Tab << ctrl << "about";
    QTest::newRow("Ctrl+Tab comes round") << "about" << "Text5" << Qt::Key_Tab << ctrl << "str";
    QTest::newRow("Ctrl+Shift+Tab") << "str" << "Combo2" << Qt::Key_Tab << ctrlShift << "about";
    QTest::newRow("Ctrl+Shift+Tab as X sends it") << "files" << "Text3" << Qt::Key_Backtab << ctrlShift << "str";
    QTest::newRow("Ctrl+PgDn on the tab strip") << "str" << "bar" << Qt::Key_PageDown << ctrl << "files";
    QTest::newRow("Ctrl+PgUp in the mask") << "files" << "Text4" << Qt::Key_PageUp << ctrl << "str";
    QTest::newRow("Ctrl+PgUp comes round") << "str" << "Command1" << Qt::Key_PageUp << ctrl << "about";
}

// The page switched to is the only one shown, and the focus, where it was on
// the page left, is on the new page's first control.
void TestTabPages::keysSwitchTabs() {
    QFETCH(QString, from);
    QFETCH(QString, focusIn);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, to);
    form->TabStrip1->selectKey(from);
    const std::pair<const char*, QWidget*> named[] = {
        {"Text1", form->Text1},   {"Combo2", form->Combo2}, {"Command1", form->Command1}, {"List1", form->List1},
        {"Text3", form->Text3},   {"Text4", form->Text4},   {"Text5", form->Text5},       {"bar", bar()}};
    QWidget* start = nullptr;
    for (const auto& [name, widget] : named)
        if (focusIn == name)
            start = widget;
    QVERIFY(start);
    start->setFocus(Qt::TabFocusReason);
    const QString text1 = TextOf(form->Text1);
    QTest::keyClick(start, key, modifiers);
    QCOMPARE(form->TabStrip1->selectedKey(), to);
    QCOMPARE(FrontPanel(*form), panelOf(to));
    for (const char* key : {"str", "files", "about"})
        QCOMPARE(panelOf(key)->isVisible(), to == QLatin1String(key));
    QWidget* focus = QApplication::focusWidget();
    if (start == bar())
        QCOMPARE(focus, bar());
    else
        QCOMPARE(focus, pageOrder(to)[to == "str" ? 3 : 1]);
    QCOMPARE(TextOf(form->Text1), text1);
}

// What a screen reader is told: the selected tab is selected, and the
// controls of the pages behind are not on screen.
void TestTabPages::screenReaderSeesThePageShown() {
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(bar());
    QVERIFY(strip);
    QCOMPARE(strip->role(), QAccessible::PageTabList);
    QCOMPARE(strip->childCount(), 3);
    const QStringList captions = {"Обработка текста", "Перекодировка файлов", "О программе"};
    const QStringList keys = {"str", "files", "about"};
    for (int shown = 0; shown < 3; ++shown) {
        // Pressed as a screen reader presses a tab: through its action.
        QAccessibleInterface* pressed = strip->child(shown);
        QVERIFY(pressed && pressed->actionInterface());
        pressed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(form->TabStrip1->selectedKey(), keys[shown]);
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* tab = strip->child(i);
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(tab->text(QAccessible::Name), captions[i]);
            QCOMPARE(bool(tab->state().selected), i == shown);
            QCOMPARE(strip->indexOfChild(tab), i);
            for (QWidget* control : pageOrder(keys[i]))
                if (control != bar())
                    QCOMPARE(bool(QAccessible::queryAccessibleInterface(control)->state().invisible), i != shown);
        }
    }
}

QTEST_MAIN(TestTabPages)
#include "test_tab_pages.moc"
