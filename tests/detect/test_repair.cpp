// The repair ranker: each classic mistake made as the text tab would show it
// (the correct text's bytes, by glibc's iconv, read in the wrong encoding),
// text that is fine left as it is, and results that lose characters never
// above ones that do not.

#include "encoding/encodings.h"
#include "encoding/repair.h"
#include "support/iconv_oracle.h"

#include <QStringList>
#include <QTest>

#include <string>

using namespace talver;

namespace {

constexpr int kWindows1251 = 0, kCp866 = 1, kKoi8R = 2, kIso8859_5 = 3, kUtf8 = 4;

const char* Iconv(int index) { return oracle::IconvName(kEncodings[std::size_t(index)]); }

// The text written in `written` and shown as `shown`.
QString Misread(const QString& text, int written, int shown) {
    const oracle::IconvResult bytes = oracle::Convert("UTF-8", Iconv(written), text.toStdString());
    if (!bytes.ok)
        return QStringLiteral("<cannot be written>");
    const oracle::IconvResult back = oracle::Convert(Iconv(shown), "UTF-8", bytes.bytes);
    return back.ok ? QString::fromStdString(back.bytes) : QStringLiteral("<cannot be shown>");
}

// The same for UTF-8 shown as Windows-1251 where Windows-1251's byte 0x98,
// which it has no character for, is shown as `lost`.
QString MisreadLosing(const QString& text, QChar lost) {
    const QByteArray bytes = text.toUtf8();
    QStringList pieces;
    for (const QByteArray& piece : bytes.split('\x98'))
        pieces << QString::fromStdString(oracle::Convert("CP1251", "UTF-8", piece.toStdString()).bytes);
    return pieces.join(lost);
}

using Steps = std::vector<RepairStep>;

}  // namespace

Q_DECLARE_METATYPE(Steps)

class TestRepair : public QObject {
    Q_OBJECT
private slots:
    void classicMistakes_data();
    void classicMistakes();
    void fineTextStays_data();
    void fineTextStays();
    void losingComesLast();
    void longText();
    void preview();
};

void TestRepair::classicMistakes_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("expected");
    const QString text = QStringLiteral("Тальвер переводит русский текст из одной кодировки в другую.");
    QTest::newRow("UTF-8 shown as Windows-1251") << Misread(text, kUtf8, kWindows1251) << Steps{{kUtf8, kWindows1251}}
                                                 << text;
    QTest::newRow("Windows-1251 shown as KOI8-R")
        << Misread(text, kWindows1251, kKoi8R) << Steps{{kWindows1251, kKoi8R}} << text;
    QTest::newRow("KOI8-R shown as Windows-1251")
        << Misread(text, kKoi8R, kWindows1251) << Steps{{kKoi8R, kWindows1251}} << text;
    QTest::newRow("CP866 shown as Windows-1251")
        << Misread(text, kCp866, kWindows1251) << Steps{{kCp866, kWindows1251}} << text;
    QTest::newRow("ISO-8859-5 shown as Windows-1251")
        << Misread(text, kIso8859_5, kWindows1251) << Steps{{kIso8859_5, kWindows1251}} << text;
    QTest::newRow("UTF-8 encoded twice through Windows-1251")
        << Misread(Misread(text, kUtf8, kWindows1251), kUtf8, kWindows1251)
        << Steps{{kUtf8, kWindows1251}, {kUtf8, kWindows1251}} << text;
    // The examples of the bug report, as users saw them.
    QTest::newRow("\"оПХБЕР\" needs Windows-1251 to KOI8-R") << QStringLiteral("оПХБЕР")
                                                           << Steps{{kWindows1251, kKoi8R}} << QStringLiteral("Привет");
    QTest::newRow("\"ъДТБЧУФЧХКФЕ\" is KOI8-R read as Windows-1251")
        << QStringLiteral("ъДТБЧУФЧХКФЕ") << Steps{{kKoi8R, kWindows1251}} << QStringLiteral("Здравствуйте");
    QTest::newRow("\"вЂ” РўС‹\" is UTF-8 encoded twice")
        << Misread(Misread(QStringLiteral("— Ты где?"), kUtf8, kWindows1251), kUtf8, kWindows1251)
        << Steps{{kUtf8, kWindows1251}, {kUtf8, kWindows1251}} << QStringLiteral("— Ты где?");
    // Each "И" is D0 98 in UTF-8, and Windows-1251 has no character for 98.
    const QString names = QStringLiteral("Иван Иванович сказал, что Илья придёт.");
    QTest::newRow("UTF-8 shown as Windows-1251, each И lost to U+FFFD")
        << MisreadLosing(names, QChar(0xFFFD)) << Steps{{kUtf8, kWindows1251}} << names;
    QTest::newRow("UTF-8 shown as Windows-1251, each И with U+0098")
        << MisreadLosing(names, QChar(0x98)) << Steps{{kUtf8, kWindows1251}} << names;
    QTest::newRow("twenty characters with U+FFFD") << MisreadLosing(QStringLiteral("Иди сюда, Ира, скорей"), QChar(0xFFFD))
                                             << Steps{{kUtf8, kWindows1251}} << QStringLiteral("Иди сюда, Ира, скорей");
    // The mark is no character of the text, so its '?' is no loss.
    QTest::newRow("UTF-8 with a byte order mark shown as Windows-1251")
        << QStringLiteral("п»їР¤Р°Р№Р» СЃРѕС…СЂР°РЅС‘РЅ") << Steps{{kUtf8, kWindows1251}}
        << QStringLiteral("?Файл сохранён");
}

void TestRepair::classicMistakes() {
    QFETCH(QString, shown);
    QFETCH(Steps, steps);
    QFETCH(QString, expected);
    const std::vector<RepairCandidate> ranked = RankRepairs(shown);
    QCOMPARE(ranked.size(), std::size_t(3));
    const RepairCandidate& best = ranked[0];
    QCOMPARE(ApplyRepair(shown, best.steps), expected);
    QVERIFY(best.steps == steps);
    QCOMPARE(best.lost, 0);
    QVERIFY(!best.identity);
    QCOMPARE(best.preview, expected);
    for (const RepairCandidate& c : ranked)
        QCOMPARE(ApplyRepair(shown, c.steps).isEmpty(), false);
    QVERIFY(ranked[1].score <= best.score);
    // The right reading is sure; the others say they are not, and no
    // identity of mojibake says it reads.
    QVERIFY2(best.confidence > 0.99, qPrintable(QString::number(best.confidence)));
    for (std::size_t i = 1; i < ranked.size(); ++i) {
        QVERIFY(ranked[i].confidence < 0.01);
        QVERIFY(!ranked[i].reads);
    }
}

// Text that reads well says so: the identity first.  Capitals, which the
// KOI8-R and Windows-1251 mix-up turns to small letters, stay capitals.
void TestRepair::fineTextStays_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");  // as Russian
    QTest::newRow("a sentence") << QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.") << true;
    QTest::newRow("capitals only") << QStringLiteral("ВНИМАНИЕ! ФАЙЛ НЕ НАЙДЕН") << true;
    QTest::newRow("one short word") << QStringLiteral("Да") << true;
    QTest::newRow("Latin and digits") << QStringLiteral("cmake --build build -j 6") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("lines with quotes and a dash") << QStringLiteral("Он сказал: «Готово» — и ушёл.\r\nКонец.") << true;
}

void TestRepair::fineTextStays() {
    QFETCH(QString, text);
    QFETCH(bool, reads);
    const std::vector<RepairCandidate> ranked = RankRepairs(text);
    QVERIFY(!ranked.empty());
    QVERIFY(ranked[0].identity);
    QCOMPARE(ranked[0].reads, reads);
    QVERIFY(ranked[0].steps == (Steps{{kWindows1251, kWindows1251}}));
    QCOMPARE(ApplyRepair(text, ranked[0].steps), text);
    QCOMPARE(ranked[0].lost, 0);
}

// "рТЙЧЕФ" with a euro sign: KOI8-R -> Windows-1251 reads perfectly but
// loses the sign (KOI8-R has none), so the candidates that keep every
// character come first, the identity among them, and the loss is counted.
void TestRepair::losingComesLast() {
    const QString shown = QStringLiteral("рТЙЧЕФ, ЛБЛ ДЕМБ? рТЙЫМЙ 100 €");
    const std::vector<RepairCandidate> all = RankRepairs(shown, 1000);
    QVERIFY(all.size() > 50);
    bool identitySeen = false, repairSeen = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0)
            QVERIFY2(all[i - 1].lost <= all[i].lost, qPrintable(all[i].preview));
        identitySeen |= all[i].identity;
        if (all[i].steps == Steps{{kKoi8R, kWindows1251}}) {
            repairSeen = true;
            QCOMPARE(all[i].preview, QStringLiteral("Привет, как дела? Пришли 100 ?"));
            QCOMPARE(all[i].lost, 1);
        }
    }
    QVERIFY(identitySeen);
    QVERIFY(repairSeen);
    QCOMPARE(all[0].lost, 0);
    QVERIFY(all[0].identity);
    QVERIFY(!RankRepairs(shown)[0].lossy());
}

// A text longer than the sample is ranked on its start, and a loss that
// only its end shows still puts the losing candidate behind the others.
void TestRepair::longText() {
    const QString line = QStringLiteral("Русский текст в кодировке KOI8-R, прочитанный как Windows-1251.\r\n");
    QString text;
    while (text.size() < 3 * kRepairSampleLength)
        text += line;
    const QString shown = Misread(text, kKoi8R, kWindows1251);
    std::vector<RepairCandidate> ranked = RankRepairs(shown);
    QVERIFY(ranked[0].steps == (Steps{{kKoi8R, kWindows1251}}));
    QCOMPARE(ApplyRepair(shown, ranked[0].steps), text);

    const QString tail = shown + QStringLiteral("€");
    ranked = RankRepairs(tail);
    QCOMPARE(ranked.size(), std::size_t(3));
    for (const RepairCandidate& c : ranked)
        QVERIFY2(!c.lossy() && !(c.steps == Steps{{kKoi8R, kWindows1251}}), qPrintable(c.preview));
}

void TestRepair::preview() {
    const QString shown = Misread(QStringLiteral("\r\n   \r\nПервая строка\r\nВторая строка"), kUtf8, kWindows1251);
    QCOMPARE(RankRepairs(shown)[0].preview, QStringLiteral("Первая строка"));
    QString wide;
    while (wide.size() < 200)
        wide += QStringLiteral("слово ");
    const RepairCandidate best = RankRepairs(Misread(wide, kKoi8R, kWindows1251))[0];
    QCOMPARE(best.preview.size(), kRepairPreviewLength);
    QVERIFY(wide.startsWith(best.preview));
}

QTEST_GUILESS_MAIN(TestRepair)
#include "test_repair.moc"
