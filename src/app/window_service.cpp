/*
 * Puts the window on the session bus and lets another process of the same user hand it work. The
 * sender makes a blocking call through HandToRunningWindow; the receiving slots check the caller,
 * decode the bytes and leave the work to a zero timer, so the reply does not wait for it.
 * PathsToBytes and PathsFromBytes are two ends of one format and must change together.
 */
#include "app/window_service.h"

#include "app/outcome_wire.h"
#include "files/batch/batch_report.h"
#include "window/form1.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QTimer>

#include <unistd.h>

namespace talver {

namespace {

// Long enough for a window that is just starting, or busy with a box, to
// take the call: the call is queued until its event loop runs.
constexpr int kHandOverTimeoutMs = 25000;

// An invalid reply, as when the name has no owner, counts as not this user's.
bool OwnedByThisUser(QDBusConnection& bus, const QString& service) {
    const QDBusReply<uint> uid = bus.interface()->serviceUid(service);
    return uid.isValid() && uid.value() == ::getuid();
}

}  // namespace

// The form is the parent, so it deletes the service and the reference does not outlive it.
WindowService::WindowService(Form1& form) : QObject(&form), form_(form) {}

bool WindowService::Offer(bool queued) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is asked for, so a caller that finds the name finds
    // the object too.
    if (!bus.isConnected() || !bus.registerObject(QLatin1String(kWindowObjectPath), this,
                                                  QDBusConnection::ExportScriptableSlots))
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QLatin1String(kWindowServiceName),
        queued ? QDBusConnectionInterface::QueueService : QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    // A queued service keeps its object, since the name may come to it later, when the present
    // owner leaves.
    if (!queued)
        bus.unregisterObject(QLatin1String(kWindowObjectPath));
    return false;
}

bool WindowService::callerIsThisUser() {
    // A direct C++ call has no bus message behind it, and so no sender to check.
    if (!calledFromDBus())
        return true;
    QDBusConnection bus = connection();
    if (OwnedByThisUser(bus, message().service()))
        return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("окно Тальвер принимает файлы только от своего пользователя"));
    return false;
}

// Taken after the reply: a folder's search runs inside the window's event
// processing, and the caller would wait for its end.
void WindowService::Open(const QByteArray& paths, const QString& activationToken) {
    if (!callerIsThisUser())
        return;
    // The form is the timer's context, so the work is dropped if the form is gone by then. The
    // lambda is mutable so that it can move its list out.
    QTimer::singleShot(0, &form_, [this, list = PathsFromBytes(paths), activationToken]() mutable {
        BringToFront(&form_, activationToken);
        form_.OpenPaths(std::move(list));
    });
}

void WindowService::ShowReport(const QByteArray& report, bool isUndo, const QString& activationToken) {
    if (!callerIsThisUser())
        return;
    QTimer::singleShot(0, &form_, [this, outcomes = OutcomesFromBytes(report), isUndo, activationToken]() mutable {
        BringToFront(&form_, activationToken);
        form_.ShowOutsideReport(std::move(outcomes), isUndo);
    });
}

bool HandToRunningWindow(const QString& method, const QVariantList& arguments) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QLatin1String(kWindowServiceName);
    // The owner is checked before anything is sent, so a name held by another user gets no paths.
    // The connection test comes first because the later ones use the bus interface.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(name).value() || !OwnedByThisUser(bus, name))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(name, QLatin1String(kWindowObjectPath),
                                                       QLatin1String(kWindowServiceName), method);
    call.setArguments(arguments);
    // An error reply or a timeout gives false as well.
    return bus.call(call, QDBus::Block, kHandOverTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

QString ActivationToken() {
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        if (const QString token = qEnvironmentVariable(variable); !token.isEmpty())
            return token;
    return {};
}

// A Wayland compositor lets a window come forward with the token of the
// launch that asked for it; Qt's Wayland platform reads it from this
// variable when the window asks to be activated.
void BringToFront(QWidget* window, const QString& activationToken) {
    // Set before activateWindow below, which is when the variable is read.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    // Only the minimized bit is cleared, so a maximized window stays maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// A zero byte cannot occur in a Unix path, so names with line breaks or bytes that are not UTF-8
// come through unchanged. "/a" and "/b" make six bytes.
QByteArray PathsToBytes(const std::vector<std::filesystem::path>& paths) {
    QByteArray bytes;
    for (const std::filesystem::path& path : paths) {
        bytes.append(path.native().data(), qsizetype(path.native().size()));
        bytes.append('\0');
    }
    return bytes;
}

std::vector<std::filesystem::path> PathsFromBytes(const QByteArray& bytes) {
    std::vector<std::filesystem::path> paths;
    qsizetype start = 0;
    // Two zeros in a row give no path, and bytes after the last zero are ignored.
    for (qsizetype end; (end = bytes.indexOf('\0', start)) >= 0; start = end + 1)
        if (end > start)
            paths.emplace_back(std::string(bytes.constData() + start, std::size_t(end - start)));
    return paths;
}

}  // namespace talver
