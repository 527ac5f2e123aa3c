#pragma once

#include <QWidget>

namespace talver {

// The main window's native handle, stored by its load step.
extern WId MainWindowHandle;

// The smallest outer size of the window, frame and title bar included.
constexpr int kMinTrackWidth = 645;
constexpr int kMinTrackHeight = 395;

// Keep the window named by MainWindowHandle from being made smaller than
// kMinTrackWidth x kMinTrackHeight pixels, frame included, from its first
// show until it closes; UnhookMinTrackSize gives back the minimum it had.
void HookMinTrackSize();
void UnhookMinTrackSize();

}  // namespace talver
