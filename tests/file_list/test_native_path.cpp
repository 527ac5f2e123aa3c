// The display text of native path bytes, name by name, against texts written
// out by hand.

#include "files/paths/native_path.h"

#include <QTest>

using namespace talver;

// Checks that DisplayText turns native path bytes into text one name at a time. Each row gives the
// bytes and the expected text, and displayText() compares the two. A name that is valid UTF-8 is
// read as UTF-8, and one that isn't is read as Windows-1251 without affecting its neighbours or
// the slashes.
class TestNativePath : public QObject {
    Q_OBJECT
private slots:
    void displayText_data();
    void displayText();
};

namespace {

// "Привет" in Windows-1251 and in KOI8-R: neither is valid UTF-8.
const QByteArray kCp1251Privet("\xcf\xf0\xe8\xe2\xe5\xf2");
const QByteArray kKoi8Privet("\xf0\xd2\xc9\xd7\xc5\xd4");

}  // namespace

void TestNativePath::displayText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("all UTF-8") << QByteArray("/home/Документы/отчёт.txt") << "/home/Документы/отчёт.txt";
    QTest::newRow("a cp1251 file under UTF-8 folders")
        << "/home/Документы/" + kCp1251Privet + ".txt" << "/home/Документы/Привет.txt";
    QTest::newRow("a cp1251 folder above a UTF-8 file")
        << "/srv/" + kCp1251Privet + "/отчёт.txt" << "/srv/Привет/отчёт.txt";
    // The KOI8-R bytes F0 D2 C9 D7 C5 D4 read as "рТЙЧЕФ", since the fallback is Windows-1251 and
    // does not guess further.
    QTest::newRow("a KOI8-R name reads through Windows-1251")
        << "Документы/" + kKoi8Privet << "Документы/рТЙЧЕФ";
    QTest::newRow("two legacy names around a UTF-8 one")
        << kCp1251Privet + "/мир/" + kCp1251Privet << "Привет/мир/Привет";
    QTest::newRow("doubled and trailing slashes kept")
        << "/a//" + kCp1251Privet + "/" << "/a//Привет/";
    QTest::newRow("0x98 is U+0098 in Windows-1251") << QByteArray("/ё/\x98") << QString::fromUtf8("/ё/\xc2\x98");
    // D0 opens a two-byte UTF-8 sequence that never ends, while in Windows-1251 it is "Р".
    QTest::newRow("UTF-8 cut inside a name reads that name as Windows-1251")
        << QByteArray("/Ёж/\xd0") << QString::fromUtf8("/Ёж/Р");
    QTest::newRow("the root alone") << QByteArray("/") << "/";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestNativePath::displayText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DisplayText(std::string_view(bytes.constData(), std::size_t(bytes.size()))), text);
}

QTEST_GUILESS_MAIN(TestNativePath)
#include "test_native_path.moc"
