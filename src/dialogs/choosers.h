#pragma once

#include <QString>

#include <cstdint>

class QWidget;

namespace talver {

// The folder chooser, modal to `owner`.  True with the chosen folder's
// absolute path in `path`; false with `path` emptied on a cancel.
bool BrowseForFolder(QString& path, QWidget* owner);

// The save chooser, with no owner window so that the main window stays
// usable while it is open.  The confirmed absolute path, or "" on a cancel.
QString ShowSaveDialog(const QString& title, const QString& initialFolder, const QString& defaultExtension,
                       const QString& filter, std::uint32_t flags);

}  // namespace talver
