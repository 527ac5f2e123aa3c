#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace talver {

// The names a run gives its temporary files among the user's files, noted in
// the state folder ("temps") before the file takes the name, so that the next
// start removes what a run killed at that moment left.  A run notes into a
// list of its own, locked, for as long as any noted name is unsettled or a
// TempNameSession lives, and removed then; noting is one write, with no
// sync: a kill loses nothing already written.

// Notes `name` in `folder` (the folder as the rewrite reached it); false when
// it cannot be noted.  Each name noted is settled once (TempNameSettled):
// it took the file's place or was removed.
bool NoteTempName(const std::filesystem::path& folder, const std::string& name);
void TempNameSettled();

// Keeps the run's list while it lives, so that a group of rewrites notes
// into one list instead of one each.
class TempNameSession {
public:
    TempNameSession();
    ~TempNameSession();
    TempNameSession(const TempNameSession&) = delete;
    TempNameSession& operator=(const TempNameSession&) = delete;
};

// Removes the temporary files the lists of runs that are gone name, where
// they are still there (regular files of this user, under a temporary
// file's name), and the lists; how many files it removed.
std::size_t RemoveLeftTempFiles();

}  // namespace talver
