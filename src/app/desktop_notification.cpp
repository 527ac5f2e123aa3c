#include "app/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace talver {

namespace {

// A notification server answers at once; a bus without one answers with an
// error at once too.  The wait only bounds a server that hangs.
constexpr int kNotifyTimeoutMs = 5000;

}  // namespace

bool NotifyDesktop(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Application name, no notification to replace, icon, summary, body, no
    // actions, the desktop entry as a hint, the server's own timeout.
    call << QStringLiteral("Тальвер") << uint(0) << QStringLiteral("talver") << summary << body << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("talver")}} << int(-1);
    return bus.call(call, QDBus::Block, kNotifyTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

}  // namespace talver
