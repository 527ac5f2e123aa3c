// talver convert: like iconv, from files or standard input to standard
// output or, with -o, into a file through the safe rewrite; in pieces, so a
// stream of any length takes the same memory.

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/encoding_names.h"
#include "cli/input_conversion.h"
#include "cli/input_file.h"
#include "cli/messages.h"
#include "cli/output.h"

#include "encoding/detector.h"
#include "encoding/encoding_names.h"
#include "encoding/encodings.h"
#include "encoding/error.h"
#include "files/failure/failure_text.h"
#include "files/paths/native_path.h"
#include "files/rewrite/file_rewrite.h"
#include "files/rewrite/read_buffer.h"

#include <QStringList>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <vector>

namespace talver::cli {

namespace {

// Converts text from one encoding to another, to standard output or into a file. RunConvert reads
// the options and then takes one of two paths: ConvertOne for each operand straight to standard
// output, or ConvertInto, which drives RewriteFile with one of two Conversion classes. Both paths
// rest on InputConversion, called in a fixed order: Begin with the first bytes, Feed for each
// piece, Finish at the end. On the way to a file, failures travel as a Refusal thrown through
// RewriteFile.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

const char kConvertHelp[] =
    "Использование: talver convert -f ИЗ -t В [ПАРАМЕТРЫ] [ФАЙЛ...]\n"
    "       talver convert -l\n"
    "\n"
    "Переводит текст из кодировки ИЗ в кодировку В и пишет его в стандартный\n"
    "вывод или, с -o, в файл. Без ФАЙЛОВ, и для «-», читает стандартный ввод;\n"
    "канал (FIFO) читается как поток.\n"
    "\n"
    "  -f, --from=ИЗ        исходная кодировка, или auto: определить по первым\n"
    "                       64 КиБ каждого файла\n"
    "  -t, --to=В           конечная кодировка (В//TRANSLIT: как --translit,\n"
    "                       В//IGNORE: как -c)\n"
    "  -o, --output=ФАЙЛ    записать в ФАЙЛ: целиком или никак, и тогда, когда\n"
    "                       это один из входных файлов\n"
    "  -l, --list           кодировки и их другие названия\n"
    "      --translit       символ, которого нет в конечной кодировке, записать\n"
    "                       похожими («» как << >>, — как --, № как No), а если\n"
    "                       таких нет, — «?»\n"
    "  -c, --omit-invalid   пропустить то, что нельзя перевести: символы, которых\n"
    "                       нет в конечной кодировке, и неверные байты\n"
    "      --replace        не останавливаться: неверный байт становится U+FFFD,\n"
    "                       символ, которого нет в конечной кодировке, — «?»\n"
    "      --eol=ВИД        концы строк: lf, crlf или keep (как есть, так и\n"
    "                       по умолчанию)\n"
    "      --bom=ВИД        метка порядка байтов в UTF-8: keep (как в исходном,\n"
    "                       по умолчанию), add или remove; в однобайтовой\n"
    "                       кодировке метки нет\n"
    "  -h, --help           эта справка\n"
    "\n"
    "Без --replace, -c и --translit первый неверный байт или символ, которого нет\n"
    "в конечной кодировке, останавливает перевод: сообщение называет строку,\n"
    "столбец и байт или символ; то, что было до него, уже выведено (с -o файл\n"
    "остаётся прежним); код выхода 1.\n";

// Where the converted bytes go: standard output, or the rewrite's `put`.
using Sink = std::function<bool(std::string_view)>;

// Failed means that this input could not be read or begun, and RunConvert goes on to the next;
// Stopped means that the sink refused or the conversion itself failed, and ends the run.
enum class Outcome { Done, Failed, Stopped };

// One input, whole, into `sink`; what went wrong is said with `complain`.
Outcome ConvertOne(InputFile& input, InputConversion& conversion, const Codec* named, ReadBuffer& buffer,
                   const Sink& sink, const std::function<void(const QString&)>& complain) {
    QString error;
    // Without a named encoding the first piece is asked for at the size of the detection sample,
    // since Begin has just this piece to judge the encoding by.
    long long got = named ? input.Read(buffer.data(), buffer.size(), error)
                          : input.Fill(buffer.data(), kDetectSampleBytes, error);
    if (got < 0) {
        complain(error);
        return Outcome::Failed;
    }
    QString reason;
    // Begin runs for an empty input too, with an empty view; the loop below is then skipped and
    // Finish still follows.
    if (!conversion.Begin(std::string_view(buffer.data(), std::size_t(got)), reason)) {
        complain(input.name() + QStringLiteral(": ") + reason);
        return Outcome::Failed;
    }
    QByteArray out;
    // The bytes go out before `ok` is looked at, so what was converted ahead of a bad byte is
    // written before the message. `out` is passed on whole each time and not cleared here, so Feed
    // and Finish must leave just their new bytes in it.
    const auto flush = [&](bool ok) {
        if (!sink(std::string_view(out.constData(), std::size_t(out.size()))))
            return Outcome::Stopped;
        if (!ok) {
            complain(input.name() + QStringLiteral(": ") + conversion.Failure());
            return Outcome::Stopped;
        }
        return Outcome::Done;
    };
    // The piece that Begin saw is fed as well: Begin only looks at it, and skipping it would lose
    // the start of the text.
    while (got > 0) {
        if (const Outcome outcome = flush(conversion.Feed(std::string_view(buffer.data(), std::size_t(got)), out));
            outcome != Outcome::Done)
            return outcome;
        got = input.Read(buffer.data(), buffer.size(), error);
    }
    // An error in the middle of reading skips Finish; the pieces already passed to the sink stay
    // there.
    if (got < 0) {
        complain(error);
        return Outcome::Failed;
    }
    // Finish may still yield bytes or fail, so its result takes the same way as a piece's.
    return flush(conversion.Finish(out));
}

int ListEncodings() {
    LineOutput out;
    for (const Codec& codec : kEncodings) {
        QStringList names;
        for (std::string_view alias : AliasesOf(codec))
            names << QString::fromLatin1(alias.data(), qsizetype(alias.size()));
        out.Print(codec.name.toString() + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
    }
    // A failed write shows in the exit code through this Flush; the results of the single Print
    // calls are not looked at.
    return out.Flush() ? kExitOk : kExitPartial;
}

// The raised refusal of a conversion into -o: the file stays as it was.
struct Refusal {
    // ConvertInto prints it as it stands, then adds a line that the output was not written.
    QString message;
};

// The inputs converted one after another into the rewrite of -o's file.
// Each pass (the rewrite may make two) reads them all again from their
// starts; a stream was first kept in a file of its own, so that it can be.
class InputsConversion final : public Conversion {
public:
    // The inputs, the target and the buffer are held by reference and must outlive this object;
    // the choices are copied.
    InputsConversion(std::vector<std::unique_ptr<InputFile>>& inputs, const Codec* named, const Codec& target,
                     const TextChoices& choices, ReadBuffer& buffer)
        : inputs_(inputs), named_(named), target_(target), choices_(choices), buffer_(buffer) {}

    // There is nothing to reset between passes: Finish rewinds each input and makes its
    // conversions anew. Feed has no work either, as the rewrite is asked for RewriteInput::Nothing
    // and the text comes from the inputs.
    void Start() override {}
    void Feed(std::string_view, const Put&) override {}
    void Finish(const Put& put) override {
        for (const std::unique_ptr<InputFile>& input : inputs_) {
            QString error;
            if (!input->Rewind(error))
                throw Refusal{error};
            // A fresh conversion for each input, so that one file's detected encoding or
            // unfinished state does not carry over into the next.
            InputConversion conversion(named_, target_, choices_);
            QString said;
            const Outcome outcome = ConvertOne(
                *input, conversion, named_, buffer_,
                [&put](std::string_view bytes) {
                    // This sink does not report failure, so any outcome but Done comes with a
                    // message, and `said` is filled when the Refusal is thrown.
                    put(bytes);
                    return true;
                },
                [&said](const QString& message) { said = message; });
            if (outcome != Outcome::Done)
                throw Refusal{said};
            substituted_ = substituted_ || conversion.substituted();
        }
    }

private:
    std::vector<std::unique_ptr<InputFile>>& inputs_;
    const Codec* named_;
    const Codec& target_;
    TextChoices choices_;
    ReadBuffer& buffer_;
    bool substituted_ = false;
};

// The one input that is -o's file itself, as the rewrite hands its old
// content over.
class OwnContentConversion final : public Conversion {
public:
    OwnContentConversion(const QString& name, const Codec* named, const Codec& target, const TextChoices& choices)
        : name_(name), named_(named), target_(target), choices_(choices) {}

    void Start() override {
        // Replaces whatever an earlier pass left, so a second pass over the same content starts
        // from the same state as the first.
        conversion_.emplace(named_, target_, choices_);
        begun_ = false;
    }
    void Feed(std::string_view piece, const Put& put) override {
        // Begin has to come before the first Feed and once a pass. It is shown no more than a
        // detection sample of the piece, while the whole piece is converted below.
        if (!begun_) {
            QString reason;
            if (!conversion_->Begin(piece.substr(0, kDetectSampleBytes), reason))
                throw Refusal{name_ + QStringLiteral(": ") + reason};
            begun_ = true;
        }
        Put(conversion_->Feed(piece, out_), put);
    }
    void Finish(const Put& put) override {
        // An empty file brings no piece, so Begin has not run yet; it is called with nothing here,
        // because Finish needs a conversion that has begun.
        if (!begun_) {
            QString reason;
            if (!conversion_->Begin({}, reason))
                throw Refusal{name_ + QStringLiteral(": ") + reason};
            begun_ = true;
        }
        Put(conversion_->Finish(out_), put);
    }

private:
    // Unlike ConvertOne's flush, this throws before passing anything on: the output is to stay as
    // it was, so the part converted before the failure is of no use.
    void Put(bool ok, const Conversion::Put& put) {
        if (!ok)
            throw Refusal{name_ + QStringLiteral(": ") + conversion_->Failure()};
        put(std::string_view(out_.constData(), std::size_t(out_.size())));
    }

    QString name_;
    const Codec* named_;
    const Codec& target_;
    TextChoices choices_;
    // Empty until Start, which must therefore come before Feed and Finish.
    std::optional<InputConversion> conversion_;
    QByteArray out_;
    bool begun_ = false;
};

// An inode number is unique only within its device, so both are compared. This also recognises one
// file under two paths or hard links.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// -o: every input that opens, converted into the file, which gets the
// whole result or stays as it was.
int ConvertInto(const std::string& output, const std::vector<std::string>& operands, const Codec* source,
                const Codec& target, const TextChoices& choices) {
    const std::filesystem::path path(output);
    const QString shown = DisplayText(std::string_view(output));
    struct stat target_info;
    // stat follows symbolic links, so an output given as a link is compared by the file it leads
    // to. When it fails, target_info holds nothing usable, hence the `exists` test before
    // SameFile.
    const bool exists = ::stat(path.c_str(), &target_info) == 0;
    int status = kExitOk;
    std::vector<std::unique_ptr<InputFile>> inputs;
    bool ownContent = false;
    for (const std::string& operand : operands) {
        QString error;
        auto input = std::make_unique<InputFile>(operand, Devices::Read, error);
        if (!input->isOpen()) {
            Complain(error);
            // An input that does not open is left out and the others are still converted; the exit
            // code remembers it.
            status = kExitPartial;
            continue;
        }
        struct stat info;
        // If Stat fails, both answers are false, and the input is treated like a stream and kept.
        const bool regular = input->Stat(info) && S_ISREG(info.st_mode);
        const bool itself = exists && input->Stat(info) && SameFile(info, target_info);
        // The count is of operands, not of inputs opened: the file's own content may stand for the
        // whole input only when nothing else was asked for. `inputs` stays empty in this case.
        if (itself && operands.size() == 1) {
            ownContent = true;
            break;
        }
        // A stream, or the output among other inputs, is kept whole first:
        // the rewrite may read the inputs twice, and never reads the file
        // while it writes it.
        if ((!regular || itself) && !input->Keep(error)) {
            Complain(error);
            // Returning here, before RewriteFile is called, leaves the output untouched.
            return kExitPartial;
        }
        inputs.push_back(std::move(input));
    }
    // A failure can arrive in three ways: as an error in the outcome, as a Refusal from the
    // conversion, or as an Error. Each ends with kExitPartial and says that the file is unchanged.
    try {
        RewriteOutcome outcome;
        if (ownContent) {
            OwnContentConversion conversion(shown, source, target, choices);
            outcome = RewriteFile(path, conversion, RewriteInput::OwnContent);
        } else {
            ReadBuffer buffer(kPieceBytes);
            InputsConversion conversion(inputs, source, target, choices, buffer);
            outcome = RewriteFile(path, conversion, RewriteInput::Nothing);
        }
        if (outcome.error) {
            Complain(shown + QStringLiteral(": ") + Reason(outcome.error) +
                     Tr("; файл остался прежним"));
            return kExitPartial;
        }
    } catch (const Refusal& refusal) {
        Complain(refusal.message);
        Complain(shown + Tr(": не записан, файл остался прежним"));
        return kExitPartial;
    } catch (const Error& error) {
        Complain(shown + QStringLiteral(": ") + error.reason() + Tr("; файл остался прежним"));
        return kExitPartial;
    }
    // May be kExitPartial although the file was written, when some input did not open.
    return status;
}

}  // namespace

int RunConvert(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    std::string usage;
    if (!ParseArguments(args,
                        {{'f', "from", true}, {'t', "to", true}, {'o', "output", true}, {'l', "list", false},
                         {0, "translit", false}, {'c', "omit-invalid", false}, {0, "replace", false},
                         {0, "eol", true}, {0, "bom", true}, {'h', "help", false}},
                        parsed, usage)) {
        Complain(QString::fromStdString(usage) + Tr("; talver convert --help покажет, как"));
        return kExitUsage;
    }
    // Help and the list are answered before EncodingOptions, so neither needs -f or -t.
    if (parsed.has("help"))
        return PrintText(Tr(kConvertHelp).toStdString()) ? kExitOk : kExitPartial;
    if (parsed.has("list"))
        return ListEncodings();
    // A source still null after EncodingOptions means that the encoding is detected for each
    // input; the target is dereferenced below without a test.
    const Codec* source = nullptr;
    const Codec* target = nullptr;
    TargetSuffixes suffixes;
    if (!EncodingOptions(parsed, "convert", source, target, &suffixes))
        return kExitUsage;
    TextChoices choices;
    QString wrong;
    if (!ParseLayoutOptions(parsed, choices, wrong)) {
        Complain(wrong + Tr("; talver convert --help покажет, как"));
        return kExitUsage;
    }
    choices.replace = parsed.has("replace");
    // A suffix on the target, as in В//TRANSLIT, counts the same as the option; either one is
    // enough.
    choices.substitutions.transliterate = parsed.has("translit") || suffixes.translit;
    choices.substitutions.omit = parsed.has("omit-invalid") || suffixes.omit;
    choices.substitutions.replaceMalformed = choices.replace;

    std::vector<std::string> operands = parsed.operands;
    if (operands.empty())
        operands.push_back("-");
    if (const auto output = parsed.value("output"))
        return ConvertInto(*output, operands, source, *target, choices);

    ReadBuffer buffer(kPieceBytes);
    int status = kExitOk;
    for (const std::string& operand : operands) {
        QString error;
        InputFile input(operand, Devices::Read, error);
        // Reading a file that standard output is appending to would meet its own output and might
        // not end. The input is open in this case, so the refusal is marked by a non-empty
        // `error`, and the next test looks at both.
        if (input.isOpen() && input.IsStandardOutput())
            error = input.name() + Tr(": это тот же файл, что и стандартный вывод");
        if (!input.isOpen() || !error.isEmpty()) {
            Complain(error);
            status = kExitPartial;
            continue;
        }
        // Made anew for each operand, so with auto every file is judged by its own beginning.
        InputConversion conversion(source, *target, choices);
        const Outcome outcome = ConvertOne(input, conversion, source, buffer, PrintText, Complain);
        if (outcome != Outcome::Done)
            status = kExitPartial;
        // After Failed the next operand is tried; after Stopped nothing more is written, so no
        // later file's text follows a broken one.
        if (outcome == Outcome::Stopped)
            break;
    }
    return status;
}

}  // namespace talver::cli
