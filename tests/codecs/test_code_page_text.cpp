/*
 * Checks text-to-text conversion, in which a string stands for bytes by way of Windows-1251: its
 * characters are taken as that encoding's bytes, read in the source code page, written in the
 * target one and shown as Windows-1251 characters again. The data rows all go through one composed
 * call, decoding inside and encoding outside. The table of encodings is checked on its own, for
 * its order, its code pages and its range.
 */
#include "encoding/code_page_text.h"
#include "encoding/encoding_table.h"
#include "encoding/error.h"

#include <QTest>

using namespace talver;

class TestCodePageText : public QObject {
    Q_OBJECT
private slots:
    void encodingTable();
    void conversion_data();
    void conversion();
};

void TestCodePageText::encodingTable() {
    const EncodingTable table;
    const QStringList names = {"Windows-1251", "CP866", "KOI8-R", "ISO-8859-5", "UTF-8"};
    const int pages[] = {1251, 866, 20866, 28595, 65001};
    for (int i = 0; i < kEncodingCount; ++i) {
        QCOMPARE(table.Name(i), names[i]);
        QCOMPARE(table.CodePage(i), pages[i]);
    }
    // The valid indexes are 0 to 4, so these are the nearest values outside; both accessors must
    // throw rather than clamp.
    for (int bad : {-1, 5}) {
        QVERIFY_THROWS_EXCEPTION(Error, table.Name(bad));
        QVERIFY_THROWS_EXCEPTION(Error, table.CodePage(bad));
    }
}

void TestCodePageText::conversion_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Привет as KOI8-R bytes") << "Привет" << 1251 << 20866 << "рТЙЧЕФ";
    QTest::newRow("KOI8-R mojibake repaired") << "рТЙЧЕФ" << 20866 << 1251 << "Привет";
    QTest::newRow("Привет as UTF-8 bytes") << "Привет" << 1251 << 65001 << "РџСЂРёРІРµС‚";
    QTest::newRow("Windows-1251 to itself") << "Привет" << 1251 << 1251 << "Привет";
    QTest::newRow("empty text") << "" << 1251 << 20866 << "";
    QTest::newRow("start-up text with its line break")
        << "Привет мир!!!\r\n" << 1251 << 1251 << "Привет мир!!!\r\n";
    // A code page outside the table gives an empty string, not an exception, whether it is the
    // source or the target.
    QTest::newRow("unknown source code page") << "Привет" << 437 << 1251 << "";
    QTest::newRow("unknown target code page") << "Привет" << 1251 << 1252 << "";
    QTest::newRow("conversion stops at U+0000") << QString::fromUtf8("При\0вет", 13) << 1251 << 1251 << "При";
    QTest::newRow("not in Windows-1251 becomes ?") << "日本" << 1251 << 1251 << "??";
    QTest::newRow("ASCII through UTF-8") << "abc 1" << 1251 << 65001 << "abc 1";
    // я is D1 8F in UTF-8, and Windows-1251 shows those two bytes as С and Џ.
    QTest::newRow("Cyrillic takes two characters in UTF-8, ASCII one") << "яz" << 1251 << 65001 << "СЏz";
    QTest::newRow("line break kept through UTF-8") << "а\r\nб" << 1251 << 65001 << "Р°\r\nР±";
    QTest::newRow("UTF-8 mojibake repaired") << "РџСЂРёРІРµС‚" << 65001 << 1251 << "Привет";
    // Р is byte D0 in Windows-1251, a UTF-8 lead with nothing after it, so there is no character
    // to write and ? takes its place.
    QTest::newRow("truncated UTF-8 becomes ?") << "Р" << 65001 << 1251 << "?";
    QTest::newRow("Привет as CP866 bytes") << "Привет" << 1251 << 866 << "ЏаЁўҐв";
    QTest::newRow("CP866 mojibake repaired") << "ЏаЁўҐв" << 866 << 1251 << "Привет";
    QTest::newRow("Привет as ISO-8859-5 bytes") << "Привет" << 1251 << 28595 << "їаШТХв";
    QTest::newRow("KOI8-R has no №") << "№ 5" << 1251 << 20866 << "? 5";
}

void TestCodePageText::conversion() {
    QFETCH(QString, text);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QString, expected);
    QCOMPARE(EncodeToCodePage(DecodeFromCodePage(text, source), target), expected);
}

QTEST_GUILESS_MAIN(TestCodePageText)
#include "test_code_page_text.moc"
