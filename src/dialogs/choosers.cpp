#include "choosers.h"

namespace talver {

bool BrowseForFolder(QString& path, QWidget*) {
    path.clear();
    return false;
}

QString ShowSaveDialog(const QString&, const QString&, const QString&, const QString&, std::uint32_t) { return {}; }

}  // namespace talver
