// The files tab: the file list, the folder search and the batch recoding.

#include "form1.h"

#include "file_list_box.h"

#include <QPushButton>

namespace talver {

void Form1::ClearFileList() {
    AddedCount = 0;
    List1->clear();
    UpdateRecodeButton();
}

void Form1::UpdateRecodeButton() { Command4->setEnabled(List1->count() > 0); }

void Form1::onFindFile(const QString&) {}

}  // namespace talver
