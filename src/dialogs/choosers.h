#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

namespace talver {

// The save chooser's flags.  Only kNoDereferenceLinks means something to Qt:
// a chosen link is returned as the link's own path.  The others (share-aware,
// explorer style, long names) are taken and have no Qt counterpart; the
// overwrite confirmation is always on.
inline constexpr std::uint32_t kShareAware = 0x4000;
inline constexpr std::uint32_t kExplorerStyle = 0x80000;
inline constexpr std::uint32_t kNoDereferenceLinks = 0x100000;
inline constexpr std::uint32_t kLongNames = 0x200000;

// The folder chooser, modal to `owner`.  True with the chosen folder's
// absolute path in `path`; false with `path` emptied on a cancel.  The value
// `path` holds on entry is not read.
bool BrowseForFolder(QString& path, QWidget* owner);

// The save chooser: modal to `owner` where there is one (the window's
// other work goes on, on its workers, while it waits), else with no owner.
// The confirmed absolute path, or "" on a cancel or when the owner closes
// meanwhile.  An empty `initialFolder` opens at the current directory; a
// name typed without an extension gets "." + `defaultExtension`.
QString ShowSaveDialog(const QString& title, const QString& initialFolder, const QString& defaultExtension,
                       const QString& filter, std::uint32_t flags, QWidget* owner = nullptr);

// The choosers take titles of at most 254 characters; longer ones are cut.
QString ChooserTitle(const QString& text);

// Qt name filters from a "description|pattern|description|pattern" list:
// "Все файлы|*.*" gives "Все файлы (*)".  Patterns within a pair are split at
// ";" as in "*.txt;*.text".  A "*.*" pattern becomes "*", because it is meant
// to match every name, with or without a dot, whereas Qt would read it
// literally and skip names without one.  The list ends at the first pair
// with an empty description or pattern, as a NUL-separated list would.
QStringList NameFiltersFromPairs(const QString& filter);

}  // namespace talver
