// The window, started by the talver program when it is given no arguments
// (main.cpp).

#include "dialogs/qt_translation.h"
#include "window/form1.h"
#include "window/start_up_recovery.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talver"));
    QApplication::setApplicationDisplayName(QStringLiteral("Тальвер"));
    talver::InstallQtTranslation();
    talver::Form1 window;
    window.show();
    talver::RecoverAtStartUp(window);
    return app.exec();
}
