#pragma once

#include "encoding/line_ends.h"
#include "files/rewrite/opened_file.h"

#include <cstdint>
#include <filesystem>

namespace talver {

struct Codec;

// What RecodeFile in place would do to the file, found without writing
// anything: it is read through the same link rule and converted into
// nothing.  A failure RecodeFile would meet here (the file cannot be read,
// a byte or character stops the conversion, the file may not be written)
// is raised as RecodeFile raises it.
struct TrialOutcome {
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    bool unchanged = false;  // the new bytes would be the old ones: nothing would be written
};

TrialOutcome TrialRecode(const std::filesystem::path& path, const Codec& from, const Codec& to,
                         TextLayout layout = {});
// The same for a file opened already, read from its start through its
// descriptor.
TrialOutcome TrialRecode(const OpenedFile& file, const Codec& from, const Codec& to, TextLayout layout = {});

}  // namespace talver
