// A recovery copy's record as it is read from the state folder, through
// ParseRecord: any bytes.  What it takes must hold together (a path, whole
// hashes), and written again with FormatRecord it must read back the same,
// since the start-up recovery trusts a record it can read.
//
// Input: the record file's bytes.

#include "require.h"
#include "files/state/state_folder.h"

#include <cstdint>

using namespace talver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    FileRecord record;
    if (!ParseRecord(text, record))
        return 0;
    Require(!record.path.empty(), "a record without a path");
    Require(record.oldSha256.size() == 32 && record.newSha256.size() == 32, "a hash cut short");

    FileRecord back;
    Require(ParseRecord(FormatRecord(record), back), "a record written again is not read back");
    Require(back.path == record.path && back.device == record.device && back.inode == record.inode &&
              back.oldSize == record.oldSize && back.newSize == record.newSize,
          "the file read back differs");
    Require(back.mtimeSeconds == record.mtimeSeconds && back.mtimeNanoseconds == record.mtimeNanoseconds &&
              back.birthSeconds == record.birthSeconds && back.birthNanoseconds == record.birthNanoseconds,
          "the times read back differ");
    Require(back.oldSha256 == record.oldSha256 && back.newSha256 == record.newSha256, "the hashes read back differ");
    return 0;
}
