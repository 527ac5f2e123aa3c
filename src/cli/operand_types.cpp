#include "cli/operand_types.h"

#include <dirent.h>

#include <string_view>
#include <unordered_map>

namespace talver::cli {

namespace {

// A folder is read for at least this many of its files: for fewer, looking
// at each costs less than reading the folder.
constexpr std::size_t kWorthListing = 16;
// Entries read for each file sought before the rest are looked at one by
// one: a few files of a folder of a million are not worth its listing.
constexpr std::size_t kEntriesPerFile = 8;

}  // namespace

OperandTypes::OperandTypes(const std::vector<std::string>& operands) : types_(operands.size(), DT_UNKNOWN) {
    // Each folder's files sought: name -> the operand's place.
    std::unordered_map<std::string_view, std::unordered_map<std::string_view, std::size_t>> folders;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const std::string_view operand = operands[i];
        const std::size_t slash = operand.rfind('/');
        if (operand == "-" || slash + 1 == operand.size())
            continue;
        const std::string_view folder = slash == std::string_view::npos ? std::string_view(".") : operand.substr(0, slash + 1);
        folders[folder].emplace(operand.substr(slash + 1), i);
    }
    for (auto& [folder, sought] : folders) {
        if (sought.size() < kWorthListing)
            continue;
        DIR* listing = ::opendir(std::string(folder).c_str());
        if (!listing)
            continue;
        std::size_t found = 0, left = sought.size() * kEntriesPerFile;
        while (found < sought.size() && left-- > 0) {
            const dirent* entry = ::readdir(listing);
            if (!entry)
                break;
            const auto file = sought.find(std::string_view(entry->d_name));
            if (file == sought.end())
                continue;
            types_[file->second] = entry->d_type;
            ++found;
        }
        ::closedir(listing);
    }
}

}  // namespace talver::cli
