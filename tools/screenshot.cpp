// Shows the real window with one tab in front and saves what the screen
// shows of it as a PNG.  For tools/screenshot.sh; the program itself takes no
// command line.  Besides the three tabs, three scenes of the newer controls:
//   marks    the files tab with detected files listed, the ones that do not
//            read as the source encoding marked
//   report   the report of a batch that left files in the list
//   repair   the text tab's "Подобрать" menu on text shown in the wrong encoding
//   opened   the window as talver open (a file manager's "Открыть с помощью")
//            opens it on two files and a folder
#include "dialogs/qt_translation.h"
#include "encoding/code_page_text.h"
#include "encoding/codec.h"
#include "window/form1.h"
#include "window/tab_strip.h"
#include "window/text_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>

namespace {

const QString kSentence = QStringLiteral("Съешь же этих мягких французских булок, да выпей чаю.\n");

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The sentence in one of the five encodings, through the program's own codecs.
QByteArray In(int codePage, const QString& text = kSentence) {
    QByteArray bytes;
    talver::Encode(*talver::CodecForCodePage(codePage), text, bytes, talver::ErrorPolicy::Replace);
    return bytes;
}

void ListSamples(talver::Form1& form, const QString& folder) {
    const QString dir = folder + QStringLiteral("/Документы");
    QDir().mkpath(dir);
    Write(dir + QStringLiteral("/письмо.txt"), In(1251));
    Write(dir + QStringLiteral("/заметки.txt"), In(1251));
    Write(dir + QStringLiteral("/старое письмо koi8.txt"), In(20866));
    Write(dir + QStringLiteral("/уже в utf8.txt"), kSentence.toUtf8());
    Write(dir + QStringLiteral("/рисунок.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    Write(dir + QStringLiteral("/приказ.txt"), In(1251, QStringLiteral("Приказ № 5 о переводе сотрудников\n")));
    Write(dir + QStringLiteral("/только чтение.txt"), In(1251));
    ::chmod(QFile::encodeName(dir + QStringLiteral("/только чтение.txt")).constData(), 0444);
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name))
        form.AddFileToList(std::filesystem::path(QFile::encodeName(dir + QLatin1Char('/') + name).toStdString()));
    form.UpdateRecodeButton();
    form.Combo3->setCurrentIndex(0);
    form.Combo4->setCurrentIndex(2);
}

// Two files and a folder handed to the window, as `talver open письмо.txt
// приказ.txt "Архив 1998"` hands them.
void OpenSamples(talver::Form1& form, const QString& folder) {
    const QString dir = folder + QStringLiteral("/Загрузки");
    QDir().mkpath(dir + QStringLiteral("/Архив 1998/Переписка"));
    Write(dir + QStringLiteral("/письмо.txt"), In(1251));
    Write(dir + QStringLiteral("/приказ.txt"), In(1251, QStringLiteral("Приказ № 5 о переводе сотрудников\n")));
    Write(dir + QStringLiteral("/Архив 1998/заметки.txt"), In(866));
    Write(dir + QStringLiteral("/Архив 1998/readme.txt"), QByteArray("plain ASCII\n"));
    Write(dir + QStringLiteral("/Архив 1998/Переписка/ответ koi8.txt"), In(20866));
    Write(dir + QStringLiteral("/Архив 1998/Переписка/ответ utf8.txt"), kSentence.toUtf8());
    form.Combo3->setCurrentIndex(0);
    form.Combo4->setCurrentIndex(4);  // UTF-8, where the file manager's action re-encodes
    std::vector<std::filesystem::path> paths;
    for (const QString& name : {QStringLiteral("письмо.txt"), QStringLiteral("приказ.txt"), QStringLiteral("Архив 1998")})
        paths.emplace_back(QFile::encodeName(dir + QLatin1Char('/') + name).toStdString());
    form.OpenPaths(paths);
}

// Answers every box with its default button, as a user pressing Enter.
void PressEnterOnBoxes(QObject* owner) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                if (box->defaultButton())
                    box->defaultButton()->click();
                else
                    box->accept();
            }
    });
    timer->start(50);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QStringList scenes = {QStringLiteral("marks"), QStringLiteral("report"), QStringLiteral("repair"),
                                QStringLiteral("opened")};
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: talver_screenshot str|files|about|marks|report|repair|opened OUT.png\n");
        return 2;
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Тальвер"));
    talver::InstallQtTranslation();
    QTemporaryDir folder;
    qputenv("XDG_STATE_HOME", folder.filePath(QStringLiteral("state")).toUtf8());
    talver::Form1 form;
    form.show();
    const QString scene = args.at(1);
    const QString tab = scene == QLatin1String("repair") ? QStringLiteral("str")
                        : scenes.contains(scene)          ? QStringLiteral("files")
                                                          : scene;
    form.TabStrip1->selectKey(tab);
    if (form.TabStrip1->selectedKey() != tab) {
        std::fprintf(stderr, "no tab keyed %s\n", qPrintable(tab));
        return 2;
    }
    bool wholeScreen = false;
    if (scene == QLatin1String("marks") || scene == QLatin1String("report"))
        ListSamples(form, folder.path());
    if (scene == QLatin1String("opened"))
        OpenSamples(form, folder.path());
    if (scene == QLatin1String("report")) {
        PressEnterOnBoxes(&form);
        QTimer::singleShot(300, &form, [&] {
            form.Command4->click();
            form.Command9->click();
        });
        wholeScreen = true;
    }
    if (scene == QLatin1String("repair")) {
        // KOI8-R text shown through Windows-1251, as a mail read in the wrong encoding.
        talver::SetText(form.Text1, talver::DecodeFromCodePage(talver::EncodeToCodePage(kSentence, 20866), 1251));
        QTimer::singleShot(300, &form, [&] { form.Command7->click(); });
        wholeScreen = true;
    }
    int status = 1;
    // Long enough for the window (and a report or a menu) to be mapped and
    // painted.
    QTimer::singleShot(1500, &form, [&] {
        QPixmap shot = wholeScreen ? form.screen()->grabWindow(0) : form.screen()->grabWindow(form.winId());
        if (shot.isNull())
            shot = form.grab();
        if (wholeScreen) {
            QRect shown = form.frameGeometry();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible())
                    shown |= widget->frameGeometry();
            shot = shot.copy(shown);
        }
        status = shot.save(args.at(2), "PNG") ? 0 : 1;
        QApplication::exit();
    });
    app.exec();
    return status;
}
