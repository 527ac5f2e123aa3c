// The files tab's detection: what each listed file holds, shown on its entry
// as a mark, a tooltip and a screen reader's description, measured against
// the source encoding chosen in Combo3.

#include "window/form1.h"

#include "files/detect/detection_worker.h"
#include "window/entry_state.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"

#include <QComboBox>

namespace talver {

void Form1::connectDetection() {
    connect(detector_, &DetectionWorker::detected, this, &Form1::onDetected);
    connect(Combo3, &QComboBox::currentIndexChanged, this, &Form1::Combo3_Click);
}

void Form1::onDetected(const std::vector<DetectedFile>& files) {
    for (const DetectedFile& file : files)
        if (FileEntry* entry = List1->entryById(file.id)) {
            entry->detection = file.file;
            showEntryState(entry);
        }
}

void Form1::Combo3_Click() {
    for (int row = 0; row < List1->count(); ++row)
        showEntryState(List1->entry(row));
}

void Form1::showEntryState(FileEntry* entry) {
    const EntryState state = StateOf(*entry, encodingTable_, Combo3->currentIndex());
    List1->setMark(entry, state.mark, state.text);
}

}  // namespace talver
