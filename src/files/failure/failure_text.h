#pragma once

#include <QString>

#include <filesystem>

namespace talver {

// The file calls of this library return 0, an errno value, or one of these
// failures that errno has no word for; they lie far above every errno value.
inline constexpr int kForeignLink = 100001;       // a symbolic link the link rule does not follow
inline constexpr int kChangedMeanwhile = 100002;  // the file is no longer the one that was read, or changed since
inline constexpr int kNoRecoveryCopy = 100003;    // the recovery copy an in-place rewrite needs could not be kept
inline constexpr int kNoJournalCopy = 100004;     // the old bytes could not be kept in the undo journal
inline constexpr int kJournalFull = 100005;       // the journal's cap or the disk's reserve leaves no room for them
// kNoRecoveryCopy because the state folder's disk is full.
inline constexpr int kNoRoomForRecoveryCopy = 100006;
// A stop requested while a large file was being read for its rewrite.
inline constexpr int kInterrupted = 100007;
// Another run of the program (or another rewrite of this one) writes the file now.
inline constexpr int kOtherWriter = 100008;

// What went wrong, in words a user reads.  EINVAL stands for "not a regular
// file", which is what the file calls of this library mean by it.
QString Reason(int number);

// Reason() for a file that could not be read or written, with a refused
// permission named for what it refused: "нет права чтения файла", "нет
// права записи в файл".
QString ReadingReason(int number);
QString WritingReason(int number);

// A file name as the user reads it, in quotes: UTF-8 where its bytes are
// UTF-8, else Windows-1251, in which every byte reads (the rule of the file
// list's DisplayText).
QString Quoted(const std::filesystem::path& path);

// «№» (U+2116); a lone surrogate, which has no glyph, is named as such.
QString CharacterText(char32_t c);

// Upper-case hexadecimal, zero-padded to `width` digits.
QString Hex(char32_t value, int width);

}  // namespace talver
