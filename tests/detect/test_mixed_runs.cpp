// Files of lines in different encodings: the runs found line by line, their
// lines and encodings as the entry says them, runs too short to be sure of
// left alone, and text in one encoding never split (fortunes-ru, which the
// model was not built from, in each of the five).

#include "encoding/detection_text.h"
#include "encoding/detector.h"
#include "encoding/mixed_runs.h"
#include "support/iconv_oracle.h"
#include "support/temp_files.h"

#include <QDir>
#include <QTest>

using namespace talver;

namespace {

constexpr int kWindows1251 = 0, kCp866 = 1, kKoi8R = 2, kUtf8 = 4;

std::string In(int index, const std::string& utf8) {
    const oracle::IconvResult r = oracle::Convert("UTF-8", oracle::IconvName(kEncodings[std::size_t(index)]), utf8);
    return r.ok ? r.bytes : std::string();
}

const char* const kLines[] = {
    "2024-03-01 10:00:01 Служба запущена, ждём подключений.\n",
    "2024-03-01 10:00:05 Подключился клиент с адреса 10.0.0.7.\n",
    "2024-03-01 10:01:12 Получен запрос на выгрузку отчёта.\n",
    "2024-03-01 10:01:13 Отчёт собран и отправлен клиенту.\n",
    "2024-03-01 10:02:40 Клиент отключился без ошибок.\n",
    "2024-03-01 10:03:00 Проверка свободного места на диске.\n",
};

// `count` lines of the log from line `from` on, in `encoding`.
std::string Log(int encoding, int from, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += In(encoding, kLines[(from + i) % std::size(kLines)]);
    return text;
}

}  // namespace

class TestMixedRuns : public QObject {
    Q_OBJECT
private slots:
    void runs_data();
    void runs();
    void oneEncodingIsNeverSplit();
};

void TestMixedRuns::runs_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("described");  // "" for no runs
    const auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
    QTest::newRow("a log of Windows-1251 and UTF-8 lines in runs")
        << bytes(Log(kWindows1251, 0, 5) + Log(kUtf8, 5, 4) + Log(kWindows1251, 3, 6))
        << "смешанный файл: строки 1–5 Windows-1251, 6–9 UTF-8, 10–15 Windows-1251";
    QTest::newRow("a CP866 block inside KOI8-R")
        << bytes(Log(kKoi8R, 0, 6) + Log(kCp866, 1, 4) + Log(kKoi8R, 2, 6))
        << "смешанный файл: строки 1–6 KOI8-R, 7–10 CP866, 11–16 KOI8-R";
    QTest::newRow("ASCII lines go with the run they stand in")
        << bytes(Log(kUtf8, 0, 3) + "---\n\n" + Log(kWindows1251, 1, 4))
        << "смешанный файл: строки 1–5 UTF-8, 6–9 Windows-1251";
    QTest::newRow("one line of another encoding is too short to be sure of")
        << bytes(Log(kWindows1251, 0, 6) + Log(kUtf8, 0, 1) + Log(kWindows1251, 2, 6)) << "";
    QTest::newRow("one encoding: no runs") << bytes(Log(kKoi8R, 0, 12)) << "";
}

void TestMixedRuns::runs() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, described);
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    const std::vector<EncodingRun> runs = FindMixedRuns(text);
    QCOMPARE(runs.empty() ? QString() : DescribeRuns(runs), described);
    if (runs.empty())
        return;
    // The runs cover the text, line for line, and the detection sends such
    // a text to look for them.
    QCOMPARE(runs.front().begin, std::size_t(0));
    QCOMPARE(runs.back().end, text.size());
    for (std::size_t i = 1; i < runs.size(); ++i) {
        QCOMPARE(runs[i].begin, runs[i - 1].end);
        QCOMPARE(runs[i].firstLine, runs[i - 1].lastLine + 1);
        QCOMPARE(text[runs[i].begin - 1], '\n');
    }
    const Detection d = Detect(text);
    QVERIFY2(MayBeMixed(d), qPrintable(QStringLiteral("%1 %2 %3").arg(int(d.kind)).arg(d.letterCost).arg(d.damaged)));
}

// Quotations of fortunes-ru put together into texts of a few KiB, each in
// each encoding: not one is split.
void TestMixedRuns::oneEncodingIsNeverSplit() {
    const QDir dir(QStringLiteral("/usr/share/games/fortunes/ru"));
    QStringList texts;
    QString text;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QStringLiteral(".dat")))
            continue;
        for (const QString& q : QString::fromStdString(fixture::Read(dir.filePath(name).toStdString()))
                                    .split(QStringLiteral("\n%\n"), Qt::SkipEmptyParts)) {
            text += q + QLatin1Char('\n');
            if (text.size() > 3000) {
                texts << text;
                text.clear();
            }
        }
    }
    QVERIFY2(texts.size() > 100, "fortunes-ru is not installed (tools/deps.sh test)");
    int tried = 0;
    for (const QString& t : texts)
        for (int encoding = 0; encoding < kEncodingCount; ++encoding) {
            const std::string bytes = In(encoding, t.toStdString());
            if (bytes.empty())
                continue;
            ++tried;
            const std::vector<EncodingRun> runs = FindMixedRuns(bytes);
            QVERIFY2(runs.empty(), qPrintable(DescribeRuns(runs) + QStringLiteral(" in ") + t.left(200)));
        }
    qInfo("%d texts in one encoding", tried);
}

QTEST_GUILESS_MAIN(TestMixedRuns)
#include "test_mixed_runs.moc"
