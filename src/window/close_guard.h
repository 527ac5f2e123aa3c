#pragma once

#include <QWidget>

namespace talver {

// Offers the window's Close button as unavailable (enable false) or
// available again (true), where the window manager honours it.  Calls that
// ask for the state the window is in change nothing, so one enabling undoes
// several disablings; a handle that names no window does nothing.
void SetCloseEnabled(WId window, bool enable);

// Whether SetCloseEnabled has the Close button of this window taken away.
bool IsCloseDisabled(WId window);

}  // namespace talver
