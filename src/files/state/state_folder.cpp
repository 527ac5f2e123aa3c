/*
 * Keeps the on-disk entries that describe a file being rewritten: for each id a ".bytes" file with
 * the old contents and a ".record" file with identity, sizes and hashes. OpenStateFolder gives the
 * folder descriptor that the entry functions work from. The bytes file also serves as the entry's
 * lock: CreateEntryBytes returns it locked, and LockEntryBytes tells whether an owner is still
 * alive. WriteRecord puts a record in place by rename, and RemoveEntry takes the record away
 * before the bytes, so an interruption leaves names that ListEntries can sort out. Most functions
 * return 0 or an errno.
 */
#include "files/state/state_folder.h"

#include "files/paths/our_names.h"
#include "files/paths/write_all.h"

#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <set>

namespace talver {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kRecordSuffix = ".record";
constexpr std::string_view kBytesSuffix = ".bytes";
// Does not end in ".record", so a half-written record is never listed as a finished one.
constexpr std::string_view kTempSuffix = ".record-new";
constexpr std::string_view kHeader = "talver-record 1";

// The folder that holds talver/ (our_names.h says where).
fs::path StateHome() {
    const fs::path root = StateRoot();
    return root.empty() ? root : root.parent_path();
}

// One private folder: made 0700 where missing, refused when someone else
// owns it, made private where it is open to others.
int OpenPrivate(int at, const char* name, bool create, UniqueFd& out) {
    // EEXIST is fine: the folder was there already or another process has just made it. What it
    // really is gets checked on the open descriptor below.
    if (create && ::mkdirat(at, name, 0700) != 0 && errno != EEXIST)
        return errno;
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    UniqueFd folder(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return errno;
    // Owner and mode are read from the descriptor, not the name, so the folder checked is the
    // folder handed out.
    if (info.st_uid != ::geteuid())
        return EPERM;
    // 077 picks the bits for group and others: 0755 leaves 055 and is changed to 0700, while 0700
    // leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        return errno;
    out = std::move(folder);
    return 0;
}

std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // The cast matters for bytes from 0x80 up, such as those of Cyrillic names: a signed char
        // would give a negative index. 0xD0 becomes "d0".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// The inverse of ToHex, accepting lower-case digits only. An empty text is valid and gives no
// bytes, so callers check the length they need; after a failure `bytes` may hold a part.
bool FromHex(std::string_view hex, std::string& bytes) {
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += char(high << 4 | low);
    }
    return true;
}

bool ToNumber(const std::string& text, std::uint64_t& value) {
    // strtoull would accept blanks, a sign or trailing text, so only digits are let through. The
    // largest 64-bit value has 20 digits; a larger number of 20 digits is caught by ERANGE.
    if (text.empty() || text.size() > 20 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno != ERANGE;
}

// A time as FormatRecord writes it: seconds, which are below 0 for a file
// dated before 1970, a dot and the nanoseconds.
bool ToTime(const std::string& text, std::int64_t& seconds, std::int64_t& nanoseconds) {
    const std::size_t dot = text.find('.');
    const bool before1970 = text.starts_with('-');
    std::uint64_t whole = 0, part = 0;
    // `before1970` counts as 0 or 1 and skips the sign: in "-5.20" the dot is at 2, so one
    // character from 1 gives 5. The part after the dot is a plain count without padding, so "5.7"
    // means 7 nanoseconds, not seven tenths. The limit on `whole` keeps the conversion and the
    // negation from overflowing.
    if (dot == std::string::npos || !ToNumber(text.substr(before1970, dot - before1970), whole) ||
        !ToNumber(text.substr(dot + 1), part) || part > 999999999 ||
        whole > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return false;
    seconds = before1970 ? -std::int64_t(whole) : std::int64_t(whole);
    nanoseconds = std::int64_t(part);
    return true;
}

bool EndsWith(std::string_view name, std::string_view suffix) {
    // The name must be longer than the suffix, so a bare ".bytes", which would give an empty id,
    // is no entry.
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

}  // namespace

int OpenStateFolder(std::string_view kind, bool create, UniqueFd& out, fs::path* where) {
    const fs::path home = StateHome();
    if (home.empty())
        return ENOENT;
    if (create) {
        std::error_code error;
        // The folders above talver/ are the user's own; the XDG rule makes
        // new ones 0700.
        const mode_t old = ::umask(077);
        // New folders get every permission the umask leaves, so 077 makes them 0700. The umask
        // belongs to the whole process and is put back at once, before the error is looked at.
        fs::create_directories(home, error);
        ::umask(old);
        if (error)
            return error.value();
    }
    // Links are allowed on the way to the home folder, which is the user's to arrange. From here
    // each step goes through OpenPrivate, relative to the descriptor before it, and refuses a
    // link.
    const int base = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return errno;
    const UniqueFd baseFd(base);
    UniqueFd talver;
    if (const int error = OpenPrivate(base, "talver", create, talver))
        return error;
    const std::string name(kind);
    if (const int error = OpenPrivate(talver.get(), name.c_str(), create, out))
        return error;
    if (where)
        *where = home / "talver" / name;
    return 0;
}

bool BirthOf(int fd, std::int64_t& seconds, std::int64_t& nanoseconds) {
    struct statx info {};
    // statx can succeed without knowing the birth time, so the returned mask is tested as well.
    // The outputs are left alone on false.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        return false;
    seconds = info.stx_btime.tv_sec;
    nanoseconds = info.stx_btime.tv_nsec;
    return true;
}

QByteArray FormatRecord(const FileRecord& record) {
    std::string text(kHeader);
    const auto line = [&text](const char* key, const std::string& value) {
        text += '\n';
        text += key;
        text += ' ';
        text += value;
    };
    // The path goes in as hex because a file name may hold a newline or bytes that are not valid
    // text, and either could break the line format: "/a" is written as "2f61".
    line("path", ToHex(record.path));
    line("device", std::to_string(record.device));
    line("inode", std::to_string(record.inode));
    line("old-size", std::to_string(record.oldSize));
    line("mtime", std::to_string(record.mtimeSeconds) + "." + std::to_string(record.mtimeNanoseconds));
    line("new-size", std::to_string(record.newSize));
    line("birth", std::to_string(record.birthSeconds) + "." + std::to_string(record.birthNanoseconds));
    line("old-sha256", ToHex(std::string_view(record.oldSha256.constData(), std::size_t(record.oldSha256.size()))));
    line("new-sha256", ToHex(std::string_view(record.newSha256.constData(), std::size_t(record.newSha256.size()))));
    text += '\n';
    return QByteArray::fromStdString(text);
}

bool ParseRecord(const QByteArray& text, FileRecord& record) {
    std::map<std::string, std::string> fields;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.front().toStdString() != kHeader)
        return false;
    for (const QByteArray& line : lines.mid(1)) {
        // Skips lines without a key, including the empty one that split gives after the final
        // newline. Unknown keys are ignored, and a repeated key keeps its last value.
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            fields[line.left(space).toStdString()] = line.mid(space + 1).toStdString();
    }
    std::string oldHash, newHash;
    FileRecord parsed;
    // A missing key reads as an empty string, which ToNumber, ToTime and the checks on path and
    // hash length all refuse. A SHA-256 is 32 bytes, 64 digits in the text.
    if (!FromHex(fields["path"], parsed.path) || parsed.path.empty() || !ToNumber(fields["device"], parsed.device) ||
        !ToNumber(fields["inode"], parsed.inode) || !ToNumber(fields["old-size"], parsed.oldSize) ||
        !ToNumber(fields["new-size"], parsed.newSize) ||
        !ToTime(fields["mtime"], parsed.mtimeSeconds, parsed.mtimeNanoseconds) ||
        !FromHex(fields["old-sha256"], oldHash) || oldHash.size() != 32 || !FromHex(fields["new-sha256"], newHash) ||
        newHash.size() != 32)
        return false;
    // Older records, and file systems without birth times, have none.
    if (const std::string birth = fields["birth"];
        !birth.empty() && !ToTime(birth, parsed.birthSeconds, parsed.birthNanoseconds))
        return false;
    parsed.oldSha256 = QByteArray::fromStdString(oldHash);
    parsed.newSha256 = QByteArray::fromStdString(newHash);
    // `record` is written only here, so a refused text leaves the caller's value as it was.
    record = std::move(parsed);
    return true;
}

std::string NewEntryId() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[8] = {};
    // GRND_NONBLOCK makes the call fail rather than wait when the system has no randomness ready
    // yet. The fallback mixes process id and processor time, which is enough because
    // CreateEntryBytes refuses an id already in use.
    if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != ssize_t(sizeof noise)) {
        std::uint64_t seed = std::uint64_t(::getpid()) * 0x9E3779B97F4A7C15u ^ std::uint64_t(std::clock());
        for (unsigned char& byte : noise)
            byte = static_cast<unsigned char>((seed = seed * 6364136223846793005u + 1442695040888963407u) >> 56);
    }
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::string id = std::to_string(now.tv_sec) + "-";
    // sizeof counts the closing zero, hence 37 - 1 = 36 characters: byte 255 gives 255 % 36 = 3, a
    // "d".
    for (unsigned char byte : noise)
        id += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return id;
}

// The descriptor handed out carries the lock, so the caller has to keep it open for as long as the
// entry is in use; closing it lets a recovery take the entry.
int CreateEntryBytes(int folder, const std::string& id, UniqueFd& out) {
    const std::string name = id + std::string(kBytesSuffix);
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    UniqueFd bytes(fd);
    // Between the creation and the lock another start may have taken the
    // new file for a copy its owner left unfinished and removed it: then it
    // is no entry, and the caller tries another id.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return errno;
    struct stat own, named;
    if (::fstat(fd, &own) != 0)
        return errno;
    // Two ways to have lost the file: it was unlinked, or the name now leads to another file. Both
    // give EEXIST, the same answer as an id already taken.
    if (own.st_nlink == 0 || ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_ino != own.st_ino || named.st_dev != own.st_dev)
        return EEXIST;
    out = std::move(bytes);
    return 0;
}

int LockEntryBytes(int folder, const std::string& id, UniqueFd& out) {
    UniqueFd bytes;
    if (const int error = OpenEntryBytes(folder, id, O_RDONLY, bytes))
        return error;
    // Does not wait: EWOULDBLOCK tells the caller that a live owner holds the entry. A flock needs
    // no write access, so the read-only open is enough.
    if (::flock(bytes.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    struct stat own;
    if (::fstat(bytes.get(), &own) != 0)
        return errno;
    // The open may have come just before the owner unlinked the file, and the lock just after the
    // owner let go. Such a lock guards nothing, so the answer is the same as for a missing name.
    if (own.st_nlink == 0)
        return ENOENT;  // its owner finished with it meanwhile
    out = std::move(bytes);
    return 0;
}

int OpenEntryBytes(int folder, const std::string& id, int flags, UniqueFd& out) {
    const std::string name = id + std::string(kBytesSuffix);
    const int fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    out.Reset(fd);
    return 0;
}

// Writes under a temporary name and renames, so a reader finds either no record, the former one or
// the whole new one. The contents are synced before the rename; otherwise a power cut could leave
// the final name on an incomplete file.
int WriteRecord(int folder, const std::string& id, const FileRecord& record) {
    const std::string temp = id + std::string(kTempSuffix), name = id + std::string(kRecordSuffix);
    const int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    UniqueFd file(fd);
    const QByteArray text = FormatRecord(record);
    int error = WriteAll(fd, std::string_view(text.constData(), std::size_t(text.size())));
    if (!error && ::fsync(fd) != 0)
        error = errno;
    file.Reset();
    if (!error && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0)
        error = errno;
    // The first error is kept in `error`, since the unlink may overwrite errno.
    if (error) {
        ::unlinkat(folder, temp.c_str(), 0);
        return error;
    }
    // Syncing the folder makes the rename itself last. If this fails the caller gets an error
    // although the record already stands under its final name.
    return ::fsync(folder) == 0 ? 0 : errno;
}

// ENOENT means there is no such record, which recovery takes as settled by someone else; EINVAL
// means there is one but it cannot be used.
int ReadRecord(int folder, const std::string& id, FileRecord& record) {
    const std::string name = id + std::string(kRecordSuffix);
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const UniqueFd file(fd);
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        // A record is a few hundred bytes; anything far larger is not one.
        if (text.size() + got > 64 * 1024)
            return EINVAL;
        text.append(buffer, got);
    }
    return ParseRecord(text, record) ? 0 : EINVAL;
}

int RemoveEntry(int folder, const std::string& id) {
    const std::string record = id + std::string(kRecordSuffix), bytes = id + std::string(kBytesSuffix);
    // Record first: if the run dies between the two, the bytes left over are an orphan that the
    // next start removes. The other order would leave a record with no copy, to be reported as
    // damaged. A name already gone is no error, so a half-done removal can be repeated.
    if (::unlinkat(folder, record.c_str(), 0) != 0 && errno != ENOENT)
        return errno;
    if (::unlinkat(folder, bytes.c_str(), 0) != 0 && errno != ENOENT)
        return errno;
    return ::fsync(folder) == 0 ? 0 : errno;
}

int ListNames(int folder, std::vector<std::string>& out) {
    // A fresh open of the same folder has its own read position, and closedir can close it without
    // touching the caller's descriptor.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* directory = ::fdopendir(fd);
    if (!directory) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared before each call because storing the name may have changed it.
        errno = 0;
    }
    // Taken before closedir, which may set errno itself.
    const int error = errno;
    ::closedir(directory);
    if (error)
        return error;
    out = std::move(names);
    return 0;
}

int ListEntries(int folder, EntryIds& out) {
    std::vector<std::string> names;
    if (const int error = ListNames(folder, names))
        return error;
    std::set<std::string> records, bytes;
    std::vector<std::string> temps;
    for (const std::string& name : names) {
        if (EndsWith(name, kRecordSuffix))
            records.emplace(name.substr(0, name.size() - kRecordSuffix.size()));
        else if (EndsWith(name, kBytesSuffix))
            bytes.emplace(name.substr(0, name.size() - kBytesSuffix.size()));
        else if (EndsWith(name, kTempSuffix))
            temps.emplace_back(name);
    }
    EntryIds ids;
    ids.recorded.assign(records.begin(), records.end());
    // Bytes with a record belong to that entry and are not listed on their own. From "1-a.record",
    // "1-a.bytes", "2-b.bytes" and "3-c.record-new" come recorded "1-a" and the orphans
    // "2-b.bytes" and "3-c.record-new". Orphans keep their full names, as the suffix says which
    // file to remove.
    for (const std::string& id : bytes)
        if (!records.count(id))
            ids.orphanNames.push_back(id + std::string(kBytesSuffix));
    ids.orphanNames.insert(ids.orphanNames.end(), temps.begin(), temps.end());
    out = std::move(ids);
    return 0;
}

// Only puts the name together, for showing to the user; nothing is opened or checked, so the file
// may be missing.
fs::path EntryBytesPath(const fs::path& folder, const std::string& id) {
    return folder / (id + std::string(kBytesSuffix));
}

}  // namespace talver
