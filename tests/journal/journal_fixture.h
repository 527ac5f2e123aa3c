#pragma once

// What the journal's suites share: text in each encoding made by glibc
// iconv, a state folder of each test's own, hashes and times of files, and
// a batch run to its end.

#include "files/batch/batch_run.h"
#include "files/journal/journal.h"

#include "support/iconv_oracle.h"
#include "support/temp_files.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace journal_fixture {

namespace fs = std::filesystem;

inline std::string In(const char* iconvName, const std::string& utf8) {
    const oracle::IconvResult converted = oracle::Convert("UTF-8", iconvName, utf8);
    return converted.ok ? converted.bytes : "<iconv refused>";
}

inline QByteArray Sha(const fs::path& path) {
    return QCryptographicHash::hash(QByteArray::fromStdString(fixture::Read(path)), QCryptographicHash::Sha256);
}

inline timespec MtimeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtim;
}

inline bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

inline ino_t InodeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

inline void SetMtime(const fs::path& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Russian prose long enough for the detector to be sure of it.
inline const std::string kText =
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\nВторая строка, и в ней тоже слова.\n";

// A state folder of the test's own: the journal of one test is not seen by
// the next.
class StateHome {
public:
    StateHome() {
        const std::string home = dir_.path().toStdString();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    }
    fs::path journal() const { return fs::path(dir_.path().toStdString()) / "state" / "talver" / "journal"; }
    fs::path root() const { return fs::path(dir_.path().toStdString()); }

private:
    QTemporaryDir dir_;
};

// Each test's own state folder and folder of files, for a test class to
// take in: opened by its init(), closed by its cleanup(), the files first.
class TestFolders {
protected:
    bool OpenFolders() {
        state_.emplace();
        dir_.emplace();
        root_ = fixture::Root(*dir_);
        return dir_->isValid();
    }
    void CloseFolders() {
        dir_.reset();
        state_.reset();
    }
    fs::path file(const std::string& name, const std::string& bytes) const {
        fixture::Write(root_ / name, bytes);
        return root_ / name;
    }

    std::optional<StateHome> state_;
    std::optional<QTemporaryDir> dir_;
    fs::path root_;
};

// The batch over `files`, to its end; its journal when `withJournal`.
inline std::vector<talver::FileOutcome> RunBatch(const std::vector<fs::path>& files, talver::BatchSettings settings,
                                                 bool withJournal = true,
                                                 const talver::JournalLimits& limits = {}) {
    std::unique_ptr<talver::BatchJournal> journal;
    if (withJournal && talver::BatchJournal::Open(journal, limits) != 0)
        qWarning("the journal did not open");
    settings.journal = journal.get();
    std::vector<talver::FileOutcome> outcomes;
    {
        talver::BatchRun run(settings, [&](const talver::FileOutcome& outcome) { outcomes.push_back(outcome); });
        for (const fs::path& file : files)
            run.Add(file);
        run.Finish();
    }
    if (journal && journal->Finish() != 0)
        qWarning("the journal did not sync");
    return outcomes;
}

}  // namespace journal_fixture
