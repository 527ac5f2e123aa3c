#pragma once

// What the detector found, as the file list's tooltip and the command line
// say it: "Похоже на KOI8-R (уверенность 98 %)", "Уже в UTF-8",
// "Двоичный файл", "Только ASCII", "Не похоже на русский текст",
// "Текст в UTF-16 LE", "Объявлена KOI8-R, а похоже на Windows-1251
// (уверенность 98 %)".

#include <QString>

#include <vector>

namespace talver {

struct Detection;

QString DescribeDetection(const Detection& detection);

// Below this confidence a reading does not contradict a file's declaration.
inline constexpr int kSureDeclarationConfidence = 50;

// Whether the file declares one of the five (Detection::declared) and its
// bytes read as another, UTF-8 or a reading this sure: "Объявлена KOI8-R, а
// похоже на Windows-1251 (уверенность 98 %)".
bool DeclarationDisagrees(const Detection& detection);

struct EncodingRun;

// "смешанный файл: строки 1–40 Windows-1251, 41–90 UTF-8"
QString DescribeRuns(const std::vector<EncodingRun>& runs);

}  // namespace talver
