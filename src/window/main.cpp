/*
 * Creates the QApplication before the window, since widgets need one, then runs the event loop
 * until the program ends.
 */
#include "window/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talver"));
    QApplication::setApplicationDisplayName(QStringLiteral("Тальвер"));
    talver::Form1 window;
    window.show();
    return app.exec();
}
