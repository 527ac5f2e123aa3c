#include "cli/command_line.h"

#include "cli/commands.h"
#include "cli/output.h"
#include "talver_version.h"

#include <string_view>

namespace talver::cli {

QString UsageText() {
    return QStringLiteral(
        "Тальвер: русский текст в пяти кодировках (Windows-1251, CP866, KOI8-R, ISO-8859-5, UTF-8).\n"
        "\n"
        "Использование:\n"
        "  talver                      открыть окно программы\n"
        "  talver convert -f ИЗ -t В [--replace] [ФАЙЛ...]\n"
        "                              перевести текст из файлов или стандартного ввода\n"
        "                              в стандартный вывод\n"
        "  talver recode -f ИЗ -t В [-r] [--mask МАСКА] [--dry-run] [--keep-time]\n"
        "                [--force] [--no-undo] [--names] ПУТЬ...\n"
        "                              перекодировать файлы на месте (в папках — с -r)\n"
        "  talver rename -f ИЗ -t В [-r] [--dry-run] [--no-undo] ПУТЬ...\n"
        "                              перекодировать имена файлов и папок\n"
        "  talver undo [--list]        отменить последнюю перекодировку\n"
        "  talver detect [ФАЙЛ...]     определить кодировку файлов\n"
        "  talver open [ФАЙЛ|ПАПКА]... открыть окно с этими файлами в списке\n"
        "  talver --help               эта справка (talver КОМАНДА --help: о команде)\n"
        "  talver --version            версия программы\n"
        "\n"
        "Кодировки: Windows-1251 (cp1251, 1251), CP866 (ibm866, 866), KOI8-R (koi8r),\n"
        "ISO-8859-5, UTF-8 (utf8); регистр букв не важен.\n"
        "\n"
        "Код выхода: 0 — всё сделано; 1 — не всё: файл не прочитан, текст не переведён,\n"
        "файл пропущен или не восстановлен; 2 — ошибка в командной строке.");
}

int RunCommandLine(const std::vector<std::string>& args) {
    if (args.empty())
        return kExitUsage;
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
        return PrintLine(UsageText()) ? kExitOk : kExitPartial;
    }
    if (command == "--version" || command == "-V") {
        return PrintLine(QStringLiteral("talver " TALVER_VERSION)) ? kExitOk : kExitPartial;
    }
    if (command == "convert")
        return RunConvert(rest);
    if (command == "detect")
        return RunDetect(rest);
    if (command == "recode")
        return RunRecode(rest);
    if (command == "undo")
        return RunUndo(rest);
    if (command == "open")
        return RunOpen(rest);
    if (command == "rename")
        return RunRename(rest);
    Complain(QStringLiteral("неизвестная команда «%1»; talver --help покажет, какие есть")
                 .arg(QString::fromLocal8Bit(command.data(), qsizetype(command.size()))));
    return kExitUsage;
}

}  // namespace talver::cli
