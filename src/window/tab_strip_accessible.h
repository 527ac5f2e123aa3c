#pragma once

namespace talver {

// What a screen reader is told of a TabStrip's tabs: each a page tab named by
// its caption, the current one selected, each pressed by its action.  Qt's
// own account of a tab bar never says which tab is selected.  Installed once
// per process; tab bars of other widgets keep Qt's account.
void InstallTabStripAccessible();

}  // namespace talver
