// talver rename on real trees: an archive from Windows unpacked as a user
// unpacks it, names written as bytes, links, collisions, names too long for
// UTF-8, other users, and kills in the middle of a run.

#include "encoding/codec.h"
#include "support/fixture_tree.h"
#include "support/process.h"
#include "support/temp_files.h"

#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace talver;

namespace {

// Runs the talver program on small trees of files whose names are held as raw bytes, and checks
// the tree, the exit status and the Russian text it prints. In the table-driven tests In and
// Misread build the name bytes, Make puts the entries on disk, Talver starts the program and Tree
// reads the folder back as a sorted list to compare. Files are given text that ties them to their
// first name or number, so a file lost or overwritten by a rename shows up. The later tests add a
// second user, a second run at the same time, and kills by signal, and look at what is left on
// disk. Each test works in a FixtureTree of its own, so no test depends on the order they run in.
constexpr int kCp1251 = 0, kCp866 = 1, kKoi8r = 2, kUtf8 = 4;

// The bytes a name has on disk in the given encoding, which is a position in kEncodings. The
// result is a std::string because such bytes are mostly not valid UTF-8 and would not survive a
// trip through QString. Strict is used since the expected trees are built with this same function,
// and a substituted letter would go unnoticed in both.
std::string In(int encoding, const char* utf8) {
    QByteArray bytes;
    Encode(kEncodings[std::size_t(encoding)], QString::fromUtf8(utf8), bytes, ErrorPolicy::Strict);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Builds a double-encoded name: the UTF-8 bytes are read as if they were in `wrong`, and the
// characters seen are written as UTF-8 again. "О" is D0 9E; read as Windows-1251 that is "Рћ",
// which takes four bytes, D0 A0 D1 9B.
std::string Misread(const char* utf8, int wrong) {
    QString seen;
    Decode(kEncodings[std::size_t(wrong)], std::string_view(utf8), seen, ErrorPolicy::Replace);
    const QByteArray bytes = seen.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Gives a literal the type std::string. A bare const char* streamed into a QTest row is stored as
// a QString, which does not fit a std::string column such as `content`.
std::string Utf8(const char* text) { return text; }

// Every path below `root`, relative, a folder with a '/' after it, a link
// as "name -> target"; sorted.
void Walk(const fs::path& root, const std::string& prefix, std::vector<std::string>& out) {
    for (const std::string& name : fixture::Names(root)) {
        const fs::path path = root / name;
        struct stat info;
        // lstat describes the link itself. With stat a link to a folder would look like a folder,
        // and the walk would go through it and list the same files twice, or never end on a loop.
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            // readlink writes no ending NUL, so the length it returns has to be passed on. It
            // returns -1 on failure, which the max below turns into an empty target; cast to
            // size_t as it is, it would become a huge length.
            const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
            out.push_back(prefix + name + " -> " + std::string(target, std::size_t(std::max<ssize_t>(length, 0))));
        } else if (S_ISDIR(info.st_mode)) {
            out.push_back(prefix + name + "/");
            Walk(path, prefix + name + "/", out);
        } else {
            out.push_back(prefix + name);
        }
    }
}

std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> out;
    Walk(root, "", out);
    // Walk lists a folder's contents right after the folder, which is not the order of plain
    // strings: "a/", "a/b", "a.txt" sorts to "a.txt", "a/", "a/b", as '.' comes before '/'.
    // Sorting the whole list lets a test sort its expected list the same way and compare the two
    // directly.
    std::sort(out.begin(), out.end());
    return out;
}

// Makes entries under `root`: "name/" a folder, "name -> target" a link,
// anything else a file holding its own path as written here.
void Make(const fs::path& root, const std::vector<std::string>& entries) {
    // Entries are made in the order given, and mkdir makes one level only, so a folder has to
    // stand before what it holds. An entry must not be empty, as its last character is looked at.
    for (const std::string& entry : entries) {
        if (const std::size_t arrow = entry.find(" -> "); arrow != std::string::npos) {
            // The 4 skips " -> ". The target is stored as written, so in "link -> real" it is
            // relative and is looked up from the folder the link is in.
            QCOMPARE(::symlink(entry.substr(arrow + 4).c_str(), (root / entry.substr(0, arrow)).c_str()), 0);
        } else if (entry.back() == '/') {
            QCOMPARE(::mkdir((root / entry).c_str(), 0755), 0);
        } else {
            fixture::Write(root / entry, entry);
        }
    }
}

// Runs talver, directly or through the command in `prefix`. The first word of the prefix becomes
// the program to start, and its other words go before talver's path: {"setpriv", "--reuid=1234"}
// with {"rename"} starts setpriv with "--reuid=1234", the path of talver and "rename".
fixture::ProcessResult Talver(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {}) {
    if (prefix.empty())
        return fixture::RunProcess(TALVER_PROGRAM, args);
    std::vector<std::string> all(prefix.begin() + 1, prefix.end());
    all.push_back(TALVER_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    return fixture::RunProcess(prefix.front(), all);
}

// Status and both output streams as the message of a failed check. A QByteArray converts by itself
// to the const char* that QVERIFY2 takes, and it lives until the end of that statement.
QByteArray Shown(const fixture::ProcessResult& result) {
    return QByteArray::fromStdString("status " + std::to_string(result.status) + "\n" + result.out + result.err);
}

}  // namespace

// Makes the vector known to Qt's meta-type system, through which addColumn and QFETCH carry it.
// The macro specializes a template of Qt's, so it has to stand at global scope and not in the
// unnamed namespace above.
Q_DECLARE_METATYPE(std::vector<std::string>)

class RenameTreesTest : public QObject {
    Q_OBJECT

private slots:
    // An archive with CP866 names and Unix modes, as an archiver on a DOS
    // code page writes them, unpacked with unzip, which keeps the bytes.
    // (An archive marked as made on MS-DOS, unzip translates through a
    // table of its own into none of the five encodings.)
    void zipWithCp866Names() {
        const char* unzip = "/usr/bin/unzip";
        if (::access(unzip, X_OK) != 0)
            QSKIP("unzip is not installed (tools/deps.sh test installs it)");
        FixtureTree tree;
        const fs::path script = tree.root() / "make_zip.py", archive = tree.root() / "archive.zip";
        // Python's zipfile would store these names as UTF-8 and set the flag that says so. The
        // override hands it CP866 bytes and leaves the flags as they are. The upper 16 bits of
        // external_attr hold the Unix mode: 040755 is a folder, 0100644 a plain file. Each file
        // holds its own name as text, which is compared after the rename.
        fixture::Write(script,
                       "import sys, zipfile\n"
                       "class Cp866(zipfile.ZipInfo):\n"
                       "    def _encodeFilenameFlags(self):\n"
                       "        return self.filename.encode('cp866'), self.flag_bits\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    for name in ['Документы/', 'Документы/Отчёт за май.txt', 'Документы/Сканы/',\n"
                       "                 'Документы/Сканы/паспорт 1.pdf', 'Фотографии с дачи.jpg', 'readme.txt']:\n"
                       "        info = Cp866(name)\n"
                       "        info.external_attr = (0o40755 if name.endswith('/') else 0o100644) << 16\n"
                       "        z.writestr(info, '' if name.endswith('/') else name)\n");
        const fixture::ProcessResult made = fixture::RunProcess(PYTHON, {script.native(), archive.native()});
        QVERIFY2(made.status == 0, made.err.c_str());
        const fs::path unpacked = tree.root() / "unpacked";
        const fixture::ProcessResult unzipped =
            fixture::RunProcess(unzip, {"-q", archive.native(), "-d", unpacked.native()});
        QVERIFY2(unzipped.status == 0, unzipped.err.c_str());
        const std::string documents = In(kCp866, "Документы");
        // Checked before talver runs: had unzip turned the names into UTF-8 itself, the tree would
        // already look as expected and the rename would prove nothing.
        QVERIFY2(fs::exists(unpacked / documents), "unzip did not keep the CP866 bytes");

        const fixture::ProcessResult renamed = Talver({"rename", "-f", "auto", "-t", "utf8", "-r", "--no-undo",
                                                       unpacked.native()});
        QVERIFY2(renamed.status == 0, Shown(renamed));
        const std::vector<std::string> expected{"readme.txt", "Документы/", "Документы/Отчёт за май.txt",
                                                "Документы/Сканы/", "Документы/Сканы/паспорт 1.pdf",
                                                "Фотографии с дачи.jpg"};
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(Tree(unpacked), sorted);
        QCOMPARE(fixture::Read(unpacked / "Документы/Отчёт за май.txt"), std::string("Документы/Отчёт за май.txt"));
        // The folder's line: its old bytes as \xHH, after the names inside it.
        const std::string line = unpacked.native() + "/\\x84\\xAE\\xAA\\xE3\\xAC\\xA5\\xAD\\xE2\\xEB → " +
                                 unpacked.native() + "/Документы (";
        QVERIFY2(renamed.out.find(line) != std::string::npos, Shown(renamed));
        // Names inside a folder have to be renamed before the folder, or the paths already
        // collected below it would lead nowhere. If the file's line is missing, find gives npos,
        // the largest value there is, and the check fails as well.
        QVERIFY(renamed.out.find(line) > renamed.out.find("Отчёт за май.txt"));
        // The archive has six entries. Five have Russian names; the two left unchanged are
        // readme.txt and the folder named on the command line, which is counted too.
        QVERIFY2(renamed.out.find("Переименовано: 5, имён без изменений: 2.") != std::string::npos, Shown(renamed));
    }

    // Trees written as bytes, a run of talver rename over each, and what
    // the tree holds afterwards.
    void trees_data() {
        // `before` is in the notation Make reads and `after` in the one Tree writes, in any order,
        // since trees() sorts it. In these rows status 0 goes with runs that had nothing to
        // refuse, 1 with runs that left some name as it was for a reason they print, and 2 with a
        // run that did not start renaming at all. `said` has to occur somewhere in the output.
        QTest::addColumn<std::vector<std::string>>("before");
        QTest::addColumn<std::vector<std::string>>("args");  // "@" stands for the tree
        QTest::addColumn<std::vector<std::string>>("after");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");

        const std::string doc = In(kCp1251, "Договоры"), rent = In(kCp1251, "Аренда офиса.pdf");
        QTest::newRow("Windows-1251 names, a folder with files below it")
            << std::vector<std::string>{doc + "/", doc + "/" + rent, doc + "/" + In(kCp1251, "Счёт 17.xls")}
            << std::vector<std::string>{"-r", "@"}
            << std::vector<std::string>{"Договоры/", "Договоры/Аренда офиса.pdf", "Договоры/Счёт 17.xls"} << 0
            << QStringLiteral("Переименовано: 3, имён без изменений: 1.");
        QTest::newRow("KOI8-R names")
            << std::vector<std::string>{In(kKoi8r, "Письмо маме.eml"), In(kKoi8r, "ПРИКАЗ 12.DOC")}
            << std::vector<std::string>{"-r", "@"} << std::vector<std::string>{"ПРИКАЗ 12.DOC", "Письмо маме.eml"}
            << 0 << QStringLiteral("KOI8-R");
        // The folder and the file in it were misread through different encodings, and both have to
        // come back. One guess made for the whole tree could not do that, so each name has to be
        // judged by itself.
        QTest::newRow("double-encoded UTF-8, through Windows-1251 and CP866")
            << std::vector<std::string>{Misread("Отчёт за май.txt", kCp1251) + "/",
                                        Misread("Отчёт за май.txt", kCp1251) + "/" + Misread("Смета.ods", kCp866)}
            << std::vector<std::string>{"-r", "@"}
            << std::vector<std::string>{"Отчёт за май.txt/", "Отчёт за май.txt/Смета.ods"} << 0
            << QStringLiteral("UTF-8, прочитанный как Windows-1251");
        // Four entries and the searched folder make the five unchanged names. Text that is already
        // right UTF-8 must not be taken for a misreading, even with the rarer "ё", "Ё" and "№" in
        // it.
        QTest::newRow("names that must not change")
            << std::vector<std::string>{Utf8("Привет.txt"), "notes/", "notes/todo.md", Utf8("Всё про Ёлку №5")}
            << std::vector<std::string>{"-r", "@"}
            << std::vector<std::string>{"notes/", "notes/todo.md", "Всё про Ёлку №5", "Привет.txt"} << 0
            << QStringLiteral("Переименовано: 0, имён без изменений: 5.");
        QTest::newRow("a name already there: both stay")
            << std::vector<std::string>{In(kCp1251, "Отчёт.txt"), Utf8("Отчёт.txt")} << std::vector<std::string>{"-r", "@"}
            << std::vector<std::string>{In(kCp1251, "Отчёт.txt"), "Отчёт.txt"} << 1
            << QStringLiteral("уже занято в этой папке");
        // One name is Windows-1251, the other double-encoded, and both would turn into
        // "Отчёт.txt". Neither may win: if the first one took the name, the result would depend on
        // the order in which the folder is read.
        QTest::newRow("two names that would become one: both stay")
            << std::vector<std::string>{In(kCp1251, "Отчёт.txt"), Misread("Отчёт.txt", kCp1251)}
            << std::vector<std::string>{"-r", "@"}
            << std::vector<std::string>{In(kCp1251, "Отчёт.txt"), Misread("Отчёт.txt", kCp1251)} << 1
            << QStringLiteral("не переименовано: 2");
        // 251 letters and ".txt": 255 bytes in Windows-1251, 506 in UTF-8.
        std::string longest;
        for (int i = 0; i < 251; ++i)
            longest += In(kCp1251, i % 2 ? "а" : "б");
        longest += ".txt";
        // The limit of 255 counts the bytes of a single name, so the file can be made but not
        // renamed: 251 × 2 + 4 = 506. "Акт.txt" beside it shows that one refused name does not
        // stop the others.
        QTest::newRow("a name of 255 bytes growing past 255 in UTF-8")
            << std::vector<std::string>{longest, In(kCp1251, "Акт.txt")} << std::vector<std::string>{"-r", "@"}
            << std::vector<std::string>{longest, "Акт.txt"} << 1
            << QStringLiteral("новое имя заняло бы 506 байт, а файловая система допускает не больше 255");
        // The link is a name like any other: renamed, its target kept as
        // written; the folder it leads to is not walked through it.
        const std::string old = In(kCp1251, "Старое");
        // -r is given on purpose: a run that went through the link would also rename the file in
        // real/ and report two names instead of one.
        QTest::newRow("a link renamed, never followed")
            << std::vector<std::string>{"real/", "real/" + old, In(kCp1251, "Ссылка") + " -> real"}
            << std::vector<std::string>{"-r", "@/" + In(kCp1251, "Ссылка")}
            << std::vector<std::string>{"real/", "real/" + old, "Ссылка -> real"} << 0
            << QStringLiteral("Переименовано: 1.");
        // Without -r only the name given changes. The file in the folder keeps its Windows-1251
        // bytes under a folder that is now UTF-8.
        QTest::newRow("named files only, without -r")
            << std::vector<std::string>{doc + "/", doc + "/" + rent} << std::vector<std::string>{"@/" + doc}
            << std::vector<std::string>{"Договоры/", "Договоры/" + rent} << 0 << QStringLiteral("Переименовано: 1.");
        QTest::newRow("a dry run changes nothing")
            << std::vector<std::string>{doc + "/", doc + "/" + rent} << std::vector<std::string>{"-r", "--dry-run", "@"}
            << std::vector<std::string>{doc + "/", doc + "/" + rent} << 0
            << QStringLiteral("будет переименован; похоже на Windows-1251");
        // trees() looks for this row by its exact text to leave out --no-undo. Change the text
        // here and there together, or the option is added and the folder is renamed.
        QTest::newRow("without --no-undo nothing is renamed")
            << std::vector<std::string>{doc + "/"} << std::vector<std::string>{"-r", "@"}
            << std::vector<std::string>{doc + "/"} << 2 << QStringLiteral("ни одно имя не изменено");
        // With a given source nothing is guessed. "Акт" in Windows-1251 begins with the byte C0,
        // which never occurs in UTF-8, so that name is refused and the status is 1 although the
        // other one was converted.
        QTest::newRow("UTF-8 names to KOI8-R, a given source")
            << std::vector<std::string>{Utf8("Привет.txt"), In(kCp1251, "Акт.txt")}
            << std::vector<std::string>{"-f", "utf8", "-t", "koi8r", "-r", "@"}
            << std::vector<std::string>{In(kCp1251, "Акт.txt"), In(kKoi8r, "Привет.txt")} << 1
            << QStringLiteral("имя не в UTF-8");
    }
    // Runs one row: builds the tree, fills in the options the row leaves out, runs talver, and
    // compares the tree before the status and the text, so that a wrong tree is reported first.
    void trees() {
        QFETCH(std::vector<std::string>, before);
        QFETCH(std::vector<std::string>, args);
        QFETCH(std::vector<std::string>, after);
        QFETCH(int, status);
        QFETCH(QString, said);
        FixtureTree tree;
        Make(tree.root(), before);
        std::vector<std::string> words{"rename"};
        // A row that names its own source encoding with -f also gives its own target, so the usual
        // pair is added only when -f is absent.
        if (std::find(args.begin(), args.end(), "-f") == args.end())
            words.insert(words.end(), {"-f", "auto", "-t", "utf8"});
        const bool asked = QTest::currentDataTag() != QByteArray("without --no-undo nothing is renamed");
        if (asked && std::find(args.begin(), args.end(), "--dry-run") == args.end())
            words.push_back("--no-undo");
        // "@" becomes the path of the tree and the rest of the word stays: "@/notes" turns into
        // the tree's path followed by "/notes". An argument must not be empty, as its first
        // character is read.
        for (const std::string& arg : args)
            words.push_back(arg.front() == '@' ? tree.root().native() + arg.substr(1) : arg);
        const fixture::ProcessResult result = Talver(words);
        std::sort(after.begin(), after.end());
        QCOMPARE(Tree(tree.root()), after);
        QVERIFY2(result.status == status, Shown(result));
        QVERIFY2(QString::fromStdString(result.out + result.err).contains(said), Shown(result));
        // Contents go with their names.
        std::vector<std::string> contents, written;
        // Make wrote into each file its path from `before`, so these paths are the texts that
        // should still exist. Folders and links hold no text of their own and are passed over.
        // Both lists are sorted because old and new names do not sort alike; a file overwritten by
        // another would show as one text missing and one doubled.
        for (const std::string& entry : before)
            if (entry.back() != '/' && entry.find(" -> ") == std::string::npos)
                written.push_back(entry);
        for (const std::string& entry : after)
            if (entry.back() != '/' && entry.find(" -> ") == std::string::npos)
                contents.push_back(fixture::Read(tree.root() / entry));
        std::sort(contents.begin(), contents.end());
        std::sort(written.begin(), written.end());
        QCOMPARE(contents, written);
    }

    // talver recode --names: the contents of the files the batch takes, then
    // their names and those of the folders between the searched folder and
    // them; names of files the mask leaves out stay.
    void recodeWithNames_data() {
        // `words` are the options added to a fixed command line. The picture does not match the
        // mask "*.txt", so its name stays Windows-1251 in each row, while the folder it is in
        // takes the new name because a matching file lies there.
        QTest::addColumn<std::vector<std::string>>("words");
        QTest::addColumn<std::vector<std::string>>("after");
        QTest::addColumn<std::string>("content");  // of the .txt file afterwards
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        const std::string folder = In(kCp1251, "Договоры"), text = In(kCp1251, "Аренда.txt"),
                          picture = In(kCp1251, "Схема.jpg");
        // The two names are the folder and Аренда.txt.
        QTest::newRow("contents and names")
            << std::vector<std::string>{"--no-undo"}
            << std::vector<std::string>{"Договоры/", "Договоры/Аренда.txt", "Договоры/" + picture}
            << Utf8("Привет, мир") << 0 << QStringLiteral("имён переименовано: 2");
        QTest::newRow("a dry run")
            << std::vector<std::string>{"--dry-run"}
            << std::vector<std::string>{folder + "/", folder + "/" + text, folder + "/" + picture}
            << In(kCp1251, "Привет, мир") << 0 << QStringLiteral("имён будет переименовано: 2");
        // The refusal has to come before the first file is touched: status 2 goes with names and
        // contents both left in Windows-1251.
        QTest::newRow("without --no-undo nothing changes")
            << std::vector<std::string>{}
            << std::vector<std::string>{folder + "/", folder + "/" + text, folder + "/" + picture}
            << In(kCp1251, "Привет, мир") << 2 << QStringLiteral("ни один файл не изменён");
    }
    void recodeWithNames() {
        QFETCH(std::vector<std::string>, words);
        QFETCH(std::vector<std::string>, after);
        QFETCH(std::string, content);
        QFETCH(int, status);
        QFETCH(QString, said);
        FixtureTree tree;
        const std::string folder = In(kCp1251, "Договоры"), text = In(kCp1251, "Аренда.txt");
        Make(tree.root(), {folder + "/", folder + "/" + In(kCp1251, "Схема.jpg")});
        // Written apart from Make, which would fill the file with its own path; here the text has
        // to be known, so that its re-encoding can be checked against `content`.
        fixture::Write(tree.root() / folder / text, In(kCp1251, "Привет, мир"));
        std::vector<std::string> args{"recode", "-f", "auto", "-t", "utf8", "-r", "--mask", "*.txt", "--names"};
        args.insert(args.end(), words.begin(), words.end());
        args.push_back(tree.root().native());
        const fixture::ProcessResult result = Talver(args);
        std::sort(after.begin(), after.end());
        QCOMPARE(Tree(tree.root()), after);
        QVERIFY2(result.status == status, Shown(result));
        QVERIFY2(QString::fromStdString(result.out + result.err).contains(said), Shown(result));
        // The file is looked up under its new path only in the row that really changes things. A
        // dry run also ends with status 0, so the status alone would not tell; words.empty() is
        // asked before front(), which needs an element.
        const std::string renamed = status == 0 && !words.empty() && words.front() == "--no-undo" ? "Договоры/Аренда.txt" : folder + "/" + text;
        QCOMPARE(fixture::Read(tree.root() / renamed), content);
    }

    // Another user asks to rename names in a folder of root's, or reaches
    // one through a link of theirs: nothing changes, and the line says why.
    void otherUser() {
        if (::geteuid() != 0)
            QSKIP("playing another user needs root");
        constexpr uid_t kUser = 1234;
        FixtureTree tree;
        // The other user has to be able to enter the tree to reach the folders in it.
        QCOMPARE(::chmod(tree.root().c_str(), 0755), 0);
        const std::string name = In(kCp1251, "Отчёт.txt");
        // Renaming needs write permission on the folder, not on the file. roots/ is made by root
        // with mode 0755, so the user can list it but not rename in it.
        Make(tree.root(), {"roots/", "roots/" + name, "home/"});
        QCOMPARE(::chown((tree.root() / "home").c_str(), kUser, kUser), 0);
        // setpriv drops root's user, group and extra groups, then env sets the variables and
        // starts talver. Both variables point into home/, which the user owns, so that nothing is
        // written to the home folder of root.
        const std::vector<std::string> asUser{"/usr/bin/setpriv", "--reuid=1234", "--regid=1234", "--clear-groups",
                                              "/usr/bin/env", "HOME=" + (tree.root() / "home").native(),
                                              "XDG_STATE_HOME=" + (tree.root() / "home/state").native()};
        const fixture::ProcessResult refused =
            Talver({"rename", "-f", "auto", "-t", "utf8", "-r", "--no-undo", (tree.root() / "roots").native()}, asUser);
        QVERIFY2(refused.status == 1, Shown(refused));
        QVERIFY2(refused.out.find("нет права переименовывать в этой папке") != std::string::npos, Shown(refused));
        QVERIFY(fs::exists(tree.root() / "roots" / name));
        // The user's link to root's folder: root's run does not follow it.
        QCOMPARE(::symlink((tree.root() / "roots").c_str(), (tree.root() / "home/trap").c_str()), 0);
        // lchown changes the owner of the link itself. chown would follow it and give root's
        // folder to the user, and the case under test would be gone.
        QCOMPARE(::lchown((tree.root() / "home/trap").c_str(), kUser, kUser), 0);
        // No prefix here, so this run is root's own and has every right to rename in roots/.
        // Status 1 and the old name still there therefore come from the link in the path, not from
        // missing permission.
        const fixture::ProcessResult trapped = Talver(
            {"rename", "-f", "auto", "-t", "utf8", "--no-undo", (tree.root() / "home/trap" / name).native()});
        QVERIFY2(trapped.status == 1, Shown(trapped));
        QVERIFY(fs::exists(tree.root() / "roots" / name));
    }

    // Two runs at once over the same names: each name is renamed once, by
    // one of them, and only that one says so; the other says the name is gone.
    void twoRunsAtOnce() {
        constexpr int kFiles = 600;
        FixtureTree tree;
        for (int i = 0; i < kFiles; ++i)
            fixture::Write(tree.root() / In(kCp1251, ("Отчёт " + std::to_string(i) + ".txt").c_str()),
                           std::to_string(i));
        const std::vector<std::string> args{"rename", "-f", "auto", "-t", "utf8", "-r", "--no-undo",
                                            tree.root().native()};
        fixture::ProcessResult first, second;
        // The thread writes only `second` and this thread only `first`; `second` may be read once
        // join has returned.
        std::thread other([&] { second = fixture::RunProcess(TALVER_PROGRAM, args); });
        first = fixture::RunProcess(TALVER_PROGRAM, args);
        other.join();
        int claimed[2] = {0, 0};
        for (int run = 0; run < 2; ++run) {
            const std::string& out = run == 0 ? first.out : second.out;
            // A line with an arrow tells of a rename, so the arrows of a run are the names it
            // claims. If both runs claimed the same name, the sum would be above 600; if a rename
            // went unreported, below.
            for (std::size_t at = out.find(" → "); at != std::string::npos; at = out.find(" → ", at + 1))
                ++claimed[run];
        }
        qInfo("renamed by the one run %d, by the other %d", claimed[0], claimed[1]);
        QCOMPARE(claimed[0] + claimed[1], kFiles);
        QCOMPARE(int(fixture::Names(tree.root()).size()), kFiles);
        for (int i = 0; i < kFiles; ++i)
            QCOMPARE(fixture::Read(tree.root() / ("Отчёт " + std::to_string(i) + ".txt")), std::to_string(i));
        const std::string gone = "файла с этим именем больше нет";
        // How the names are shared out depends on timing, and one run may even get them all. A run
        // may therefore end with a status other than 0, but only if it says that a name was gone
        // when it came to it.
        QVERIFY2(first.status == 0 || first.out.find(gone) != std::string::npos, Shown(first));
        QVERIFY2(second.status == 0 || second.out.find(gone) != std::string::npos, Shown(second));
    }

    // Killed at any moment, a run leaves each name old or new; the next run
    // finishes the rest.  Runs go to UTF-8 and back to Windows-1251 in turn,
    // so that most kills land in the middle of renames.
    void killedRenames() {
        constexpr int kFolders = 10, kFiles = 49;  // 10 + 490 renames
        constexpr int kKills = 30;
        FixtureTree tree;
        // Both forms of each folder name are kept, because after a kill the folder may be found
        // under either. The number in each name keeps the names apart although the words repeat
        // after seven.
        std::map<std::string, std::string> folders;  // UTF-8 name -> Windows-1251 name
        std::vector<std::string> files;              // UTF-8 names
        const char* words[] = {"Отчёт", "Смета", "Письмо", "Договор", "Счёт", "План", "Акт"};
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = std::string("Папка ") + std::to_string(f);
            folders[folder] = In(kCp1251, folder.c_str());
            QCOMPARE(::mkdir((tree.root() / folders[folder]).c_str(), 0755), 0);
        }
        for (int i = 0; i < kFiles; ++i)
            files.push_back(std::string(words[i % 7]) + " " + std::to_string(i) + ".txt");
        for (const auto& [folder, legacy] : folders)
            for (const std::string& file : files)
                fixture::Write(tree.root() / legacy / In(kCp1251, file.c_str()), folder + "/" + file);

        // Every file where it may be: each name either form, its bytes its own.
        int mixed = 0;  // kills that left old and new names side by side
        // Run after each kill and once more at the end. Exactly one form of each folder and of
        // each file must exist, which rules out a name lost as well as one present twice. The
        // counts of entries rule out leftovers under a third name, and the text of each file, its
        // UTF-8 path, shows that no two were exchanged.
        const auto check = [&] {
            int found = 0, renamedFiles = 0;
            for (const auto& [folder, legacy] : folders) {
                const bool renamed = fs::exists(tree.root() / folder);
                QVERIFY(renamed != fs::exists(tree.root() / legacy));
                const fs::path at = tree.root() / (renamed ? folder : legacy);
                QCOMPARE(int(fixture::Names(at).size()), kFiles);
                for (const std::string& file : files) {
                    const fs::path utf8 = at / file, old = at / In(kCp1251, file.c_str());
                    QVERIFY2(fs::exists(utf8) != fs::exists(old), file.c_str());
                    QCOMPARE(fixture::Read(fs::exists(utf8) ? utf8 : old), folder + "/" + file);
                    ++found;
                    renamedFiles += fs::exists(utf8);
                }
            }
            QCOMPARE(found, kFolders * kFiles);
            QCOMPARE(int(fixture::Names(tree.root()).size()), kFolders);
            // Adds 1 when some files but not all have UTF-8 names. Folders are not looked at here,
            // and after the last full run nothing is added.
            mixed += renamedFiles > 0 && renamedFiles < found;
        };
        // A fixed seed, so the numbers of renames to wait for are the same each time; where
        // exactly the kill lands still depends on timing.
        std::mt19937 random(27);
        int landed = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            // Even turns go to UTF-8, odd ones back. The last of the 30 is odd, so the run after
            // the loop still finds Windows-1251 names to finish.
            const bool toUtf8 = kill % 2 == 0;
            const std::vector<std::string> args{"rename", "-f", toUtf8 ? "auto" : "utf8", "-t",
                                                toUtf8 ? "utf8" : "cp1251", "-r", "--no-undo", tree.root().native()};
            // Killed after a random number of renames, as inotify tells them;
            // a run that goes quiet first is killed anyway.
            const int after = int(random() % 400) + 1;
            fixture::ProcessResult result = fixture::RunProcess(TALVER_PROGRAM, args, {}, {}, [&](pid_t pid) {
                // Non-blocking, so that a read never hangs. The watches belong to the folders
                // themselves and not to their paths, so they go on reporting after a folder has
                // been renamed.
                const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
                ::inotify_add_watch(watch, tree.root().c_str(), IN_MOVED_TO);
                for (const std::string& name : fixture::Names(tree.root()))
                    ::inotify_add_watch(watch, (tree.root() / name).c_str(), IN_MOVED_TO);
                alignas(inotify_event) char events[4096];
                for (int seen = 0; seen < after;) {
                    pollfd ready{watch, POLLIN, 0};
                    // 200 ms without an event ends the wait. That is a normal case: a run back can
                    // change only the names that are in UTF-8 by then. If about 120 were renamed
                    // before the last kill and `after` is now 300, the events stop near 120 and
                    // the count is never reached.
                    if (::poll(&ready, 1, 200) <= 0)
                        break;
                    for (ssize_t got = ::read(watch, events, sizeof events), at = 0; got > 0 && at < got;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                        // One read can bring several events, each followed by a name of `len`
                        // bytes, padding included, so the step to the next one differs. The buffer
                        // is aligned for the struct that is read in place.
                        at += ssize_t(sizeof(inotify_event) + event->len);
                        ++seen;
                    }
                }
                ::kill(pid, SIGKILL);
                ::close(watch);
            });
            // Only a run that was still going dies by the signal; one that had ended by itself is
            // not counted as landed.
            if (result.signal == SIGKILL)
                ++landed;
            check();
        }
        qInfo("%d of %d kills landed while the program ran, %d of them between renames", landed, kKills, mixed);
        const fixture::ProcessResult finished = Talver({"rename", "-f", "auto", "-t", "utf8", "-r", "--no-undo",
                                                        tree.root().native()});
        // Status 0 is asked for here, so the mixture left by the kills must hold no name that
        // talver refuses.
        QVERIFY2(finished.status == 0, Shown(finished));
        check();
        for (const auto& [folder, legacy] : folders)
            for (const std::string& file : files)
                QVERIFY(fs::exists(tree.root() / folder / file));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file is included
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(RenameTreesTest)
#include "test_rename_trees.moc"
