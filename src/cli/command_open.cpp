// talver open: the file manager's way in.  The window with the files listed
// as a drop of them lists them (one window for all: a window already open
// takes them), or the batch on them run as talver recode -f auto -t utf8 with
// its end told as a desktop notification, or the last batch taken back.  The
// window program does the work, since the bus and the window are its part.

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/window_program.h"

namespace talver::cli {

namespace {

const char kOpenHelp[] =
    "Использование: talver open [ФАЙЛ|ПАПКА]...\n"
    "       talver open --recode ФАЙЛ...\n"
    "       talver open --undo\n"
    "\n"
    "Открывает окно на вкладке «Перекодировка файлов» с этими файлами в списке,\n"
    "как если бы их перетащили в список; в папках ищет файлы по маске из поля\n"
    "«Маска», как кнопка «Найти». Если окно уже открыто, файлы добавляются в его\n"
    "список, а окно выходит на передний план.\n"
    "\n"
    "      --recode      перекодировать файлы в UTF-8, как talver recode -f auto\n"
    "                    -t utf8 (кодировку каждого файла определить), и сказать\n"
    "                    итог уведомлением; если какие-то файлы пропущены или не\n"
    "                    перекодированы, окно покажет отчёт\n"
    "      --undo        отменить последнюю перекодировку, как talver undo,\n"
    "                    и сказать итог уведомлением\n"
    "  -h, --help        эта справка\n"
    "\n"
    "Так файлы открывает файловый менеджер: «Открыть с помощью» и пункты\n"
    "«Перекодировать в UTF-8» и «Отменить последнюю перекодировку» в меню файла.\n";

const QString kHelpHint = Tr("; talver open --help покажет, как");

}  // namespace

int RunOpen(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    std::string usage;
    if (!ParseArguments(args, {{0, "recode", false}, {0, "undo", false}, {'h', "help", false}}, parsed, usage)) {
        Complain(QString::fromStdString(usage) + kHelpHint);
        return kExitUsage;
    }
    if (parsed.has("help"))
        return PrintText(Tr(kOpenHelp).toStdString()) ? kExitOk : kExitPartial;
    const bool recode = parsed.has("recode"), undo = parsed.has("undo");
    if (recode && undo) {
        Complain(Tr("--recode и --undo вместе не бывают") + kHelpHint);
        return kExitUsage;
    }
    if (undo && !parsed.operands.empty()) {
        Complain(Tr("--undo отменяет последнюю перекодировку целиком, файлы ему не нужны") + kHelpHint);
        return kExitUsage;
    }
    if (recode && parsed.operands.empty()) {
        Complain(Tr("нужен хотя бы один файл") + kHelpHint);
        return kExitUsage;
    }
    // The batch and the undo need no window unless something is left to
    // show; the list does.
    if (!recode && !undo && !HasDisplay()) {
        Complain(Tr("нет дисплея, окно не открыть; перекодировать файлы можно командой talver recode"));
        return kExitPartial;
    }
    std::vector<std::string> words{recode ? "--recode" : undo ? "--undo" : "--open"};
    words.insert(words.end(), parsed.operands.begin(), parsed.operands.end());
    return BecomeWindowProgram(words);
}

}  // namespace talver::cli
