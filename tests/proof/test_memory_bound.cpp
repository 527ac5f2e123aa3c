// RecodeFile works in pieces: a file far larger than the memory the process
// may take (an address-space limit well under its size) is re-encoded whole,
// past the 1 GiB that once bounded files, and comes out as iconv makes it.

#include "files/text/charset_files.h"
#include "encoding/error.h"
#include "files/text/text_stream.h"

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
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That test sits in
// an #if of its own because a preprocessor without __has_feature could not parse the call.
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

// Each data row builds a sparse file, and a forked child recodes it under the address-space limit.
// The child answers only through its exit code, and the unlimited parent then compares the file
// with iconv's output.
class MemoryBoundTest : public QObject {
    Q_OBJECT
private slots:
    void largeFileInSmallMemory_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<std::int64_t>("size");
        QTest::addColumn<QByteArray>("letter");  // 0xE0 in the source, as the target writes it
        // 0xE0 is a Cyrillic letter in all four single-byte encodings.
        QTest::newRow("single-byte pair, 400 MiB") << "KOI8-R" << "CP866" << (std::int64_t(400) << 20)
                                                   << QByteArray("\x9E");
        // One byte over 2^30. The sum is done in 64 bits, as the column type is.
        QTest::newRow("to UTF-8, past 1 GiB") << "Windows-1251" << "UTF-8" << (std::int64_t(1) << 30) + 1
                                              << QByteArray("\xD0\xB0");
    }
    void largeFileInSmallMemory() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(std::int64_t, size);
        QFETCH(QByteArray, letter);
        if (kAddressSanitizer)
            QSKIP("AddressSanitizer reserves more address space than the limit allows");
        // Below the smaller row's 400 MiB, so neither file could be held or mapped whole.
        constexpr int kLimitMiB = 256;
        constexpr std::size_t kLetters = 1 << 20;
        QTemporaryDir dir;
        const fs::path file = fs::path(dir.path().toStdString()) / "big.txt";
        // Letters at the start, then NUL bytes (sparse), which every
        // encoding carries as they are.
        {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            const std::string letters(kLetters, '\xE0');
            QCOMPARE(::write(fd, letters.data(), letters.size()), ssize_t(letters.size()));
            // Extends the file without writing: the gap reads as NUL bytes and needs hardly any
            // disk blocks.
            QCOMPARE(::ftruncate(fd, size), 0);
            ::close(fd);
        }
        // These choices know only the two rows above; a row with another encoding must extend
        // them, or the wrong converter is picked.
        const std::string expected = oracle::Convert(proof::kIconvNames[from == "KOI8-R" ? 2 : 0],
                                                     proof::kIconvNames[to == "CP866" ? 1 : 4],
                                                     std::string(kLetters, '\xE0')).bytes;
        // Checks the oracle against the letter written by hand, so a wrong index fails here.
        QCOMPARE(QByteArray::fromStdString(expected.substr(0, std::size_t(letter.size()))), letter);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Set after the fork, so it binds the child alone.
            const rlimit limit{rlim_t(kLimitMiB) << 20, rlim_t(kLimitMiB) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
            // Exit codes: 0 done, 11 out of memory, 12 another Error, 13 any other exception.
            // Leaving by _exit skips the destructor of dir, which would remove the folder the
            // parent still reads.
            int code = 10;
            try {
                RecodeFile(file, from, to);
                code = 0;
            } catch (const Error& error) {
                code = error.number() == kOutOfMemory ? 11 : 12;
            } catch (...) {
                code = 13;
            }
            ::_exit(code);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the recoding ended the process");
        QCOMPARE(WEXITSTATUS(status), 0);
        // Only the letters change length: to UTF-8 they grow from 1 MiB to 2 MiB, so 1073741825
        // bytes become 1074790401.
        const std::int64_t outputSize = size - std::int64_t(kLetters) + std::int64_t(expected.size());
        QCOMPARE(std::int64_t(fs::file_size(file)), outputSize);
        // The tail starts as non-NUL bytes, so the zeros compared below must come from the file.
        std::string start(expected.size(), '\0'), tail(1 << 16, '\x01');
        const int fd = ::open(file.c_str(), O_RDONLY);
        QCOMPARE(::read(fd, start.data(), start.size()), ssize_t(start.size()));
        QCOMPARE(::pread(fd, tail.data(), tail.size(), outputSize - off_t(tail.size())), ssize_t(tail.size()));
        ::close(fd);
        QVERIFY(start == expected);
        QVERIFY(tail == std::string(tail.size(), '\0'));
        // No temporary file may remain beside the result.
        QCOMPARE(proof::Tree(file.parent_path()), std::vector<std::string>{"big.txt"});
    }
};

QTEST_GUILESS_MAIN(MemoryBoundTest)
#include "test_memory_bound.moc"
