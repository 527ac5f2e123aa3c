/*
 * Turns the first word of the command line into one subcommand call and hands back its exit
 * status. RunCommandLine tries that word as help, then as -h or -V, then as a long option or the
 * beginning of one, and after that looks it up in the table of commands. Help on a named command
 * goes through the same table, by running the command with --help alone. When help or version text
 * cannot be printed, the status is kExitPartial, so a script does not take lost output for
 * success.
 */
#include "cli/command_line.h"

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "talver_version.h"

#include <string_view>

namespace talver::cli {

namespace {

const char kUsage[] =
    "Тальвер: русский текст в пяти кодировках (Windows-1251, CP866, KOI8-R,\n"
    "ISO-8859-5, UTF-8).\n"
    "\n"
    "Использование:\n"
    "  talver                   открыть окно программы\n"
    "  talver convert -f ИЗ -t В [-o ФАЙЛ] [--translit] [-c] [ФАЙЛ...]\n"
    "                           перевести текст из файлов или стандартного ввода\n"
    "                           в стандартный вывод или в ФАЙЛ\n"
    "  talver convert -l        кодировки и их другие названия\n"
    "  talver recode -f ИЗ -t В [-r] [--mask МАСКА]... [--exclude МАСКА]...\n"
    "                [--dry-run] [--keep-time] [--force] [--no-undo] [--names]\n"
    "                ПУТЬ...\n"
    "                           перекодировать файлы на месте (в папках — с -r)\n"
    "  talver rename -f ИЗ -t В [-r] [--dry-run] [--no-undo] ПУТЬ...\n"
    "                           перекодировать имена файлов и папок\n"
    "  talver undo [НОМЕР]      отменить последнюю перекодировку или ту, чей НОМЕР\n"
    "                           показывает talver undo --list\n"
    "  talver detect [-r] [--format=ВИД] [ФАЙЛ...]\n"
    "                           определить кодировку файлов\n"
    "  talver open [ФАЙЛ|ПАПКА]...\n"
    "                           открыть окно с этими файлами в списке\n"
    "  talver help [КОМАНДА]    эта справка или справка о команде (как\n"
    "                           talver КОМАНДА --help)\n"
    "  talver --version         версия программы\n"
    "\n"
    "Кодировки: Windows-1251 (cp1251, 1251), CP866 (ibm866, 866), KOI8-R (koi8r),\n"
    "ISO-8859-5 (cyrillic), UTF-8 (utf8) и все их названия у iconv (talver\n"
    "convert -l); регистр букв не важен. Длинный параметр можно сократить до\n"
    "начала, которое есть только у него (--rep для --replace).\n"
    "\n"
    "Код выхода: 0 — всё сделано; 1 — не всё: файл не прочитан, текст не\n"
    "переведён, файл пропущен или не восстановлен; 2 — ошибка в командной строке.\n";

using Command = int (*)(const std::vector<std::string>&);

struct NamedCommand {
    const char* name;
    Command run;
};

// RunRecode and RunUndo also take a listener for outcomes, so their own function types do not
// match Command. The lambdas capture nothing, convert to a plain function pointer, and leave the
// listener at its default.
constexpr NamedCommand kCommands[] = {
    {"convert", RunConvert},
    {"detect", RunDetect},
    {"recode", [](const std::vector<std::string>& args) { return RunRecode(args); }},
    {"undo", [](const std::vector<std::string>& args) { return RunUndo(args); }},
    {"open", RunOpen},
    {"rename", RunRename},
};

// The whole name must match, letter case included: "undo" is found, "und" and "Undo" give nullptr.
// Callers test the pointer before they call it.
Command CommandNamed(const std::string& name) {
    for (const NamedCommand& command : kCommands)
        if (name == command.name)
            return command.run;
    return nullptr;
}

// The name comes as the bytes the shell passed, so it is decoded by the locale before it goes into
// the message.
int UnknownCommand(const std::string& name) {
    Complain(Tr("неизвестная команда «%1»; talver --help покажет, какие есть")
                 .arg(QString::fromLocal8Bit(name.data(), qsizetype(name.size()))));
    return kExitUsage;
}

int Version() {
    // The macros are joined to the literals around them before compilation proper, so each must
    // stay a quoted string.
    const QString text = QStringLiteral("talver " TALVER_VERSION "\n") +
                         Tr("Copyright © %1 разработчики Тальвера.\n").arg(QStringLiteral(TALVER_RELEASE_YEAR)) +
                         Tr("Лицензия %1: это свободная программа, её можно изменять\n"
                            "и распространять. Никаких гарантий в пределах, допускаемых законом.\n")
                             .arg(QStringLiteral(TALVER_LICENSE));
    return PrintText(text.toStdString()) ? kExitOk : kExitPartial;
}

}  // namespace

QString UsageText() { return Tr(kUsage); }

int RunCommandLine(const std::vector<std::string>& args) {
    // Must come before front(), which is undefined on an empty vector. Nothing is said here; the
    // caller sees just the status.
    if (args.empty())
        return kExitUsage;
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "help") {
        if (rest.empty())
            return PrintText(UsageText().toStdString()) ? kExitOk : kExitPartial;
        const Command named = CommandNamed(rest.front());
        // Words after the command's name are ignored: "help undo recode" shows the help of undo.
        return named ? named({"--help"}) : UnknownCommand(rest.front());
    }
    if (command == "-h")
        return PrintText(UsageText().toStdString()) ? kExitOk : kExitPartial;
    if (command == "-V")
        return Version();
    // A bare "--" has no name to match; it falls through to the table and ends as an unknown
    // command.
    if (command.size() > 2 && command.starts_with("--")) {
        std::vector<const char*> ambiguous;
        // The list of ambiguous names is not read: help and version differ in their first letter,
        // so no beginning fits both. A word that matches neither leaves option null and goes on to
        // the table.
        const char* option = MatchLongName(command.substr(2), {"help", "version"}, ambiguous);
        if (option && std::string_view(option) == "help")
            return PrintText(UsageText().toStdString()) ? kExitOk : kExitPartial;
        if (option)
            return Version();
    }
    if (const Command named = CommandNamed(command))
        return named(rest);
    return UnknownCommand(command);
}

}  // namespace talver::cli
