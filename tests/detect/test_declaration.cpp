// Declarations of a file's encoding in the shapes real files have them:
// found where each format's rules find them (and not in a comment, a script
// or past the place they belong), rewritten to the target with nothing else
// changed, and the re-encoded file read back by a parser of its format
// (Python's html.parser, email and tokenize, xmllint, msgfmt and msgconv)
// as the text it was.

#include "encoding/declaration.h"
#include "encoding/encodings.h"
#include "support/iconv_oracle.h"
#include "support/process.h"
#include "support/temp_files.h"

#include <QStandardPaths>
#include <QTest>

using namespace talver;

namespace {

// Positions in kEncodings, so they must follow the order of that table. Index 3 has no name here
// because no row uses it.
constexpr int kWindows1251 = 0, kCp866 = 1, kKoi8R = 2, kUtf8 = 4;

// Encodes through iconv and not through the program's own codecs, so the expected bytes do not
// depend on them. Text the encoding cannot hold gives "", which rewrite() checks for before it
// goes on.
std::string In(int index, const std::string& utf8) {
    const oracle::IconvResult r = oracle::Convert("UTF-8", oracle::IconvName(kEncodings[std::size_t(index)]), utf8);
    return r.ok ? r.bytes : std::string();
}

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Latin-1 gives every byte a character, so the tags can be parsed before the encoding is known.
// The first meta that names a charset wins; the parser reports no tags inside comments or scripts.
// Without a charset, decode(None) raises and the script fails.
const char kHtmlRead[] = R"(
import html.parser, sys
data = open(sys.argv[1], 'rb').read()
class Meta(html.parser.HTMLParser):
    charset = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'meta' and self.charset is None:
            if 'charset' in a:
                self.charset = a['charset']
            elif (a.get('http-equiv') or '').lower() == 'content-type' and 'charset=' in a.get('content', ''):
                self.charset = a['content'].split('charset=')[1].strip()
p = Meta()
p.feed(data.decode('latin-1'))
sys.stdout.write(data.decode(p.charset))
)";

// Undoes each part's transfer encoding first, then decodes the bytes by that part's own charset. A
// base64 part whose charset was changed by mistake would therefore be decoded wrongly.
const char kEmailRead[] = R"(
import email, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
for part in m.walk():
    if not part.is_multipart():
        sys.stdout.write(part.get_payload(decode=True).decode(part.get_content_charset()))
)";

// detect_encoding applies Python's own rule for the cookie, and the whole file is then decoded by
// what it found.
const char kPythonRead[] = R"(
import sys, tokenize
with open(sys.argv[1], 'rb') as f:
    encoding, _ = tokenize.detect_encoding(f.readline)
sys.stdout.write(open(sys.argv[1], 'rb').read().decode(encoding))
)";

// A missing tool gives an empty path and a warning that names it, so the log tells why the row
// could not be read back. The row is not skipped.
std::string Tool(const char* name) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        qWarning("%s is not installed (tools/deps.sh test)", name);
    return path.toStdString();
}

// The file as its format's parser reads it, by its declaration, in UTF-8;
// "" with a failure recorded when the parser refuses it.
std::string ReadBack(const QString& parser, const std::filesystem::path& path) {
    fixture::ProcessResult r;
    if (parser == "html")
        r = fixture::RunProcess(TALVER_PYTHON, {"-c", kHtmlRead, path.string()});
    else if (parser == "email")
        r = fixture::RunProcess(TALVER_PYTHON, {"-c", kEmailRead, path.string()});
    else if (parser == "python")
        r = fixture::RunProcess(TALVER_PYTHON, {"-c", kPythonRead, path.string()});
    else if (parser == "xmllint")
        r = fixture::RunProcess(Tool("xmllint"), {"--encode", "UTF-8", path.string()});
    else if (parser == "msgfmt") {
        // msgfmt only checks the catalog, and its compiled output is thrown away. The text comes
        // from msgconv, which runs only if the check passed, so that a refusal keeps msgfmt's
        // status and message.
        r = fixture::RunProcess(Tool("msgfmt"), {"-c", "-o", "/dev/null", path.string()});
        if (r.status == 0)
            r = fixture::RunProcess(Tool("msgconv"), {"-t", "UTF-8", path.string()});
    }
    if (r.status != 0)
        qWarning("%s: %s", qPrintable(parser), r.err.c_str());
    return r.status == 0 ? r.out : std::string();
}

}  // namespace

class TestDeclaration : public QObject {
    Q_OBJECT
private slots:
    void rewrite_data();
    void rewrite();
    void names_data();
    void names();

private:
    // Shared by all rows. Several use the same file name, such as page.html, and write to the same
    // path one after another.
    QTemporaryDir dir_;
};

void TestDeclaration::rewrite_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");      // in UTF-8, written in `source`
    QTest::addColumn<int>("source");
    QTest::addColumn<QList<int>>("declared");  // what the declarations name, in order
    QTest::addColumn<QString>("expected");  // the text after the rewrite, before the re-encoding
    QTest::addColumn<QString>("parser");    // "" where Debian has none for the format
    // What a found declaration carries as its encoding when the name is not one of the table's.
    const int none = -1;

    // Closes the head that each HTML row opens, and holds the Cyrillic word that rewrite() looks
    // for after reading back.
    const QString body = QStringLiteral("<title>Привет</title></head><body><p>Привет, мир!</p></body></html>\n");
    QTest::newRow("HTML meta charset, double quotes")
        << "index.html" << "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1251\">" + body << kWindows1251
        << QList<int>{kWindows1251} << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">" + body << "html";
    // Without quotes the name ends at the closing bracket. It was in capitals, so the new one is
    // too.
    QTest::newRow("HTML meta charset unquoted, in capitals")
        << "INDEX.HTM" << "<HTML><HEAD><META CHARSET=KOI8-R>" + body << kKoi8R << QList<int>{kKoi8R}
        << "<HTML><HEAD><META CHARSET=UTF-8>" + body << "html";
    QTest::newRow("HTML http-equiv Content-Type")
        << "page.html"
        << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">" + body
        << kWindows1251 << QList<int>{kWindows1251}
        << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">" + body << "html";
    // The two decoys name KOI8-R while the real meta names CP866, so taking a decoy would show
    // both in the list of declarations and in the text.
    QTest::newRow("HTML: one in a comment and one in a script stay")
        << "page.html"
        << "<html><head><!-- <meta charset=\"koi8-r\"> --><script>document.write('<meta charset=\"koi8-r\">')"
           "</script><meta charset='cp866'>" + body
        << kCp866 << QList<int>{kCp866}
        << "<html><head><!-- <meta charset=\"koi8-r\"> --><script>document.write('<meta charset=\"koi8-r\">')"
           "</script><meta charset='utf-8'>" + body
        << "html";
    // Both are found, in file order, and each follows the case of its own old name: Windows-1251
    // is mixed and takes XML's UTF-8, windows-1251 is lower and gives utf-8.
    QTest::newRow("XHTML with both the prolog and the meta")
        << "page.xhtml"
        << "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\" />" + body
        << kWindows1251 << QList<int>{kWindows1251, kWindows1251}
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />" + body
        << "xmllint";
    QTest::newRow("XML prolog in single quotes")
        << "feed.rss" << "<?xml version='1.0' encoding='KOI8-R'?>\n<rss><title>Новости</title></rss>\n" << kKoi8R
        << QList<int>{kKoi8R} << "<?xml version='1.0' encoding='UTF-8'?>\n<rss><title>Новости</title></rss>\n"
        << "xmllint";
    QTest::newRow("CSS @charset")
        << "site.css" << "@charset \"windows-1251\";\nh1::before { content: \"Глава \"; }\n" << kWindows1251
        << QList<int>{kWindows1251} << "@charset \"utf-8\";\nh1::before { content: \"Глава \"; }\n" << "";
    // One newline in front is enough: nothing is found, and the rule still names windows-1251
    // after the re-encoding.
    QTest::newRow("CSS @charset past the first bytes is no declaration")
        << "site.css" << "\n@charset \"windows-1251\";\nh1 { }\n" << kWindows1251 << QList<int>{}
        << "\n@charset \"windows-1251\";\nh1 { }\n" << "";
    // The same template makes the input and the expected text, so they can differ only in the
    // charset name put in for %1.
    const QString poHeader = QStringLiteral(
        "# Russian translation.\nmsgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: demo 1.0\\n\"\n"
        "\"Language: ru\\n\"\n\"MIME-Version: 1.0\\n\"\n\"Content-Type: text/plain; charset=%1\\n\"\n"
        "\"Content-Transfer-Encoding: 8bit\\n\"\n\nmsgid \"File not found\"\nmsgstr \"Файл не найден\"\n");
    QTest::newRow(".po header entry") << "ru.po" << poHeader.arg("CP1251") << kWindows1251
                                      << QList<int>{kWindows1251} << poHeader.arg("UTF-8") << "msgfmt";
    // The charset of the first part stands on a folded header line. The second part is base64,
    // plain ASCII that re-encoding the file does not touch, so what it encodes is still KOI8-R and
    // its charset has to stay.
    const QString mail = QStringLiteral(
        "From: a@example.org\nTo: b@example.org\nSubject: test\nMIME-Version: 1.0\n"
        "Content-Type: multipart/alternative; boundary=\"XYZ\"\n\nThis is a multi-part message.\n"
        "--XYZ\nContent-Type: text/plain;\n charset=\"%1\"\nContent-Transfer-Encoding: 8bit\n\nПривет из письма.\n"
        "--XYZ\nContent-Type: text/html; charset=koi8-r\nContent-Transfer-Encoding: base64\n\nPGI+8NLJ18XUPC9iPg==\n"
        "--XYZ--\n");
    // The parser is left empty here, but rewrite() knows the .eml ending and reads the file back
    // with Python's email.
    QTest::newRow(".eml multipart: the 8-bit part, not the base64 one")
        << "letter.eml" << mail.arg("koi8-r") << kKoi8R << QList<int>{kKoi8R} << mail.arg("utf-8") << "";
    QTest::newRow("Python coding cookie")
        << "tool.py" << "#!/usr/bin/python3\n# -*- coding: cp1251 -*-\nprint(\"Привет\")\n" << kWindows1251
        << QList<int>{kWindows1251} << "#!/usr/bin/python3\n# -*- coding: utf-8 -*-\nprint(\"Привет\")\n"
        << "python";
    QTest::newRow("Vim modeline in a shell script")
        << "run.sh" << "#!/bin/sh\n# vim: set fileencoding=koi8-r :\necho \"Привет\"\n" << kKoi8R << QList<int>{kKoi8R}
        << "#!/bin/sh\n# vim: set fileencoding=utf-8 :\necho \"Привет\"\n" << "";
    // Python looks for the cookie in the first two lines only; the empty second line pushes this
    // one too far down.
    QTest::newRow("a cookie on the third line is none")
        << "tool.py" << "#!/usr/bin/python3\n\n# coding: cp1251\nprint(\"Привет\")\n" << kWindows1251
        << QList<int>{} << "#!/usr/bin/python3\n\n# coding: cp1251\nprint(\"Привет\")\n" << "";
    // The name utf8 is recognised as UTF-8, and since that is the target already, it is not even
    // respelled as utf-8.
    QTest::newRow("a declaration already naming the target stays as written")
        << "page.html" << "<html><head><meta charset=\"utf8\">" + body << kUtf8 << QList<int>{kUtf8}
        << "<html><head><meta charset=\"utf8\">" + body << "";
    // The bytes are Windows-1251 but the name says KOI8-R. The finder reports what is written, and
    // the rewrite goes by the target alone.
    QTest::newRow("a declaration that lies is rewritten all the same")
        << "page.html" << "<html><head><meta charset=\"koi8-r\">" + body << kWindows1251 << QList<int>{kKoi8R}
        << "<html><head><meta charset=\"utf-8\">" + body << "html";
    QTest::newRow("a name outside the five") << "page.html" << "<html><head><meta charset=\"iso-8859-1\">" + body
                                             << kWindows1251 << QList<int>{none}
                                             << "<html><head><meta charset=\"utf-8\">" + body << "html";
    QTest::newRow("a text without a declaration") << "notes.txt" << QStringLiteral("Просто текст, charset=koi8-r.\n")
                                                  << kKoi8R << QList<int>{} << "Просто текст, charset=koi8-r.\n"
                                                  << "";
}

// Re-encoded to UTF-8 with its declarations rewritten, byte for byte the
// expected text, and read back by the format's parser as that text.
void TestDeclaration::rewrite() {
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(int, source);
    QFETCH(QList<int>, declared);
    QFETCH(QString, expected);
    QFETCH(QString, parser);
    const std::string bytes = In(source, text.toStdString());
    // Empty means that iconv refused the row's text, so the row itself is wrong and the rest would
    // prove nothing.
    QVERIFY(!bytes.empty());
    const std::vector<Declaration> found = FindDeclarations(bytes, fileName.toStdString());
    QList<int> names;
    for (const Declaration& d : found) {
        names << d.encoding;
        // Offset and length count bytes of the encoded file. In the first HTML row the name starts
        // at byte 43 and is 12 bytes long.
        QCOMPARE(bytes.substr(d.offset, d.length), d.name);
    }
    QCOMPARE(names, declared);
    // The names are replaced while the bytes are still in the source encoding, because the offsets
    // belong to those bytes. After the re-encoding, any Cyrillic before a declaration would have
    // moved it.
    const std::string rewritten = RewriteDeclarations(bytes, found, kUtf8);
    // In() to UTF-8 leaves valid UTF-8 as it is. If the conversion gave nothing usable, the
    // comparison below fails.
    const std::string converted = In(kUtf8, oracle::Convert(oracle::IconvName(kEncodings[std::size_t(source)]),
                                                            "UTF-8", rewritten)
                                                .bytes);
    QCOMPARE(Bytes(converted), expected.toUtf8());
    // Rows without a parser are done once the bytes match; the letter goes on although its column
    // is empty.
    if (parser.isEmpty() && !fileName.endsWith(QStringLiteral(".eml")))
        return;
    const std::filesystem::path path = fixture::Root(dir_) / fileName.toStdString();
    fixture::Write(path, converted);
    // The e-mail: Python's email reads each part by its own charset.
    const std::string read = ReadBack(parser.isEmpty() ? QStringLiteral("email") : parser, path);
    QVERIFY2(!read.empty(), "the parser refused the file");
    // A parser may lay the text out anew, as msgconv and xmllint can, so only a known Cyrillic
    // phrase is looked for. The exact bytes were compared above.
    if (parser == "msgfmt")
        QVERIFY(read.find("msgstr \"Файл не найден\"") != std::string::npos);
    else if (fileName.endsWith(QStringLiteral(".eml")))
        QVERIFY2(read.find("Привет из письма.") != std::string::npos, read.c_str());
    else
        QVERIFY2(read.find(text.contains(QStringLiteral("Новости")) ? "Новости" : "Привет") != std::string::npos,
                 read.c_str());
}

// The letter case of the name it replaces, or the format's own.
void TestDeclaration::names_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<QString>("name");
    // Windows-1251 is neither all capitals nor all lower case, so it gives no case to follow and
    // the format decides: utf-8 in HTML, UTF-8 in XML.
    QTest::newRow("HTML, mixed case: utf-8") << int(DeclarationFormat::Html) << kUtf8 << "Windows-1251" << "utf-8";
    QTest::newRow("XML, mixed case: UTF-8") << int(DeclarationFormat::Xml) << kUtf8 << "Windows-1251" << "UTF-8";
    QTest::newRow("XML, lower case stays lower") << int(DeclarationFormat::Xml) << kUtf8 << "koi8-r" << "utf-8";
    QTest::newRow("HTML, capitals stay capitals") << int(DeclarationFormat::Html) << kKoi8R << "UTF-8" << "KOI8-R";
    // The old name lends only its letter case; the spelling comes from the format, so the cookie
    // gets cp1251 where HTML would write windows-1251.
    QTest::newRow("a cookie takes the editors' name") << int(DeclarationFormat::Cookie) << kWindows1251 << "utf-8"
                                                      << "cp1251";
    QTest::newRow("HTML names CP866 as its standard does") << int(DeclarationFormat::Html) << kCp866 << "utf-8"
                                                           << "ibm866";
}

// Asks for the name directly, without a file, so a failure here lies in the choice of the name and
// not in finding or replacing it.
void TestDeclaration::names() {
    QFETCH(int, format);
    QFETCH(int, target);
    QFETCH(QString, replaced);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(DeclarationName(DeclarationFormat(format), target, replaced.toStdString())),
             name);
}

QTEST_GUILESS_MAIN(TestDeclaration)
#include "test_declaration.moc"
