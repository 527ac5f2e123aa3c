#include "min_track_size.h"

namespace talver {

WId MainWindowHandle = 0;

void HookMinTrackSize() {}

void UnhookMinTrackSize() {}

}  // namespace talver
