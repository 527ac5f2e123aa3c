#include "window/form1.h"

#include "files/detect/detection_worker.h"
#include "window/background_work.h"
#include "window/about_text.h"
#include "window/design_geometry.h"
#include "window/file_list_box.h"
#include "window/min_track_size.h"
#include "window/tab_strip.h"
#include "window/toolkit.h"
#include "window/window_icon.h"
#include "window/window_layout.h"
#include "window/work_progress.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include <utility>

namespace talver {

namespace {

// Courier New 9 pt where it is installed, otherwise the system's fixed font.
QFont TextBoxFont() {
    QFont font = QFontDatabase::families().contains(QStringLiteral("Courier New"))
                     ? QFont(QStringLiteral("Courier New"))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    return font;
}

// The design's positions leave room for labels in a narrow font of 8 points:
// Liberation Sans (Arial's metrics) where it is installed, otherwise the
// desktop's font at that size.  The desktop's usual 10 points would run the
// labels into their controls.
QFont WindowFont() {
    QFont font = QApplication::font();
    for (const char* family : {"Liberation Sans", "Arial"})
        if (QFontDatabase::families().contains(QLatin1String(family))) {
            font = QFont(QLatin1String(family));
            break;
        }
    font.setPointSize(8);
    return font;
}

QPlainTextEdit* NewTextBox(QWidget* parent, const QRect& geometry) {
    auto* box = new TextBox(parent);
    box->setGeometry(geometry);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setTabChangesFocus(true);
    box->setFont(TextBoxFont());
    return box;
}

QComboBox* NewEncodingList(QWidget* parent, const QRect& geometry) {
    auto* list = new QComboBox(parent);
    list->setGeometry(geometry);
    list->setEditable(false);
    return list;
}

QPushButton* NewButton(QWidget* parent, const QString& caption, const QRect& geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

QLabel* NewLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

QFrame* NewPanel(QWidget* parent, const QRect& geometry) {
    auto* panel = new QFrame(parent);
    panel->setGeometry(geometry);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    return panel;
}

// The panel raised last among the three.
QFrame* FrontPanelOf(Form1& form) {
    const QObjectList children = form.centralWidget()->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it == form.Frame1 || *it == form.Frame2 || *it == form.Frame4)
            return static_cast<QFrame*>(*it);
    return nullptr;
}

// The first control of a panel that the focus order from `first` reaches,
// else the panel.
QWidget* FirstInFocusOrder(QWidget& panel, QWidget* first) {
    QWidget* control = first;
    do {
        if (panel.isAncestorOf(control) && (control->focusPolicy() & Qt::TabFocus) && control->isEnabled())
            return control;
        control = control->nextInFocusChain();
    } while (control != first);
    return &panel;
}

}  // namespace

Form1::Form1() : detector_(new DetectionWorker(this)), work_(std::make_unique<BackgroundWork>()) {
    setWindowTitle(QStringLiteral("Тальвер"));
    setWindowIcon(WindowIcon());
    setFont(WindowFont());
    createControls();
    setFocusOrder();
    setAccessibleNames();
    connectHandlers();
    resize(design::kForm1);
    Form_Load();
}

Form1::~Form1() = default;

void Form1::createControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    TabStrip1 = new TabStrip(client);
    TabStrip1->setGeometry(design::kTabStrip1);
    TabStrip1->addKeyedTab(QStringLiteral("str"), QStringLiteral("Обработка текста"));
    TabStrip1->addKeyedTab(QStringLiteral("files"), QStringLiteral("Перекодировка файлов"));
    TabStrip1->addKeyedTab(QStringLiteral("about"), QStringLiteral("О программе"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);
    Progress = new WorkProgress(StatusBar1);
    StatusBar1->addPermanentWidget(Progress);
    Progress->hide();

    Frame1 = NewPanel(client, design::kFrame1);
    Frame2 = NewPanel(client, design::kFrame2);
    Frame4 = NewPanel(client, design::kFrame4);
    createTextPanel();
    createFilesPanel();
    createAboutPanel();

    // The panels lie in front of the tab strip, the text panel in front of
    // all and the only one shown.
    Frame2->raise();
    Frame4->raise();
    Frame1->raise();
    Frame2->hide();
    Frame4->hide();
}

void Form1::createTextPanel() {
    Label1 = NewLabel(Frame1, QStringLiteral("Исходная "), design::kLabel1);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->adjustSize();
    Combo1 = NewEncodingList(Frame1, design::kCombo1);
    Label2 = NewLabel(Frame1, QStringLiteral("Конечная "), design::kLabel2);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2->adjustSize();
    Combo2 = NewEncodingList(Frame1, design::kCombo2);
    Command1 = NewButton(Frame1, QStringLiteral("Перевести"), design::kCommand1);
    Command5 = NewButton(Frame1, QStringLiteral("Сохранить как ..."), design::kCommand5);
    Command7 = NewButton(Frame1, QStringLiteral("Подобрать"), design::kCommand7);
    Command7->setToolTip(QStringLiteral("Предложить исходную и конечную кодировки, при которых текст читается"));
    Text1 = NewTextBox(Frame1, design::kText1);
    SetText(Text1, QStringLiteral("Привет мир!!!\r\n"));
    Text2 = NewTextBox(Frame1, design::kText2);
}

void Form1::createFilesPanel() {
    Label3 = NewLabel(Frame2, QStringLiteral("Путь поиска"), design::kLabel3);
    Text3 = new QLineEdit(Frame2);
    Text3->setGeometry(design::kText3);
    Command2 = NewButton(Frame2, QStringLiteral("..."), design::kCommand2);
    Label6 = NewLabel(Frame2, QStringLiteral("Маска"), design::kLabel6);
    Text4 = new QLineEdit(Frame2);
    Text4->setGeometry(design::kText4);
    Command3 = NewButton(Frame2, QStringLiteral("Найти"), design::kCommand3);
    Command3->setDefault(true);  // the look; Enter is routed to it in eventFilter
    Label4 = NewLabel(Frame2, QStringLiteral("Исходная кодировка"), design::kLabel4);
    Combo3 = NewEncodingList(Frame2, design::kCombo3);
    Label5 = NewLabel(Frame2, QStringLiteral("Конечная кодировка"), design::kLabel5);
    Combo4 = NewEncodingList(Frame2, design::kCombo4);
    Frame3 = new QGroupBox(QStringLiteral("Список файлов для перекодировки"), Frame2);
    Frame3->setGeometry(design::kFrame3);
    Command6 = NewButton(Frame3, QStringLiteral("Очистить список"), design::kCommand6);
    Command4 = NewButton(Frame3, QStringLiteral("Перекодировать"), design::kCommand4);
    List1 = new FileListBox(Frame3);
    List1->setGeometry(design::kList1);
    Command8 = NewButton(Frame3, QStringLiteral("Отменить перекодировку"), design::kCommand8);
    Command9 = NewButton(Frame3, QStringLiteral("Отчёт ..."), design::kCommand9);
    Command9->setToolTip(QStringLiteral("Что стало с каждым файлом последней перекодировки или её отмены"));
    Check1 = new QCheckBox(QStringLiteral("Сохранять время изменения файлов"), Frame2);
    Check1->setGeometry(design::kCheck1);
    Check1->setToolTip(QStringLiteral("Перекодированные файлы сохранят прежнее время изменения"));
}

void Form1::createAboutPanel() {
    Text5 = NewTextBox(Frame4, design::kText5);
    Text5->setReadOnly(true);
    Text5->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void Form1::setFocusOrder() {
    QWidget* const order[] = {Combo2, Combo1, Text2, Text1, Command1, TabStrip1, Text3, Command2, Combo3,
                              Combo4, Command3, Text4, List1, Command6, Command4, Command8, Command9, Check1, Command5, Command7, Text5};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    for (QWidget* control : order)
        control->installEventFilter(this);
}

void Form1::setAccessibleNames() {
    Combo1->setAccessibleName(QStringLiteral("Исходная"));
    Combo2->setAccessibleName(QStringLiteral("Конечная"));
    Text3->setAccessibleName(QStringLiteral("Путь поиска"));
    Text4->setAccessibleName(QStringLiteral("Маска"));
    Combo3->setAccessibleName(QStringLiteral("Исходная кодировка"));
    Combo4->setAccessibleName(QStringLiteral("Конечная кодировка"));
    Text1->setAccessibleName(QStringLiteral("Исходный текст"));
    Text2->setAccessibleName(QStringLiteral("Результат"));
    Text5->setAccessibleName(QStringLiteral("О программе"));
    // The group is the list's caption; the list itself gets a name of its own.
    List1->setAccessibleName(QStringLiteral("Файлы для перекодировки"));
    Frame3->setAccessibleName(Frame3->title());
    // On Linux Qt names a drop-down list by its value ("Windows-1251", four
    // times over) and ignores its accessible name; a screen reader reads the
    // list's label from the labelled-by relation, which the buddy makes.
    for (auto [label, control] : {std::pair<QLabel*, QWidget*>{Label1, Combo1}, {Label2, Combo2}, {Label4, Combo3},
                                  {Label5, Combo4}, {Label3, Text3}, {Label6, Text4}})
        label->setBuddy(control);
    // The buttons are named by their captions, which change while work runs
    // ("Остановить"), except the folder button, whose "..." says nothing.
    Command2->setAccessibleName(QStringLiteral("Выбрать папку"));
    Command2->setToolTip(QStringLiteral("Выбрать папку для поиска"));
    TabStrip1->setAccessibleName(QStringLiteral("Вкладки"));
}

void Form1::connectHandlers() {
    connect(TabStrip1, &QTabWidget::currentChanged, this, &Form1::TabStrip1_Click);
    connect(TabStrip1, &QTabWidget::tabBarClicked, this, &Form1::TabStrip1_Click);
    connectTextTab();
    connectFilesTab();
    connectDetection();
    connectBatch();
}

void Form1::Form_Load() {
    MainWindowHandle = winId();
    HookMinTrackSize();
    for (QComboBox* list : {Combo1, Combo2, Combo3, Combo4})
        list->clear();
    for (int i = 0; i < kEncodingCount; ++i)
        for (QComboBox* list : {Combo1, Combo2, Combo3, Combo4})
            list->insertItem(i, encodingTable_.Name(i));
    for (QComboBox* list : {Combo1, Combo2, Combo3, Combo4})
        list->setCurrentIndex(0);
    ClearFileList();
    UpdateUndoButtons();
    Text3->setText(QString());
    Text4->setText(QStringLiteral("*.txt"));
    SetText(Text5, BuildAboutText() + BuildAboutAdditions());
    Combo2->setFocus();
}

void Form1::TabStrip1_Click() {
    const QString key = TabStrip1->selectedKey();
    QFrame* front = nullptr;
    if (key == QLatin1String("str"))
        front = Frame1;
    else if (key == QLatin1String("files"))
        front = Frame2;
    else if (key == QLatin1String("about"))
        front = Frame4;
    if (!front || (front->isVisibleTo(this) && FrontPanelOf(*this) == front))
        return;
    // The panels behind are hidden, not merely covered: what the user cannot
    // see takes no focus, no Tab, no Space and no Enter, and a screen reader
    // does not find it on screen.
    QWidget* const focus = QApplication::focusWidget();
    const bool focusLeaves = focus && !front->isAncestorOf(focus) && focus != front &&
                             (Frame1->isAncestorOf(focus) || Frame2->isAncestorOf(focus) || Frame4->isAncestorOf(focus));
    front->show();
    front->raise();
    showTabStatus();
    if (focusLeaves)
        FirstInFocusOrder(*front, Combo2)->setFocus(Qt::TabFocusReason);
    for (QFrame* panel : {Frame1, Frame2, Frame4})
        if (panel != front)
            panel->hide();
}

void Form1::setTextTabStatus(const QString& text) {
    textStatus_ = text;
    StatusBar1->showMessage(text);
}

void Form1::showTabStatus() {
    const QString key = TabStrip1->selectedKey();
    const QString& text = key == QLatin1String("files") ? filesStatus_
                          : key == QLatin1String("str") ? textStatus_
                                                         : QString();
    if (StatusBar1->currentMessage() != text)
        StatusBar1->showMessage(text);
}

bool Form1::WorkRunning() const { return work_->Running(); }

// The work may still be ending after a stop click has cleared its flag.
void Form1::closeEvent(QCloseEvent* event) {
    if (Flags.SearchRunning || Flags.BatchRunning || WorkRunning()) {
        event->ignore();
        return;
    }
    UnhookMinTrackSize();
    // A chooser of the window goes with it, cancelled.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible())
            dialog->reject();
    event->accept();
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Form_Resize();
}

void Form1::Form_Resize() {
    const QRect client = TabStrip1->clientRect();
    ApplyWindowLayout(*this, client);
}

// Ctrl+Tab and Ctrl+PgDn (with Shift, Ctrl+PgUp: back) switch the tabs from
// any control.  Enter activates the default button wherever the focus is,
// unless the focus is on another button, which Enter then presses; Ctrl+Enter
// breaks the line in a multi-line box.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (TabStrip1->stepByKey(*key))
            return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return activateDefaultButton(watched, key);
    }
    return QMainWindow::eventFilter(watched, event);
}

// A button that cannot be seen is not pressed: "Найти" is the default only
// while the files tab is showing, and elsewhere Enter is the control's own.
bool Form1::activateDefaultButton(QObject* watched, QKeyEvent* key) {
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
        if (button->isEnabled() && button->isVisibleTo(this))
            button->click();
        return true;
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(watched); box && (key->modifiers() & Qt::ControlModifier)) {
        if (!box->isReadOnly())
            box->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    if (!Command3->isEnabled() || !Command3->isVisibleTo(this))
        return false;
    Command3->click();
    return true;
}

}  // namespace talver
