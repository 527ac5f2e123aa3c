// talver convert: like iconv, from files or standard input to standard
// output, in pieces, so a stream of any length takes the same memory.

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/encoding_names.h"
#include "cli/input_file.h"
#include "cli/output.h"
#include "files/rewrite/read_buffer.h"

#include "encoding/detector.h"
#include "encoding/encodings.h"
#include "files/failure/conversion_failure_text.h"
#include "encoding/stream_transcoder.h"


#include <memory>
#include <vector>

namespace talver::cli {

namespace {

constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

const char kConvertHelp[] =
    "Использование: talver convert -f ИЗ -t В [--replace] [ФАЙЛ...]\n"
    "\n"
    "Переводит текст из кодировки ИЗ в кодировку В и пишет его в стандартный вывод.\n"
    "Без ФАЙЛОВ, и для «-», читает стандартный ввод; канал (FIFO) читается как поток.\n"
    "\n"
    "  -f, --from=ИЗ     исходная кодировка, или auto: определить по первым 64 КиБ\n"
    "                    каждого файла\n"
    "  -t, --to=В        конечная кодировка\n"
    "      --replace     не останавливаться: неверный байт становится U+FFFD,\n"
    "                    символ, которого нет в конечной кодировке, — «?»\n"
    "  -h, --help        эта справка\n"
    "\n"
    "Без --replace первый неверный байт или символ, которого нет в конечной\n"
    "кодировке, останавливает перевод: сообщение называет строку, столбец и байт\n"
    "или символ; то, что было до него, уже выведено; код выхода 1.\n";

// The source of one input: the one named, or the detected one.
const Codec* SourceOf(const Codec* named, std::string_view sample, const QString& name) {
    if (named)
        return named;
    const Detection detection = Detect(sample);
    switch (detection.kind) {
    case TextKind::Binary:
        Complain(name + QStringLiteral(": двоичные данные, не текст; укажите кодировку в -f, чтобы перевести их"));
        return nullptr;
    case TextKind::Utf16:
    case TextKind::Utf32:
        Complain(name + QStringLiteral(": текст в UTF-16 или UTF-32, не в одной из пяти кодировок"));
        return nullptr;
    case TextKind::AsciiOnly:
        // Every one of the five reads ASCII alike.
        return &kEncodings[0];
    case TextKind::Utf8:
    case TextKind::Ranked:
    case TextKind::NotRussian:
        return &kEncodings[std::size_t(detection.best())];
    }
    return nullptr;
}

enum class Outcome { Done, Failed, Stopped };

Outcome ConvertOne(InputFile& input, const Codec* named, const Codec& to, ErrorPolicy policy,
                   ReadBuffer& buffer) {
    QString error;
    long long got = named ? input.Read(buffer.data(), buffer.size(), error)
                          : input.Fill(buffer.data(), kDetectSampleBytes, error);
    if (got < 0) {
        Complain(error);
        return Outcome::Failed;
    }
    const Codec* from = SourceOf(named, std::string_view(buffer.data(), std::size_t(got)), input.name());
    if (!from)
        return Outcome::Failed;

    StreamTranscoder transcoder(*from, to, policy);
    QByteArray out;
    const auto flush = [&](bool ok) {
        if (!PrintText(std::string_view(out.constData(), std::size_t(out.size()))))
            return Outcome::Stopped;
        if (!ok) {
            const StreamError& bad = transcoder.error();
            Complain(input.name() + QStringLiteral(": ") + DescribeStreamError(bad, *from, to) +
                     QStringLiteral(" (байт %1 от начала)").arg(bad.offset));
            return Outcome::Stopped;
        }
        return Outcome::Done;
    };
    while (got > 0) {
        if (const Outcome outcome = flush(transcoder.Feed(std::string_view(buffer.data(), std::size_t(got)), out));
            outcome != Outcome::Done)
            return outcome;
        got = input.Read(buffer.data(), buffer.size(), error);
    }
    if (got < 0) {
        Complain(error);
        return Outcome::Failed;
    }
    return flush(transcoder.Finish(out));
}

}  // namespace

int RunConvert(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    std::string usage;
    if (!ParseArguments(args, {{'f', "from", true}, {'t', "to", true}, {0, "replace", false}, {'h', "help", false}},
                        parsed, usage)) {
        Complain(QString::fromStdString(usage) + QStringLiteral("; talver convert --help покажет, как"));
        return kExitUsage;
    }
    if (parsed.has("help")) {
        return PrintText(kConvertHelp) ? kExitOk : kExitPartial;
    }
    const Codec* source = nullptr;
    const Codec* target = nullptr;
    if (!EncodingOptions(parsed, "convert", source, target))
        return kExitUsage;
    const ErrorPolicy policy = parsed.has("replace") ? ErrorPolicy::Replace : ErrorPolicy::Strict;

    std::vector<std::string> operands = parsed.operands;
    if (operands.empty())
        operands.push_back("-");
    ReadBuffer buffer(kPieceBytes);
    int status = kExitOk;
    for (const std::string& operand : operands) {
        QString error;
        InputFile input(operand, Devices::Read, error);
        if (input.isOpen() && input.IsStandardOutput())
            error = input.name() + QStringLiteral(": это тот же файл, что и стандартный вывод");
        if (!input.isOpen() || !error.isEmpty()) {
            Complain(error);
            status = kExitPartial;
            continue;
        }
        const Outcome outcome = ConvertOne(input, source, *target, policy, buffer);
        if (outcome != Outcome::Done)
            status = kExitPartial;
        if (outcome == Outcome::Stopped)
            break;
    }
    return status;
}

}  // namespace talver::cli
