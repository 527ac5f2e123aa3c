// The guard judges every byte of a file: a log whose first 64 KiB are ASCII
// and whose last lines are Russian, in each of the five, with -f auto, with
// the right source and with a wrong one, through the batch; and a file whose
// later lines contradict what its first 64 KiB read as.

#include "files/detect/whole_file.h"
#include "journal/journal_fixture.h"

#include <fcntl.h>

#include <QTest>

using namespace talver;
using namespace journal_fixture;

Q_DECLARE_METATYPE(talver::GuardVerdict)

namespace {

constexpr int kCp1251 = 0, kKoi8 = 2, kUtf8 = 4;

const char* IconvOf(int encoding) { return oracle::IconvName(kEncodings[std::size_t(encoding)]); }

// 70 KB of an ASCII log, then two Russian lines.
std::string AsciiThenRussian(int encoding) {
    std::string text;
    for (int i = 0; text.size() < 70000; ++i)
        text += "2024-03-01 10:00:" + std::to_string(i % 60) + " service heartbeat, all is well\n";
    return text + In(IconvOf(encoding), "Служба остановлена: только что закончилось место на диске.\n"
                                        "Список файлов сохранён, уже можно чистить том.\n");
}

}  // namespace

class TestWholeFile : public QObject, private TestFolders {
    Q_OBJECT
private slots:
    void init() { QVERIFY(OpenFolders()); }
    void cleanup() { CloseFolders(); }
    void asciiPrefix_data();
    void asciiPrefix();
    void laterLinesContradict();
    void laterTextIsWholeLines();
};

void TestWholeFile::asciiPrefix_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("source");
    QTest::addColumn<GuardVerdict>("verdict");
    QTest::addColumn<int>("used");
    for (int e = 0; e < kEncodingCount; ++e) {
        const QByteArray name = kEncodings[std::size_t(e)].name.toString().toUtf8();
        QTest::newRow(name + ", -f auto") << e << kDetectedSource << GuardVerdict::Fits << e;
        QTest::newRow(name + ", named as the source") << e << e << GuardVerdict::Fits << e;
        const int wrong = e == kCp1251 ? kKoi8 : kCp1251;
        QTest::newRow(name + ", a wrong source") << e << wrong << GuardVerdict::LooksLikeOther << wrong;
    }
}

// The guard's verdict, and for those that fit the batch's result: the file
// in KOI8-R (UTF-8 for a KOI8-R one) as iconv writes it.
void TestWholeFile::asciiPrefix() {
    QFETCH(int, encoding);
    QFETCH(int, source);
    QFETCH(GuardVerdict, verdict);
    QFETCH(int, used);
    const int target = encoding == kKoi8 ? kUtf8 : kKoi8;
    const std::string bytes = AsciiThenRussian(encoding);
    const fs::path path = file("service.log", bytes);
    const GuardResult guard = GuardFile(path, source, target);
    QCOMPARE(guard.verdict, verdict);
    QCOMPARE(guard.source, used);
    BatchSettings settings;
    settings.source = source;
    settings.target = target;
    const std::vector<FileOutcome> outcomes = RunBatch({path}, settings);
    QCOMPARE(outcomes.size(), std::size_t(1));
    if (verdict != GuardVerdict::Fits) {
        QCOMPARE(outcomes[0].fate, FileFate::Skipped);
        QCOMPARE(fixture::Read(path), bytes);
        return;
    }
    QCOMPARE(outcomes[0].fate, FileFate::Recoded);
    QCOMPARE(outcomes[0].from, encoding);
    const oracle::IconvResult expected = oracle::Convert(IconvOf(encoding), IconvOf(target), bytes);
    QVERIFY(expected.ok);
    QVERIFY(fixture::Read(path) == expected.bytes);
}

// Windows-1251 for the first 64 KiB, KOI8-R after: one source garbles the
// rest, so the batch leaves the file.
void TestWholeFile::laterLinesContradict() {
    std::string bytes;
    while (bytes.size() < 70000)
        bytes += In("CP1251", "Съешь же ещё этих мягких французских булок, да выпей чаю.\n");
    for (int i = 0; i < 3; ++i)
        bytes += In("KOI8-R", "А это уже другая программа пишет в тот же журнал свои строки.\n");
    const fs::path path = file("mixed.log", bytes);
    const GuardResult guard = GuardFile(path, kCp1251, kUtf8);
    QCOMPARE(guard.verdict, GuardVerdict::LooksLikeOther);
    QCOMPARE(guard.readsAs, kKoi8);
    QCOMPARE(GuardFile(path, kDetectedSource, kUtf8).verdict, GuardVerdict::LooksLikeOther);
}

// The later text is the lines with bytes above 0x7F, whole, however the
// reads cut them.
void TestWholeFile::laterTextIsWholeLines() {
    std::string bytes(3 << 20, 'a');
    for (std::size_t at = 100; at < bytes.size(); at += 1 << 20)
        bytes[at] = '\n';
    const std::string line = In("KOI8-R", "строка через границу блока\n");
    bytes[(1 << 20) - 6] = '\n';
    bytes.insert((1 << 20) - 5, line);  // across the first block's end
    const fs::path path = file("big.txt", bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    std::string later;
    QCOMPARE(ReadLaterText(fd, 0, later), 0);
    ::close(fd);
    QCOMPARE(later, line);
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "test_whole_file.moc"
