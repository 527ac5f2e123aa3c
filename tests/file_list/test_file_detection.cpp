// The detection of listed files without the window: what DetectFile reads
// through the batch's link rule, and the worker that runs it off the
// window's thread.
#include "files/detect/detection_worker.h"
#include "files/failure/failure_text.h"
#include "support/russian_samples.h"
#include "support/temp_files.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace talver;
namespace fs = std::filesystem;

class TestFileDetection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void detectFile_data();
    void detectFile();
    void readsAs_data();
    void readsAs();
    void verdictIsTheGuards();
    void workerHandsBackEveryFileInOrder();
    void forgottenFilesAreNotRead();
    void heldWorkerReadsAfterRelease();
    void workerGoesWhileFilesWait();

private:
    fs::path root() const { return fixture::Root(*dir_); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestFileDetection::init() { dir_ = std::make_unique<QTemporaryDir>(); }

// Each row: how the entry is made, what DetectFile says.
void TestFileDetection::detectFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("KOI8-R text") << "koi8" << 0 << "Похоже на KOI8-R (уверенность 100 %)";
    QTest::newRow("UTF-8 text") << "utf8" << 0 << "Уже в UTF-8";
    QTest::newRow("a PNG") << "png" << 0 << "Двоичный файл";
    QTest::newRow("ASCII") << "ascii" << 0 << "Только ASCII";
    QTest::newRow("an empty file") << "empty" << 0 << "Только ASCII";
    QTest::newRow("a link of the user's own") << "own link" << 0 << "Похоже на KOI8-R (уверенность 100 %)";
    QTest::newRow("another user's link to root's file") << "foreign link" << kForeignLink
                                                       << "Не читается: " + Reason(kForeignLink);
    QTest::newRow("gone since it was listed") << "missing" << ENOENT << "Не читается: нет такого файла или папки";
    QTest::newRow("a folder") << "folder" << EISDIR << "Не читается: по этому пути находится папка";
    QTest::newRow("a FIFO, which must not hang") << "fifo" << EINVAL << "Не читается: это не обычный файл";
}

void TestFileDetection::detectFile() {
    QFETCH(QString, kind);
    QFETCH(int, error);
    QFETCH(QString, text);
    const fs::path target = root() / "target.txt";
    fixture::Write(target, fixture::RussianIn(20866));
    const fs::path path = root() / "entry";
    if (kind == "koi8")
        fixture::Write(path, fixture::RussianIn(20866));
    else if (kind == "utf8")
        fixture::Write(path, fixture::RussianIn(65001));
    else if (kind == "png")
        fixture::Write(path, fixture::kPngHead);
    else if (kind == "ascii")
        fixture::Write(path, "plain ASCII text\n");
    else if (kind == "empty")
        fixture::Write(path, "");
    else if (kind.endsWith("link")) {
        QCOMPARE(::symlink(target.c_str(), path.c_str()), 0);
        if (kind == "foreign link") {
            if (!fixture::IsRoot())
                QSKIP("needs root to give the link to another user");
            QCOMPARE(::lchown(path.c_str(), 65534, 65534), 0);
        }
    } else if (kind == "folder")
        QCOMPARE(::mkdir(path.c_str(), 0755), 0);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
    const FileDetection found = DetectFile(path);
    QCOMPARE(found.error, error);
    QCOMPARE(DetectionText(found), text);
}

// Each row: the file's encoding (0 for ASCII, -1 for binary), the source
// asked, and whether it reads as that source.
void TestFileDetection::readsAs_data() {
    QTest::addColumn<int>("codePage");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("reads");
    QTest::newRow("Windows-1251 as Windows-1251") << 1251 << 0 << true;
    QTest::newRow("Windows-1251 as KOI8-R") << 1251 << 2 << false;
    QTest::newRow("CP866 as CP866") << 866 << 1 << true;
    QTest::newRow("ISO-8859-5 as Windows-1251") << 28595 << 0 << false;
    QTest::newRow("UTF-8 as UTF-8") << 65001 << 4 << true;
    QTest::newRow("UTF-8 as Windows-1251") << 65001 << 0 << false;
    QTest::newRow("ASCII as any") << 0 << 1 << true;
    QTest::newRow("binary as any") << -1 << 0 << false;
}

void TestFileDetection::readsAs() {
    QFETCH(int, codePage);
    QFETCH(int, source);
    QFETCH(bool, reads);
    const fs::path path = root() / "f.txt";
    fixture::Write(path, codePage > 0 ? fixture::RussianIn(codePage) : codePage == 0 ? "ascii\n" : fixture::kPngHead);
    QCOMPARE(ReadsAs(DetectFile(path), source), reads);
}

// The window's question counts what VerdictOf says of the detections it
// holds; the batch then skips what GuardSample says of the same bytes.
void TestFileDetection::verdictIsTheGuards() {
    const fs::path path = root() / "f.txt";
    const std::string sentence = fixture::kRussianSentence;
    std::vector<std::string> samples = {"ascii only\n", fixture::kPngHead, "\xef\xbb\xbf" + fixture::RussianIn(65001),
                                        fixture::RussianIn(1251, "Да"), fixture::RussianIn(866, "Мир")};
    for (int codePage : {1251, 866, 20866, 28595, 65001})
        samples.push_back(fixture::RussianIn(codePage));
    for (const std::string& sample : samples) {
        fixture::Write(path, sample);
        const FileDetection file = DetectFile(path);
        for (int source = 0; source < 5; ++source)
            for (int target = 0; target < 5; ++target)
                QCOMPARE(VerdictOf(file, source, target), GuardSample(sample, source, target).verdict);
    }
}

// The results come back on the worker's own thread, for every file, in the
// order enqueued, gathered into a few calls.
void TestFileDetection::workerHandsBackEveryFileInOrder() {
    constexpr int kFiles = 500;
    for (int i = 0; i < kFiles; ++i)
        fixture::Write(root() / ("f" + std::to_string(i)), i % 2 ? fixture::RussianIn(866) : "ascii");
    DetectionWorker worker;
    std::vector<std::uint64_t> ids;
    std::vector<TextKind> kinds;
    int calls = 0;
    bool onOwnThread = true;
    connect(&worker, &DetectionWorker::detected, this, [&](const std::vector<DetectedFile>& files) {
        ++calls;
        onOwnThread = onOwnThread && QThread::currentThread() == thread();
        for (const DetectedFile& file : files) {
            ids.push_back(file.id);
            kinds.push_back(file.file.detection.kind);
        }
    });
    for (int i = 0; i < kFiles; ++i)
        worker.Enqueue(std::uint64_t(1000 + i), root() / ("f" + std::to_string(i)));
    QTRY_COMPARE(int(ids.size()), kFiles);
    QCOMPARE(worker.Pending(), std::size_t(0));
    QVERIFY(onOwnThread);
    QVERIFY(calls < kFiles);
    for (int i = 0; i < kFiles; ++i) {
        QCOMPARE(ids[std::size_t(i)], std::uint64_t(1000 + i));
        QCOMPARE(kinds[std::size_t(i)], i % 2 ? TextKind::Ranked : TextKind::AsciiOnly);
    }
}

// After Forget only the file being read, if any, comes back.
void TestFileDetection::forgottenFilesAreNotRead() {
    for (int i = 0; i < 2000; ++i)
        fixture::Write(root() / ("f" + std::to_string(i)), fixture::RussianIn(1251));
    DetectionWorker worker;
    std::size_t handed = 0;
    connect(&worker, &DetectionWorker::detected, this,
            [&](const std::vector<DetectedFile>& files) { handed += files.size(); });
    for (int i = 0; i < 2000; ++i)
        worker.Enqueue(std::uint64_t(i), root() / ("f" + std::to_string(i)));
    worker.Forget();
    QTRY_COMPARE(worker.Pending(), std::size_t(0));
    QCoreApplication::processEvents();
    QVERIFY(handed < 2000);
    worker.Enqueue(9999, root() / "f0");
    QTRY_COMPARE(worker.Pending(), std::size_t(0));
}

// Files enqueued while the worker is held are read only once every hold is
// released: files removed before that come back as missing, however long
// the hold lasted.
void TestFileDetection::heldWorkerReadsAfterRelease() {
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i)
        fixture::Write(root() / ("f" + std::to_string(i)), fixture::RussianIn(1251));
    DetectionWorker worker;
    std::vector<DetectedFile> handed;
    connect(&worker, &DetectionWorker::detected, this,
            [&](const std::vector<DetectedFile>& files) { handed.insert(handed.end(), files.begin(), files.end()); });
    {
        const DetectionHold outer(worker);
        const DetectionHold inner(worker);
        for (int i = 0; i < kFiles; ++i)
            worker.Enqueue(std::uint64_t(i), root() / ("f" + std::to_string(i)));
        // Time enough for a worker that did not wait to read them all.
        QTest::qWait(100);
        QCOMPARE(worker.Pending(), std::size_t(kFiles));
        for (int i = 0; i < kFiles; ++i)
            fs::remove(root() / ("f" + std::to_string(i)));
    }
    QTRY_COMPARE(int(handed.size()), kFiles);
    for (const DetectedFile& file : handed)
        QCOMPARE(file.file.error, ENOENT);
}

// A window closed while thousands of files wait does not wait for them.
void TestFileDetection::workerGoesWhileFilesWait() {
    fixture::Write(root() / "f", fixture::RussianIn(1251));
    auto worker = std::make_unique<DetectionWorker>();
    for (int i = 0; i < 100000; ++i)
        worker->Enqueue(std::uint64_t(i), root() / "f");
    worker.reset();
    QCoreApplication::processEvents();  // a delivery queued meanwhile went with it
}

QTEST_GUILESS_MAIN(TestFileDetection)
#include "test_file_detection.moc"
