// The real batch in a process of its own, for the crash test to kill: the
// window on the offscreen platform, the files of a list added one by one,
// the two encodings picked and "Перекодировать" clicked, with the result box
// closed from a timer.
//
//   proof_batch_child LIST SOURCE TARGET [ANSWER]
//   proof_batch_child --start-up
// LIST holds the paths, each ended by a NUL byte (names may hold newlines);
// SOURCE and TARGET are positions in the encoding lists.  "recoding" on a
// line of its own is written just before the click; after the batch, a
// "box: " line for each box it showed (its line ends as spaces), the "status: " line, an "entry: "
// line with the outcome of each file left in the list, and "left N".
// ANSWER is the button the guard's question gets (by default "Перекодировать
// все"). --start-up only starts the window as the program does, recovery included,
// and writes the status line.

#include "window/form1.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/start_up_recovery.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--start-up") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        talver::Form1 form;
        form.show();
        MessageBoxCloser boxes;
        talver::RecoverAtStartUp(form);
        std::printf("status: %s\n", form.StatusBar1->currentMessage().toUtf8().constData());
        return 0;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s LIST SOURCE TARGET [ANSWER]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    talver::Form1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 3;

    std::ifstream list(argv[1], std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(list)), {});
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        form.AddFileToList(std::filesystem::path(all.substr(start, end - start)));
    form.UpdateRecodeButton();
    form.Combo3->setCurrentIndex(std::atoi(argv[2]));
    form.Combo4->setCurrentIndex(std::atoi(argv[3]));

    // The random letters of the crash test read as no encoding in
    // particular; the guard's question is answered as a user who wants them
    // all re-encoded would, and a journal that has no room is done without.
    const QString answer = argc == 5 ? QString::fromUtf8(argv[4]) : QStringLiteral("Перекодировать все");
    MessageBoxCloser boxes({answer, QStringLiteral("Перекодировать без отмены")});
    std::printf("recoding\n");
    std::fflush(stdout);
    QTest::mouseClick(form.Command4, Qt::LeftButton);
    if (!WorkDone(form))
        return 3;
    for (const SeenBox& box : boxes.seen)
        std::printf("box: %s\n", QString(box.text).replace(u'\r', u' ').replace(u'\n', u' ').toUtf8().constData());
    std::printf("status: %s\n", form.StatusBar1->currentMessage().toUtf8().constData());
    for (int row = 0; row < form.List1->count(); ++row)
        std::printf("entry: %s\n", form.List1->entry(row)->outcome.toUtf8().constData());
    std::printf("left %d\n", form.List1->count());
    return form.List1->count() == 0 ? 0 : 1;
}
