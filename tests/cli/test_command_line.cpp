// The program with arguments, run as a process with no display: what it
// writes on standard output and standard error, and its exit status.

#include "support/iconv_oracle.h"
#include "support/process.h"
#include "support/temp_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <thread>

namespace {

namespace fs = std::filesystem;

// No display, whatever the test's own environment has.
const std::vector<std::string> kNoDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

fixture::ProcessResult Talver(const std::vector<std::string>& args, const std::string& input = {}) {
    return fixture::RunProcess(TALVER_PROGRAM, args, input, kNoDisplay);
}

std::string In(const char* iconvName, const std::string& utf8) {
    const oracle::IconvResult converted = oracle::Convert("UTF-8", iconvName, utf8);
    return converted.ok ? converted.bytes : "<iconv refused>";
}

const std::string kText = "Съешь же ещё этих мягких французских булок, да выпей чаю.\nВторая строка.\n";

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(dir_.isValid()); }

    void withoutArgumentsOrDisplayPrintsTheUsage();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();

    void convertsStandardInput_data();
    void convertsStandardInput();
    void strictStopsAtTheFirstBadUnit_data();
    void strictStopsAtTheFirstBadUnit();
    void replaceGoesOn();
    void convertsFilesInTurnAndNamesTheMissing();
    void convertsAFifoAsAStream();
    void autoSourceIsDetectedPerFile();

    void detectsEachFile();

private:
    fs::path root() const { return fixture::Root(dir_); }
    QTemporaryDir dir_;
};

void TestCommandLine::withoutArgumentsOrDisplayPrintsTheUsage() {
    const fixture::ProcessResult run = Talver({});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.find("нет дисплея") != std::string::npos, run.err.c_str());
    QVERIFY2(run.out.find("talver convert -f ИЗ -t В") != std::string::npos, run.out.c_str());
    QVERIFY(run.err.find("could not connect") == std::string::npos);
}

void TestCommandLine::helpAndVersion() {
    for (const char* help : {"--help", "-h", "help"}) {
        const fixture::ProcessResult run = Talver({help});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.find("Использование:") != std::string::npos);
        QVERIFY(run.err.empty());
    }
    for (const char* command : {"convert", "detect"}) {
        const fixture::ProcessResult run = Talver({command, "--help"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.find(std::string("talver ") + command) != std::string::npos, run.out.c_str());
    }
    const fixture::ProcessResult version = Talver({"--version"});
    QCOMPARE(version.status, 0);
    QVERIFY(version.out.rfind("talver ", 0) == 0);
}

void TestCommandLine::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "неизвестная команда «frobnicate»";
    QTest::newRow("unknown option") << QStringList{"convert", "-f", "cp1251", "-t", "utf8", "--quick"}
                                    << "неизвестный параметр «--quick»";
    QTest::newRow("no target") << QStringList{"convert", "-f", "cp1251"} << "нужны обе кодировки";
    QTest::newRow("option without its value") << QStringList{"convert", "-t", "utf8", "--from"}
                                              << "параметру «--from» нужно значение";
    QTest::newRow("unknown encoding") << QStringList{"convert", "-f", "latin1", "-t", "utf8"}
                                      << "неизвестная кодировка «latin1»";
    QTest::newRow("auto is for the source only") << QStringList{"convert", "-f", "utf8", "-t", "auto"}
                                                 << "неизвестная кодировка «auto»";
}

void TestCommandLine::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    std::vector<std::string> words;
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    const fixture::ProcessResult run = Talver(words, "x");
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.empty());
    QVERIFY2(run.err.find(message.toStdString()) != std::string::npos, run.err.c_str());
}

void TestCommandLine::convertsStandardInput_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("fromIconv");
    QTest::addColumn<QByteArray>("toIconv");

    QTest::newRow("cp1251 to KOI8-R") << "cp1251" << "KOI8-R" << QByteArray("CP1251") << QByteArray("KOI8-R");
    QTest::newRow("Windows-1251 to utf8") << "Windows-1251" << "utf8" << QByteArray("CP1251") << QByteArray("UTF-8");
    QTest::newRow("UTF-8 to 1251") << "UTF-8" << "1251" << QByteArray("UTF-8") << QByteArray("CP1251");
    QTest::newRow("ibm866 to iso-8859-5") << "ibm866" << "iso-8859-5" << QByteArray("CP866")
                                          << QByteArray("ISO-8859-5");
    QTest::newRow("koi8r to cp866, upper case") << "KOI8R" << "CP866" << QByteArray("KOI8-R") << QByteArray("CP866");
}

void TestCommandLine::convertsStandardInput() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, fromIconv);
    QFETCH(QByteArray, toIconv);
    const fixture::ProcessResult run =
        Talver({"convert", "--from=" + from.toStdString(), "-t", to.toStdString()}, In(fromIconv, kText));
    QVERIFY2(run.err.empty(), run.err.c_str());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, In(toIconv, kText));
}

void TestCommandLine::strictStopsAtTheFirstBadUnit_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("message");

    QTest::newRow("a character KOI8-R lacks")
        << QByteArray("\xd1\xf2\xf0\xee\xea\xe0\r\n\xed\xee\xec\xe5\xf0 \xb9 \xe4\xe2\xe0") << "cp1251" << "koi8-r" << QByteArray("\xf3\xd4\xd2\xcf\xcb\xc1\r\n\xce\xcf\xcd\xc5\xd2 ")
        << "символ «№» (U+2116), строка 2, столбец 7, нельзя записать в KOI8-R (байт 14 от начала)";
    QTest::newRow("a byte UTF-8 does not have") << QByteArray("ab\ncd\x98") << "utf8" << "cp1251" << QByteArray("ab\ncd")
                                                << "неверный байт 0x98 для UTF-8, строка 2, столбец 3 (байт 5 от начала)";
    QTest::newRow("a sequence cut at the end") << QByteArray("ж\xd0") << "utf-8" << "koi8r" << QByteArray("\xd6")
                                               << "неверный байт 0xD0 для UTF-8, строка 1, столбец 2";
}

void TestCommandLine::strictStopsAtTheFirstBadUnit() {
    QFETCH(QByteArray, input);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, output);
    QFETCH(QString, message);
    const fixture::ProcessResult run =
        Talver({"convert", "-f", from.toStdString(), "-t", to.toStdString()}, input.toStdString());
    QCOMPARE(run.status, 1);
    QCOMPARE(QByteArray::fromStdString(run.out), output);
    QVERIFY2(run.err.find("стандартный ввод: " + message.toStdString()) != std::string::npos, run.err.c_str());
}

void TestCommandLine::replaceGoesOn() {
    const fixture::ProcessResult run = Talver({"convert", "-f", "utf8", "-t", "koi8-r", "--replace"}, "№1 \x98 ж");
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, std::string("?1 ? \xd6"));
    const fixture::ProcessResult bytes = Talver({"convert", "-f", "utf8", "-t", "utf8", "--replace"}, "a\x98z");
    QCOMPARE(bytes.out, std::string("a\xef\xbf\xbdz"));
}

void TestCommandLine::convertsFilesInTurnAndNamesTheMissing() {
    // A KOI8-R name, printed readably (as Windows-1251, in which every byte
    // reads) and opened by its bytes.
    const fs::path first = root() / "\xf0\xd2\xc9\xd7\xc5\xd4.txt";
    const fs::path second = root() / "second.txt";
    fixture::Write(first, In("CP1251", "раз "));
    fixture::Write(second, In("CP1251", "два"));
    const fixture::ProcessResult run =
        Talver({"convert", "-f", "cp1251", "-t", "utf8", first.native(), (root() / "missing.txt").native(),
                second.native(), root().native()});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, std::string("раз два"));
    QVERIFY2(run.err.find("missing.txt: нет такого файла") != std::string::npos, run.err.c_str());
    QVERIFY2(run.err.find(root().filename().native() + ": по этому пути находится папка") != std::string::npos,
             run.err.c_str());
}

void TestCommandLine::convertsAFifoAsAStream() {
    const fs::path fifo = root() / "pipe";
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    // More than one piece, written while the program reads.
    std::string text;
    while (text.size() < (3u << 20))
        text += kText;
    std::thread writer([&] { fixture::Write(fifo, In("CP1251", text)); });
    const fixture::ProcessResult run = Talver({"convert", "-f", "cp1251", "-t", "utf8", fifo.native()});
    writer.join();
    QCOMPARE(run.status, 0);
    QVERIFY(run.out == text);
}

void TestCommandLine::autoSourceIsDetectedPerFile() {
    const fs::path koi8 = root() / "koi8.txt";
    const fs::path cp866 = root() / "dos.txt";
    fixture::Write(koi8, In("KOI8-R", kText));
    fixture::Write(cp866, In("CP866", kText));
    const fixture::ProcessResult run = Talver({"convert", "-f", "auto", "-t", "utf8", koi8.native(), cp866.native()});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out == kText + kText);

    const fs::path png = root() / "image.png";
    fixture::Write(png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const fixture::ProcessResult binary = Talver({"convert", "-f", "AUTO", "-t", "utf8", png.native()});
    QCOMPARE(binary.status, 1);
    QVERIFY(binary.out.empty());
    QVERIFY2(binary.err.find("image.png: двоичные данные") != std::string::npos, binary.err.c_str());
}

void TestCommandLine::detectsEachFile() {
    const std::vector<std::pair<std::string, std::string>> files{
        {"koi8.txt", In("KOI8-R", kText)},
        {"utf8.txt", kText},
        {"ascii.txt", "plain text\n"},
        {"zero.bin", std::string("ab\0cd", 5)},
    };
    std::vector<std::string> args{"detect"};
    for (const auto& [name, bytes] : files) {
        fixture::Write(root() / name, bytes);
        args.push_back((root() / name).native());
    }
    const fixture::ProcessResult run = Talver(args);
    QCOMPARE(run.status, 0);
    const std::string r = root().native();
    QVERIFY2(run.out.find(r + "/koi8.txt: Похоже на KOI8-R (уверенность ") == 0, run.out.c_str());
    QVERIFY(run.out.find(r + "/utf8.txt: Уже в UTF-8\n") != std::string::npos);
    QVERIFY(run.out.find(r + "/ascii.txt: Только ASCII\n") != std::string::npos);
    QVERIFY(run.out.find(r + "/zero.bin: Двоичный файл\n") != std::string::npos);

    const fixture::ProcessResult piped = Talver({"detect"}, In("CP866", kText));
    QVERIFY2(piped.out.rfind("стандартный ввод: Похоже на CP866", 0) == 0, piped.out.c_str());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
