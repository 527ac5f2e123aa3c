#pragma once

// What a file name's bytes are: text already, or text in one of the legacy
// encodings, or UTF-8 that went through a wrong reading and was encoded
// again.  Names are short, so they are judged together with the other names
// of their folder, which usually came from the same disk or archive.

#include <QString>

#include <string>
#include <vector>

namespace talver {

enum class NameKind {
    Ascii,          // no byte above 0x7F: every encoding reads it alike
    Utf8,           // valid UTF-8 that reads as it should
    DoubleEncoded,  // valid UTF-8 of text that was UTF-8 read as `source` (once or more)
    Legacy,         // not UTF-8: `source` is the likely encoding of its bytes
    NotInSource,    // not UTF-8, and UTF-8 was the source asked for
};

struct NameReading {
    NameKind kind = NameKind::Ascii;
    int source = -1;      // kEncodings index: the legacy encoding, or the wrong reading undone
    int confidence = 0;   // percent, for Legacy (how sure the choice of `source` is)
    bool detected = false; // Legacy: `source` was detected, not given
    int layers = 0;       // DoubleEncoded: how many wrong readings were undone
    QString text;         // what the name says
};

// Reads the names of one folder.  `source` is a kEncodings index to take
// every name that is not UTF-8 as, or -1 to detect it: each name's own
// reading weighs against what the folder's other names read as, so a short
// name follows its folder unless its own letters say clearly otherwise.
// With a single-byte `source` given, only UTF-8 misread as that encoding
// counts as double-encoded; with -1, misreadings as Windows-1251 or CP866.
std::vector<NameReading> ReadNames(const std::vector<std::string>& names, int source);

// A name or path as a line shows it, each name between the slashes on its
// own: valid UTF-8 as text; else ASCII as text and every other byte as \xHH.
QString NameBytesText(const std::string& name);

}  // namespace talver
