#pragma once

#include "files/detect/file_detection.h"
#include "window/file_list_box.h"

#include <QListWidgetItem>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace talver {

// One entry of the file list: the path's display text, its native bytes,
// and what is known of the file: what the detector found, and why the last
// batch left it in the list.  Its id names it to the detection worker while
// the rows move.
class FileEntry : public QListWidgetItem {
public:
    FileEntry(const std::filesystem::path& path, std::uint64_t id);
    ~FileEntry() override;

    std::filesystem::path path() const;
    std::uint64_t id() const { return id_; }

    std::optional<FileDetection> detection;  // none until the worker has read the file
    QString outcome;                         // empty until a batch has left the entry in the list
    EntryMark outcomeMark = EntryMark::None;  // and the mark that outcome gives

private:
    friend class FileListBox;
    std::uint64_t id_;
    FileListBox* owner_ = nullptr;
};

}  // namespace talver
