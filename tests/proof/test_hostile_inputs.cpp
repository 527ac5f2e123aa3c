// What a user may drop on the list or a search may meet: things that are not
// files are never opened, a file too large for memory is refused before a
// byte is read, binary bytes are converted losslessly or refused, and any
// name passes drop, search and batch byte for byte.

#include "files/rewrite/atomic_replace.h"
#include "files/text/charset_files.h"
#include "support/drops.h"
#include "support/form_fixture.h"
#include "encoding/error.h"
#include "window/file_list_box.h"
#include "support/fixture_tree.h"
#include "window/form1.h"
#include "support/message_boxes.h"
#include "support/temp_files.h"
#include "files/text/text_stream.h"

#include "proof_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QMimeData>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

using namespace talver;
namespace fs = std::filesystem;

namespace {

constexpr int kWindows1251 = 0;
constexpr int kKoi8R = 2;
constexpr int kUtf8 = 4;

// Random code points, surrogates left out, as UTF-8.
std::string RandomUtf8(std::mt19937& random, std::size_t count) {
    QString text;
    while (count-- > 0) {
        char32_t code = random() % 0x110000;
        if (code >= 0xD800 && code <= 0xDFFF)
            code -= 0x800;
        // A mark at the very start would be taken for a byte-order mark.
        if (text.isEmpty() && code == 0xFEFF)
            code = 'x';
        text += QString::fromUcs4(&code, 1);
    }
    return text.toStdString();
}

std::string RandomBytes(std::mt19937& random, std::size_t count) {
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// glibc leaves Windows-1251 0x98 undefined; the WHATWG index, which the
// codecs follow, maps it to U+0098.  Elsewhere iconv is the reference.
std::optional<std::string> ToUtf8(int charset, std::string_view bytes) {
    const std::string_view undefined = charset == kWindows1251 ? "\x98" : "";
    std::string text;
    for (;;) {
        const std::size_t at = undefined.empty() ? std::string_view::npos : bytes.find(undefined);
        const oracle::IconvResult piece = oracle::Convert(proof::kIconvNames[charset], "UTF-8", bytes.substr(0, at));
        if (!piece.ok)
            return std::nullopt;
        text += piece.bytes;
        if (at == std::string_view::npos)
            return text;
        text += "\xC2\x98";
        bytes.remove_prefix(at + 1);
    }
}

std::optional<std::string> FromUtf8(int charset, std::string_view text) {
    const std::string_view c1 = charset == kWindows1251 ? "\xC2\x98" : "";
    std::string bytes;
    for (;;) {
        const std::size_t at = c1.empty() ? std::string_view::npos : text.find(c1);
        const oracle::IconvResult piece = oracle::Convert("UTF-8", proof::kIconvNames[charset], text.substr(0, at));
        if (!piece.ok)
            return std::nullopt;
        bytes += piece.bytes;
        if (at == std::string_view::npos)
            return bytes;
        bytes += '\x98';
        text.remove_prefix(at + 2);
    }
}

std::optional<std::string> Reference(int from, int to, std::string_view bytes) {
    const auto text = ToUtf8(from, bytes);
    return text ? FromUtf8(to, *text) : std::nullopt;
}

}  // namespace

class HostileInputsTest : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void notAFileIsNeverOpened_data();
    void notAFileIsNeverOpened();
    void binaryConvertsLosslesslyOrIsRefused_data();
    void binaryConvertsLosslesslyOrIsRefused();
    void nameSurvivesDropSearchAndBatch_data();
    void nameSurvivesDropSearchAndBatch();
    void sameFileUnderTwoPathsIsRecodedOnce_data();
    void sameFileUnderTwoPathsIsRecodedOnce();
    void dropOfAnotherHostOrANulIsNotAdded_data();
    void dropOfAnotherHostOrANulIsNotAdded();

private:
    void search(const fs::path& folder, const QString& mask);
    void recodeAll(int source, int target);
    std::unique_ptr<FixtureTree> tree_;
};

void HostileInputsTest::init() {
    tree_ = std::make_unique<FixtureTree>();
    QVERIFY(openForm());
}

void HostileInputsTest::cleanup() {
    closeForm();
    tree_.reset();
}

void HostileInputsTest::search(const fs::path& folder, const QString& mask) {
    form->Text3->setText(QString::fromStdString(folder.native()));
    form->Text4->setText(mask);
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
}

void HostileInputsTest::recodeAll(int source, int target) {
    form->Combo3->setCurrentIndex(source);
    form->Combo4->setCurrentIndex(target);
    MessageBoxCloser boxes;
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(boxes.seen.size(), 1);
}

// A FIFO opened for reading would block the window until a writer came; a
// device would be read forever.  Neither the drop nor the search may open
// one, which the folder's inotify watch would show.
void HostileInputsTest::notAFileIsNeverOpened_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("bySearch");
    for (const char* kind : {"FIFO", "socket", "device", "link to a FIFO", "link to a device", "link to /dev/zero"}) {
        QTest::addRow("%s, dropped", kind) << QString(kind) << false;
        QTest::addRow("%s, met by the search", kind) << QString(kind) << true;
    }
}

void HostileInputsTest::notAFileIsNeverOpened() {
    QFETCH(QString, kind);
    QFETCH(bool, bySearch);
    const fs::path root = tree_->root();
    const fs::path hostile = root / "hostile.txt", node = root / "node";
    if (kind.contains("device")) {
        // A device node of our own, so that the watch sees it: the same
        // device as /dev/zero.
        if (::geteuid() != 0)
            QSKIP("making a device node needs root; the /dev/zero row stands for it");
        if (::mknod(node.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0)
            QSKIP("this system refuses to make a device node here; the /dev/zero row stands for it");
    }
    if (kind == "FIFO" || kind == "link to a FIFO")
        QCOMPARE(::mkfifo((kind == "FIFO" ? hostile : node).c_str(), 0644), 0);
    if (kind == "device")
        fs::rename(node, hostile);
    if (kind == "socket")
        tree_->make("sock:hostile.txt");
    if (kind.startsWith("link to"))
        fs::create_symlink(kind == "link to /dev/zero" ? fs::path("/dev/zero") : fs::path("node"), hostile);
    const fs::path good = root / "good.txt";
    fixture::Write(good, "text");

    proof::AccessWatch watch(root);
    QVERIFY(watch.ok());
    if (bySearch)
        search(root, "*");
    else
        Drop(form->List1, UriList({hostile, good}));
    QCOMPARE(form->List1->count(), 1);
    QCOMPARE(form->EntryPath(0), good);
    // The listed file is read by the detector; nothing else may be opened.
    std::vector<std::string> seen = watch.Seen();
    std::erase_if(seen, [](const std::string& event) { return event.ends_with(" good.txt"); });
    QCOMPARE(seen, std::vector<std::string>{});
    QVERIFY(fs::exists(fs::symlink_status(hostile)));
}

// Every pair of charsets, in place as the batch does it, against glibc
// iconv (with the one WHATWG byte above): a refusal leaves the bytes as they were, and what converts comes
// back byte for byte.  (A leading UTF-8 byte-order mark is the one thing a
// UTF-8 source drops by design, so no content here starts with one.)
void HostileInputsTest::binaryConvertsLosslesslyOrIsRefused_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("content");
    std::mt19937 random(1251);
    for (int from = 0; from < 5; ++from) {
        const std::string russian = proof::InCharset(proof::RussianText(random, 4096), from);
        const std::string kinds[][2] = {
            {"random bytes", RandomBytes(random, 64 << 10)},
            {"text with NUL and control bytes", russian + std::string("\0\x01\x1a\x1b\x7f\0", 6) + russian},
            {"UTF-8 of random code points", RandomUtf8(random, 8192)},
            {"a lone high byte in text", russian + "\x98" + russian},
        };
        for (const auto& [name, bytes] : kinds)
            for (int to = 0; to < 5; ++to)
                QTest::addRow("%s, %s to %s", name.c_str(), proof::kCharsets[from], proof::kCharsets[to])
                    << from << to << QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
}

void HostileInputsTest::binaryConvertsLosslesslyOrIsRefused() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, content);
    const std::string original = content.toStdString();
    const fs::path file = tree_->root() / "data.bin";
    fixture::Write(file, original);
    const std::optional<std::string> expected = Reference(from, to, original);
    try {
        RecodeFile(file, proof::kCharsets[from], proof::kCharsets[to]);
    } catch (const Error& error) {
        QVERIFY2(error.number() == kMalformedBytes || error.number() == kUnmappableCharacter,
                 qPrintable(error.description()));
        QVERIFY2(!expected, "refused what iconv converts");
        QVERIFY(fixture::Read(file) == original);
        QCOMPARE(proof::Tree(tree_->root()), std::vector<std::string>{"data.bin"});
        return;
    }
    QVERIFY2(expected, "converted what iconv refuses");
    QVERIFY(fixture::Read(file) == *expected);
    RecodeFile(file, proof::kCharsets[to], proof::kCharsets[from]);
    QVERIFY(fixture::Read(file) == original);
    QCOMPARE(proof::Tree(tree_->root()), std::vector<std::string>{"data.bin"});
}

void HostileInputsTest::nameSurvivesDropSearchAndBatch_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("spaces") << QByteArray("  two  spaces and a trailing one ");
    QTest::newRow("quotes") << QByteArray("it's \"quoted\" `twice`.txt");
    QTest::newRow("leading dash") << QByteArray("-rf.txt");
    QTest::newRow("two leading dashes") << QByteArray("--help");
    QTest::newRow("newline") << QByteArray("line\nbreak.txt");
    QTest::newRow("carriage return and tab") << QByteArray("a\r\n\tb.txt");
    QTest::newRow("Windows-1251, not UTF-8") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2.txt");
    QTest::newRow("bytes no encoding reads") << QByteArray("\xff\xfe\x80.txt");
    QTest::newRow("UTF-8 cut inside a character") << QByteArray("\xd0\x9f\xd1.txt");
    QTest::newRow("URL characters") << QByteArray("%41 #frag ?query &;+=.txt");
    QTest::newRow("wildcard characters") << QByteArray("*?[a-z].txt");
    QTest::newRow("backslash and colon") << QByteArray("c:\\dir\\file.txt");
    QTest::newRow("hidden") << QByteArray(".hidden");
    // The temporary file's name must be cut to fit beside these.
    QTest::newRow("longest name") << QByteArray(251, 'n') + ".txt";
    QTest::newRow("longest Cyrillic name") << QString(125, QChar(u'ж')).toUtf8() + ".txt";
}

void HostileInputsTest::nameSurvivesDropSearchAndBatch() {
    QFETCH(QByteArray, name);
    const fs::path folder = tree_->at("files");
    fs::create_directory(folder);
    const fs::path file = folder / name.toStdString();
    fixture::Write(file, proof::InCharset("Привет", kWindows1251));

    Drop(form->List1, UriList({file}));
    QCOMPARE(form->List1->count(), 1);
    QCOMPARE(form->EntryPath(0).native(), file.native());
    QTest::mouseClick(form->Command6, Qt::LeftButton);

    search(folder, "*");
    QCOMPARE(form->List1->count(), 1);
    QCOMPARE(form->EntryPath(0).native(), file.native());

    recodeAll(kWindows1251, kUtf8);
    QCOMPARE(form->List1->count(), 0);
    QCOMPARE(fixture::Read(file), std::string("Привет"));
    QCOMPARE(proof::Tree(folder), std::vector<std::string>{name.toStdString()});
}

// A second pass would read the re-encoded bytes as the source charset once
// more and garble the text.  A hard link is a file of its own once the first
// name is replaced, so both names end up re-encoded once.
void HostileInputsTest::sameFileUnderTwoPathsIsRecodedOnce_data() {
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<bool>("bySearch");
    QTest::addColumn<QList<QByteArray>>("paths");  // dropped, or expected from the search
    QTest::newRow("a file and a link to it, dropped")
        << QByteArray("data/x.txt|link:alias.txt=data/x.txt") << false << QList<QByteArray>{"data/x.txt", "alias.txt"};
    QTest::newRow("a link first, then its file, dropped")
        << QByteArray("data/x.txt|link:alias.txt=data/x.txt") << false << QList<QByteArray>{"alias.txt", "data/x.txt"};
    QTest::newRow("a folder reached through a link too, searched once")
        << QByteArray("data/x.txt|link:view=data") << true << QList<QByteArray>{"data/x.txt"};
    QTest::newRow("a path through a parent folder, dropped")
        << QByteArray("data/x.txt|sub/") << false << QList<QByteArray>{"data/x.txt", "sub/../data/x.txt"};
    QTest::newRow("a hard link, dropped") << QByteArray("data/x.txt|hard:data/y.txt=data/x.txt") << false
                                          << QList<QByteArray>{"data/x.txt", "data/y.txt"};
}

void HostileInputsTest::sameFileUnderTwoPathsIsRecodedOnce() {
    QFETCH(QByteArray, layout);
    QFETCH(bool, bySearch);
    QFETCH(QList<QByteArray>, paths);
    QByteArrayList entries = layout.split('|'), hardLinks;
    for (QByteArray& entry : entries)
        if (entry.startsWith("hard:"))
            hardLinks << std::exchange(entry, QByteArray()).mid(5);
    entries.removeAll(QByteArray());
    tree_->make(entries.join('|'));
    fixture::Write(tree_->at("data/x.txt"), proof::InCharset("Привет, мир", kWindows1251));
    for (const QByteArray& hardLink : hardLinks) {
        const QList<QByteArray> ends = hardLink.split('=');
        QCOMPARE(::link(tree_->at(ends[1]).c_str(), tree_->at(ends[0]).c_str()), 0);
    }

    if (bySearch)
        search(tree_->root(), "*.txt");
    else {
        std::vector<fs::path> dropped;
        for (const QByteArray& path : paths)
            dropped.push_back(tree_->at(path));
        Drop(form->List1, UriList(dropped));
    }
    QCOMPARE(form->List1->count(), int(paths.size()));
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(tree_->relative(form->EntryPath(i)), paths[i]);

    recodeAll(kWindows1251, kKoi8R);
    QCOMPARE(form->List1->count(), 0);
    for (const QByteArray& path : paths)
        QVERIFY2(fixture::Read(tree_->at(path)) == proof::InCharset("Привет, мир", kKoi8R), path.constData());
}

// A URL naming another host is not the local file of the same path, and a
// NUL would end the name for the kernel ("x.txt%00.jpg" opens x.txt).
void HostileInputsTest::dropOfAnotherHostOrANulIsNotAdded_data() {
    QTest::addColumn<QByteArray>("prefix");  // before the percent-encoded path
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<bool>("added");
    QTest::newRow("a file server's file") << QByteArray("file://fileserver") << QByteArray() << false;
    QTest::newRow("a NUL, then another extension") << QByteArray("file://") << QByteArray("%00.jpg") << false;
    QTest::newRow("localhost is this machine") << QByteArray("file://localhost") << QByteArray() << true;
    QTest::newRow("LOCALHOST in capitals") << QByteArray("file://LOCALHOST") << QByteArray() << true;
    QTest::newRow("no host") << QByteArray("file://") << QByteArray() << true;
}

void HostileInputsTest::dropOfAnotherHostOrANulIsNotAdded() {
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, suffix);
    QFETCH(bool, added);
    const fs::path file = tree_->root() / "x.txt";
    fixture::Write(file, proof::InCharset("Привет", kWindows1251));
    const QByteArray path = QByteArray::fromStdString(file.native()).toPercentEncoding("/");
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), prefix + path + suffix + "\r\n");
    Drop(form->List1, data);
    QCOMPARE(form->List1->count(), added ? 1 : 0);
    if (added)
        QCOMPARE(form->EntryPath(0), file);
}

QTEST_MAIN(HostileInputsTest)
#include "test_hostile_inputs.moc"
