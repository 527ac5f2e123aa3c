// talver detect: what each file holds, one line a file.

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/input_file.h"
#include "cli/operand_types.h"
#include "cli/output.h"

#include "encoding/detection_text.h"
#include "encoding/detector.h"

#include <unordered_map>
#include <vector>

namespace talver::cli {

namespace {

const char kDetectHelp[] =
    "Использование: talver detect [ФАЙЛ...]\n"
    "\n"
    "Для каждого файла — строка: имя, двоеточие и что в нём: кодировка из пяти\n"
    "с уверенностью («Похоже на KOI8-R (уверенность 98 %)»), «Уже в UTF-8»,\n"
    "«Только ASCII» (его читает любая из пяти), «Не похоже на русский текст»,\n"
    "«Текст в UTF-16 LE» (или BE, UTF-32) или «Двоичный файл». Смотрит\n"
    "первые 64 КиБ файла. Без ФАЙЛОВ, и для «-», читает стандартный ввод.\n"
    "Устройство не открывается; канал (FIFO) читается как поток.\n"
    "\n"
    "  -h, --help        эта справка\n";

// The few texts a run's lines end in, each put together once: thousands of
// files share them.
class Descriptions {
public:
    const QString& Of(const Detection& detection) {
        if (!detection.runs.empty()) {  // a file's own lines: nothing to share
            mixed_ = QStringLiteral(": ") + DescribeDetection(detection);
            return mixed_;
        }
        const int key = detection.kind == TextKind::Ranked
                            ? detection.best() * 1000 + detection.ranking[0].confidence + 200 * detection.damaged
                            : -1 - (int(detection.kind) * 4 + int(detection.byteOrderMark) * 2 +
                                    int(detection.bigEndian));
        auto [text, added] = texts_.try_emplace(key);
        if (added)
            text->second = QStringLiteral(": ") + DescribeDetection(detection);
        return text->second;
    }

private:
    std::unordered_map<int, QString> texts_;
    QString mixed_;
};

}  // namespace

int RunDetect(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    std::string usage;
    if (!ParseArguments(args, {{'h', "help", false}}, parsed, usage)) {
        Complain(QString::fromStdString(usage) + QStringLiteral("; talver detect --help покажет, как"));
        return kExitUsage;
    }
    if (parsed.has("help")) {
        return PrintText(kDetectHelp) ? kExitOk : kExitPartial;
    }
    std::vector<std::string> operands = parsed.operands;
    if (operands.empty())
        operands.push_back("-");
    const OperandTypes types(operands);
    Descriptions descriptions;
    std::vector<char> sample(kDetectSampleBytes);
    LineOutput out;
    int status = kExitOk;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        QString error;
        InputFile input(operands[i], Devices::Refused, error, types.Type(i));
        const long long got = input.isOpen() ? input.Fill(sample.data(), sample.size(), error) : -1;
        if (got < 0) {
            if (!out.Flush())
                return kExitPartial;
            Complain(error);
            status = kExitPartial;
            continue;
        }
        const std::string_view bytes(sample.data(), std::size_t(got));
        Detection detection = Detect(bytes);
        if (MayBeMixed(detection))
            detection.runs = FindMixedRuns(bytes);
        if (!out.Print(input.name() + descriptions.Of(detection)))
            return kExitPartial;
    }
    return out.Flush() ? status : kExitPartial;
}

}  // namespace talver::cli
