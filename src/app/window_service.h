#pragma once

// One window for a user's session: the window offers itself on the session
// bus as org.talver.Talver, and a talver started later with paths hands
// them to it instead of opening a window of its own.
//
// The name is the program's own in the reverse-domain form the bus expects
// of a well-known name, as desktop applications spell theirs.  A session bus
// is one user's; still, nothing is handed to or taken from a process of
// another user on it (a bus shared through sudo's environment, a bus whose
// policy admits others): each side checks the other's uid.

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantList>

class QWidget;

#include <filesystem>
#include <vector>

namespace talver {

class Form1;
struct FileOutcome;

inline constexpr char kWindowServiceName[] = "org.talver.Talver";
inline constexpr char kWindowObjectPath[] = "/org/talver/Talver";

// What the window is handed over the bus.  The calls return at once; the
// window takes what it is handed when it is idle (Form1::OpenPaths).
class WindowService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.talver.Talver")
public:
    explicit WindowService(Form1& form);

    // Takes the name for this window.  `queued`: a window started without
    // paths waits in the bus's queue behind one already open and takes the
    // name when it closes.  True when this window owns the name now.
    bool Offer(bool queued);

public slots:
    // `paths`: native paths, each ended by a NUL.  `activationToken`: the
    // desktop's token for bringing a window to the front, if the caller was
    // given one.
    Q_SCRIPTABLE void Open(const QByteArray& paths, const QString& activationToken);
    // `report`: OutcomesToBytes of a batch (or, `isUndo`, an undo).
    Q_SCRIPTABLE void ShowReport(const QByteArray& report, bool isUndo, const QString& activationToken);

private:
    bool callerIsThisUser();

    Form1& form_;
};

// Hands the call to the user's window on the session bus, if there is one:
// true when it took it.
bool HandToRunningWindow(const QString& method, const QVariantList& arguments);

// The token this process was started with, for the window it hands to.
QString ActivationToken();

// The window in front of the others, as far as the desktop allows.
void BringToFront(QWidget* window, const QString& activationToken);

QByteArray PathsToBytes(const std::vector<std::filesystem::path>& paths);
std::vector<std::filesystem::path> PathsFromBytes(const QByteArray& bytes);

}  // namespace talver
