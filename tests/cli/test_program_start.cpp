// talver without arguments where there is a display: it becomes the window
// program found beside it (as in the build folder) or where `cmake --install`
// puts it, keeping its process; where that program is missing or cannot
// run, it says so instead of failing silently.  A stand-in window program,
// a script, shows what it was started with.

#include "support/process.h"
#include "support/temp_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void Copy(const fs::path& from, const fs::path& to, mode_t mode) {
    fs::copy_file(from, to);
    QCOMPARE(::chmod(to.c_str(), mode), 0);
}

}  // namespace

class TestProgramStart : public QObject {
    Q_OBJECT
private slots:
    void becomesTheWindowProgram_data();
    void becomesTheWindowProgram();
};

void TestProgramStart::becomesTheWindowProgram_data() {
    QTest::addColumn<QString>("place");  // of the window program, from the program's folder; empty: none
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("beside it, as built") << "talver-window" << 0755 << 0 << "окно";
    QTest::newRow("where it is installed") << TALVER_WINDOW_FROM_BIN << 0755 << 0 << "окно";
    QTest::newRow("missing") << QString() << 0 << 1 << "программа окна talver-window не запускается";
    QTest::newRow("not executable") << "talver-window" << 0644 << 1 << "нет прав доступа";
}

void TestProgramStart::becomesTheWindowProgram() {
    QFETCH(QString, place);
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path bin = fixture::Root(dir) / "bin";
    fs::create_directories(bin);
    Copy(TALVER_PROGRAM, bin / "talver", 0755);
    if (!place.isEmpty()) {
        const fs::path window = bin / place.toStdString();
        fs::create_directories(window.parent_path());
        // The stand-in prints its process and its arguments, so that the
        // test sees the program became it rather than started it.
        fixture::Write(window, "#!/bin/sh\necho \"окно $$ $#\"\n");
        QCOMPARE(::chmod(window.c_str(), mode_t(mode)), 0);
    }
    const std::string script = "echo $$; exec \"" + (bin / "talver").native() + "\"";
    const fixture::ProcessResult run =
        fixture::RunProcess("/bin/sh", {"-c", script}, {}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen"});
    QCOMPARE(run.status, status);
    const std::string said = status == 0 ? run.out : run.err;
    QVERIFY2(said.find(says.toStdString()) != std::string::npos, (run.out + run.err).c_str());
    if (status == 0) {
        const std::string pid = run.out.substr(0, run.out.find('\n'));
        QCOMPARE(run.out, pid + "\nокно " + pid + " 0\n");
    }
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "test_program_start.moc"
