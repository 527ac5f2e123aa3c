#pragma once

// The guard before a batch: whether a file fits the pair it is about to be
// re-encoded with, from what the detector reads in its first 64 KiB.  The
// window asks one question naming the count of each kind; the command line
// skips the files that do not fit unless it is told --force.

#include "encoding/detector.h"
#include "files/rewrite/opened_file.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace talver {

// A source "auto": the detected encoding, file by file.
inline constexpr int kDetectedSource = -1;

enum class GuardVerdict {
    Fits,             // reads as the source, or holds only ASCII: re-encode it
    LooksLikeOther,   // reads as another encoding than the source, and the detector is sure
    AlreadyInTarget,  // already holds non-ASCII text valid in the target
    Binary,           // not text (NUL bytes, control bytes)
    NotRussian,       // 8-bit text that none of the five reads as Russian
    WideText,         // UTF-16 or UTF-32: none of the five
    DeclaresOther,    // reads as the source, but declares another encoding of the five
    Mixed,            // runs of lines in different encodings: one source garbles some
    Unreadable,       // could not be read: `error` says why
};

struct GuardResult {
    GuardVerdict verdict = GuardVerdict::Fits;
    Detection detection;
    // The source to re-encode from: as asked, or for kDetectedSource what
    // was detected (Windows-1251 for only ASCII, which every one reads
    // alike; for NotRussian the reading that comes nearest); -1 for Binary,
    // WideText and Unreadable.
    int source = -1;
    // LooksLikeOther, AlreadyInTarget: the encoding it reads as, and how sure.
    int readsAs = -1;
    int confidence = 0;
    int error = 0;  // Unreadable: an errno value or kForeignLink
    // The device and inode of the file that was read (GuardFile).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Below this confidence a reading that is not the source's does not stop
// the file: two or three letters can read as anything.
inline constexpr int kSureConfidence = 50;

// What the detector finds in a file's sample, with the file's declaration
// (declaration.h; its name tells the format) as evidence: where the bytes
// leave it open (the best reading below 90 %), a declared reading that is
// not unlikely (10 % or more) comes first.
Detection DetectSample(std::string_view sample, const std::filesystem::path& path);

// The verdict on a sample of a file (its first kDetectSampleBytes), for the
// pair `source` (an index into kEncodings, or kDetectedSource) to `target`.
GuardResult GuardSample(std::string_view sample, int source, int target);
// The same from what the detector found in the sample.
GuardResult GuardDetection(const Detection& detection, int source, int target);

// The verdict on a file, read through the batch's link rule
// (LinkRule::Owner): a link the batch would not follow, a folder or
// anything but a regular file is Unreadable.
GuardResult GuardFile(const std::filesystem::path& path, int source, int target);
// The verdict on a file opened already (opened_file.h), from its
// descriptor: what the rewrite of it will read.
GuardResult GuardOpened(const OpenedFile& file, int source, int target);

// Why a file that does not fit is left alone, as a skip line or a list
// entry's tooltip says it: "похоже на KOI8-R (уверенность 98 %), а не на
// Windows-1251", "уже в UTF-8", "двоичный файл, не текст"; the reading for
// one that fits ("Похоже на KOI8-R (уверенность 98 %)").
QString GuardText(const GuardResult& result);

// A kind of file that does not fit, as the window's question counts them:
// "похожи на другую кодировку", "уже в конечной кодировке", "двоичные",
// "не похожи на русский текст", "в UTF-16 или UTF-32", "объявлена другая
// кодировка", "смешанные", "не читаются".
QString GuardKindText(GuardVerdict verdict);

}  // namespace talver
