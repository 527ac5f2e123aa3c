/*
 * Checks the text of the about page line by line, and the section that is added after it. Most
 * lines of the page are compared word for word, while those with contacts, sites and the closing
 * address are checked for their layout, so their values can change. The line numbers in the data
 * tables count from 1 and depend on the exact number of lines, so a line added to the page shifts
 * every number after it. The added section is fetched by a call of its own and is not part of that
 * count.
 */
#include "window/about_text.h"

#include <QRegularExpression>
#include <QTest>

using namespace talver;

namespace {

// The text ends with a line break, so the split gives one empty string too many: "a", "b" and ""
// for two lines. If the text lost its last break, this would drop a real line, which is why
// linesAndBreaks checks the ending first.
QStringList AboutLines() {
    QStringList lines = BuildAboutText().split(QStringLiteral("\r\n"));
    lines.removeLast();  // after the last line's break
    return lines;
}

// Line numbers count from 1, as on the page.
QString Line(int number) { return AboutLines().value(number - 1); }

}  // namespace

class TestAboutText : public QObject {
    Q_OBJECT
private slots:
    void linesAndBreaks();
    void fixedLines_data();
    void fixedLines();
    void contactLines_data();
    void contactLines();
    void siteLines_data();
    void siteLines();
    void closingLine();
    void additions_data();
    void additions();
};

void TestAboutText::linesAndBreaks() {
    const QString text = BuildAboutText();
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    // The other tests address lines by number. An out-of-range number gives an empty string in
    // Line(), not a crash.
    QCOMPARE(AboutLines().size(), 51);
    // No bare CR or LF hides inside a line.
    for (const QString& line : AboutLines()) {
        QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1Char('\t')), qPrintable(line));
    }
    // A second call must give the same text, so building it may not leave anything behind that
    // changes the next result.
    QCOMPARE(BuildAboutText(), text);
}

void TestAboutText::fixedLines_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    const QString rule(24, QLatin1Char('-'));
    const std::pair<int, QString> lines[] = {
        {1, "О ПРОГРАММЕ (Тальвер):"},
        {2, rule},
        {3, "  Программа предназначена для смены кодировки файлов и текста."},
        {4, "  Программа может содержать ОШИБКИ. Её работоспособность вилами на воде писана и не является "
            "гарантированной!"},
        {5, "  Программа может БЕЗВОЗВРАТНО ИСПОРТИТЬ ваши данные, и Вы понимаете, что идёте на риск, используя её."},
        {6, "  Программа НЕ ПРОВЕРЯЕТ, являются ли файлы ТЕКСТОВЫМИ или исполняемыми, а перекодирует все подряд."},
        {7, "  Программа в изначальном виде НЕ СОДЕРЖИТ вредоносного или шпионского кода."},
        {8, "  Программа является БЕСПЛАТНОЙ и не преследует коммерческих целей."},
        {9, ""},
        {10, "  Текущая версия программы: Альфа"},
        {11, "               Дата сборки: 13 января 2009 года"},
        {16, ""},
        {17, "ИСПОЛЬЗОВАНИЕ:"},
        {18, rule},
        {19, "  Перекодировка текста"},
        {20, "    Для перекодировки текста необходимо открыть первую вкладку \"Обработка текста\"."},
        {21, "    Затем в левое текстовое поле вставить исходный текст."},
        {22, "    Используя списки \"Исходная\" и \"Конечная\" (имеются в виду кодировки), выставить нужные значения "
             "перекодировки."},
        {23, "    При нажатии на кнопку \"Перевести\" перекодированный текст отобразится в правом текстовом поле."},
        {24, "    При нажатии на \"Сохранить как ...\" перекодированный текст (из левого поля) можно сохранить в "
             "файл."},
        {25, "    Правое текстовое поле не является функциональным и служит только для отображения "
             "перекодированного текста."},
        {26, ""},
        {27, "  Перекодировка файлов"},
        {28, "    Перекодировка файлов осуществляется только по списку файлов."},
        {29, "    Вы можете воспользоваться поиском для добавления файлов в список. Для этого укажите каталог "
             "поиска, маску и нажмите \"Найти\"."},
        {30, "    Помимо поиска файлы можно добавлять в список путём перетаскивания из проводника."},
        {31, "    Для редактирования списка используйте стандартные способы выделения и клавишу DEL."},
        {32, "    Используя двойной клик на элементах списка, Вы можете открывать их для обработки текста, чтобы "
             "уточнить исходную кодировку."},
        {33, "    При открытии файлов используется значение списка \"Исходная кодировка\" для указания исходной "
             "кодировки файла."},
        {34, "    После создания списка файлов укажите нужные значения кодировок и нажмите \"Перекодировать ...\"."},
        {35, "    Перекодированные файлы удаляются из списка по мере их обработки."},
        {36, "    Если Вы прервали процесс обработки файлов, то в списке останутся только необработанные файлы."},
        {37, ""},
        {38, "ПРЕДОСТЕРЕЖЕНИЯ:"},
        {39, rule},
        {40, "  Использование неверной перекодировки файлов может привести к необратимым последствиям."},
        {41, "  Перекодировка бинарных и исполняемых файлов приведёт к их полной неработоспособности."},
        {42, "  Если Вы не уверены в том, что делаете, сделайте бэкапы."},
        {43, ""},
        {44, "Сайты, которые стоит посетить:"},
        {45, rule},
        {50, ""},
    };
    // The number goes into the row's name, so a failure says which line of the page differs.
    for (const auto& [number, text] : lines)
        QTest::addRow("line %d", number) << number << text;
}

void TestAboutText::fixedLines() {
    QFETCH(int, number);
    QFETCH(QString, expected);
    QCOMPARE(Line(number), expected);
}

void TestAboutText::contactLines_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("label");
    QTest::newRow("version") << 10 << "Текущая версия программы";
    QTest::newRow("build date") << 11 << "Дата сборки";
    QTest::newRow("author") << 12 << "Автор";
    QTest::newRow("author's site") << 13 << "Сайт автора";
    QTest::newRow("project page") << 14 << "Адрес проекта";
    QTest::newRow("feedback form") << 15 << "Форма обратной связи";
}

// The label right-aligned so that its colon stands in column 27, then one
// space and a value.
void TestAboutText::contactLines() {
    QFETCH(int, number);
    QFETCH(QString, label);
    const QString line = Line(number);
    // The label and the spaces before it make 26 characters and the colon is the 27th. "Автор" has
    // 5 letters and gets 21 spaces, "Текущая версия программы" has 24 and gets 2. A label longer
    // than 26 characters would not fit this layout.
    QCOMPARE(line.left(27), QString(26 - label.size(), QLatin1Char(' ')) + label + QLatin1Char(':'));
    QCOMPARE(line.mid(27, 1), QStringLiteral(" "));
    // Index 28 is column 29, where the value begins. The size is checked first because at() must
    // not be called past the end, and this also refuses a line that has a label and no value.
    QVERIFY2(line.size() > 28 && line.at(28) != QLatin1Char(' '), qPrintable(line));
}

void TestAboutText::siteLines_data() {
    QTest::addColumn<int>("number");
    for (int number = 46; number <= 49; ++number)
        QTest::addRow("line %d", number) << number;
}

// Two spaces, an address padded to 24 characters, "- " in column 27, and a
// description.
void TestAboutText::siteLines() {
    QFETCH(int, number);
    const QString line = Line(number);
    // Static, so the pattern is compiled once for all rows. The group takes the address without
    // its padding, and at least one visible character has to follow the dash.
    static const QRegularExpression layout(QStringLiteral("^  ([a-z0-9.-]+) *- \\S.*$"));
    const QRegularExpressionMatch match = layout.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    QVERIFY2(match.captured(1).size() <= 24, qPrintable(line));
    // Two spaces and 24 characters of address fill columns 1 to 26, so the dash is at index 26. An
    // address of 10 characters is followed by 14 spaces. The pattern alone accepts any number of
    // spaces, so the column is checked here.
    QCOMPARE(line.mid(26, 2), QStringLiteral("- "));
    // The pattern would also accept a single word, so a dot is asked for separately.
    QVERIFY2(match.captured(1).contains(QLatin1Char('.')), qPrintable(line));
}

void TestAboutText::closingLine() {
    const QString line = Line(51);
    QVERIFY(line.startsWith(QStringLiteral("Если Вам есть, что сказать, пишите на ")));
    QVERIFY(line.endsWith(QStringLiteral(" :)")));
    // The literal is the beginning and the ending with nothing between them. A line that is longer
    // has some address there, and the two ends cannot have been matched on the same space.
    QVERIFY(line.size() > QStringLiteral("Если Вам есть, что сказать, пишите на  :)").size());
}

void TestAboutText::additions_data() {
    // Each row is a phrase that one line of the added section must contain.
    QTest::addColumn<QString>("says");
    QTest::newRow("the guard's check") << "ПРОВЕРЯЕТ файлы перед перекодировкой";
    QTest::newRow("the list's marks") << "Значки в списке файлов";
    QTest::newRow("the report") << "\"Отчёт ...\"";
    QTest::newRow("undo") << "\"Отменить перекодировку\"";
    QTest::newRow("the repair button") << "\"Подобрать\"";
    QTest::newRow("the command line") << "\"talver --help\"";
    QTest::newRow("talver open") << "talver open";
}

// After the help text, a section of its own in the same layout: an empty
// line, a heading, the 24-dash rule, lines indented by two spaces.
void TestAboutText::additions() {
    QFETCH(QString, says);
    const QString text = BuildAboutAdditions();
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    // Makes sure that the three lines read by index below exist, and that at least one line of
    // text follows the rule.
    QVERIFY(lines.size() >= 4);
    QCOMPARE(lines[0], QString());
    // Text equal to its own upper case has no small letters, which is the form of the headings on
    // the main page.
    QVERIFY(lines[1].endsWith(':') && lines[1] == lines[1].toUpper());
    QCOMPARE(lines[2], QString(24, QLatin1Char('-')));
    int saying = 0;
    for (const QString& line : lines.mid(3)) {
        // Exactly two spaces: a third one fails, and so does an empty line inside the section.
        QVERIFY2(line.startsWith("  ") && !line.startsWith("   "), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')), qPrintable(line));
        // A bool adds 1 for each line with the phrase, however often the line repeats it.
        saying += line.contains(says);
    }
    // A phrase broken across two lines would give 0, and one said in two places would give 2. Both
    // fail.
    QCOMPARE(saying, 1);
}

// No application object is created, so building the text must not come to need one.
QTEST_APPLESS_MAIN(TestAboutText)
#include "test_about_text.moc"
