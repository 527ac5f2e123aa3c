// The Russian model: its committed tables are what the generator makes from
// the Debian packages, the C++ side sorts characters into the generator's
// symbols, and the score tells Russian from mojibake of it.

#include "encoding/encodings.h"
#include "encoding/russian_model.h"
#include "pair_table.h"
#include "support/temp_files.h"

#include <QProcess>
#include <QTest>

using namespace talver;

class TestRussianModel : public QObject {
    Q_OBJECT
private slots:
    void regeneratedTablesMatch();
    void symbolsAgreeWithTheGenerator();
    void pairTableAgreesWithTheModel();
    void score_data();
    void score();

private:
    QTemporaryDir dir_;
};

namespace {

const QString kGenerator = QStringLiteral(TALVER_SOURCE_DIR "/tools/gen_russian_model.py");

void Generate(const QStringList& arguments) {
    QProcess python;
    python.start(QStringLiteral(TALVER_PYTHON), QStringList{kGenerator} + arguments);
    QVERIFY2(python.waitForFinished(120000), "the generator did not finish");
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
}

}  // namespace

// Into a folder of the test's own: the build folder need not be writable by
// whoever runs the suite.  The first line that differs is told.
void TestRussianModel::regeneratedTablesMatch() {
    const std::string fresh = (dir_.path() + QStringLiteral("/russian_model_data.cpp")).toStdString();
    Generate({QString::fromStdString(fresh)});
    const QStringList made = QString::fromStdString(fixture::Read(fresh)).split(u'\n');
    const QStringList committed =
        QString::fromStdString(fixture::Read(TALVER_SOURCE_DIR "/src/encoding/russian_model_data.cpp")).split(u'\n');
    for (qsizetype i = 0; i < std::min(made.size(), committed.size()); ++i)
        QVERIFY2(made[i] == committed[i],
                 qPrintable(QStringLiteral("line %1 differs:\n  made:      %2\n  committed: %3")
                                .arg(i + 1)
                                .arg(made[i], committed[i])));
    QCOMPARE(made.size(), committed.size());
}

void TestRussianModel::symbolsAgreeWithTheGenerator() {
    const std::string path = (dir_.path() + QStringLiteral("/symbols")).toStdString();
    Generate({QStringLiteral("--symbols"), QString::fromStdString(path)});
    const std::string symbols = fixture::Read(path);
    QCOMPARE(symbols.size(), std::size_t(0x10000));
    for (char32_t c = 0; c < 0x10000; ++c)
        QVERIFY2(russian_model::SymbolOf(c) == static_cast<unsigned char>(symbols[c]),
                 qPrintable(QStringLiteral("U+%1").arg(unsigned(c), 4, 16, QChar(u'0'))));
}

void TestRussianModel::score_data() {
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("mojibake");
    QTest::newRow("KOI8-R read as Windows-1251") << QStringLiteral("Привет, как дела?") << QStringLiteral("рТЙЧЕФ, ЛБЛ ДЕМБ?");
    QTest::newRow("UTF-8 read as Windows-1251") << QStringLiteral("Привет") << QStringLiteral("РџСЂРёРІРµС‚");
    QTest::newRow("case swapped inside words") << QStringLiteral("Москва") << QStringLiteral("мОСКВА");
    QTest::newRow("CP866 box drawing amid letters") << QStringLiteral("Отчёт") << QStringLiteral("╬ЄўЄЄ");
    QTest::newRow("a frame run against letters in turn") << QStringLiteral("║ Итого ║") << QStringLiteral("║╦╣╬╫╪║");
}

void TestRussianModel::score() {
    QFETCH(QString, russian);
    QFETCH(QString, mojibake);
    QVERIFY2(RussianScore(russian) > RussianScore(mojibake),
             qPrintable(QStringLiteral("%1 vs %2").arg(RussianScore(russian)).arg(RussianScore(mojibake))));
    QCOMPARE(RussianScore(QString()), 0.0);
}

// The pair table the build writes holds, for every byte pair in each
// single-byte encoding, what the model says of the two characters.
void TestRussianModel::pairTableAgreesWithTheModel() {
    for (int k = 0; k < 4; ++k) {
        const SingleByteTable& high = *kEncodings[std::size_t(k)].high;
        const auto character = [&](int b) { return char32_t(b < 0x80 ? b : high[std::size_t(b - 0x80)]); };
        for (int first = 0; first < 256; ++first)
            for (int second = 0; second < 256; ++second) {
                const unsigned lane = (kPairLanes[first << 8 | second] >> (8 * k)) & 0xFF;
                if (lane != russian_model::PairCost(character(first), character(second)))
                    QFAIL(qPrintable(QStringLiteral("%1: %2 %3").arg(k).arg(first, 2, 16).arg(second, 2, 16)));
            }
    }
}

QTEST_GUILESS_MAIN(TestRussianModel)
#include "test_russian_model.moc"
