/*
 * Runs the recursive folder search over real trees in a temporary folder and compares the found
 * paths, their order and the check points with written-out expectations. Many tests go through
 * Search, which records finds and check points in an Outcome and hands the search a token of the
 * shared stopper. That stopper is replaced before each test, because a stop source cannot be reset
 * once stopped. Tests that compare whole paths call SearchFiles directly, and the last ones cover
 * path joining, existence checks and the listing of subfolders.
 */
#include "encoding/error.h"
#include "files/search/file_system.h"
#include "support/fixture_tree.h"
#include "files/search/folder_search.h"

#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;
using namespace talver;

namespace {

// The number of open file descriptors, the one this count opens included.
int OpenDescriptors() {
    DIR* directory = ::opendir("/proc/self/fd");
    if (!directory)
        return -1;
    int count = 0;
    // Descriptors appear here as numbered entries, so skipping names that begin with a dot leaves
    // out just "." and "..".
    while (const dirent* entry = ::readdir(directory))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(directory);
    return count;
}

// One search's visible outcome: the found paths relative to the fixture root
// and the trace of calls, "E" for a check point (where a stop is seen) and
// the relative path for a found file.
struct Outcome {
    QByteArrayList found;
    QByteArrayList trace;
    int events = 0;
};

// The stop a search watches; a fresh one per test.
std::stop_source stopper;

// The token is taken from stopper when the call starts, so a test that replaces stopper must do so
// before calling. onEvent gets the number of the check point, counted from 1, and runs inside the
// search, so it can request a stop or change the tree at an exact step.
Outcome Search(const FixtureTree& tree, const fs::path& start, const QString& mask,
               const std::function<void(int event)>& onEvent = {}) {
    Outcome outcome;
    SearchFiles(
        start, mask,
        [&](const fs::path& path) {
            outcome.found << tree.relative(path);
            outcome.trace << tree.relative(path);
        },
        stopper.get_token(),
        [&] {
            // The check point is recorded before onEvent runs, so one that requests a stop is
            // itself in the trace and the count.
            outcome.trace << "E";
            ++outcome.events;
            if (onEvent)
                onEvent(outcome.events);
        });
    return outcome;
}

// QByteArray::split() turns an empty array into a list with one empty item, which would never
// equal an empty list of finds; rows that expect nothing need the separate case.
QByteArrayList Split(const QByteArray& list) { return list.isEmpty() ? QByteArrayList{} : list.split('|'); }

}  // namespace

class TestFolderSearch : public QObject {
    Q_OBJECT
private slots:
    void init();

    void finds_data();
    void finds();
    void startPath_data();
    void startPath();
    void startPathWithTrailingSeparator();
    void checkPointAfterEveryEntryAndSubfolder();
    void stop_data();
    void stop();
    void secondSearchAfterStopped();
    void folderGoneDuringSearchIsSkipped();
    void unreadableFolderIsSkipped();
    void deepTreeKeepsDescriptorsBounded();
    void linkLadderVisitsEachFolderOnce();
    void everyDepthFoundPastPathMax();
    void nonUtf8NameOpensByItsBytes();
    void stateFolderIsNotSearched();

    void buildPath_data();
    void buildPath();
    void exists_data();
    void exists();
    void getFolderOfAFileRaises();
    void subFoldersAreFoldersAndLinksToThem();
};

// Qt Test calls this before every test function and every data row. Without it, a row of stop()
// that requested a stop would cut short the searches of the rows after it.
void TestFolderSearch::init() { stopper = std::stop_source(); }

void TestFolderSearch::finds_data() {
    // The layout uses the syntax of FixtureTree::make. The expected paths are in the order of the
    // finds, because finds() compares lists and not sets.
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("own file, then the subfolder's") << QByteArray("sub/b.txt|a.txt") << "*.txt"
                                                   << QByteArray("a.txt|sub/b.txt");
    QTest::newRow("nothing matches at the top, matches below")
        << QByteArray("readme.md|sub/b.txt|sub/deeper/c.txt") << "*.txt" << QByteArray("sub/b.txt|sub/deeper/c.txt");
    QTest::newRow("a folder named like the mask is searched, not listed")
        << QByteArray("notes.txt/inner.txt") << "*.txt" << QByteArray("notes.txt/inner.txt");
    // The dot sorts before the letters, so .hidden comes first. The empty folders sub/d and e
    // match the mask too but must not be listed.
    QTest::newRow("star lists every file and no folder")
        << QByteArray("a|b.txt|.hidden|sub/c|sub/d/|e/") << "*" << QByteArray(".hidden|a|b.txt|sub/c");
    // Order is by byte value although matching ignores case: "B" (0x42) sorts before "a" (0x61),
    // so B is searched before a. Both wait until the three files at the top are reported.
    QTest::newRow("a folder's files before its subfolders, names in byte order")
        << QByteArray("c.txt|a/z.txt|b.txt|a.txt|B/y.txt") << "*.txt" << QByteArray("a.txt|b.txt|c.txt|B/y.txt|a/z.txt");
    QTest::newRow("Latin letter case ignored") << QByteArray("NOTES.TXT|Readme.Txt|keep.doc") << "*.txt"
                                               << QByteArray("NOTES.TXT|Readme.Txt");
    QTest::newRow("Cyrillic letter case ignored")
        << QByteArray("ОТЧЁТ.txt|отчёт за май.txt|другое.txt") << "отчёт*" << QByteArray("ОТЧЁТ.txt|отчёт за май.txt");
    QTest::newRow("question mark") << QByteArray("a1.txt|a12.txt|a.txt") << "a?.txt" << QByteArray("a1.txt");
    QTest::newRow("empty mask finds nothing") << QByteArray("a.txt|sub/b.txt") << "" << QByteArray();
    // Both special names match the mask, so it is only their type that keeps them out.
    QTest::newRow("FIFO and socket are not files")
        << QByteArray("fifo:pipe.txt|sock:sock.txt|real.txt") << "*.txt" << QByteArray("real.txt");
    // The mask is tested against the link's name and not its target's: real.dat does not match,
    // alias.txt does.
    QTest::newRow("a link to a file is listed under its own name")
        << QByteArray("real.dat|link:alias.txt=real.dat") << "*.txt" << QByteArray("alias.txt");
    QTest::newRow("a dangling link is not listed") << QByteArray("link:gone.txt=nowhere.txt") << "*.txt" << QByteArray();
    QTest::newRow("a folder reached again through a link is searched once")
        << QByteArray("data/x.txt|link:view=data") << "*.txt" << QByteArray("data/x.txt");
    // "a" sorts before "zdata", so the folder is entered through the link; when its real name
    // comes up it has been searched already and is skipped.
    QTest::newRow("a link to a folder is followed, under the first name that reaches it")
        << QByteArray("zdata/x.txt|link:a=zdata") << "*.txt" << QByteArray("a/x.txt");
    QTest::newRow("a link to the parent folder ends")
        << QByteArray("a.txt|sub/b.txt|link:sub/up=..") << "*.txt" << QByteArray("a.txt|sub/b.txt");
    QTest::newRow("a link to itself ends") << QByteArray("a.txt|link:self=.") << "*.txt" << QByteArray("a.txt");
    // p is searched first and reaches q as p/toq, which reports p/toq/b.txt. From there top leads
    // back to p, already searched, and the later visit to q at the top is skipped, so q/b.txt is
    // not listed.
    QTest::newRow("links to each other's parents end")
        << QByteArray("p/a.txt|q/b.txt|link:p/toq=../q|link:q/top=../p") << "*.txt"
        << QByteArray("p/a.txt|p/toq/b.txt");
    QTest::newRow("cp1251 name found with its bytes")
        << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2.txt|sub/\xcf.txt") << "*.txt"
        << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2.txt|sub/\xcf.txt");
    // The name holds a capital as its first letter and the mask a small one, so a match needs both
    // the cp1251 bytes read as text and the case ignored.
    QTest::newRow("cp1251 name matched by its Cyrillic text")
        << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2.txt|other.txt") << "привет*" << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2.txt");
    // The mask touches only the ASCII ending, so this row checks that the bytes come back
    // unchanged, not how they are read as text.
    QTest::newRow("KOI8-R name found with its bytes")
        << QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4.txt") << "*.txt" << QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4.txt");
    // The two names left out have something between the leading dot and ".talver-tmp-" and six
    // characters after it. The two listed ones fall short of that: "short" has five characters,
    // and the last name has nothing before ".talver-tmp-".
    QTest::newRow("our temporary files are not the user's")
        << QByteArray("a.txt|.a.txt.talver-tmp-Ab12Cd|sub/.b.talver-tmp-XYZ789|.c.talver-tmp-short|.talver-tmp-Ab12Cd")
        << "*" << QByteArray(".c.talver-tmp-short|.talver-tmp-Ab12Cd|a.txt");
    QTest::newRow("cp1251 folder name searched")
        << QByteArray("\xc0\xf0\xf5\xe8\xe2/a.txt") << "*.txt" << QByteArray("\xc0\xf0\xf5\xe8\xe2/a.txt");
}

void TestFolderSearch::finds() {
    QFETCH(QByteArray, layout);
    QFETCH(QString, mask);
    QFETCH(QByteArray, expected);

    FixtureTree tree;
    tree.make(layout);
    const Outcome outcome = Search(tree, tree.root(), mask);
    QCOMPARE(outcome.found, Split(expected));
}

void TestFolderSearch::startPath_data() {
    QTest::addColumn<QByteArray>("start");  // relative to the fixture root; "" for an empty path

    QTest::newRow("empty path") << QByteArray();
    QTest::newRow("a file") << QByteArray("a.txt");
    QTest::newRow("nothing there") << QByteArray("missing");
    QTest::newRow("a link to a file") << QByteArray("alias");
}

void TestFolderSearch::startPath() {
    QFETCH(QByteArray, start);

    FixtureTree tree;
    tree.make("a.txt|link:alias=a.txt");
    // at() with an empty argument would give the root itself, a folder that can be searched, so
    // the empty row passes an empty path directly.
    const Outcome outcome = Search(tree, start.isEmpty() ? fs::path() : tree.at(start), "*");
    // Checking the trace is stricter than checking the finds: a start that is not a folder must
    // not even reach a check point.
    QVERIFY(outcome.trace.isEmpty());
}

void TestFolderSearch::startPathWithTrailingSeparator() {
    // A doubled separator would make a second key for the same file in the
    // list's registry, which compares paths byte for byte.
    FixtureTree tree;
    tree.make("a.txt|sub/b.txt");
    std::vector<std::string> found;
    // Starting from "/tmp/x/", the search must report "/tmp/x/a.txt" and not "/tmp/x//a.txt". The
    // plain bytes are collected, because comparing fs::path objects treats the two as equal.
    SearchFiles(fs::path(tree.root().native() + '/'), "*.txt",
                [&](const fs::path& path) { found.push_back(path.native()); });
    const std::vector<std::string> expected{tree.root().native() + "/a.txt", tree.root().native() + "/sub/b.txt"};
    QCOMPARE(found, expected);
}

void TestFolderSearch::checkPointAfterEveryEntryAndSubfolder() {
    FixtureTree tree;
    // x.txt is a matching folder: an entry with events but no find.  sub2 is
    // empty: still one event after it.
    tree.make("a.txt|b.md|x.txt/|sub/c.txt|sub2/");
    // A check point comes before each matching entry and after each subfolder. b.md does not
    // match, so it causes none, and the matching folder x.txt gives one as an entry and another
    // after it is searched as a subfolder.
    const Outcome outcome = Search(tree, tree.root(), "*.txt");
    const QByteArrayList expected{"E", "a.txt", "E",            // the top's two matching entries
                                  "E", "sub/c.txt", "E",        // sub's entry, then the event after sub
                                  "E",                          // after sub2
                                  "E"};                         // after x.txt
    QCOMPARE(outcome.trace, expected);
}

void TestFolderSearch::stop_data() {
    QTest::addColumn<int>("stopAtEvent");  // 0: never
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("events");

    // Events: 1 before a, 2 before b, [sub: 3 before c, 4 before d], 5 after
    // sub, [tub: 6 before e], 7 after tub.
    QTest::newRow("not stopped") << 0 << QByteArray("a.txt|b.txt|sub/c.txt|sub/d.txt|tub/e.txt") << 7;
    // The check point comes before the find it belongs to, so the stop is seen once a.txt is
    // already due; it is added, and b.txt is not.
    QTest::newRow("at the first entry, which is still added") << 1 << QByteArray("a.txt") << 1;
    QTest::newRow("at the last entry of the top") << 2 << QByteArray("a.txt|b.txt") << 2;
    // c.txt is still added and d.txt is not. Leaving sub gives its usual check point, the fourth
    // event, and then tub is not entered.
    QTest::newRow("at an entry in a subfolder, unwinding through the parent")
        << 3 << QByteArray("a.txt|b.txt|sub/c.txt") << 4;
    QTest::newRow("after a subfolder, the next is not searched")
        << 5 << QByteArray("a.txt|b.txt|sub/c.txt|sub/d.txt") << 5;
    // A stop at the very last check point has nothing left to prevent, so the result equals that
    // of the row without a stop.
    QTest::newRow("after the last subfolder") << 7 << QByteArray("a.txt|b.txt|sub/c.txt|sub/d.txt|tub/e.txt") << 7;
}

void TestFolderSearch::stop() {
    QFETCH(int, stopAtEvent);
    QFETCH(QByteArray, expected);
    QFETCH(int, events);

    FixtureTree tree;
    tree.make("a.txt|b.txt|sub/c.txt|sub/d.txt|tub/e.txt");
    // The request is made inside the check point, so it lands at an exact place in the walk.
    // Events count from 1, so 0 never matches.
    const Outcome outcome = Search(tree, tree.root(), "*.txt", [&](int event) {
        if (event == stopAtEvent)
            stopper.request_stop();
    });
    QCOMPARE(outcome.found, Split(expected));
    // The count shows what the finds cannot: how many check points the walk still passed after the
    // stop.
    QCOMPARE(outcome.events, events);
}

void TestFolderSearch::secondSearchAfterStopped() {
    FixtureTree tree;
    // The link back to the top makes the search rely on its record of folders already searched. If
    // that record outlived the stopped search, the second one would skip folders and find too
    // little.
    tree.make("a.txt|sub/b.txt|link:sub/up=..");
    Search(tree, tree.root(), "*.txt", [](int) { stopper.request_stop(); });

    stopper = std::stop_source();  // as the find button takes a fresh one before every search
    const Outcome second = Search(tree, tree.root(), "*.txt");
    QCOMPARE(second.found, (QByteArrayList{"a.txt", "sub/b.txt"}));
}

void TestFolderSearch::folderGoneDuringSearchIsSkipped() {
    FixtureTree tree;
    tree.make("a.txt|b/x.txt|c/y.txt");
    // Listed as a subfolder, then removed before it is searched.
    const Outcome outcome = Search(tree, tree.root(), "*.txt", [&](int event) {
        // Event 1 comes before a.txt is reported, and so before any subfolder is entered.
        if (event == 1)
            fs::remove_all(tree.at("b"));
    });
    QCOMPARE(outcome.found, (QByteArrayList{"a.txt", "c/y.txt"}));
}

void TestFolderSearch::unreadableFolderIsSkipped() {
    FixtureTree tree;
    // mkdtemp makes the root with mode 0700, so the root is opened to others below; otherwise the
    // other user could not even enter it and the test would find nothing.
    tree.make("a.txt|locked/x.txt|locked/deeper/y.txt|open/z.txt");
    ::chmod(tree.root().c_str(), 0755);
    ::chmod(tree.at("locked").c_str(), 0);
    // Root reads every folder: search as nobody, keeping root as the saved
    // user to come back to.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && ::seteuid(65534) != 0)
        QSKIP("cannot search as another user");
    const Outcome outcome = Search(tree, tree.root(), "*.txt");
    if (asRoot)
        QVERIFY(::seteuid(0) == 0);
    // Compared only after root is restored: a failing QCOMPARE returns from the test at once and
    // would leave the process running as the other user.
    QCOMPARE(outcome.found, (QByteArrayList{"a.txt", "open/z.txt"}));
}

void TestFolderSearch::deepTreeKeepsDescriptorsBounded() {
    constexpr int kDepth = 300;
    FixtureTree tree;
    QByteArrayList expected;
    QByteArray folder;
    for (int level = 0; level < kDepth; ++level) {
        // Grows by one level each round: "d/", "d/d/" and so on, with one file expected at each.
        // Files come before subfolders, so this top-down order is also the order of the finds.
        folder += "d/";
        expected << folder + "f.txt";
    }
    fs::create_directories(tree.at(folder));
    for (const QByteArray& path : expected)
        tree.make(path);

    // Both counts include the descriptor that counting itself opens, so their difference is what
    // the search holds.
    const int before = OpenDescriptors();
    int most = 0;
    // Every level has a matching file, so a check point falls in each folder, the deepest
    // included, and the peak there is sampled.
    const Outcome outcome = Search(tree, tree.root(), "*.txt", [&](int) { most = std::max(most, OpenDescriptors()); });
    QCOMPARE(outcome.found, expected);
    // Holding every ancestor's folder open would add one per level; the walk
    // keeps a window of 32 above the one in hand.
    QVERIFY2(most <= before + 40, qPrintable(QStringLiteral("%1 open, %2 before").arg(most).arg(before)));
}

// 31 folders, each with two links to the next and a file: 2^30 paths, but
// 31 real folders, each searched once.
void TestFolderSearch::linkLadderVisitsEachFolderOnce() {
    constexpr int kRungs = 31;
    FixtureTree tree;
    for (int i = 0; i < kRungs; ++i) {
        const fs::path rung = tree.root() / ("r" + std::to_string(i));
        fs::create_directory(rung);
        tree.make(QByteArray("r") + QByteArray::number(i) + "/f.txt");
        if (i + 1 < kRungs) {
            // The target is relative to the folder that holds the link: from r0, "../r1" leads to
            // the next rung.
            fs::create_directory_symlink("../r" + std::to_string(i + 1), rung / "a");
            fs::create_directory_symlink("../r" + std::to_string(i + 1), rung / "b");
        }
    }
    std::vector<std::string> found;
    // Starts at r0 and not at the root, so that the other rungs can be reached through links
    // alone.
    SearchFiles(tree.root() / "r0", "*.txt", [&](const fs::path& path) { found.push_back(path.native()); });
    QCOMPARE(int(found.size()), kRungs);
    std::sort(found.begin(), found.end());
    // A folder searched through both of its links would appear under two different paths, which
    // the count above catches; this catches the same path reported twice.
    QVERIFY(std::adjacent_find(found.begin(), found.end()) == found.end());
}

// 3,000 levels, files at depths 100 to 3,000: paths far past PATH_MAX (4,096
// bytes), every one found, with few descriptors open.
void TestFolderSearch::everyDepthFoundPastPathMax() {
    constexpr int kDepth = 3000;
    constexpr int kBesideDepth = 40;  // beyond the descriptors the walk keeps open
    const std::vector<int> depths = {100, 500, 1000, 2000, 2999, 3000};
    FixtureTree tree;
    // Built through descriptors, one name at a time, because each level adds the three bytes "/dd"
    // and the full path soon becomes too long for open().
    int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    for (int level = 1; level <= kDepth; ++level) {
        QCOMPARE(::mkdirat(fd, "dd", 0755), 0);
        // The next folder is opened before the current one is closed, so building holds at most
        // two descriptors of the chain, whatever the depth.
        const int next = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        QVERIFY(next >= 0);
        fd = next;
        if (std::find(depths.begin(), depths.end(), level) != depths.end()) {
            const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
            QVERIFY(file >= 0);
            ::close(file);
        }
    }
    ::close(fd);
    // Folders beside the deep one, searched after it: the walk comes back up
    // past the descriptors it let go, to a depth beyond them and to the top.
    tree.make("ee/g.txt");
    {
        // Walks 40 levels down and puts an ee beside the next dd. "dd" sorts before "ee", so the
        // search comes to this folder only on its way back from the bottom.
        int at = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 1; level <= kBesideDepth; ++level) {
            const int next = ::openat(at, "dd", O_RDONLY | O_DIRECTORY);
            ::close(at);
            at = next;
        }
        QCOMPARE(::mkdirat(at, "ee", 0755), 0);
        const int file = ::openat(at, "ee/g.txt", O_WRONLY | O_CREAT, 0644);
        QVERIFY(file >= 0);
        ::close(file);
        ::close(at);
    }
    const int before = OpenDescriptors();
    int most = 0;
    std::vector<std::size_t> lengths;
    std::vector<std::string> names;
    SearchFiles(
        tree.root(), "*.txt",
        [&](const fs::path& path) {
            lengths.push_back(path.native().size());
            names.push_back(path.filename().native());
            most = std::max(most, OpenDescriptors());
        });
    // Six files along the chain, then the two g.txt files met on the way back up.
    QCOMPARE(lengths.size(), depths.size() + 2);
    // Index 5 is the file at depth 3,000: its folders alone take 3,000 * 3 = 9,000 bytes, more
    // than the 8,192 required.
    QVERIFY(lengths[depths.size() - 1] > 4096 * 2);
    // The one beside the chain at its depth, then the one at the top.
    QCOMPARE(names[depths.size()], std::string("g.txt"));
    // 40 levels of "/dd" are 120 bytes and "/ee/g.txt" is 9, so this path is 129 bytes longer than
    // the root. The last one, found at the top, is only 9 longer.
    QCOMPARE(lengths[depths.size()], tree.root().native().size() + kBesideDepth * 3 + std::string("/ee/g.txt").size());
    QCOMPARE(lengths.back(), tree.root().native().size() + std::string("/ee/g.txt").size());
    QVERIFY2(most <= before + 40, qPrintable(QStringLiteral("%1 open, %2 before").arg(most).arg(before)));
    // A tree this deep is taken apart from the top: each folder's subfolder
    // is moved up beside it before it goes.
    const int top = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ::unlinkat(top, "ee/g.txt", 0);
    ::unlinkat(top, "ee", AT_REMOVEDIR);
    for (bool deeper = true; deeper;) {
        // Each round empties the top dd, moves its inner dd out as "next", removes the emptied
        // folder and renames "next" to "dd". The second name is needed because the first is still
        // taken. Most levels have no f.txt or ee, so failures of those removals are ignored.
        const int folder = ::openat(top, "dd", O_RDONLY | O_DIRECTORY);
        if (folder < 0)
            break;
        ::unlinkat(folder, "f.txt", 0);
        ::unlinkat(folder, "ee/g.txt", 0);
        ::unlinkat(folder, "ee", AT_REMOVEDIR);
        // Fails at the deepest folder, which has no dd inside, and that ends the loop after this
        // last folder is removed.
        deeper = ::renameat(folder, "dd", top, "next") == 0;
        ::close(folder);
        QCOMPARE(::unlinkat(top, "dd", AT_REMOVEDIR), 0);
        if (deeper)
            QCOMPARE(::renameat(top, "next", top, "dd"), 0);
    }
    ::close(top);
}

// The program's state folder (the journal's packs of old bytes, the
// recovery copies) is no part of a search that reaches it, from above or
// from inside.
void TestFolderSearch::stateFolderIsNotSearched() {
    FixtureTree tree;
    tree.make("a.txt|home/state/talver/journal/1.pack|home/state/talver/recovery/2.bytes|home/notes.txt");
    // A null value means the variable was not set, which is restored by unsetting it; a variable
    // that was set but empty gets its empty value back.
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    ::setenv("XDG_STATE_HOME", (tree.root() / "home" / "state").c_str(), 1);
    const Outcome all = Search(tree, tree.root(), "*");
    const Outcome inside = Search(tree, tree.root() / "home" / "state" / "talver", "*");
    // The environment is restored before the comparisons, since a failing one returns at once and
    // would leave later tests with a state folder inside a removed tree.
    if (state.isNull())
        ::unsetenv("XDG_STATE_HOME");
    else
        ::setenv("XDG_STATE_HOME", state.constData(), 1);
    // notes.txt lies beside the state folder and is still found, so only the talver folder is left
    // out and not the whole of home.
    QCOMPARE(all.found, Split("a.txt|home/notes.txt"));
    QCOMPARE(inside.found, QByteArrayList{});
}

void TestFolderSearch::nonUtf8NameOpensByItsBytes() {
    FixtureTree tree;
    const QByteArray name = "\xcf\xf0\xe8\xe2\xe5\xf2.txt";
    tree.make(name);
    fs::path found;
    SearchFiles(tree.root(), "*.txt", [&](const fs::path& path) { found = path; });
    QCOMPARE(QByteArray::fromStdString(found.filename().native()), name);
    const int descriptor = ::open(found.c_str(), O_RDONLY);
    QVERIFY(descriptor >= 0);
    char text[5] = {};
    // make() writes "text" and a line end, of which four bytes are read. The fifth byte of the
    // buffer stays zero and ends the string for the comparison below.
    QCOMPARE(::read(descriptor, text, 4), 4);
    ::close(descriptor);
    QCOMPARE(QByteArray(text), QByteArray("text"));
}

void TestFolderSearch::buildPath_data() {
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QByteArray("/home/u") << QByteArray("a.txt") << QByteArray("/home/u/a.txt");
    // The separator is added only where the folder does not already end in one; the root row below
    // depends on the same rule.
    QTest::newRow("folder ending in a separator") << QByteArray("/home/u/") << QByteArray("a.txt")
                                                  << QByteArray("/home/u/a.txt");
    QTest::newRow("root") << QByteArray("/") << QByteArray("a.txt") << QByteArray("/a.txt");
    QTest::newRow("a mask") << QByteArray("/data") << QByteArray("*.txt") << QByteArray("/data/*.txt");
    QTest::newRow("bytes that are not UTF-8 kept")
        << QByteArray("/\xc0\xf0") << QByteArray("\xcf.txt") << QByteArray("/\xc0\xf0/\xcf.txt");
}

void TestFolderSearch::buildPath() {
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expected);
    const fs::path joined = BuildPath(fs::path(folder.toStdString()), fs::path(name.toStdString()));
    // Compares the native bytes, because fs::path equality works element by element and would let
    // a doubled separator pass.
    QCOMPARE(QByteArray::fromStdString(joined.native()), expected);
}

void TestFolderSearch::exists_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("folder");

    QTest::newRow("regular file") << QByteArray("f.txt") << true << false;
    QTest::newRow("folder") << QByteArray("d") << false << true;
    QTest::newRow("link to a file") << QByteArray("lf") << true << false;
    QTest::newRow("link to a folder") << QByteArray("ld") << false << true;
    QTest::newRow("dangling link") << QByteArray("dangling") << false << false;
    // Neither a file nor a folder: the two checks are not opposites, so code must not take the
    // failure of one as the success of the other.
    QTest::newRow("FIFO") << QByteArray("pipe") << false << false;
    QTest::newRow("nothing") << QByteArray("missing") << false << false;
    QTest::newRow("empty path") << QByteArray() << false << false;
}

void TestFolderSearch::exists() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, file);
    QFETCH(bool, folder);

    FixtureTree tree;
    tree.make("f.txt|d/|link:lf=f.txt|link:ld=d|link:dangling=none|fifo:pipe");
    // An empty argument to at() would name the root, an existing folder, so the empty path is made
    // directly.
    const fs::path path = entry.isEmpty() ? fs::path() : tree.at(entry);
    QCOMPARE(FileExists(path), file);
    QCOMPARE(FolderExists(path), folder);
}

void TestFolderSearch::getFolderOfAFileRaises() {
    FixtureTree tree;
    tree.make("f.txt");
    bool raised = false;
    try {
        GetFolder(tree.at("f.txt"));
    } catch (const Error&) {
        // Only talver's Error counts; an exception of another type leaves the test function and
        // fails it.
        raised = true;
    }
    QVERIFY(raised);
}

void TestFolderSearch::subFoldersAreFoldersAndLinksToThem() {
    FixtureTree tree;
    tree.make("b/|a/|f.txt|link:ld=a|link:lf=f.txt|link:dangling=none|fifo:pipe|\xc0/");
    QByteArrayList names;
    for (const Folder& sub : SubFolders(GetFolder(tree.root())))
        names << tree.relative(Path(sub));
    // The link appears under its own name, while the file, the links to a file or to nothing and
    // the FIFO are left out. Bytes compare as unsigned, so "\xc0" comes after the ASCII names.
    QCOMPARE(names, (QByteArrayList{"a", "b", "ld", "\xc0"}));
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFolderSearch)
#include "test_folder_search.moc"
