#pragma once

#include <QWidget>

namespace talver {

// The main window's native handle, stored by its load step.
extern WId MainWindowHandle;

// Keep the window named by MainWindowHandle from being made smaller than
// 645 x 395 pixels, frame included, from its first show until it closes.
void HookMinTrackSize();
void UnhookMinTrackSize();

}  // namespace talver
