#pragma once

#include <QString>

namespace talver {

// A notification on the desktop (org.freedesktop.Notifications on the
// session bus), when the bus has a service for it; false when nothing took
// it.
bool NotifyDesktop(const QString& summary, const QString& body);

}  // namespace talver
