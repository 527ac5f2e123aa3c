// The program with arguments, run as a process with no display: what it
// writes on standard output and standard error, and its exit status.

#include "files/state/state_folder.h"
#include "support/iconv_oracle.h"
#include "support/process.h"
#include "support/temp_files.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// No display, whatever the test's own environment has; the messages in
// Russian, the program's own language.
const std::vector<std::string> kNoDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE=ru"};

// Serves the runs that do not reach the undo journal: conversions, detection, help and refused
// arguments. A recode or undo that does its work goes through WithState or an environment of the
// test's own, so that the user's state folder stays out of it.
fixture::ProcessResult Talver(const std::vector<std::string>& args, const std::string& input = {}) {
    return fixture::RunProcess(TALVER_PROGRAM, args, input, kNoDisplay);
}

// Gives the expected bytes from iconv, independently of the program under test. A refusal comes
// back as a marker text, which is easier to recognise in a failed comparison than an empty string.
std::string In(const char* iconvName, const std::string& utf8) {
    const oracle::IconvResult converted = oracle::Convert("UTF-8", iconvName, utf8);
    return converted.ok ? converted.bytes : "<iconv refused>";
}

// Its letters, ё among them, exist in Windows-1251, KOI8-R, CP866 and ISO-8859-5, so a round trip
// through these loses nothing. A Cyrillic letter takes one byte there and two in UTF-8, so the
// file's size tells which form it has; the signal test relies on that. A new character here has to
// keep both properties.
const std::string kText = "Съешь же ещё этих мягких французских булок, да выпей чаю.\nВторая строка.\n";

struct stat Stat(const fs::path& path) {
    // Starts zeroed so that a path stat refuses gives zeros, not indeterminate values.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

// Sets the modification time to a whole second. When the check fails, QCOMPARE returns from this
// helper alone: the test is marked failed, but the calling function goes on.
void SetMtime(const fs::path& path, time_t seconds) {
    // The first element is the access time, which UTIME_OMIT leaves as it is; the second is the
    // modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Runs the built program as a child process in each test and checks its exit status, its two
// output streams and the files it leaves. Qt Test calls the private slots in their order here, a
// _data slot first to fill the rows of the slot it is named after. One object serves the whole
// run, so the functions share one temporary folder and reuse names such as f.txt; a test has to
// write its files itself and not count on what an earlier one left.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row; when it fails, that function
    // or row is not run.
    void init() { QVERIFY(dir_.isValid()); }

    void withoutArgumentsOrDisplayPrintsTheUsage();
    void aDisplayThatDoesNotAnswerIsSaidSo_data();
    void aDisplayThatDoesNotAnswerIsSaidSo();
    void helpAndVersion();
    void helpOfACommand();
    void helpFitsInEightyColumns();
    void usageErrors_data();
    void usageErrors();

    void convertsStandardInput_data();
    void convertsStandardInput();
    void strictStopsAtTheFirstBadUnit_data();
    void strictStopsAtTheFirstBadUnit();
    void replaceGoesOn();
    void convertsFilesInTurnAndNamesTheMissing();
    void convertsAFifoAsAStream();
    void convertRefusesTheFileItWritesTo_data();
    void convertRefusesTheFileItWritesTo();
    void autoSourceIsDetectedPerFile();

    void detectsEachFile();
    void controlCharactersOfNamesAreShownAsCodes_data();
    void controlCharactersOfNamesAreShownAsCodes();

    void recodesFilesAndFoldersAndUndoesThem();
    void pathsAreShownAsSpelled();
    void recodeSaysWhyAFileWasSkippedOrFailed();
    void recodeDryRunWritesNothing();
    void recodeLeavesTheFileItsOutputGoesTo();
    void recodeKeepsTimesAndUndoBringsThemBack();
    void recodeDetectsTheSourcePerFile();
    void recodeRefusesWhenTheOldBytesCannotBeKept();
    void recodeSettlesAnInterruptedRewriteFirst();
    void undoListsTheBatches();
    void undoTakesOnlyANumberTheJournalHolds();

    void standardStreamsThatRefuse_data();
    void standardStreamsThatRefuse();
    void recodeWithStandardOutputClosedKeepsTheJournalWhole();
    void aSignalStopsRecodeAndUndoBetweenGroups_data();
    void aSignalStopsRecodeAndUndoBetweenGroups();

    void manPagesNameEveryCommand_data();
    void manPagesNameEveryCommand();
    void manPagesReadmeAndHelpListTheSameOptions();
    void handBuildOfTheReadmeRunsTests();

private:
    fs::path root() const { return fixture::Root(dir_); }
    // A home and state folder of this test function's own.
    fs::path home() const { return root() / (std::string("home-") + QTest::currentTestFunction()); }
    // The home is named after the test function, without the row's tag, so the rows of one
    // function share a journal while different functions do not see each other's batches. With
    // XDG_STATE_HOME set this way the journal lies in home()/state/talver/journal, where the tests
    // look into it.
    std::vector<std::string> StateEnvironment() const {
        const std::string home = this->home().native();
        std::vector<std::string> environment = kNoDisplay;
        environment.push_back("HOME=" + home);
        environment.push_back("XDG_STATE_HOME=" + home + "/state");
        return environment;
    }
    // Starts a new process each time, so what one command hands to the next, such as a batch for
    // undo, passes only through the state folder and the files themselves.
    fixture::ProcessResult WithState(const std::vector<std::string>& args) {
        return fixture::RunProcess(TALVER_PROGRAM, args, {}, StateEnvironment());
    }
    // Sends `signal` to the command once `begun` holds (polled), unless it
    // ended first.
    fixture::ProcessResult Signalled(const std::vector<std::string>& args, int signal,
                                     const std::function<bool()>& begun) {
        // Shared by this thread and the sender, hence atomic.
        std::atomic<bool> ended = false;
        std::thread sender;
        const fixture::ProcessResult run =
            fixture::RunProcess(TALVER_PROGRAM, args, {}, StateEnvironment(), [&](pid_t pid) {
                // The callback returns while the thread still runs, so pid and signal are copied
                // into it. ended and begun are taken by reference, which holds because Signalled
                // joins the thread before it returns.
                sender = std::thread([&ended, &begun, pid, signal] {
                    // Polls at 200 microseconds, a short step beside a batch of many files, so
                    // that the signal arrives while there is work left.
                    while (!ended && !begun())
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    if (!ended)
                        ::kill(pid, signal);
                });
            });
        // Has to come before the join: if begun never holds, this flag is what ends the polling
        // loop.
        ended = true;
        sender.join();
        return run;
    }
    // With a standard stream redirected by the shell: ">&-", ">/dev/full".
    fixture::ProcessResult Redirected(const std::string& redirection, const std::vector<std::string>& args) {
        // The shell takes the program as $0 and the arguments as "$@", so they reach it unchanged,
        // whatever spaces or quotes they contain; the redirection alone is parsed as shell text.
        // exec puts the program in the shell's place, so the status or signal reported is the
        // program's own.
        std::vector<std::string> words{"-c", "exec \"$0\" \"$@\" " + redirection, TALVER_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        return fixture::RunProcess("/bin/sh", words, {}, StateEnvironment());
    }
    QTemporaryDir dir_;
};

void TestCommandLine::withoutArgumentsOrDisplayPrintsTheUsage() {
    const fixture::ProcessResult run = Talver({});
    // Status 1 stands for a job that could not be done, here opening the window; 2 is kept for a
    // wrong command line, as usageErrors checks.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.find("нет дисплея") != std::string::npos, run.err.c_str());
    QVERIFY2(run.out.find("talver convert -f ИЗ -t В") != std::string::npos, run.out.c_str());
    // Part of the message of Qt's xcb plugin when it finds no X server. Its absence shows that the
    // program spoke for itself.
    QVERIFY(run.err.find("could not connect") == std::string::npos);
}

// A display that is set but does not answer: Qt would end the process
// with its English abort (status 134); the program says in Russian that the
// window cannot open, in a whole sentence (standard output may be
// redirected away from the usage that follows), and ends with status 1.
void TestCommandLine::aDisplayThatDoesNotAnswerIsSaidSo_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("says");
    QTest::newRow("X, no server") << QStringList{"DISPLAY=:5187"} << "дисплей не отвечает (DISPLAY=:5187)";
    // Display 5187 over TCP means port 6000 + 5187 = 11187 on the loopback address, a different
    // way to fail from the missing local socket of the row above.
    QTest::newRow("X over TCP, no server") << QStringList{"DISPLAY=127.0.0.1:5187"} << "дисплей не отвечает";
    // A relative Wayland name is looked up in XDG_RUNTIME_DIR, which the test points at its
    // temporary folder, where no such socket exists.
    QTest::newRow("Wayland, no socket") << QStringList{"WAYLAND_DISPLAY=x"} << "дисплей не отвечает (WAYLAND_DISPLAY=x)";
    // With both set, the message has to name both, Wayland first, so that the user sees which
    // settings were tried.
    QTest::newRow("both") << QStringList{"WAYLAND_DISPLAY=wayland-87", "DISPLAY=:5187.0"}
                          << "(WAYLAND_DISPLAY=wayland-87, DISPLAY=:5187.0)";
    // The platform is asked for by name while neither display variable is set, so the message
    // names the variable that made the request.
    QTest::newRow("xcb named, no display") << QStringList{"QT_QPA_PLATFORM=xcb"}
                                           << "дисплей не отвечает (QT_QPA_PLATFORM=xcb)";
    // The row with nothing added gives the other message: there is no display at all, as against
    // one that does not answer.
    QTest::newRow("none") << QStringList{} << "нет дисплея, окно не открыть";
}

void TestCommandLine::aDisplayThatDoesNotAnswerIsSaidSo() {
    QFETCH(QStringList, environment);
    QFETCH(QString, says);
    // The row's variables come after the bare names of kNoDisplay and have to win over them:
    // DISPLAY is first taken away, then set to :5187.
    std::vector<std::string> variables = kNoDisplay;
    // Keeps a Wayland or X session of the person running the test from answering through the real
    // runtime folder.
    variables.push_back("XDG_RUNTIME_DIR=" + root().native());
    for (const QString& variable : environment)
        variables.push_back(variable.toStdString());
    const fixture::ProcessResult run = fixture::RunProcess(TALVER_PROGRAM, {}, {}, variables);
    QCOMPARE(run.status, 1);
    QVERIFY2(Has(run.err, says.toStdString()) && Has(run.err, "окно не открыть"), run.err.c_str());
    // The last byte is the line feed, so size - 2 is the last character the user sees. In "a:\n",
    // of 3 bytes, that is index 1, the colon refused here.
    QVERIFY2(run.err.size() > 2 && run.err[run.err.size() - 2] != ':', run.err.c_str());
    // Exactly one line feed: the whole complaint is one line, with nothing from Qt before or after
    // it.
    QCOMPARE(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    QVERIFY2(Has(run.out, "talver convert -f ИЗ -t В"), run.out.c_str());
}

void TestCommandLine::helpAndVersion() {
    for (const char* help : {"--help", "-h", "help"}) {
        const fixture::ProcessResult run = Talver({help});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.find("Использование:") != std::string::npos);
        QVERIFY(run.err.empty());
    }
    // The help of a command goes to standard output with status 0, like the general one, and has
    // to show the command as the user would type it.
    for (const char* command : {"convert", "detect", "recode", "undo"}) {
        const fixture::ProcessResult run = Talver({command, "--help"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.find(std::string("talver ") + command) != std::string::npos, run.out.c_str());
    }
    const fixture::ProcessResult version = Talver({"--version"});
    QCOMPARE(version.status, 0);
    // rfind with position 0 can match only at the start, so comparing it with 0 asks whether the
    // text begins with the part. The same form serves as a prefix test throughout the file.
    QVERIFY(version.out.rfind("talver " TALVER_VERSION "\n", 0) == 0);
    QVERIFY2(Has(version.out, "Copyright © ") && Has(version.out, "Лицензия "), version.out.c_str());
    // The usage names what each command takes.
    const std::string usage = Talver({"--help"}).out;
    QVERIFY2(Has(usage, "talver undo [НОМЕР]") && Has(usage, "talver help [КОМАНДА]"), usage.c_str());
}

void TestCommandLine::helpOfACommand() {
    for (const char* command : {"convert", "detect", "recode", "undo", "open", "rename"}) {
        const fixture::ProcessResult help = Talver({"help", command});
        QCOMPARE(help.status, 0);
        // The two ways to ask for a command's help must print the same text, so a change to one
        // cannot leave the other behind.
        QCOMPARE(help.out, Talver({command, "--help"}).out);
    }
    const fixture::ProcessResult unknown = Talver({"help", "frobnicate"});
    // An unknown word after help is a wrong command line, hence 2 and not the 1 of a failed job.
    QCOMPARE(unknown.status, 2);
    QVERIFY(Has(unknown.err, "неизвестная команда «frobnicate»"));
}

// Every line of every help, in both languages, within 79 columns (a
// character a column).
void TestCommandLine::helpFitsInEightyColumns() {
    for (const char* language : {"LANGUAGE=ru", "LANGUAGE=en"}) {
        std::vector<std::string> environment = kNoDisplay;
        // Follows LANGUAGE=ru of kNoDisplay and has to replace it, or both rounds would check the
        // Russian text.
        environment.push_back(language);
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--help"}, {"convert", "--help"}, {"recode", "--help"}, {"undo", "--help"}, {"detect", "--help"},
                 {"open", "--help"}, {"rename", "--help"}, {"--version"}}) {
            // Decoded from UTF-8 before it is measured: a Cyrillic letter counts as one here,
            // where the bytes would count two and refuse lines that fit.
            const QStringList lines =
                QString::fromStdString(fixture::RunProcess(TALVER_PROGRAM, args, {}, environment).out).split('\n');
            // An empty output splits into one empty line, which would pass the width check below.
            // More than two lines shows that there was a text to measure.
            QVERIFY(lines.size() > 2);
            for (const QString& line : lines)
                QVERIFY2(line.size() <= 79, qPrintable(QString::number(line.size()) + ": " + line));
        }
    }
}

// One mistake per row, with the words that have to name it. Where the message quotes something, it
// quotes it as the user typed it.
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
    // auto is a valid source, as autoSourceIsDetectedPerFile shows, but there is nothing to detect
    // about a target, so there it is an unknown encoding.
    QTest::newRow("auto is for the source only") << QStringList{"convert", "-f", "utf8", "-t", "auto"}
                                                 << "неизвестная кодировка «auto»";
    QTest::newRow("recode without a path") << QStringList{"recode", "-f", "cp1251", "-t", "utf8"}
                                           << "нужен хотя бы один файл или папка";
    // The source auto is accepted here and the target is refused. The path x need not exist,
    // because the command line is judged before any file is looked at.
    QTest::newRow("recode to auto") << QStringList{"recode", "-f", "auto", "-t", "auto", "x"}
                                    << "неизвестная кодировка «auto»";
    // The "=value" form works for options that take a value, such as --from=cp1251; a flag must
    // refuse it rather than drop the value silently.
    QTest::newRow("recode with a flag given a value") << QStringList{"recode", "--force=yes", "-f", "1251", "-t", "866", "x"}
                                                      << "параметр «--force» не принимает значения";
    QTest::newRow("undo with two batches") << QStringList{"undo", "a", "b"} << "лишние слова";
    QTest::newRow("undo with an unknown option") << QStringList{"undo", "--all"} << "неизвестный параметр «--all»";
}

void TestCommandLine::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    std::vector<std::string> words;
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    // Given something to convert, the program must still write nothing: the empty output below
    // shows that it stopped at its arguments.
    const fixture::ProcessResult run = Talver(words, "x");
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.empty());
    QVERIFY2(run.err.find(message.toStdString()) != std::string::npos, run.err.c_str());
}

void TestCommandLine::convertsStandardInput_data() {
    // from and to are spellings the program takes, in mixed case, with and without hyphens, and as
    // a bare number; fromIconv and toIconv are the same two encodings under iconv's names, used to
    // build the input and the expected output.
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
    // Uses the long option with "=" and the short one with a separate value, so both ways of
    // passing a value are covered by each row.
    const fixture::ProcessResult run =
        Talver({"convert", "--from=" + from.toStdString(), "-t", to.toStdString()}, In(fromIconv, kText));
    // Checked before the status, so that a failing row prints the program's own message.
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
    // 0xD0 opens a sequence of two bytes and the input ends there, so the error can be found only
    // at the end. The column is 2 although two bytes precede it, because columns count characters
    // and ж is one.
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
    // What comes before the bad unit is written in the target encoding although the run fails;
    // nothing from the bad unit on may follow.
    QCOMPARE(QByteArray::fromStdString(run.out), output);
    // Without file arguments the message has to name standard input as its source, in the place
    // where a file's path would stand.
    QVERIFY2(run.err.find("стандартный ввод: " + message.toStdString()) != std::string::npos, run.err.c_str());
}

void TestCommandLine::replaceGoesOn() {
    const fixture::ProcessResult run = Talver({"convert", "-f", "utf8", "-t", "koi8-r", "--replace"}, "№1 \x98 ж");
    QCOMPARE(run.status, 0);
    // Both kinds of trouble become a question mark: № is a character KOI8-R lacks, 0x98 is no
    // character of the input at all. The letter ж after them is converted as usual, to 0xD6, and
    // the status is 0.
    QCOMPARE(run.out, std::string("?1 ? \xd6"));
    const fixture::ProcessResult bytes = Talver({"convert", "-f", "utf8", "-t", "utf8", "--replace"}, "a\x98z");
    // A target that can hold it gets U+FFFD, the bytes EF BF BD, in place of the bad byte.
    QCOMPARE(bytes.out, std::string("a\xef\xbf\xbdz"));
}

void TestCommandLine::convertsFilesInTurnAndNamesTheMissing() {
    // A KOI8-R name, printed readably (as Windows-1251, in which every byte
    // reads) and opened by its bytes.
    const fs::path first = root() / "\xf0\xd2\xc9\xd7\xc5\xd4.txt";
    const fs::path second = root() / "second.txt";
    fixture::Write(first, In("CP1251", "раз "));
    fixture::Write(second, In("CP1251", "два"));
    // The missing file stands between the two good ones and the folder at the end, so the output
    // shows whether the run goes on after an input it cannot read.
    const fixture::ProcessResult run =
        Talver({"convert", "-f", "cp1251", "-t", "utf8", first.native(), (root() / "missing.txt").native(),
                second.native(), root().native()});
    QCOMPARE(run.status, 1);
    // The outputs follow each other with nothing between them, as cat would join them; the space
    // comes from the first file.
    QCOMPARE(run.out, std::string("раз два"));
    QVERIFY2(run.err.find("missing.txt: нет такого файла") != std::string::npos, run.err.c_str());
    // Looks for the folder's last name only, so the check does not depend on how the path before
    // it is shown.
    QVERIFY2(run.err.find(root().filename().native() + ": по этому пути находится папка") != std::string::npos,
             run.err.c_str());
}

void TestCommandLine::convertsAFifoAsAStream() {
    const fs::path fifo = root() / "pipe";
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    // More than one piece, written while the program reads.
    std::string text;
    // 3 << 20 is 3145728 bytes, measured in UTF-8; in Windows-1251 the same text is shorter, yet
    // still far more than a pipe holds at once.
    while (text.size() < (3u << 20))
        text += kText;
    // Opening a FIFO for writing waits until someone opens it for reading, and a full pipe makes
    // the writer wait again. Written from this thread, it would block before the program was
    // started.
    std::thread writer([&] { fixture::Write(fifo, In("CP1251", text)); });
    const fixture::ProcessResult run = Talver({"convert", "-f", "cp1251", "-t", "utf8", fifo.native()});
    // Has to come before the checks: they return from the function when they fail, and destroying
    // a thread that was not joined ends the whole test program.
    writer.join();
    QCOMPARE(run.status, 0);
    // Compared without QCOMPARE, which would try to show the texts in its message.
    QVERIFY(run.out == text);
}

// `talver convert x >> x` read back what it wrote, without end, until the
// disk was full (cat refuses it too); the file size limit of the shell ends
// such a run here.  The other inputs are still converted.
void TestCommandLine::convertRefusesTheFileItWritesTo_data() {
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<bool>("asStandardInput");
    // The shell takes F from the environment and expands it inside quotes, so the path needs no
    // escaping of its own.
    QTest::newRow("named, appended to") << ">>\"$F\"" << false;
    // The same file comes in as standard input, under the argument "-", so there is no name to
    // compare: the program has to recognise the open file itself.
    QTest::newRow("standard input, appended to") << "<\"$F\" >>\"$F\"" << true;
    // "1<>" opens the file for reading and writing without emptying it. A plain ">" would cut it
    // to nothing before the program started, and there would be no content left to read back.
    QTest::newRow("named, written over") << "1<>\"$F\"" << false;
}

void TestCommandLine::convertRefusesTheFileItWritesTo() {
    QFETCH(QString, redirection);
    QFETCH(bool, asStandardInput);
    const fs::path file = root() / "itself.txt", other = root() / "other.txt";
    fixture::Write(file, In("CP1251", kText));
    fixture::Write(other, In("CP1251", "другой\n"));
    // POSIX counts this limit in blocks of 512 bytes, so 1024 of them are 512 KiB. The other file
    // comes first, so its output is already in the file when the program reaches the file it must
    // refuse.
    std::vector<std::string> args{"-c", "ulimit -f 1024; exec \"$0\" \"$@\" " + redirection.toStdString(), TALVER_PROGRAM,
                                  "convert", "-f", "cp1251", "-t", "utf8", other.native(), asStandardInput ? "-" : file.native()};
    std::vector<std::string> environment = kNoDisplay;
    environment.push_back("F=" + file.native());
    const fixture::ProcessResult run = fixture::RunProcess("/bin/sh", args, {}, environment);
    QCOMPARE(run.status, 1);
    const std::string name = asStandardInput ? "стандартный ввод" : file.native();
    // The exact text: the refused input is named and other.txt draws no complaint.
    QCOMPARE(run.err, "talver: " + name + ": это тот же файл, что и стандартный вывод\n");
    // The old content and the 13 bytes of "другой" with its line feed in UTF-8 stay well below
    // this bound; a run that read back its own output would pass it at once.
    QVERIFY2(fixture::Read(file).size() < 4 * kText.size(), std::to_string(fixture::Read(file).size()).c_str());
}

void TestCommandLine::autoSourceIsDetectedPerFile() {
    const fs::path koi8 = root() / "koi8.txt";
    const fs::path cp866 = root() / "dos.txt";
    fixture::Write(koi8, In("KOI8-R", kText));
    fixture::Write(cp866, In("CP866", kText));
    const fixture::ProcessResult run = Talver({"convert", "-f", "auto", "-t", "utf8", koi8.native(), cp866.native()});
    QCOMPARE(run.status, 0);
    // Two encodings in one run give the same text twice, so the guess made for the first file is
    // not carried over to the second.
    QVERIFY(run.out == kText + kText);

    const fs::path png = root() / "image.png";
    // The length is given because the zero bytes would otherwise end the string: 8 bytes of PNG
    // signature, 4 of chunk length and 4 of the name IHDR make 16.
    fixture::Write(png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // Also shows that the word auto is taken in upper case, like the names of the encodings.
    const fixture::ProcessResult binary = Talver({"convert", "-f", "AUTO", "-t", "utf8", png.native()});
    QCOMPARE(binary.status, 1);
    QVERIFY(binary.out.empty());
    QVERIFY2(binary.err.find("image.png: двоичные данные") != std::string::npos, binary.err.c_str());
}

void TestCommandLine::detectsEachFile() {
    // One file for each kind of answer: a guessed encoding, valid UTF-8, plain ASCII and binary.
    // The last needs its length of 5 spelled out, since it holds a zero byte.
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
    // Has to stand at the very start, as koi8.txt is the first argument. The figure after
    // "уверенность" is left out of the comparison, so tuning the detector does not break the test.
    QVERIFY2(run.out.find(r + "/koi8.txt: Похоже на KOI8-R (уверенность ") == 0, run.out.c_str());
    QVERIFY(run.out.find(r + "/utf8.txt: Уже в UTF-8\n") != std::string::npos);
    QVERIFY(run.out.find(r + "/ascii.txt: Только ASCII\n") != std::string::npos);
    QVERIFY(run.out.find(r + "/zero.bin: Двоичный файл\n") != std::string::npos);

    // Without a path, detect reads standard input and gives it a name of its own in the result
    // line.
    const fixture::ProcessResult piped = Talver({"detect"}, In("CP866", kText));
    QVERIFY2(piped.out.rfind("стандартный ввод: Похоже на CP866", 0) == 0, piped.out.c_str());
}

// A name's line feed would split its line in two for a script, an escape
// sequence would recolour or retitle the terminal: each command shows them
// as codes, on standard output and standard error alike.
void TestCommandLine::controlCharactersOfNamesAreShownAsCodes_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line feed") << QByteArray("two\nlines.txt") << "two\\x0Alines.txt";
    QTest::newRow("colour") << QByteArray("\x1b[31mred.txt") << "\\x1B[31mred.txt";
    // U+009B is the bytes C2 9B in UTF-8 and is shown by its code point, not as two bytes. The
    // literal is split because a hexadecimal escape takes every hex digit after it: "\x9b2J" would
    // run on into the 2.
    QTest::newRow("C1 CSI in UTF-8, then a tab") << QByteArray("\xc2\x9b" "2J\t.txt") << "\\x9B2J\\x09.txt";
}

void TestCommandLine::controlCharactersOfNamesAreShownAsCodes() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    const fs::path file = root() / name.toStdString();
    // The path as it should be printed. No file of this name exists; the one on disk keeps the raw
    // bytes of name.
    const std::string display = (root() / shown.toStdString()).native();
    fixture::Write(file, In("CP1251", kText));
    const fixture::ProcessResult detect = Talver({"detect", file.native()});
    QVERIFY2(detect.out.rfind(display + ": Похоже на Windows-1251", 0) == 0, detect.out.c_str());
    // A dry run, since the printed name is what matters here; the file keeps its content.
    const fixture::ProcessResult recode = WithState({"recode", "-n", "-f", "cp1251", "-t", "utf8", file.native()});
    QVERIFY2(recode.out.rfind(display + ": будет перекодирован", 0) == 0, recode.out.c_str());
    // A name that leads to no file takes another road, to standard error, and must be shown with
    // the same codes there.
    const fixture::ProcessResult missing = Talver({"convert", "-f", "cp1251", "-t", "utf8", file.native() + "-gone"});
    QCOMPARE(missing.err, "talver: " + display + "-gone: нет такого файла или папки\n");
}

// A folder without -r is skipped; with -r and a mask its files are found as
// the window's search finds them, a KOI8-R name among them, printed
// readably; undo takes the batch back, and a second undo does nothing.
void TestCommandLine::recodesFilesAndFoldersAndUndoesThem() {
    const fs::path tree = root() / "tree";
    fs::create_directories(tree / "sub");
    const fs::path koi8Name = tree / "\xf0\xd2\xc9\xd7\xc5\xd4.txt";
    // The upper-case TXT shows that the mask *.txt takes no notice of case, and the second folder
    // level that the search goes down.
    const std::vector<fs::path> texts{tree / "a.txt", tree / "sub" / "b.TXT", koi8Name};
    for (const fs::path& path : texts)
        fixture::Write(path, In("CP1251", kText));
    // A text like the others, which the mask alone keeps out of the batch.
    fixture::Write(tree / "sub" / "c.dat", In("CP1251", kText));

    const fixture::ProcessResult folder = WithState({"recode", "-f", "cp1251", "-t", "utf8", tree.native()});
    // A skipped folder gives status 1, so a script notices that nothing was done; the file inside
    // is then checked to be untouched.
    QCOMPARE(folder.status, 1);
    QVERIFY2(Has(folder.out, tree.native() + ": пропущен: это папка; чтобы перекодировать файлы в ней и в её "
                                              "подпапках, добавьте -r\n"),
             folder.out.c_str());
    QCOMPARE(fixture::Read(texts[0]), In("CP1251", kText));

    const fixture::ProcessResult run =
        WithState({"recode", "--from=cp1251", "--to", "UTF-8", "-r", "--mask", "*.txt", tree.native()});
    QVERIFY2(run.err.empty(), run.err.c_str());
    QCOMPARE(run.status, 0);
    // The result line gives the size before and after. The second is larger, as the Cyrillic
    // letters grow from one byte to two.
    const std::string sizes = std::to_string(In("CP1251", kText).size()) + " → " + std::to_string(kText.size());
    QVERIFY2(Has(run.out, tree.native() + "/a.txt: перекодирован из Windows-1251 в UTF-8, " + sizes + " байт\n"),
             run.out.c_str());
    // The name's bytes are "Привет" in KOI8-R; read as Windows-1251 they come out as these
    // letters. Only the printed form changes, and the file is opened by its bytes, as the reading
    // of texts below confirms.
    QVERIFY(Has(run.out, tree.native() + "/рТЙЧЕФ.txt: перекодирован"));
    QVERIFY(Has(run.out, tree.native() + "/sub/b.TXT: перекодирован"));
    QVERIFY(!Has(run.out, "c.dat"));
    QVERIFY(Has(run.out, "Перекодировано: 3. Вернуть всё как было: talver undo\n"));
    for (const fs::path& path : texts)
        QCOMPARE(fixture::Read(path), kText);
    QCOMPARE(fixture::Read(tree / "sub" / "c.dat"), In("CP1251", kText));

    const fixture::ProcessResult undo = WithState({"undo"});
    QVERIFY2(undo.err.empty(), undo.err.c_str());
    QCOMPARE(undo.status, 0);
    QVERIFY2(Has(undo.out, "/рТЙЧЕФ.txt: восстановлен: снова в Windows-1251"), undo.out.c_str());
    QVERIFY(Has(undo.out, "Восстановлено: 3\n"));
    for (const fs::path& path : texts)
        QCOMPARE(fixture::Read(path), In("CP1251", kText));

    // The undone batch must not be taken back twice, nor may the command reach for an older one;
    // it says so and ends with 1.
    const fixture::ProcessResult again = WithState({"undo"});
    QCOMPARE(again.status, 1);
    QVERIFY(again.out.empty());
    QVERIFY2(Has(again.err, "нечего отменять: последняя перекодировка уже отменена"), again.err.c_str());
}

// Paths come out as the user spelled them: the operand, then what the
// search found below it; undo's are taken from the current folder.
void TestCommandLine::pathsAreShownAsSpelled() {
    const fs::path notes = root() / "spelled" / "notes";
    fs::create_directories(notes / "sub");
    fixture::Write(notes / "a.txt", In("CP1251", kText));
    fixture::Write(notes / "sub" / "b.txt", In("CP1251", kText));
    const auto inFolder = [this](const fs::path& folder, const std::vector<std::string>& args) {
        // Here $0 is the folder and "$@" the program with its arguments, unlike in Redirected,
        // where $0 is the program. The && keeps the program from running in the wrong place when
        // cd fails.
        std::vector<std::string> words{"-c", "cd \"$0\" && exec \"$@\"", folder.native(), TALVER_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        return fixture::RunProcess("/bin/sh", words, {}, StateEnvironment());
    };
    // The operand's own slash must not be doubled in the output. As a dry run it leaves the files
    // in Windows-1251 for the next command.
    const fixture::ProcessResult named = inFolder(notes.parent_path(), {"recode", "-n", "-f", "cp1251", "-t", "utf8", "-r", "notes/"});
    QVERIFY2(named.out.rfind("notes/a.txt: будет перекодирован", 0) == 0 && Has(named.out, "\nnotes/sub/b.txt: "),
             named.out.c_str());
    // The operand "." is kept as the user wrote it, so the paths begin with "./".
    const fixture::ProcessResult dot = inFolder(notes, {"recode", "-f", "cp1251", "-t", "utf8", "-r", "."});
    QVERIFY2(dot.out.rfind("./a.txt: перекодирован", 0) == 0 && Has(dot.out, "\n./sub/b.txt: "), dot.out.c_str());
    // The batch was made from inside notes and is undone from the folder above: the file shown as
    // "./a.txt" is now "notes/a.txt", so undo works the path out from where it is run.
    const fixture::ProcessResult undo = inFolder(notes.parent_path(), {"undo"});
    QCOMPARE(undo.status, 0);
    // Accepts the line at the start of the output or after a line feed, since the order in which
    // undo takes the files is not what is tested here.
    QVERIFY2(Has(undo.out, "\nnotes/a.txt: восстановлен") || undo.out.rfind("notes/a.txt: восстановлен", 0) == 0,
             undo.out.c_str());
    QVERIFY(Has(undo.out, "notes/sub/b.txt: восстановлен"));
    // Outside the current folder, the whole path.
    QCOMPARE(WithState({"recode", "-f", "cp1251", "-t", "utf8", (notes / "a.txt").native()}).status, 0);
    // The batch was given a whole path, yet the file lies below the folder undo runs in, so it is
    // shown relative to that folder.
    const fixture::ProcessResult away = inFolder(root(), {"undo"});
    QVERIFY2(away.out.rfind("spelled/notes/a.txt: восстановлен", 0) == 0, away.out.c_str());
    // recode shows a whole path whole, even from "/", below which the file lies: the operand's
    // spelling counts, not the current folder.
    const fixture::ProcessResult elsewhere = inFolder("/", {"recode", "-n", "-f", "cp1251", "-t", "utf8", (notes / "a.txt").native()});
    QVERIFY2(elsewhere.out.rfind(notes.native() + "/a.txt: ", 0) == 0, elsewhere.out.c_str());
}

void TestCommandLine::recodeSaysWhyAFileWasSkippedOrFailed() {
    const fs::path good = root() / "good.txt", koi8 = root() / "koi8.txt", png = root() / "image.png";
    const fs::path number = root() / "number.txt", missing = root() / "missing.txt";
    fixture::Write(good, In("CP1251", kText));
    fixture::Write(koi8, In("KOI8-R", kText));
    fixture::Write(png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    fixture::Write(number, In("CP1251", "Номер №5\n"));
    // Five inputs for the different outcomes: good.txt is re-encoded, koi8.txt is already in the
    // target encoding, image.png is binary, number.txt holds a character the target lacks, and the
    // last does not exist.
    const fixture::ProcessResult run = WithState({"recode", "-f", "1251", "-t", "koi8r", good.native(), koi8.native(),
                                                  png.native(), number.native(), missing.native()});
    QCOMPARE(run.status, 1);
    // The fate of each file is a result, printed on standard output even when it is a failure, so
    // nothing is left for standard error.
    QVERIFY2(run.err.empty(), run.err.c_str());
    QVERIFY2(Has(run.out, good.native() + ": перекодирован из Windows-1251 в KOI8-R"), run.out.c_str());
    QVERIFY(Has(run.out, koi8.native() + ": пропущен: уже в KOI8-R (уверенность "));
    QVERIFY(Has(run.out, png.native() + ": пропущен: двоичный файл, не текст\n"));
    // "Номер " is six characters, so № stands in column 7.
    QVERIFY(Has(run.out, number.native() +
                             ": не перекодирован: символ «№» (U+2116), строка 1, столбец 7, нельзя записать в KOI8-R\n"));
    QVERIFY(Has(run.out, missing.native() + ": не перекодирован: нет такого файла или папки\n"));
    // 1 re-encoded, 2 skipped (koi8.txt and image.png) and 2 failed (number.txt and missing.txt)
    // account for the five operands.
    QVERIFY(Has(run.out, "Перекодировано: 1, пропущено: 2, не перекодировано: 2."));
    QCOMPARE(fixture::Read(koi8), In("KOI8-R", kText));
    QCOMPARE(fixture::Read(number), In("CP1251", "Номер №5\n"));

    // --force takes the file the guard stopped, as the user says.
    const fixture::ProcessResult forced = WithState({"recode", "-f", "cp1251", "-t", "utf8", "--force", koi8.native()});
    QCOMPARE(forced.status, 0);
    // The file is KOI8-R, but the user said Windows-1251 and forced it, so the expected text is
    // the garbled one that iconv makes of the same mistake.
    QCOMPARE(fixture::Read(koi8), oracle::Convert("CP1251", "UTF-8", In("KOI8-R", kText)).bytes);
}

void TestCommandLine::recodeDryRunWritesNothing() {
    const fs::path file = root() / "f.txt";
    fixture::Write(file, In("CP866", kText));
    // Taken before the run, to compare with: a file replaced by a new one would have another
    // inode, and one rewritten in place another modification time.
    const struct stat before = Stat(file);
    const fixture::ProcessResult run = WithState({"recode", "-n", "-f", "cp866", "-t", "utf8", file.native()});
    QCOMPARE(run.status, 0);
    QVERIFY2(Has(run.out, file.native() + ": будет перекодирован из CP866 в UTF-8"), run.out.c_str());
    QVERIFY(Has(run.out, "Будет перекодировано: 1. Пробный запуск: ни один файл не изменён\n"));
    const struct stat after = Stat(file);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(fixture::Read(file), In("CP866", kText));
    // No batch is recorded either, so a later undo cannot pick up a run that changed nothing.
    QVERIFY(fixture::Names(home() / "state" / "talver" / "journal").empty());
}

// `talver recode -r notes >> notes/log.txt`: the log is no part of the
// batch; re-encoded, it became another file, and the lines after it went
// into the old one, unlinked.
void TestCommandLine::recodeLeavesTheFileItsOutputGoesTo() {
    const fs::path notes = root() / "notes", log = notes / "log.txt", text = notes / "a.txt";
    fs::create_directories(notes);
    fixture::Write(log, "Журнал\n");
    fixture::Write(text, kText);
    // The shell opens the log for appending before recode starts, so the file exists in the tree
    // when the search walks it, and the output is already tied to it.
    const fixture::ProcessResult run =
        Redirected(">>'" + log.native() + "'", {"recode", "-f", "utf8", "-t", "cp1251", "-r", notes.native()});
    QCOMPARE(run.status, 0);
    QCOMPARE(fixture::Read(text), In("CP1251", kText));
    const std::string written = fixture::Read(log);
    // The old line comes first and is still UTF-8, and the command's lines follow it in the same
    // file. This holds only if the log was neither re-encoded nor replaced during the run.
    QVERIFY2(written.rfind("Журнал\n" + log.native() + ": без изменений: в этот файл идёт стандартный вывод команды\n", 0) == 0,
             written.c_str());
    QVERIFY2(Has(written, "Перекодировано: 1, без изменений: 1."), written.c_str());
}

void TestCommandLine::recodeKeepsTimesAndUndoBringsThemBack() {
    const fs::path kept = root() / "kept.txt", fresh = root() / "fresh.txt";
    fixture::Write(kept, In("CP1251", kText));
    fixture::Write(fresh, In("CP1251", kText));
    // A time far in the past, so that a file rewritten now is certain to have a later one.
    SetMtime(kept, 1234567890);
    SetMtime(fresh, 1234567890);
    QCOMPARE(WithState({"recode", "-f", "cp1251", "-t", "iso-8859-5", "--keep-time", kept.native()}).status, 0);
    // A batch of its own, run second: the undo below takes back the latest batch and has to leave
    // kept.txt in ISO-8859-5.
    QCOMPARE(WithState({"recode", "-f", "cp1251", "-t", "iso-8859-5", fresh.native()}).status, 0);
    QCOMPARE(Stat(kept).st_mtim.tv_sec, time_t(1234567890));
    QVERIFY(Stat(fresh).st_mtim.tv_sec > 1234567890);
    QCOMPARE(fixture::Read(fresh), In("ISO-8859-5", kText));
    // The last batch is fresh.txt's alone.
    const fixture::ProcessResult undo = WithState({"undo"});
    QCOMPARE(undo.status, 0);
    // The old time returns although this batch ran without --keep-time, so undo restores the time
    // as well as the bytes.
    QCOMPARE(Stat(fresh).st_mtim.tv_sec, time_t(1234567890));
    QCOMPARE(fixture::Read(fresh), In("CP1251", kText));
    QCOMPARE(fixture::Read(kept), In("ISO-8859-5", kText));
}

void TestCommandLine::recodeDetectsTheSourcePerFile() {
    const fs::path koi8 = root() / "koi8.txt", dos = root() / "dos.txt", ascii = root() / "ascii.txt";
    fixture::Write(koi8, In("KOI8-R", kText));
    fixture::Write(dos, In("CP866", kText));
    fixture::Write(ascii, "plain\n");
    // Three files, three sources: the result line has to name the encoding found for each one.
    const fixture::ProcessResult run =
        WithState({"recode", "-f", "auto", "-t", "utf8", koi8.native(), dos.native(), ascii.native()});
    QCOMPARE(run.status, 0);
    QVERIFY2(Has(run.out, koi8.native() + ": перекодирован из KOI8-R в UTF-8"), run.out.c_str());
    QVERIFY(Has(run.out, dos.native() + ": перекодирован из CP866 в UTF-8"));
    // "plain" and its line feed are 6 bytes, the same in ASCII and UTF-8. There is nothing to
    // rewrite, and that is no failure: the status above is still 0.
    QVERIFY(Has(run.out, ascii.native() + ": без изменений: в UTF-8 это те же 6 байт\n"));
    QCOMPARE(fixture::Read(koi8), kText);
    QCOMPARE(fixture::Read(dos), kText);
}

void TestCommandLine::recodeRefusesWhenTheOldBytesCannotBeKept() {
    // A regular file where the state folder's parent should be. No folder can be made below it,
    // even by root, whom missing permissions would not stop.
    const fs::path file = root() / "f.txt", blocked = root() / "not a folder";
    fixture::Write(file, In("CP1251", kText));
    fixture::Write(blocked, "x");
    std::vector<std::string> environment = kNoDisplay;
    environment.push_back("HOME=" + blocked.native());
    environment.push_back("XDG_STATE_HOME=" + blocked.native());
    const fixture::ProcessResult refused =
        fixture::RunProcess(TALVER_PROGRAM, {"recode", "-f", "cp1251", "-t", "utf8", file.native()}, {}, environment);
    QCOMPARE(refused.status, 1);
    // The refusal comes before the first file, so there are no result lines, and the file is
    // checked to hold its old bytes.
    QVERIFY(refused.out.empty());
    QVERIFY2(Has(refused.err, "журнал для отмены недоступен: ") &&
                 Has(refused.err, "; ни один файл не изменён. С --no-undo файлы будут перекодированы без возможности отмены"),
             refused.err.c_str());
    QCOMPARE(fixture::Read(file), In("CP1251", kText));
    // The same blocked environment: with --no-undo the run does not need the journal and succeeds.
    const fixture::ProcessResult without = fixture::RunProcess(
        TALVER_PROGRAM, {"recode", "-f", "cp1251", "-t", "utf8", "--no-undo", file.native()}, {}, environment);
    QCOMPARE(without.status, 0);
    QVERIFY(Has(without.out, "Перекодировано: 1\n"));
    QCOMPARE(fixture::Read(file), kText);
}

// An in-place rewrite killed half way left a record and its copy: the next
// command gives the file its old bytes back before it does anything else.
void TestCommandLine::recodeSettlesAnInterruptedRewriteFirst() {
    const fs::path file = root() / "f.txt";
    const std::string old = In("CP1251", kText);
    // Ten old bytes and then something else: the content matches neither the old hash nor the new
    // one in the record below.
    fixture::Write(file, old.substr(0, 10) + "half written");
    ::setenv("XDG_STATE_HOME", (home() / "state").c_str(), 1);
    // The leftovers are made with the program's own state functions, which run in this process;
    // the variable set above leads them to the folder that StateEnvironment gives the child.
    talver::UniqueFd state, copy;
    QCOMPARE(talver::OpenStateFolder("recovery", true, state), 0);
    QCOMPARE(talver::CreateEntryBytes(state.get(), "1-interrupted", copy), 0);
    QCOMPARE(::write(copy.get(), old.data(), old.size()), ssize_t(old.size()));
    // Read after the file was written, because the record holds the device and inode of the file
    // beside its path, and these must be those of the file as it now stands.
    const struct stat info = Stat(file);
    talver::FileRecord record;
    record.path = file.native();
    record.device = info.st_dev;
    record.inode = info.st_ino;
    record.oldSize = old.size();
    record.newSize = kText.size();
    // The hash of the bytes in the copy. It and the size let the content to be put back be told
    // from a copy that is itself incomplete.
    record.oldSha256 = QCryptographicHash::hash(QByteArray::fromStdString(old), QCryptographicHash::Sha256);
    record.newSha256 = QCryptographicHash::hash(QByteArray::fromStdString(kText), QCryptographicHash::Sha256);
    QCOMPARE(talver::WriteRecord(state.get(), "1-interrupted", record), 0);
    copy.Reset();  // the run that made it is gone, and its lock with it

    const fixture::ProcessResult run = WithState({"recode", "-f", "cp1251", "-t", "utf8", file.native()});
    QVERIFY2(Has(run.err, file.native() + ": перекодировка была прервана; прежнее содержимое возвращено\n"),
             run.err.c_str());
    // Then the batch itself, on the old bytes.
    QCOMPARE(run.status, 0);
    QCOMPARE(fixture::Read(file), kText);
    // Once the file is settled, the record and its copy are gone, so the following command does
    // not restore it a second time.
    QVERIFY(fixture::Names(home() / "state" / "talver" / "recovery").empty());
}

void TestCommandLine::undoListsTheBatches() {
    const fs::path a = root() / "a.txt", b = root() / "b.txt";
    fixture::Write(a, In("CP1251", kText));
    fixture::Write(b, In("CP1251", kText));
    QCOMPARE(WithState({"recode", "-f", "cp1251", "-t", "utf8", a.native(), b.native()}).status, 0);
    QCOMPARE(WithState({"recode", "-f", "utf8", "-t", "cp866", a.native()}).status, 0);
    const fixture::ProcessResult list = WithState({"undo", "--list"});
    QCOMPARE(list.status, 0);
    // The two batches differ in count and encodings, so their places in the list can be found
    // without knowing the dates; the smaller position belongs to the newer one.
    const std::size_t newer = list.out.find(", файлов: 1, UTF-8 → CP866, в журнале ");
    const std::size_t older = list.out.find(", файлов: 2, Windows-1251 → UTF-8, в журнале ");
    QVERIFY2(newer != std::string::npos && older != std::string::npos && newer < older, list.out.c_str());
    // Short numbers, 1 the last; the older batch by its number: a.txt has
    // changed since, b.txt not.
    QVERIFY2(list.out.rfind("1: ", 0) == 0, list.out.c_str());
    // Cuts off the first line and takes what stands before the colon: from "1: …" and "2: …" on
    // two lines this leaves "2".
    const std::string olderLine = list.out.substr(list.out.find('\n') + 1);
    const std::string id = olderLine.substr(0, olderLine.find(':'));
    QCOMPARE(id, std::string("2"));
    const fixture::ProcessResult undo = WithState({"undo", id});
    // The batch is undone in part: a.txt, since then turned into CP866 by the newer batch, is left
    // alone, b.txt is restored, and the status tells that not everything came back.
    QCOMPARE(undo.status, 1);
    QVERIFY2(Has(undo.out, a.native() + ": оставлен как есть: изменён после перекодировки\n"), undo.out.c_str());
    QVERIFY(Has(undo.out, b.native() + ": восстановлен"));
    QCOMPARE(fixture::Read(b), In("CP1251", kText));
    // The older batch is still listed while a.txt has not been taken back.
    QVERIFY(Has(WithState({"undo", "--list"}).out, "Windows-1251 → UTF-8, в журнале "));
}

// Whatever the program had to say on standard output and could not is a
// failure, said on standard error; a closed standard input is a read error.
void TestCommandLine::standardStreamsThatRefuse_data() {
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    const QString closed = "не удалось записать в стандартный вывод: он закрыт";
    const QString full = "не удалось записать в стандартный вывод: нет места на диске";
    // Only the path: the file itself is written by the test function, which runs after this one
    // and shares the same root.
    const QString file = QString::fromStdString((root() / "f.txt").native());
    // ">&-" starts the program without a standard output, while /dev/full accepts the opening and
    // fails the writes for want of space. The two reach the program as different errors, and each
    // has its own message.
    QTest::newRow("usage, closed") << ">&-" << QStringList{"--help"} << closed;
    QTest::newRow("version, full disk") << ">/dev/full" << QStringList{"--version"} << full;
    QTest::newRow("a command's help, full disk") << ">/dev/full" << QStringList{"recode", "--help"} << full;
    QTest::newRow("convert, closed") << ">&-" << QStringList{"convert", "-f", "cp1251", "-t", "utf8", file} << closed;
    QTest::newRow("convert, full disk") << ">/dev/full" << QStringList{"convert", "-f", "cp1251", "-t", "utf8", file}
                                        << full;
    QTest::newRow("detect, closed") << ">&-" << QStringList{"detect", file} << closed;
    QTest::newRow("recode, full disk") << ">/dev/full" << QStringList{"recode", "-f", "cp1251", "-t", "utf8", file}
                                       << full;
    // No file is named, so convert turns to standard input, which is closed; this is the one row
    // where reading fails and not writing.
    QTest::newRow("convert, input closed") << "<&-" << QStringList{"convert", "-f", "cp1251", "-t", "utf8"}
                                           << "стандартный ввод: он закрыт";
}

void TestCommandLine::standardStreamsThatRefuse() {
    QFETCH(QString, redirection);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Written anew for each row, as the recode row may have changed it.
    fixture::Write(root() / "f.txt", In("CP1251", kText));
    std::vector<std::string> words;
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    const fixture::ProcessResult run = Redirected(redirection.toStdString(), words);
    QCOMPARE(run.status, 1);
    QVERIFY2(Has(run.err, "talver: " + message.toStdString() + "\n"), run.err.c_str());
}

// With standard output closed, a file the batch opens would take its
// number and the result lines would go into it: here the undo journal's
// index, which took them and could no longer be read.
void TestCommandLine::recodeWithStandardOutputClosedKeepsTheJournalWhole() {
    const fs::path tree = root() / "many";
    fs::create_directories(tree);
    // Lines enough to be written while the batch runs.
    const int count = 700;
    // The names are 100 letters n and a number, so 700 result lines come to more than 70000 bytes.
    for (int i = 0; i < count; ++i)
        fixture::Write(tree / (std::string(100, 'n') + std::to_string(i) + ".txt"), In("CP1251", kText));
    const fixture::ProcessResult run = Redirected(">&-", {"recode", "-f", "cp1251", "-t", "utf8", "-r", tree.native()});
    QCOMPARE(run.status, 1);
    QVERIFY2(Has(run.err, "не удалось записать в стандартный вывод: он закрыт"), run.err.c_str());
    // The lost output makes the status 1, but the batch goes on to its end: the file has its new
    // bytes.
    QCOMPARE(fixture::Read(tree / (std::string(100, 'n') + "0.txt")), kText);
    // The proof that the journal is whole: undo can read it without a complaint and takes back as
    // many files as the batch had.
    const fixture::ProcessResult undo = WithState({"undo"});
    QVERIFY2(undo.err.empty(), undo.err.c_str());
    QCOMPARE(undo.status, 0);
    QVERIFY(Has(undo.out, "Восстановлено: " + std::to_string(count) + "\n"));
    QCOMPARE(fixture::Read(tree / (std::string(100, 'n') + "0.txt")), In("CP1251", kText));
}

// Ctrl+C, a kill or a hangup in the middle of a batch or of its undo: the
// command takes no further file, lets the group in hand take its places and
// ends as killed by that signal; every file has its old or its new bytes, no
// temporary file stays beside them, and undo takes back what was done.
void TestCommandLine::aSignalStopsRecodeAndUndoBetweenGroups_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestCommandLine::aSignalStopsRecodeAndUndoBetweenGroups() {
    QFETCH(int, signal);
    // A tree for each signal. The rows share one journal, so each has to find its own files by
    // itself, and a row that was skipped leaves nothing in the next one's tree.
    const fs::path tree = root() / (std::string("signalled-") + QTest::currentDataTag());
    fs::create_directories(tree);
    const std::string old = In("CP1251", kText);
    const int count = 2000;
    std::vector<fs::path> files;
    // Adding 10000 makes the names equally long, 10000.txt to 11999.txt, so their order as text is
    // their order as numbers. Without it 10.txt would sort before 2.txt, and front and back would
    // not be the two ends of the batch.
    for (int i = 0; i < count; ++i)
        files.push_back(tree / (std::to_string(10000 + i) + ".txt"));
    for (const fs::path& file : files)
        fixture::Write(file, old);
    const auto countOld = [&] {
        return std::count_if(files.begin(), files.end(), [&](const fs::path& file) { return fixture::Read(file) == old; });
    };
    // The temporary files are known by the dot at the start of their names; the test's own begin
    // with a digit.
    const auto leftovers = [&] {
        const std::vector<std::string> names = fixture::Names(tree);
        return std::count_if(names.begin(), names.end(), [](const std::string& name) { return name[0] == '.'; });
    };

    // The first group has taken its places when the first file has its new
    // size; the undo goes from the last file back.
    const fixture::ProcessResult recode = Signalled({"recode", "-f", "cp1251", "-t", "utf8", "-r", tree.native()},
                                                    signal, [&] { return Stat(files.front()).st_size != off_t(old.size()); });
    // On a fast machine the batch can finish first. That tells nothing about signals, so the row
    // is skipped and not failed.
    if (recode.status == 0)
        QSKIP("the batch ended before the signal reached it");
    // The process has to die of the signal itself and not return a status of its own, so that a
    // calling shell sees the interruption.
    QCOMPARE(recode.signal, signal);
    QVERIFY2(Has(recode.err, "прервано сигналом SIG"), recode.err.c_str());
    QVERIFY(Has(recode.out, "Перекодировано: "));
    QCOMPARE(leftovers(), 0);
    const auto kept = countOld();
    // Both bounds matter: some files left old show that the batch stopped early, some already new
    // that it had begun.
    QVERIFY2(kept > 0 && kept < count, std::to_string(kept).c_str());
    for (const fs::path& file : files)
        QVERIFY(fixture::Read(file) == old || fixture::Read(file) == kText);

    // The interrupted batch is in the journal as far as it came; undoing it brings the count of
    // old files back to 2000.
    QCOMPARE(WithState({"undo"}).status, 0);
    QCOMPARE(countOld(), count);

    // The second half needs a complete batch, so that the undo has 2000 files to be interrupted
    // in.
    QCOMPARE(WithState({"recode", "-f", "cp1251", "-t", "utf8", "-r", tree.native()}).status, 0);
    const fixture::ProcessResult undo =
        Signalled({"undo"}, signal, [&] { return Stat(files.back()).st_size == off_t(old.size()); });
    if (undo.status == 0)
        QSKIP("the undo ended before the signal reached it");
    QCOMPARE(undo.signal, signal);
    QCOMPARE(leftovers(), 0);
    // Some files still have their new bytes, so the undo did stop before its end.
    QVERIFY(countOld() < count);
    // The rest of the batch stays to be taken back.
    QCOMPARE(WithState({"undo"}).status, 0);
    QCOMPARE(countOld(), count);
}

// The number names a batch of the journal and nothing else: one it does
// not hold is said so (not that the journal is unreadable), and a path is
// never opened as a batch, here a copy planted outside the journal.
void TestCommandLine::undoTakesOnlyANumberTheJournalHolds() {
    const fs::path file = root() / "planted-for.txt";
    fixture::Write(file, In("CP1251", kText));
    QCOMPARE(WithState({"recode", "-f", "cp1251", "-t", "utf8", file.native()}).status, 0);
    const fs::path journal = home() / "state" / "talver" / "journal";
    // Copies the journal's files to the root under the name "planted", each with its own
    // extension, so that they would make a usable batch if the program opened them by path.
    for (const std::string& name : fixture::Names(journal))
        fs::copy_file(journal / name, root() / ("planted" + fs::path(name).extension().native()));
    // Undone and run again, so the file is in UTF-8 and the planted batch would fit it: opening
    // that batch would turn the file back to Windows-1251, which the last check in the loop would
    // notice.
    QCOMPARE(WithState({"undo"}).status, 0);
    QCOMPARE(WithState({"recode", "-f", "cp1251", "-t", "utf8", file.native()}).status, 0);

    // From home()/state/talver/journal the four steps up pass talver, state and the home folder
    // and end in root(), where "planted" lies. The second number is simply one the journal does
    // not have.
    for (const std::string& id : {std::string("../../../../planted"), std::string("12345")}) {
        const fixture::ProcessResult run = WithState({"undo", id});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.empty());
        QVERIFY2(Has(run.err, "в журнале нет перекодировки «" + id + "»; talver undo --list покажет, какие есть"),
                 run.err.c_str());
        QCOMPARE(fixture::Read(file), kText);
    }
}

// Each manual page renders without a warning and names every command and
// option the usage and the commands' help give.
void TestCommandLine::manPagesNameEveryCommand_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("English") << TALVER_MAN_PAGE_EN;
    QTest::newRow("Russian") << TALVER_MAN_PAGE_RU;
}

void TestCommandLine::manPagesNameEveryCommand() {
    QFETCH(QString, page);
    std::ifstream in(page.toStdString());
    QVERIFY(in);
    // The extra parentheses keep the compiler from taking this line for the declaration of a
    // function.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const char* command :
         {"talver convert", "talver recode", "talver rename", "talver undo", "talver detect", "talver open",
          "talver help"})
        QVERIFY2(Has(text, command), command);
    // The version in quotes, as the page's heading gives it, so a page left behind at a new
    // version fails here.
    QVERIFY2(Has(text, "\"talver " TALVER_VERSION "\""), "the version");
    QProcess groff;
    // -k passes the page through preconv for its encoding, -ww turns on all warnings, and -z drops
    // the rendered text, leaving the messages.
    groff.start("groff", {"-k", "-man", "-Tutf8", "-ww", "-z", page});
    if (!groff.waitForStarted())
        QSKIP("groff is not installed");
    QVERIFY(groff.waitForFinished());
    QCOMPARE(groff.exitCode(), 0);
    // groff can warn and still end with 0, so the empty error output is the real check.
    QCOMPARE(QString::fromUtf8(groff.readAllStandardError()), QString());
}

namespace {

// The long options a text names ("--mask", "\-\-mask" in a manual page).
std::set<std::string> LongOptions(std::string text) {
    // Manual pages write a hyphen as "\-". Turning these into plain ones first, "\-\-mask" into
    // "--mask", lets one search serve pages, help and README.
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;)
        text.replace(at, 2, "-");
    std::set<std::string> options;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        // A pair that follows a hyphen belongs to a longer run, such as a ruled line, and starts
        // no option.
        if (at > 0 && text[at - 1] == '-')
            continue;
        std::size_t end = at + 2;
        // The name goes on over letters, digits and inner hyphens: "--keep-time," gives
        // "--keep-time", and "--from=cp1251" gives "--from".
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        // Requires a letter after the two hyphens, so a bare "--" or a run of hyphens at the start
        // of the text is not counted.
        if (end > at + 2 && std::isalpha(static_cast<unsigned char>(text[at + 2])))
            options.insert(text.substr(at, end - at));
    }
    return options;
}

std::string FileText(const char* path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Turns a set into one sorted line, so that a failed QCOMPARE shows both lists and the odd option
// can be seen.
QString Joined(const std::set<std::string>& options) {
    QStringList list;
    for (const std::string& option : options)
        list << QString::fromStdString(option);
    return list.join(' ');
}

}  // namespace

// The help and both manual pages list the same long options: none is
// documented that the program lacks, none the program takes is left out;
// the README's command-line section names none the program lacks.
void TestCommandLine::manPagesReadmeAndHelpListTheSameOptions() {
    // Collects the general help and that of the six commands into one text; an option counts as
    // documented wherever among them it appears.
    std::string help = Talver({"--help"}).out;
    for (const char* command : {"convert", "recode", "undo", "detect", "open", "rename"})
        help += Talver({command, "--help"}).out;
    const std::set<std::string> helped = LongOptions(help);
    // Three options known to exist, to show that the search found something: sets that were empty
    // on both sides would compare as equal.
    QVERIFY(helped.count("--translit") && helped.count("--exclude") && helped.count("--format"));
    QCOMPARE(Joined(LongOptions(FileText(TALVER_MAN_PAGE_EN))), Joined(helped));
    QCOMPARE(Joined(LongOptions(FileText(TALVER_MAN_PAGE_RU))), Joined(helped));
    const std::string readme = FileText(TALVER_README);
    // The section ends at the next heading of the same level. If there is none, to is npos, and
    // substr then takes the rest of the text.
    const std::size_t from = readme.find("## From a terminal"), to = readme.find("\n## ", from + 1);
    QVERIFY(from != std::string::npos);
    // The README shows examples, in short options mostly: each long one it
    // names is the program's (cmake's --install aside).
    std::set<std::string> documented = LongOptions(readme.substr(from, to - from));
    documented.erase("--install");
    std::set<std::string> unknown;
    // Needs both ranges sorted, which std::set provides, and leaves the options the README names
    // and the help does not.
    std::set_difference(documented.begin(), documented.end(), helped.begin(), helped.end(),
                        std::inserter(unknown, unknown.end()));
    QCOMPARE(Joined(unknown), QString());
    // Every README example runs as far as its options go: none is refused
    // as unknown.
    const std::string section = readme.substr(from, to - from);
    for (std::size_t at = section.find("\n    talver "); at != std::string::npos; at = section.find("\n    talver ", at + 1)) {
        // Skips the line feed and four spaces, 5 characters, and stops before the next line feed:
        // "\n    talver undo\n" at position 0 gives 16 - 0 - 5 = 11 characters, "talver undo".
        std::string line = section.substr(at + 5, section.find('\n', at + 1) - at - 5);
        // Cuts at a comment or a redirection, whichever comes first; with neither, npos keeps the
        // whole line.
        line = line.substr(0, std::min(line.find(" #"), line.find(" >")));
        std::vector<std::string> words;
        std::string word;
        // Splits at spaces and drops the single quotes, since no shell reads these words: '*.txt'
        // becomes *.txt. The space added at the end brings out the last word.
        for (char c : line + " ") {
            if (c == ' ') {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else if (c != '\'') {
                word += c;
            }
        }
        // The first word is talver itself, which WithState supplies.
        words.erase(words.begin());
        // Makes the example end in the command's help, so the files it names need not exist. The
        // check relies on an unknown option before it being refused all the same.
        words.push_back("--help");
        const fixture::ProcessResult run = WithState(words);
        QVERIFY2(run.status == 0, line.c_str());
    }
}

// The README's hand build configures the folder it then tests with tests
// on, whatever tools/run.sh left in that folder's cache: "No tests were
// found" would look like success.
void TestCommandLine::handBuildOfTheReadmeRunsTests() {
    const std::string readme = FileText(TALVER_README);
    const std::size_t from = readme.find("## Building by hand");
    QVERIFY(from != std::string::npos);
    const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
    const std::size_t ctest = section.find("ctest --test-dir ");
    QVERIFY(ctest != std::string::npos);
    // "ctest --test-dir " is 17 characters long, so the folder is the word that begins there and
    // ends at the next space.
    const std::string folder = section.substr(ctest + 17, section.find(' ', ctest + 17) - ctest - 17);
    // The space at the end keeps a folder such as build from matching a longer name that begins
    // the same way.
    const std::string configure = "cmake -S . -B " + folder + " ";
    const std::size_t at = section.find(configure);
    QVERIFY2(at != std::string::npos, configure.c_str());
    // Takes the configure command up to its line end, so the switch has to stand in that very line
    // and not elsewhere in the section.
    const std::string line = section.substr(at, section.find('\n', at) - at);
    QVERIFY2(Has(line, "-DTALVER_BUILD_TESTS=ON"), line.c_str());
}

// The GUI-less main needs no display for the test process itself. The moc file is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
