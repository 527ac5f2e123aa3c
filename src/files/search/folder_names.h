#pragma once

#include <string>
#include <vector>

namespace talver {

class WildcardMask;

// One reading of an open folder, whole, for ReadFolder and the folder search:
// the names of entries of any kind that match the mask, read as their display
// text, and the names of the subfolders, links to folders included; each in
// byte order.  Takes `folder` over and closes it.  0, or the errno of the
// open or read that failed.
int ReadFolderNames(int folder, const WildcardMask& mask, std::vector<std::string>& matching,
                    std::vector<std::string>& subFolders);

}  // namespace talver
