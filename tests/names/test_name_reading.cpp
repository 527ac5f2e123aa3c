// Names read alone and as a folder's names, and the plan made of them.

#include "encoding/codec.h"
#include "files/names/batch_names.h"
#include "files/names/name_plan.h"
#include "files/names/name_reading.h"

#include <QTest>

#include <string>
#include <vector>

using namespace talver;

namespace {

// Indexes into kEncodings, also used as the source and target numbers that ReadNames() and
// PlanNames() take. They have to stay in step with the order of that table.
constexpr int kCp1251 = 0, kCp866 = 1, kKoi8r = 2, kIso = 3, kUtf8 = 4;

// The bytes a name has on disk when written in the given encoding. The text must be one the
// encoding can hold in full: encoding is strict, and a failure trips the assertion instead of
// giving a test a damaged name.
std::string In(int encoding, const QString& text) {
    QByteArray bytes;
    const bool ok = Encode(kEncodings[std::size_t(encoding)], text, bytes, ErrorPolicy::Strict).ok();
    Q_ASSERT(ok);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// UTF-8 bytes read as `wrong` and written again as UTF-8.
std::string Misread(const std::string& utf8, int wrong) {
    // Every byte of a multi-byte letter becomes a character of its own. О is D0 9E in UTF-8; read
    // as Windows-1251 that is Р and ћ, which take four bytes when written as UTF-8 again.
    QString seen;
    Decode(kEncodings[std::size_t(wrong)], utf8, seen, ErrorPolicy::Replace);
    return In(kUtf8, seen);
}

std::string Utf8(const QString& text) { return In(kUtf8, text); }

}  // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)

class NameReadingTest : public QObject {
    Q_OBJECT

private slots:
    // One name, or a folder of them, of one source: every name is read as
    // that source and gives the text it was made of.
    void readsFolder_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QStringList>("texts");
        const QStringList alone{QStringLiteral("Договор аренды квартиры.docx")};
        // Each of these alone is a few letters any two encodings read alike
        // often enough; the folder decides.
        const QStringList shortNames{QStringLiteral("Акт.pdf"),    QStringLiteral("Дом 2.jpg"),
                                     QStringLiteral("смета.xls"),  QStringLiteral("План"),
                                     QStringLiteral("Счёт 17.doc"), QStringLiteral("ключи")};
        // In the order of kCp1251 to kIso, because e serves both as the index of the label and as
        // the expected source.
        const char* names[] = {"Windows-1251", "CP866", "KOI8-R", "ISO-8859-5"};
        for (int e = 0; e < 4; ++e) {
            QTest::addRow("%s, a long name alone", names[e]) << e << alone;
            QTest::addRow("%s, a folder of short names", names[e]) << e << shortNames;
        }
        // KOI8-R keeps its capitals at E0 to FF, where Windows-1251 has its small letters, so
        // ПРИКАЗ would read there as ртйлбъ: all letters, but no word. Case alone must not tip the
        // choice to Windows-1251.
        QTest::addRow("KOI8-R, upper-case names") << kKoi8r
                                                  << QStringList{QStringLiteral("ОТЧЁТ.TXT"), QStringLiteral("ПРИКАЗ 12.DOC"),
                                                                 QStringLiteral("СПИСОК ГРУПП.XLS")};
    }
    void readsFolder() {
        QFETCH(int, source);
        QFETCH(QStringList, texts);
        std::vector<std::string> names;
        for (const QString& text : texts)
            names.push_back(In(source, text));
        // The -1 says that no source is given, so the encoding has to be worked out from the
        // names. They go in together, since the short ones are judged by the whole folder.
        const std::vector<NameReading> readings = ReadNames(names, -1);
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(readings[std::size_t(i)].kind, NameKind::Legacy);
            QCOMPARE(readings[std::size_t(i)].source, source);
            QCOMPARE(readings[std::size_t(i)].text, texts[i]);
            // The right answer is not enough: a reading with a confidence of 50 or less fails as
            // well.
            QVERIFY(readings[std::size_t(i)].confidence > 50);
        }
    }

    // A name copied into a folder from another disk keeps its own reading
    // when its letters are clear, while its short neighbours follow the folder.
    void nameFromElsewhere() {
        std::vector<std::string> names;
        // Five short names and one longer one, all in KOI8-R, set the folder's encoding; the
        // stranger in Windows-1251 is added last, so back() finds it.
        for (const char* text : {"Акт.pdf", "Дом 2.jpg", "смета.xls", "План", "ключи", "Приказ о назначении"})
            names.push_back(In(kKoi8r, QString::fromUtf8(text)));
        names.push_back(In(kCp1251, QStringLiteral("Расписание электричек на лето.txt")));
        const std::vector<NameReading> readings = ReadNames(names, -1);
        // Stops before the last name, which is checked separately below.
        for (std::size_t i = 0; i + 1 < names.size(); ++i)
            QCOMPARE(readings[i].source, kKoi8r);
        QCOMPARE(readings.back().source, kCp1251);
        QCOMPARE(readings.back().text, QStringLiteral("Расписание электричек на лето.txt"));
    }

    // Valid UTF-8 names: which are left as they are, which are UTF-8 read
    // wrongly and written again, and how deep.
    void readsUtf8_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<int>("kind");
        // A source of -1 marks a row where no encoding is expected, and readsUtf8() then leaves
        // the source unchecked. For a doubly encoded name it is the encoding the UTF-8 bytes were
        // wrongly read as.
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("layers");
        QTest::addColumn<QString>("text");
        const QString report = QStringLiteral("Отчёт за май.txt");
        QTest::newRow("Russian in UTF-8") << Utf8(report) << int(NameKind::Utf8) << -1 << 0 << report;
        // In Windows-1251 ё, Ё and № are B8, A8 and B9, all within the range of UTF-8 continuation
        // bytes, so they could pass for the ends of sequences. But "про" gives EF F0 EE, which is
        // not valid UTF-8, so the name as a whole is not doubly encoded.
        QTest::newRow("ё, Ё and № in UTF-8, which read as UTF-8 again in Windows-1251 only in pieces")
            << Utf8(QStringLiteral("Всё про Ёлку №5")) << int(NameKind::Utf8) << -1 << 0
            << QStringLiteral("Всё про Ёлку №5");
        // This row and the next four hold no Cyrillic at all. Their bytes are valid UTF-8 and must
        // be kept as they are, not explained as Russian in some older encoding.
        QTest::newRow("French in UTF-8") << Utf8(QStringLiteral("Café crème.txt")) << int(NameKind::Utf8) << -1 << 0
                                         << QStringLiteral("Café crème.txt");
        QTest::newRow("Chinese in UTF-8") << Utf8(QStringLiteral("中文文件.txt")) << int(NameKind::Utf8) << -1 << 0
                                          << QStringLiteral("中文文件.txt");
        QTest::newRow("Korean in UTF-8") << Utf8(QStringLiteral("한국어 문서.hwp")) << int(NameKind::Utf8) << -1 << 0
                                         << QStringLiteral("한국어 문서.hwp");
        QTest::newRow("Hindi in UTF-8") << Utf8(QStringLiteral("हिन्दी.txt")) << int(NameKind::Utf8) << -1 << 0
                                        << QStringLiteral("हिन्दी.txt");
        QTest::newRow("symbols in UTF-8") << Utf8(QStringLiteral("№5 → ★.txt")) << int(NameKind::Utf8) << -1 << 0
                                          << QStringLiteral("№5 → ★.txt");
        // Small letters from р on are lead bytes of UTF-8 in CP866: these
        // names are valid UTF-8 of symbols and CJK by chance.
        QTest::newRow("CP866 that is valid UTF-8 by chance") << In(kCp866, QStringLiteral("только.doc"))
                                                             << int(NameKind::Legacy) << kCp866 << 0
                                                             << QStringLiteral("только.doc");
        // In CP866 "способ" is E1 AF AE E1 AE A1, two complete three-byte sequences, just as
        // "только" above is E2 AE AB and EC AA AE. Being valid UTF-8 therefore cannot settle the
        // kind; what the letters spell has to count too.
        QTest::newRow("CP866 that is valid UTF-8 by chance, short") << In(kCp866, QStringLiteral("способ.pdf"))
                                                                    << int(NameKind::Legacy) << kCp866 << 0
                                                                    << QStringLiteral("способ.pdf");
        // Bytes below 80 mean the same in all the encodings used here, so there is no source to
        // find and nothing to convert.
        QTest::newRow("English") << std::string("readme.md") << int(NameKind::Ascii) << -1 << 0
                                 << QStringLiteral("readme.md");
        QTest::newRow("UTF-8 read as Windows-1251") << Misread(Utf8(report), kCp1251) << int(NameKind::DoubleEncoded)
                                                    << kCp1251 << 1 << report;
        // The same damage through another table: О, D0 9E, turns into ╨Ю here. The source must
        // tell the two cases apart, as undoing it with the wrong table would not give the text
        // back.
        QTest::newRow("UTF-8 read as CP866") << Misread(Utf8(report), kCp866) << int(NameKind::DoubleEncoded)
                                             << kCp866 << 1 << report;
        // Both passes have to be undone to reach the text. О grows from two bytes to four in the
        // first pass and to nine in the second, where one of the characters, ›, takes three bytes.
        QTest::newRow("UTF-8 read as Windows-1251 twice")
            << Misread(Misread(Utf8(report), kCp1251), kCp1251) << int(NameKind::DoubleEncoded) << kCp1251 << 2
            << report;
    }
    void readsUtf8() {
        QFETCH(std::string, name);
        QFETCH(int, kind);
        QFETCH(int, source);
        QFETCH(int, layers);
        QFETCH(QString, text);
        // Taken by value, because the vector that front() refers into is gone after this
        // statement.
        const NameReading reading = ReadNames({name}, -1).front();
        QCOMPARE(int(reading.kind), kind);
        if (source >= 0)
            QCOMPARE(reading.source, source);
        QCOMPARE(reading.layers, layers);
        QCOMPARE(reading.text, text);
    }

    // What the plan decides for each name of one folder, into UTF-8 unless
    // the row says otherwise.
    void plans_data() {
        QTest::addColumn<std::vector<std::string>>("names");
        // These go into the listing of existing names but get no plan, so fates and reasons have
        // no entry for them.
        QTest::addColumn<std::vector<std::string>>("others");  // entries of the folder not judged
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("fates");
        QTest::addColumn<QStringList>("reasons");  // a word each refusal's reason holds
        const std::string report = In(kCp1251, QStringLiteral("Отчёт.txt"));
        QTest::newRow("a legacy name and two that need nothing")
            << std::vector<std::string>{report, "readme.md", Utf8(QStringLiteral("Привет.txt"))}
            << std::vector<std::string>{} << kUtf8
            << QList<int>{int(NameFate::Renamed), int(NameFate::Unchanged), int(NameFate::Unchanged)}
            << QStringList{QString(), QString(), QString()};
        // The legacy name would become exactly the name of the other entry, so renaming it would
        // collide with that file.
        QTest::newRow("the new name is taken by a name already there")
            << std::vector<std::string>{report} << std::vector<std::string>{Utf8(QStringLiteral("Отчёт.txt"))}
            << kUtf8 << QList<int>{int(NameFate::Refused)} << QStringList{QStringLiteral("занято")};
        // One is plain Windows-1251 and the other doubly encoded UTF-8, yet both read as
        // Отчёт.txt. Both are refused, not only the second, so the outcome does not depend on
        // their order.
        QTest::newRow("two names that would become one")
            << std::vector<std::string>{report, Misread(Utf8(QStringLiteral("Отчёт.txt")), kCp1251)}
            << std::vector<std::string>{} << kUtf8 << QList<int>{int(NameFate::Refused), int(NameFate::Refused)}
            << QStringList{QStringLiteral("то же имя"), QStringLiteral("то же имя")};
        // 127 Cyrillic letters and a dot: 128 bytes in Windows-1251, 255 in
        // UTF-8, which fits; one letter more is 257 bytes.
        const QString fits = QString(127, QChar(0x0436)) + u'.';
        const QString grows = QString(128, QChar(0x0436)) + u'.';
        QTest::newRow("255 bytes in UTF-8 fit") << std::vector<std::string>{In(kCp1251, fits)}
                                                << std::vector<std::string>{} << kUtf8
                                                << QList<int>{int(NameFate::Renamed)} << QStringList{QString()};
        // The name is only 129 bytes as it stands; it is the length after conversion that counts
        // against the limit.
        QTest::newRow("past 255 bytes in UTF-8") << std::vector<std::string>{In(kCp1251, grows)}
                                                 << std::vector<std::string>{} << kUtf8
                                                 << QList<int>{int(NameFate::Refused)} << QStringList{QStringLiteral("255")};
        // KOI8-R has no ї. The name is refused whole, with no substitute letter put in, and the
        // reason names the target encoding.
        QTest::newRow("a letter the target lacks")
            << std::vector<std::string>{Utf8(QStringLiteral("Україна.txt"))} << std::vector<std::string>{} << kKoi8r
            << QList<int>{int(NameFate::Refused)} << QStringList{QStringLiteral("KOI8-R")};
        QTest::newRow("UTF-8 names to KOI8-R, English left")
            << std::vector<std::string>{Utf8(QStringLiteral("Привет.txt")), "notes.txt"} << std::vector<std::string>{}
            << kKoi8r << QList<int>{int(NameFate::Renamed), int(NameFate::Unchanged)}
            << QStringList{QString(), QString()};
    }
    void plans() {
        QFETCH(std::vector<std::string>, names);
        QFETCH(std::vector<std::string>, others);
        QFETCH(int, target);
        QFETCH(QList<int>, fates);
        QFETCH(QStringList, reasons);
        // PlanNames() is given the whole folder as existing names, the judged ones included, as a
        // real listing would have them.
        std::vector<std::string> existing = names;
        existing.insert(existing.end(), others.begin(), others.end());
        const std::vector<NamePlan> plans = PlanNames(names, existing, -1, target, 255);
        // Checked before the loop: QCOMPARE leaves the function when it fails, so the indexing
        // below stays within the row's lists.
        QCOMPARE(plans.size(), names.size());
        for (std::size_t i = 0; i < plans.size(); ++i) {
            QCOMPARE(int(plans[i].fate), fates[qsizetype(i)]);
            // Looks for a word, not the full sentence, so the wording around it can change without
            // breaking the row.
            QVERIFY2(plans[i].reason.contains(reasons[qsizetype(i)]), qPrintable(plans[i].reason));
            if (plans[i].fate == NameFate::Renamed) {
                QVERIFY(plans[i].newName.size() <= 255);
                // Encoding the text that was read must give the very bytes planned as the new
                // name; this ties the reading to the plan.
                QCOMPARE(In(target, plans[i].reading.text), plans[i].newName);
            }
        }
    }

    // With the source given, names are taken as it says; a name not in
    // UTF-8 when UTF-8 is the source cannot be re-encoded.
    void givenSource() {
        const std::string koi = In(kKoi8r, QStringLiteral("Письмо.eml"));
        // The bytes are KOI8-R but the caller says ISO-8859-5, and the caller wins: the given
        // source is not overruled by guessing. The text would be wrong letters, so it is not
        // compared.
        const NameReading taken = ReadNames({koi}, kIso).front();
        QCOMPARE(taken.kind, NameKind::Legacy);
        QCOMPARE(taken.source, kIso);
        // Письмо starts with F0 C9 in KOI8-R, and C9 cannot follow F0 in UTF-8, so with UTF-8 as
        // the given source there is no text to convert.
        const std::vector<NamePlan> plans = PlanNames({koi}, {koi}, kUtf8, kCp1251, 255);
        QCOMPARE(plans.front().fate, NameFate::Refused);
        QVERIFY(plans.front().reason.contains(QStringLiteral("UTF-8")));
    }

    // A batch's names: its files', then the folders between each searched
    // folder and them, deeper paths before the folders holding them.
    void batchOperands_data() {
        QTest::addColumn<std::vector<std::string>>("files");
        QTest::addColumn<std::vector<std::string>>("roots");
        QTest::addColumn<std::vector<std::string>>("operands");
        // The order matters for renaming: once /r/a had a new name, the path /r/a/z.txt would no
        // longer lead anywhere. At equal depth files precede folders, so /r/a/z.txt comes before
        // /r/a/b.
        QTest::newRow("folders below the root, not the root")
            << std::vector<std::string>{"/r/x.txt", "/r/a/b/y.txt", "/r/a/z.txt"} << std::vector<std::string>{"/r"}
            << std::vector<std::string>{"/r/a/b/y.txt", "/r/a/z.txt", "/r/a/b", "/r/x.txt", "/r/a"};
        // The slash must neither keep the root from matching nor bring the root itself into the
        // list.
        QTest::newRow("a root written with a slash after it")
            << std::vector<std::string>{"/r/a/x.txt"} << std::vector<std::string>{"/r/"}
            << std::vector<std::string>{"/r/a/x.txt", "/r/a"};
        // The first file lies under no searched folder, so /elsewhere and /elsewhere/deep are left
        // out.
        QTest::newRow("a file named directly brings its name alone")
            << std::vector<std::string>{"/elsewhere/deep/x.txt", "/r/a/y.txt"} << std::vector<std::string>{"/r"}
            << std::vector<std::string>{"/elsewhere/deep/x.txt", "/r/a/y.txt", "/r/a"};
        // A relative root has to be matched against absolute paths. The "/./" stays in the
        // operands, which shows that paths are handed on as found and not tidied.
        const std::string here = std::filesystem::current_path().native();
        QTest::newRow("the root \".\", as the search names what it finds")
            << std::vector<std::string>{here + "/./a/x.txt"} << std::vector<std::string>{"."}
            << std::vector<std::string>{here + "/./a/x.txt", here + "/./a"};
    }
    void batchOperands() {
        QFETCH(std::vector<std::string>, files);
        QFETCH(std::vector<std::string>, roots);
        QFETCH(std::vector<std::string>, operands);
        const std::vector<std::filesystem::path> filePaths(files.begin(), files.end());
        const std::vector<std::filesystem::path> rootPaths(roots.begin(), roots.end());
        // Compares the order as well as the contents.
        QCOMPARE(BatchNameOperands(filePaths, rootPaths), operands);
    }

    void bytesShown_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << Utf8(QStringLiteral("Дом")) << QStringLiteral("Дом");
        // The dot ends the last hex escape. A digit or a letter from a to f straight after it
        // would be read as part of the number.
        QTest::newRow("CP866 bytes") << std::string("\x84\xae\xac.txt") << QStringLiteral("\\x84\\xAE\\xAC.txt");
        // D0 94 and D0 BC are Д and м, but the single FF between them turns the whole name into
        // escapes, so text and bytes are never mixed from valid and invalid pieces.
        QTest::newRow("UTF-8 around a stray byte: no text") << std::string("\xd0\x94\xff\xd0\xbc")
                                                   << QStringLiteral("\\xD0\\x94\\xFF\\xD0\\xBC");
        // E3 AC A5 in the middle is a complete UTF-8 sequence, though the bytes are уме in CP866.
        // Decoding it alone would show a CJK character inside the escapes.
        QTest::newRow("CP866 bytes that hold valid UTF-8 in the middle")
            << std::string("\x84\xae\xaa\xe3\xac\xa5\xad") << QStringLiteral("\\x84\\xAE\\xAA\\xE3\\xAC\\xA5\\xAD");
        // The slash separates the names, so the stray bytes of the middle folder leave Д readable
        // on either side.
        QTest::newRow("a path: each name on its own")
            << std::string("\xd0\x94/\x84\xae/\xd0\x94") << QStringLiteral("Д/\\x84\\xAE/Д");
        // D0 opens a two-byte sequence that never gets its second byte. ASCII characters stay
        // plain even in an escaped name.
        QTest::newRow("a cut sequence at the end") << std::string("a\xd0") << QStringLiteral("a\\xD0");
    }
    void bytesShown() {
        QFETCH(std::string, name);
        QFETCH(QString, shown);
        QCOMPARE(NameBytesText(name), shown);
    }
};

// The tests use no windows or widgets, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(NameReadingTest)
#include "test_name_reading.moc"
