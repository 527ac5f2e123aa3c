/*
 * Checks MatchesWildcard with a table in which each row holds a mask, a name and whether the mask
 * must match the whole name. matches_data fills the table and matches runs once per row, so a new
 * case needs only a new row. No files are touched.
 */
#include "files/search/wildcard.h"

#include <QTest>

using talver::MatchesWildcard;

class TestWildcard : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
};

void TestWildcard::matches_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");

    QTest::newRow("literal equal") << "a.txt" << "a.txt" << true;
    QTest::newRow("literal is the whole name, not a prefix") << "a.txt" << "a.txt.bak" << false;
    QTest::newRow("literal is the whole name, not a suffix") << "a.txt" << "xa.txt" << false;
    QTest::newRow("star suffix") << "*.txt" << "notes.txt" << true;
    QTest::newRow("star suffix needs the suffix at the end") << "*.txt" << "notes.txt.gz" << false;
    QTest::newRow("star matches nothing") << "*.txt" << ".txt" << true;
    QTest::newRow("star alone") << "*" << "anything at all" << true;
    // Taking the first ".txt" leaves another ".txt" over, so the star must give up that match and
    // take "a.txt".
    QTest::newRow("star before a repeated suffix backtracks") << "*.txt" << "a.txt.txt" << true;
    QTest::newRow("two stars") << "*2024*.log" << "app-2024-05.log" << true;
    QTest::newRow("two stars, second part missing") << "*2024*.log" << "app-2023-05.log" << false;
    QTest::newRow("stars run together") << "a**b" << "ab" << true;
    // The star must grow to "aa": starting "aab" at the first or second letter meets an "a" where
    // "b" is needed.
    QTest::newRow("star needing a late backtrack") << "*aab" << "aaaab" << true;
    QTest::newRow("question mark is one character") << "a?.txt" << "a1.txt" << true;
    QTest::newRow("question mark is not zero characters") << "a?.txt" << "a.txt" << false;
    QTest::newRow("question mark is not two characters") << "a?.txt" << "a12.txt" << false;
    QTest::newRow("question mark is one Cyrillic letter") << "?.txt" << "ж.txt" << true;
    // QString stores this character as two UTF-16 units, and the question mark must take both.
    QTest::newRow("question mark is one character outside the BMP") << "?.txt" << QString::fromUtf8("\xF0\x9F\x98\x80.txt")
                                                                     << true;
    QTest::newRow("empty mask matches nothing") << "" << "a.txt" << false;
    QTest::newRow("dots are literal") << "a.b" << "axb" << false;
    // A final ".*" may match nothing at all, dot included, but as the READMEX row shows, it does
    // not stand for other text.
    QTest::newRow("dot star also matches no extension") << "README.*" << "README" << true;
    QTest::newRow("dot star with an extension") << "README.*" << "README.md" << true;
    QTest::newRow("dot star does not drop other characters") << "README.*" << "READMEX" << false;
    QTest::newRow("star dot star matches a name without a dot") << "*.*" << "Makefile" << true;
    QTest::newRow("Latin case ignored in the name") << "*.txt" << "NOTES.TXT" << true;
    QTest::newRow("Latin case ignored in the mask") << "NOTES.*" << "notes.txt" << true;
    QTest::newRow("Cyrillic case ignored") << "отчёт*" << "ОТЧЁТ.txt" << true;
    QTest::newRow("Cyrillic ё is not е") << "отчет*" << "ОТЧЁТ.txt" << false;
    // The mask begins with a Cyrillic letter and the name with a Latin one; they look alike but
    // are different characters.
    QTest::newRow("Cyrillic mask against Latin look-alikes") << "а.txt" << "a.txt" << false;
}

void TestWildcard::matches() {
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(MatchesWildcard(mask, name), expected);
}

QTEST_GUILESS_MAIN(TestWildcard)
#include "test_wildcard.moc"
