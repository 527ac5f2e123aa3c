#pragma once

#include <QString>
#include <QStringView>

#include <string>

namespace talver {

// A file-name mask in the dialect of the DOS and Windows file dialogs: '*'
// stands for any run of characters (none included), '?' for exactly one, and
// every other character for itself without regard to letter case (Unicode
// simple case folding, so "ОТЧЁТ.TXT" matches "отчёт*").  The mask covers the
// whole name.  As on those systems a trailing ".*" also matches a name with no
// dot at that place, so "*.*" matches every name.  An empty mask matches
// nothing.
class WildcardMask {
public:
    explicit WildcardMask(QStringView mask);

    bool Matches(QStringView name) const;

private:
    std::u32string folded_;  // the mask in code points, case-folded
    bool dotStarTail_ = false;
};

bool MatchesWildcard(QStringView mask, QStringView name);

}  // namespace talver
