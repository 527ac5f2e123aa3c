// A file that fits under the size bound but not in the memory there is:
// the allocation fails and RecodeFile refuses with a failure of its own,
// the file as it was, instead of the program ending.

#include "files/charset_files.h"
#include "encoding/error.h"
#include "files/text_stream.h"

#include "proof_fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using namespace talver;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

class MemoryBoundTest : public QObject {
    Q_OBJECT
private slots:
    void outOfMemoryIsAFailureNotACrash_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("limitMiB");
        // The source bytes fit; the target beside them does not.
        QTest::newRow("no room for the target") << "Windows-1251" << "UTF-8" << 640;
        // Not even the source bytes fit.
        QTest::newRow("no room for the source") << "KOI8-R" << "CP866" << 320;
    }
    void outOfMemoryIsAFailureNotACrash() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, limitMiB);
        if (kAddressSanitizer)
            QSKIP("AddressSanitizer reserves more address space than the limit allows");
        QTemporaryDir dir;
        const fs::path file = fs::path(dir.path().toStdString()) / "big.txt";
        // 400 MiB of Cyrillic (0xE0 is a letter in all four single-byte
        // encodings), sparse but for the pattern at the start.
        const std::int64_t size = std::int64_t(400) << 20;
        {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            const std::string letters(1 << 20, '\xE0');
            QCOMPARE(::write(fd, letters.data(), letters.size()), ssize_t(letters.size()));
            QCOMPARE(::ftruncate(fd, size), 0);
            ::close(fd);
        }
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const rlimit limit{rlim_t(limitMiB) << 20, rlim_t(limitMiB) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
            int code = 10;
            try {
                RecodeFile(file, from, to);
                code = 11;
            } catch (const Error& error) {
                code = error.number() == kOutOfMemory ? 0 : 12;
            } catch (...) {
                code = 13;
            }
            ::_exit(code);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the recoding ended the process");
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(std::int64_t(fs::file_size(file)), size);
        std::string start(1 << 20, '\0');
        const int fd = ::open(file.c_str(), O_RDONLY);
        QCOMPARE(::read(fd, start.data(), start.size()), ssize_t(start.size()));
        ::close(fd);
        QVERIFY(start == std::string(1 << 20, '\xE0'));
        QCOMPARE(proof::Tree(file.parent_path()), std::vector<std::string>{"big.txt"});
    }
};

QTEST_GUILESS_MAIN(MemoryBoundTest)
#include "test_memory_bound.moc"
