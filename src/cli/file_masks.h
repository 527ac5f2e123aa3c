#pragma once

// The files of folders named on the command line, as recode and detect take
// them with -r: found by the window's search, taken by any of the --mask
// masks (every file without one) and left out by any --exclude mask, each
// spelled as the user would have: the folder as given, then the rest of the
// path below it.

#include "files/search/wildcard.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace talver::cli {

class FileMasks {
public:
    FileMasks(const std::vector<std::string>& take, const std::vector<std::string>& leave);

    bool Takes(const QString& name) const;
    // The --exclude mask the name matches, as given; empty for none.
    QString Leaves(const QString& name) const;
    // One mask alone is the search's own, which matches as it lists.
    const QString& searchMask() const { return searchMask_; }

private:
    std::vector<WildcardMask> take_, leave_;
    std::vector<QString> leaveSpelled_;
    QString searchMask_;
};

// Whether the operand names a folder (or a link to one the link rule follows).
bool IsFolderOperand(const std::string& operand);

void FindFiles(const std::string& folder, const FileMasks& masks,
               const std::function<void(const std::filesystem::path&)>& found,
               const std::function<void(const std::filesystem::path&, const QString& mask)>& left = {});

}  // namespace talver::cli
