/*
 * Keeps a file's path in its list item as native bytes, so path() never parses the display text.
 */
#include "window/file_entry.h"

#include "files/paths/native_path.h"
#include "window/file_list_box.h"

namespace talver {

namespace {

constexpr int kPathRole = Qt::UserRole;

}  // namespace

FileEntry::FileEntry(const std::filesystem::path& path, std::uint64_t id)
    : QListWidgetItem(DisplayText(path), nullptr, QListWidgetItem::UserType), id_(id) {
    setData(kPathRole, QByteArray(path.native().data(), qsizetype(path.native().size())));
}

FileEntry::~FileEntry() {
    // Null until appendEntry sets it, so an entry that was never listed has nothing to unregister.
    if (owner_)
        owner_->forget(*this);
}

std::filesystem::path FileEntry::path() const {
    const QByteArray bytes = data(kPathRole).toByteArray();
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace talver
