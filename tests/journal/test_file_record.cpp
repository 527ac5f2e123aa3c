// A state folder's record (a recovery copy's, an undo journal entry's) reads
// back as it was written, a file dated before 1970 among them, and a record
// whose numbers do not fit is refused rather than read as other numbers.

#include "files/state/state_folder.h"

#include <QTest>

using namespace talver;

namespace {

// A good record to vary. The path has letters outside ASCII. The two hashes are filled with
// different bytes, so a reader that swapped old and new would be caught. The birth time has 5
// nanoseconds, which would come back as 500000000 if the part after the dot were read as a decimal
// fraction.
FileRecord Sample() {
    FileRecord record;
    record.path = "/srv/архив/report.txt";
    record.device = 2049;
    record.inode = 77;
    record.oldSize = 5;
    record.newSize = 10;
    record.mtimeSeconds = 1766660000;
    record.mtimeNanoseconds = 250000000;
    record.birthSeconds = 1766650000;
    record.birthNanoseconds = 5;
    record.oldSha256 = QByteArray(32, '\x12');
    record.newSha256 = QByteArray(32, '\x34');
    return record;
}

}  // namespace

// Needed for a FileRecord to be a test data column. It has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(FileRecord)

class FileRecordTest : public QObject {
    Q_OBJECT
private slots:
    void readsBackAsWritten_data() {
        QTest::addColumn<FileRecord>("record");
        QTest::newRow("a file of today") << Sample();
        FileRecord old = Sample();
        old.mtimeSeconds = -86400;  // 31 December 1969
        // 3653 days before 1970, which is 1 January 1960. The nanoseconds from Sample() stay
        // positive beside the negative seconds.
        old.birthSeconds = -315619200;
        QTest::newRow("dated and born before 1970") << old;
        FileRecord none = Sample();
        none.birthSeconds = none.birthNanoseconds = 0;
        QTest::newRow("no birth time") << none;
        FileRecord edge = Sample();
        // One above the least 64-bit value, joined with the largest nanoseconds that are still
        // less than a second.
        edge.mtimeSeconds = std::numeric_limits<std::int64_t>::min() + 1;
        edge.mtimeNanoseconds = 999999999;
        edge.oldSize = edge.device = std::numeric_limits<std::uint64_t>::max();
        QTest::newRow("the largest numbers") << edge;
    }
    void readsBackAsWritten() {
        QFETCH(FileRecord, record);
        FileRecord back;
        // A failed check returns from the test, so the fields below are compared only after a
        // successful parse.
        QVERIFY(ParseRecord(FormatRecord(record), back));
        QCOMPARE(back.path, record.path);
        QCOMPARE(back.device, record.device);
        QCOMPARE(back.inode, record.inode);
        QCOMPARE(back.oldSize, record.oldSize);
        QCOMPARE(back.newSize, record.newSize);
        QCOMPARE(back.mtimeSeconds, record.mtimeSeconds);
        QCOMPARE(back.mtimeNanoseconds, record.mtimeNanoseconds);
        QCOMPARE(back.birthSeconds, record.birthSeconds);
        QCOMPARE(back.birthNanoseconds, record.birthNanoseconds);
        QCOMPARE(back.oldSha256, record.oldSha256);
        QCOMPARE(back.newSha256, record.newSha256);
    }

    // One line of a good record replaced.
    void refusesNumbersThatDoNotFit_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("seconds past 64 bits") << QByteArray("mtime") << QByteArray("11111111117666600000.5");
        // One below the least signed 64-bit number, -9223372036854775808. The birth row below is
        // one above the greatest, and the size row is 2 to the 64th, one above the greatest
        // unsigned number.
        QTest::newRow("seconds below the least") << QByteArray("mtime") << QByteArray("-9223372036854775809.0");
        QTest::newRow("a second's worth of nanoseconds") << QByteArray("mtime") << QByteArray("5.1000000000");
        QTest::newRow("birth past 64 bits") << QByteArray("birth") << QByteArray("9223372036854775808.0");
        QTest::newRow("a size past 64 bits") << QByteArray("old-size") << QByteArray("18446744073709551616");
    }
    void refusesNumbersThatDoNotFit() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        // The other lines stay as FormatRecord wrote them, so a refusal can come only from the
        // replaced number. The space after the key keeps a longer key with the same beginning from
        // matching.
        QList<QByteArray> lines = FormatRecord(Sample()).split('\n');
        for (QByteArray& line : lines)
            if (line.startsWith(key + ' '))
                line = key + ' ' + value;
        FileRecord back;
        QVERIFY(!ParseRecord(lines.join('\n'), back));
    }
};

QTEST_MAIN(FileRecordTest)
#include "test_file_record.moc"
