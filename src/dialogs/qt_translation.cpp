/*
 * Loads Qt's Russian texts into a translator owned by the application, deleting it at once if
 * loading or installing fails.
 */
#include "dialogs/qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace talver {

QTranslator* InstallQtTranslation(const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace talver
