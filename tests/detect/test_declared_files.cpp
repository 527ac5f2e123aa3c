// Files that declare their encoding, through the batch: the declaration is
// rewritten to the target in the same pass and the report says so, or kept
// when told; a file without one is re-encoded exactly as iconv does it; a
// declaration that the bytes contradict is shown on the entry and stops the
// file in the guard unless forced; a refusal after a rewritten declaration
// names the byte where the file has it.

#include "files/detect/file_detection.h"
#include "journal/journal_fixture.h"

#include "files/batch/batch_report.h"

#include <QRegularExpression>
#include <QTest>

using namespace talver;
using namespace journal_fixture;

Q_DECLARE_METATYPE(talver::GuardVerdict)

namespace {

constexpr int kCp1251 = 0, kKoi8 = 2, kUtf8 = 4;

const char* IconvOf(int encoding) { return oracle::IconvName(kEncodings[std::size_t(encoding)]); }

}  // namespace

class TestDeclaredFiles : public QObject, private TestFolders {
    Q_OBJECT
private slots:
    void init() { QVERIFY(OpenFolders()); }
    void cleanup() { CloseFolders(); }
    void batch_data();
    void batch();
    void entryShowsADisagreement();
    void refusalAfterARewrite();
};

void TestDeclaredFiles::batch_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");       // UTF-8, written in `written`
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("source");         // as asked, or kDetectedSource
    QTest::addColumn<bool>("declarations");  // --declarations=update
    QTest::addColumn<bool>("force");
    QTest::addColumn<GuardVerdict>("verdict");
    QTest::addColumn<QString>("after");      // the text the file holds after, in UTF-8; "" when left
    QTest::addColumn<QString>("report");     // what the outcome's line says after the file's name

    const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"%1\"><title>Привет</title>"
                                        "</head><body><p>Съешь же ещё этих мягких французских булок.</p></body></html>\n");
    QTest::newRow("HTML from Windows-1251 by -f auto: the meta follows")
        << "page.html" << page.arg("windows-1251") << kCp1251 << kDetectedSource << true << false
        << GuardVerdict::Fits << page.arg("utf-8")
        << "перекодирован из Windows-1251 в UTF-8, N → N байт; объявление кодировки исправлено: windows-1251 "
           "→ utf-8";
    QTest::newRow("the same kept as it was when told so")
        << "page.html" << page.arg("windows-1251") << kCp1251 << kDetectedSource << false << false
        << GuardVerdict::Fits << page.arg("windows-1251") << "перекодирован из Windows-1251 в UTF-8, N → N байт";
    const QString feed = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<rss><channel><title>Новости "
                                        "недели, и все они хорошие</title></channel></rss>\n");
    QTest::newRow("XML from KOI8-R named as the source")
        << "news.rss" << feed.arg("KOI8-R") << kKoi8 << kKoi8 << true << false << GuardVerdict::Fits
        << feed.arg("UTF-8")
        << "перекодирован из KOI8-R в UTF-8, N → N байт; объявление кодировки исправлено: KOI8-R → UTF-8";
    const QString script = QStringLiteral("#!/usr/bin/python3\n# -*- coding: %1 -*-\nprint(\"Съешь же ещё этих "
                                          "мягких французских булок\")\n");
    QTest::newRow("Python cookie") << "tool.py" << script.arg("cp1251") << kCp1251 << kDetectedSource << true
                                   << false << GuardVerdict::Fits << script.arg("utf-8")
                                   << "перекодирован из Windows-1251 в UTF-8, N → N байт; объявление "
                                      "кодировки исправлено: cp1251 → utf-8";
    const QString plain = QStringLiteral("В письме было написано charset=koi8-r, но это просто слова.\n");
    QTest::newRow("a text without a declaration, exactly as before")
        << "notes.txt" << plain << kCp1251 << kCp1251 << true << false << GuardVerdict::Fits << plain
        << "перекодирован из Windows-1251 в UTF-8, N → N байт";
    QTest::newRow("a declaration the bytes contradict stops the file")
        << "page.html" << page.arg("koi8-r") << kCp1251 << kDetectedSource << true << false
        << GuardVerdict::DeclaresOther << ""
        << "пропущен: объявлена KOI8-R, а похоже на Windows-1251 (уверенность 100 %)";
    QTest::newRow("forced, it is re-encoded from what the bytes are, the declaration too")
        << "page.html" << page.arg("koi8-r") << kCp1251 << kDetectedSource << true << true
        << GuardVerdict::DeclaresOther << page.arg("utf-8")
        << "перекодирован из Windows-1251 в UTF-8, N → N байт; объявление кодировки исправлено: koi8-r → utf-8";
}

void TestDeclaredFiles::batch() {
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(int, written);
    QFETCH(int, source);
    QFETCH(bool, declarations);
    QFETCH(bool, force);
    QFETCH(GuardVerdict, verdict);
    QFETCH(QString, after);
    QFETCH(QString, report);
    const std::string bytes = In(IconvOf(written), text.toStdString());
    const fs::path path = file(fileName.toStdString(), bytes);
    QCOMPARE(GuardFile(path, source, kUtf8).verdict, verdict);
    BatchSettings settings;
    settings.source = source;
    settings.target = kUtf8;
    settings.force = force;
    settings.declarations = declarations;
    const std::vector<FileOutcome> outcomes = RunBatch({path}, settings);
    QCOMPARE(outcomes.size(), std::size_t(1));
    // The sizes are the file's own; the rest is what is checked here.
    static const QRegularExpression sizes(QStringLiteral("\\d+ → \\d+ байт[а-я]*"));
    QCOMPARE(OutcomeText(outcomes[0]).replace(sizes, QStringLiteral("N → N байт")), report);
    QCOMPARE(QString::fromStdString(fixture::Read(path)), after.isEmpty() ? QString::fromStdString(bytes) : after);
}

// The list entry says what the file declares against what its bytes are.
void TestDeclaredFiles::entryShowsADisagreement() {
    const fs::path path = file("page.htm", In("CP1251", "<html><head><meta http-equiv=\"Content-Type\" "
                                                        "content=\"text/html; charset=koi8-r\"></head><body>Съешь "
                                                        "же ещё этих мягких французских булок.</body></html>"));
    QCOMPARE(DetectionText(DetectFile(path)),
             QStringLiteral("Объявлена KOI8-R, а похоже на Windows-1251 (уверенность 100 %)"));
    const fs::path right = file("right.htm", In("CP1251", "<html><head><meta charset=\"windows-1251\"></head>"
                                                          "<body>Съешь же ещё этих мягких булок.</body></html>"));
    QCOMPARE(DetectionText(DetectFile(right)), QStringLiteral("Похоже на Windows-1251 (уверенность 100 %)"));
}

// "windows-1251" became "utf-8", seven bytes shorter: the character KOI8-R
// cannot carry is named where it stands in the file.
void TestDeclaredFiles::refusalAfterARewrite() {
    const std::string head = "<html><head><meta charset=\"windows-1251\"></head><body>";
    const std::string bytes = In("CP1251", head + "Съешь же ещё этих мягких булок, № 5.</body></html>");
    const fs::path path = file("page.html", bytes);
    BatchSettings settings;
    settings.source = kCp1251;
    settings.target = kKoi8;
    const std::vector<FileOutcome> outcomes = RunBatch({path}, settings);
    QCOMPARE(outcomes.size(), std::size_t(1));
    QCOMPARE(outcomes[0].fate, FileFate::Failed);
    const std::size_t column = bytes.find('\xB9') + 1;
    QVERIFY2(outcomes[0].reason.contains(QStringLiteral("строка 1, столбец %1,").arg(column)),
             qPrintable(outcomes[0].reason));
    QCOMPARE(fixture::Read(path), bytes);
}

QTEST_GUILESS_MAIN(TestDeclaredFiles)
#include "test_declared_files.moc"
