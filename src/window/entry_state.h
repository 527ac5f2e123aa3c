#pragma once

#include "window/file_list_box.h"

#include <QString>

namespace talver {

class EncodingTable;
class FileEntry;

// What an entry shows of its file: the mark and the text of its tooltip and
// accessible description.  After a batch, why the batch left it comes first;
// then what the detector found, and when the file does not read as `source`
// (Combo3's index), that it does not.
struct EntryState {
    EntryMark mark = EntryMark::None;
    QString text;
};

EntryState StateOf(const FileEntry& entry, const EncodingTable& table, int source);

}  // namespace talver
