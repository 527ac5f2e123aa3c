// talver detect over many files, run as a process with no display: the lines
// gathered into few writes still come out whole, once each and in order, and
// a message about a file in between stays where it belongs when standard
// output and standard error are one stream; a regular file is read as far as
// it was long when opened, and one that says it is empty is read anyway.

#include "support/iconv_oracle.h"
#include "support/process.h"
#include "support/temp_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kNoDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// The program with its standard error sent into its standard output, as a
// terminal or `2>&1` shows them.
fixture::ProcessResult TalverAsOneStream(const std::vector<std::string>& args) {
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>&1", TALVER_PROGRAM};
    shell.insert(shell.end(), args.begin(), args.end());
    return fixture::RunProcess("/bin/sh", shell, {}, kNoDisplay);
}

std::string Koi8(const std::string& utf8) {
    const oracle::IconvResult converted = oracle::Convert("UTF-8", "KOI8-R", utf8);
    return converted.ok ? converted.bytes : "<iconv refused>";
}

}  // namespace

class TestDetectOutput : public QObject {
    Q_OBJECT
private slots:
    void manyFilesInOrderWithMessagesBetween_data();
    void manyFilesInOrderWithMessagesBetween();
    void fileThatSaysItIsEmptyIsReadAnyway();
    void devicesAreRefusedUnopened_data();
    void devicesAreRefusedUnopened();
    void devicesAmongAFoldersManyFilesAreRefusedToo();
};

void TestDetectOutput::manyFilesInOrderWithMessagesBetween_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("missingEvery");  // 0: none missing
    // 3,000 lines are several times what one write takes at once.
    QTest::newRow("3000 files, one line each") << 3000 << 0;
    QTest::newRow("3000 files, every 700th missing") << 3000 << 700;
    QTest::newRow("one missing file among two") << 3 << 2;
}

void TestDetectOutput::manyFilesInOrderWithMessagesBetween() {
    QFETCH(int, files);
    QFETCH(int, missingEvery);
    QTemporaryDir dir;  // a folder for each row: the rows' names overlap
    QVERIFY(dir.isValid());
    const std::string koi8 = Koi8("Съешь же ещё этих мягких французских булок, да выпей чаю.\n");
    std::vector<std::string> args{"detect"};
    std::string expected;
    for (int i = 1; i <= files; ++i) {
        const fs::path path = fixture::Root(dir) / ("файл " + std::to_string(i) + ".txt");
        args.push_back(path.native());
        if (missingEvery > 0 && i % missingEvery == 0) {
            expected += "talver: " + path.native() + ": \n";  // the reason follows the colon
            continue;
        }
        fixture::Write(path, i % 2 ? koi8 : std::string("plain text\n"));
        expected += path.native() + (i % 2 ? ": Похоже на KOI8-R" : ": Только ASCII") + "\n";
    }
    const fixture::ProcessResult run = TalverAsOneStream(args);
    QCOMPARE(run.status, missingEvery > 0 ? 1 : 0);
    // Line by line, each cut where its kind or reason begins to vary.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < run.out.size();) {
        const std::size_t end = run.out.find('\n', at);
        QVERIFY2(end != std::string::npos, "a line cut short");
        lines.push_back(run.out.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> want;
    for (std::size_t at = 0; at < expected.size();) {
        const std::size_t end = expected.find('\n', at);
        want.push_back(expected.substr(at, end - at));
        at = end + 1;
    }
    QCOMPARE(lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        QVERIFY2(lines[i].rfind(want[i], 0) == 0, (lines[i] + " | expected: " + want[i]).c_str());
}

// /proc gives its files a size of 0 and content all the same; the command
// line of the detecting process itself holds NUL bytes, so read whole it is
// binary, and taken at its size, empty (which would read as ASCII).
void TestDetectOutput::fileThatSaysItIsEmptyIsReadAnyway() {
    const fixture::ProcessResult run = fixture::RunProcess(TALVER_PROGRAM, {"detect", "/proc/self/cmdline"}, {}, kNoDisplay);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, std::string("/proc/self/cmdline: Двоичный файл\n"));
}

// A device is no file to detect: read, a terminal's master side (/dev/ptmx)
// waited for ever.  A pipe is still read as a stream, /dev/stdin too.
void TestDetectOutput::devicesAreRefusedUnopened_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("a terminal's master side") << "/dev/ptmx" << 1 << "" << "talver: /dev/ptmx: это устройство, а не файл\n";
    QTest::newRow("endless zeros") << "/dev/zero" << 1 << "" << "talver: /dev/zero: это устройство, а не файл\n";
    QTest::newRow("the pipe of standard input") << "/dev/stdin" << 0 << "/dev/stdin: Только ASCII\n" << "";
}

void TestDetectOutput::devicesAreRefusedUnopened() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const fixture::ProcessResult run =
        fixture::RunProcess(TALVER_PROGRAM, {"detect", path.toStdString()}, "plain text\n", kNoDisplay);
    QCOMPARE(run.status, status);
    QCOMPARE(QString::fromStdString(run.out), out);
    QCOMPARE(QString::fromStdString(run.err), err);
}

// Many files of one folder are told apart by the folder's listing instead of
// a look at each: a device among them is still refused unopened.  Its number
// is of local use, no driver's, so that an open would fail with a reason of
// its own and show.
void TestDetectOutput::devicesAmongAFoldersManyFilesAreRefusedToo() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path root = fixture::Root(dir);
    std::vector<std::string> args{"detect"};
    std::string out, err;
    for (int i = 0; i < 40; ++i) {
        const fs::path path = root / ("f" + std::to_string(10 + i));
        if (i % 2) {
            fixture::Write(path, "plain text\n");
            out += path.native() + ": Только ASCII\n";
        } else {
            if (::mknod(path.c_str(), S_IFCHR | 0644, ::makedev(240, 0)) != 0)
                QSKIP("making a device node needs root; not run");
            err += "talver: " + path.native() + ": это устройство, а не файл\n";
        }
        args.push_back(path.native());
    }
    const fixture::ProcessResult run = fixture::RunProcess(TALVER_PROGRAM, args, {}, kNoDisplay);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
}

QTEST_GUILESS_MAIN(TestDetectOutput)
#include "test_detect_output.moc"
