// Shows the real window with one tab in front and saves what the screen
// shows of it as a PNG.  For tools/screenshot.sh; the program itself takes no
// command line.
#include "dialogs/qt_translation.h"
#include "window/form1.h"
#include "window/tab_strip.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: talver_screenshot str|files|about OUT.png\n");
        return 2;
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Тальвер"));
    talver::InstallQtTranslation();
    talver::Form1 form;
    form.show();
    form.TabStrip1->selectKey(args.at(1));
    if (form.TabStrip1->selectedKey() != args.at(1)) {
        std::fprintf(stderr, "no tab keyed %s\n", qPrintable(args.at(1)));
        return 2;
    }
    int status = 1;
    // Long enough for the window to be mapped and painted.
    QTimer::singleShot(700, &form, [&] {
        QPixmap shot = form.screen()->grabWindow(form.winId());
        if (shot.isNull())
            shot = form.grab();
        status = shot.save(args.at(2), "PNG") ? 0 : 1;
        form.close();
    });
    app.exec();
    return status;
}
