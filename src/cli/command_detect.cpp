// talver detect: what each file holds, one line a file.

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/file_masks.h"
#include "cli/input_file.h"
#include "cli/messages.h"
#include "cli/operand_types.h"
#include "cli/output.h"

#include "encoding/detection_text.h"
#include "encoding/detector.h"
#include "encoding/encodings.h"

#include <unordered_map>
#include <vector>

namespace talver::cli {

namespace {

// Tells the encoding of each input from its first bytes and prints a line for it. RunDetect
// settles the list of operands first, walking folders when asked, then opens, samples and judges
// them one at a time. The resulting Detection is worded by Descriptions for the text format and by
// Formatted for name and json. Lines gather in a LineOutput, which is flushed before an error
// message and at the end.
const char kDetectHelp[] =
    "Использование: talver detect [-r] [--mask МАСКА]... [--format=ВИД] [ФАЙЛ...]\n"
    "\n"
    "Для каждого файла — строка: имя, двоеточие и что в нём: кодировка из пяти\n"
    "с уверенностью («Похоже на KOI8-R (уверенность 98 %)»), «Уже в UTF-8»,\n"
    "«Только ASCII» (его читает любая из пяти), «Не похоже на русский текст»,\n"
    "«Текст в UTF-16 LE» (или BE, UTF-32) или «Двоичный файл». Смотрит\n"
    "первые 64 КиБ файла. Без ФАЙЛОВ, и для «-», читает стандартный ввод.\n"
    "Устройство не открывается; канал (FIFO) читается как поток.\n"
    "\n"
    "  -f, --format=ВИД      text (как выше, по умолчанию); name: только название\n"
    "                        кодировки (ASCII, UTF-16LE, binary для двоичного\n"
    "                        файла, unknown для не русского текста); json:\n"
    "                        объект на строку с полями path, kind (text, utf8,\n"
    "                        ascii, binary, unknown, utf16, utf32), encoding и\n"
    "                        confidence\n"
    "  -r, --recursive       в папках смотреть файлы во всех подпапках\n"
    "      --mask=МАСКА      в папках только файлы, имена которых подходят под\n"
    "                        маску (* и ?); масок может быть несколько\n"
    "      --exclude=МАСКА   в папках не смотреть файлы, имена которых подходят\n"
    "                        под маску\n"
    "  -h, --help            эта справка\n";

enum class Format { Text, Name, Json };

QString JsonString(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\' + QString(c);
        else if (c.unicode() < 0x20)
            quoted += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
        else
            quoted += c;
    }
    return quoted + u'"';
}

// One line of --format=name or json.
QString Formatted(Format format, const QString& name, const Detection& detection) {
    // For these two kinds best() gives an index into kEncodings and the first ranking entry a
    // confidence; for the others the JSON confidence is null.
    const bool named = detection.kind == TextKind::Ranked || detection.kind == TextKind::Utf8;
    // "text" is what Ranked keeps, as its case sets just the encoding.
    const char* kind = "text";
    QString encoding;
    switch (detection.kind) {
    case TextKind::AsciiOnly: kind = "ascii"; encoding = QStringLiteral("ASCII"); break;
    case TextKind::Binary: kind = "binary"; encoding = QStringLiteral("binary"); break;
    case TextKind::NotRussian: kind = "unknown"; encoding = QStringLiteral("unknown"); break;
    case TextKind::Utf16:
        kind = "utf16";
        encoding = detection.bigEndian ? QStringLiteral("UTF-16BE") : QStringLiteral("UTF-16LE");
        break;
    case TextKind::Utf32:
        kind = "utf32";
        encoding = detection.bigEndian ? QStringLiteral("UTF-32BE") : QStringLiteral("UTF-32LE");
        break;
    // Utf8 changes the kind and then takes its name from kEncodings as Ranked does.
    case TextKind::Utf8: kind = "utf8"; [[fallthrough]];
    case TextKind::Ranked: encoding = kEncodings[std::size_t(detection.best())].name.toString(); break;
    }
    if (format == Format::Name)
        return encoding;
    // The words "ASCII", "binary" and "unknown" serve the name format alone; in JSON these kinds
    // have a null encoding, and `kind` tells them apart.
    const bool hasEncoding = named || detection.kind == TextKind::Utf16 || detection.kind == TextKind::Utf32;
    return QStringLiteral("{\"path\": ") + JsonString(name) + QStringLiteral(", \"kind\": \"") +
           QLatin1String(kind) + QStringLiteral("\", \"encoding\": ") +
           (hasEncoding ? JsonString(encoding) : QStringLiteral("null")) + QStringLiteral(", \"confidence\": ") +
           (named ? QString::number(detection.ranking[0].confidence) : QStringLiteral("null")) + u'}';
}

// The few texts a run's lines end in, each put together once: thousands of
// files share them.
class Descriptions {
public:
    // The reference leads either into the map, where entries keep their address as it grows, or to
    // mixed_, which the next file with runs overwrites; use it before calling again.
    const QString& Of(const Detection& detection) {
        if (!detection.runs.empty()) {  // a file's own lines: nothing to share
            mixed_ = QStringLiteral(": ") + DescribeDetection(detection);
            return mixed_;
        }
        // The key must differ wherever the wording may. Ranked keys are not negative: encoding 2
        // at confidence 98 gives 2098, and 2298 with damaged set; a percentage stays below 200, so
        // the two cannot meet. Other kinds go below zero: kind 3 with a byte order mark,
        // little-endian, gives -1 - (12 + 2 + 0) = -15.
        const int key = detection.kind == TextKind::Ranked
                            ? detection.best() * 1000 + detection.ranking[0].confidence + 200 * detection.damaged
                            : -1 - (int(detection.kind) * 4 + int(detection.byteOrderMark) * 2 +
                                    int(detection.bigEndian));
        // try_emplace adds an empty text only for a new key, so DescribeDetection runs once for
        // each key.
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
    if (!ParseArguments(args,
                        {{'f', "format", true}, {'r', "recursive", false}, {0, "mask", true}, {0, "exclude", true},
                         {'h', "help", false}},
                        parsed, usage)) {
        Complain(QString::fromStdString(usage) + Tr("; talver detect --help покажет, как"));
        return kExitUsage;
    }
    if (parsed.has("help")) {
        return PrintText(Tr(kDetectHelp).toStdString()) ? kExitOk : kExitPartial;
    }
    Format format = Format::Text;
    // The last --format given counts. An unknown word is a usage error, found before any file is
    // opened.
    if (const auto asked = parsed.value("format")) {
        if (*asked == "name")
            format = Format::Name;
        else if (*asked == "json")
            format = Format::Json;
        else if (*asked != "text") {
            Complain(Tr("у --format есть text, name и json, а не «%1»; talver detect --help покажет, как")
                         .arg(QString::fromLocal8Bit(asked->c_str())));
            return kExitUsage;
        }
    }
    std::vector<std::string> operands;
    if (parsed.has("recursive")) {
        // The masks go to the folder search alone: a file named outright is kept even if its name
        // does not fit them.
        FileMasks masks(parsed.all("mask"), parsed.all("exclude"));
        for (const std::string& operand : parsed.operands) {
            if (!IsFolderOperand(operand)) {
                operands.push_back(operand);
                continue;
            }
            // Files found take the folder's place in the list, so the output follows the order of
            // the operands.
            FindFiles(operand, masks, [&operands](const std::filesystem::path& found) {
                operands.push_back(found.native());
            });
        }
    } else {
        operands = parsed.operands;
        if (operands.empty())
            operands.push_back("-");
    }
    // Built from the finished list and asked by index below, so `operands` must not change from
    // here on.
    const OperandTypes types(operands);
    Descriptions descriptions;
    // One buffer serves all the files; only the first `got` bytes belong to the current one.
    std::vector<char> sample(kDetectSampleBytes);
    LineOutput out;
    int status = kExitOk;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        QString error;
        InputFile input(operands[i], Devices::Refused, error, types.Type(i));
        // An input that did not open counts as a failed read, so both are reported in one place
        // with the text in `error`.
        const long long got = input.isOpen() ? input.Fill(sample.data(), sample.size(), error) : -1;
        if (got < 0) {
            // The lines gathered so far go out before the complaint, so that it appears after the
            // files that came before it.
            if (!out.Flush())
                return kExitPartial;
            Complain(error);
            status = kExitPartial;
            continue;
        }
        const std::string_view bytes(sample.data(), std::size_t(got));
        Detection detection = Detect(bytes);
        // The search for runs is made only where the first verdict allows for a mixture. Runs
        // found here make Descriptions word this file separately instead of sharing a text.
        if (MayBeMixed(detection))
            detection.runs = FindMixedRuns(bytes);
        if (!out.Print(format == Format::Text ? input.name() + descriptions.Of(detection)
                                              : Formatted(format, input.name(), detection)))
            return kExitPartial;
    }
    // Lines may still be waiting in `out`; if they cannot be written, the run counts as partial
    // even when each file was read.
    return out.Flush() ? status : kExitPartial;
}

}  // namespace talver::cli
