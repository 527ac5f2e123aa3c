#pragma once

#include <QLibraryInfo>
#include <QString>

class QTranslator;

namespace talver {

// Qt's own texts in Russian: the choosers' "Look in:", "&Choose" and "&Save",
// the overwrite question and its "&Yes"/"&No".  Loads qtbase_ru.qm (Debian's
// qt6-translations-l10n) from the folder into the application, which owns
// the translator it returns.  Where the file is missing or unreadable,
// nothing changes and nullptr is returned: the program starts all the same,
// with Qt's texts in English.
QTranslator* InstallQtTranslation(const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

}  // namespace talver
