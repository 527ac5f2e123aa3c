/*
 * Judges whether a file may be converted from one encoding to another, and words that judgement.
 * GuardFile opens the file and GuardOpened reads its sample, which DetectSample turns into a
 * Detection; GuardDetection then applies the rules for the source and target, and JudgeWholeFile
 * has the last word with the text after the sample. GuardDetection needs no file, so it also
 * serves detections made earlier. Encodings are indexes into kEncodings, and kDetectedSource as
 * the source asks for the detected one.
 */
#include "files/detect/file_guard.h"

#include "encoding/declaration.h"
#include "encoding/detection_text.h"
#include "encoding/encodings.h"
#include "files/failure/failure_text.h"
#include "files/detect/file_sample.h"
#include "files/detect/whole_file.h"

namespace talver {
namespace {

constexpr int kUtf8 = 4;
static_assert(kEncodings[kUtf8].high == nullptr, "kUtf8 is the index of UTF-8");

QString NameOf(int encoding) { return kEncodings[std::size_t(encoding)].name.toString(); }

GuardResult Unreadable(int error) {
    GuardResult result;
    result.verdict = GuardVerdict::Unreadable;
    result.error = error;
    return result;
}

}  // namespace

Detection DetectSample(std::string_view sample, const std::filesystem::path& path) {
    Detection d = Detect(sample);
    if (MayBeMixed(d))
        d.runs = FindMixedRuns(sample);
    // A declaration is looked for only in ranked or UTF-8 text; the other kinds go back as they
    // are, with any mixed runs already filled in.
    if (d.kind != TextKind::Ranked && d.kind != TextKind::Utf8)
        return d;
    d.declared = DeclaredEncoding(FindDeclarations(sample, path.filename().native()));
    // For UTF-8 the declaration is only recorded. It may change a ranking only while the first
    // guess is below 90, and only if it names an encoding other than the best.
    if (d.kind != TextKind::Ranked || d.declared < 0 || d.best() == d.declared || d.ranking[0].confidence >= 90)
        return d;
    for (EncodingGuess& guess : d.ranking)
        if (guess.encoding == d.declared && guess.confidence >= 10)
            std::swap(guess.encoding, d.ranking[0].encoding);  // the confidences stay best first
    return d;
}

// Runs plain Detect, without the search for mixed runs and declarations that DetectSample adds.
GuardResult GuardSample(std::string_view sample, int source, int target) {
    return GuardDetection(Detect(sample), source, target);
}

// The order of the tests is the rule: the first that matches decides. Binary, mixed, wide and
// non-Russian text is settled before source and target are compared, so for these no choice of
// encodings changes the verdict. Returns that set no verdict leave GuardResult's default.
GuardResult GuardDetection(const Detection& detected, int source, int target) {
    GuardResult result;
    result.detection = detected;
    const Detection& detection = result.detection;
    if (detection.kind == TextKind::Binary) {
        result.verdict = GuardVerdict::Binary;
        return result;
    }
    if (!detection.runs.empty()) {
        result.verdict = GuardVerdict::Mixed;
        result.source = source == kDetectedSource ? detection.best() : source;
        return result;
    }
    if (detection.kind == TextKind::Utf16 || detection.kind == TextKind::Utf32) {
        result.verdict = GuardVerdict::WideText;
        return result;
    }
    if (detection.kind == TextKind::NotRussian) {
        // Whichever source was asked: re-encoded, the text would be garbled.
        result.verdict = GuardVerdict::NotRussian;
        result.source = source == kDetectedSource ? detection.best() : source;
        return result;
    }
    // UTF-8 is recognised by its kind, so its index and its confidence of 100 are fixed here and
    // not taken from the ranking.
    const int best = detection.kind == TextKind::Utf8 ? kUtf8 : detection.best();
    // A contrary declaration counts only when the text would be converted from its best reading.
    // If another source was asked for, or the best reading is already the target, the tests below
    // decide.
    if (DeclarationDisagrees(detection) && (source == kDetectedSource || source == best) && best != target) {
        result.verdict = GuardVerdict::DeclaresOther;
        result.source = best;
        result.readsAs = best;
        result.confidence = detection.kind == TextKind::Utf8 ? 100 : detection.ranking[0].confidence;
        return result;
    }
    if (source == kDetectedSource) {
        // ASCII text has no best reading of its own, so index 0 stands in as its source. A
        // detected source equal to the target is not reported as AlreadyInTarget here; it shows
        // only in `source`.
        result.source = detection.kind == TextKind::AsciiOnly ? 0 : best;
        return result;
    }
    result.source = source;
    if (detection.kind == TextKind::AsciiOnly || best == source)
        return result;
    const int confidence = detection.kind == TextKind::Utf8 ? 100 : detection.ranking[0].confidence;
    // A doubtful detection does not overrule the source that was asked for.
    if (confidence < kSureConfidence)
        return result;
    // With source 0 and target 4, a sure best of 4 gives AlreadyInTarget, and a sure best of 2
    // gives LooksLikeOther.
    result.verdict = best == target ? GuardVerdict::AlreadyInTarget : GuardVerdict::LooksLikeOther;
    result.readsAs = best;
    result.confidence = confidence;
    return result;
}

GuardResult GuardFile(const std::filesystem::path& path, int source, int target) {
    OpenedFile file;
    if (const int error = OpenFile(path, file))
        return Unreadable(error);
    return GuardOpened(file, source, target);
}

GuardResult GuardOpened(const OpenedFile& file, int source, int target) {
    FileSample sample;
    if (const int error = ReadSampleFrom(file.fd.get(), sample))
        return Unreadable(error);
    // Every byte of the file: its later lines may hold what the sample
    // lacks, read from the descriptor the rewrite then converts.
    std::string later;
    // A sample that is not full already holds the whole file, and `later` stays empty. Only a full
    // one can have text after it, which is read from the offset where the sample ended.
    if (sample.size == kDetectSampleBytes)
        if (const int error = ReadLaterText(file.fd.get(), sample.size, later))
            return Unreadable(error);
    GuardResult result = JudgeWholeFile(GuardDetection(DetectSample(sample.bytes(), file.path), source, target),
                                        later, source, target);
    // Taken from the opened file's own information, these tell which file was judged. An
    // Unreadable result returned above does not carry them.
    result.device = file.info.st_dev;
    result.inode = file.info.st_ino;
    return result;
}

QString GuardText(const GuardResult& result) {
    switch (result.verdict) {
    case GuardVerdict::Fits:
        return DescribeDetection(result.detection);
    case GuardVerdict::LooksLikeOther:
        // The damaged case must come before the plain UTF-8 one, whose test it would also pass.
        if (result.readsAs == kUtf8 && result.detection.damaged)
            return QStringLiteral("похоже на повреждённый UTF-8 (уверенность %1 %), а не на %2")
                .arg(result.confidence)
                .arg(NameOf(result.source));
        if (result.readsAs == kUtf8)
            return QStringLiteral("текст в UTF-8, а не в %1").arg(NameOf(result.source));
        return QStringLiteral("похоже на %1 (уверенность %2 %), а не на %3")
            .arg(NameOf(result.readsAs))
            .arg(result.confidence)
            .arg(NameOf(result.source));
    case GuardVerdict::AlreadyInTarget:
        if (result.readsAs == kUtf8)
            return QStringLiteral("уже в UTF-8");
        return QStringLiteral("уже в %1 (уверенность %2 %)").arg(NameOf(result.readsAs)).arg(result.confidence);
    case GuardVerdict::Binary:
        return QStringLiteral("двоичный файл, не текст");
    case GuardVerdict::NotRussian:
        return QStringLiteral("не похоже на русский текст ни в одной из пяти кодировок");
    case GuardVerdict::Mixed:
        return DescribeRuns(result.detection.runs);
    case GuardVerdict::DeclaresOther:
        // The first letter is replaced by a fixed lower-case one so that the phrase can continue a
        // sentence. This depends on DescribeDetection starting with that same letter for this kind
        // of result, as does the WideText case below.
        return DescribeDetection(result.detection).replace(0, 1, QStringLiteral("о"));
    case GuardVerdict::WideText:
        return DescribeDetection(result.detection).replace(0, 1, QStringLiteral("т")) +
               QStringLiteral(", а не в одной из пяти кодировок");
    case GuardVerdict::Unreadable:
        return ReadingReason(result.error);
    }
    // Reached only by a value that no case names. With no default in the switch, compilers can
    // warn when a new verdict is left out.
    return {};
}

// Plural phrases for a group of files that share a verdict, where GuardText describes a single
// file.
QString GuardKindText(GuardVerdict verdict) {
    switch (verdict) {
    case GuardVerdict::Fits: return QStringLiteral("подходят");
    case GuardVerdict::LooksLikeOther: return QStringLiteral("похожи на другую кодировку");
    case GuardVerdict::AlreadyInTarget: return QStringLiteral("уже в конечной кодировке");
    case GuardVerdict::Binary: return QStringLiteral("двоичные");
    case GuardVerdict::NotRussian: return QStringLiteral("не похожи на русский текст");
    case GuardVerdict::WideText: return QStringLiteral("в UTF-16 или UTF-32");
    case GuardVerdict::DeclaresOther: return QStringLiteral("объявлена другая кодировка");
    case GuardVerdict::Mixed: return QStringLiteral("смешанные");
    case GuardVerdict::Unreadable: return QStringLiteral("не читаются");
    }
    return {};
}

}  // namespace talver
